#pragma once

// Archives made at test time by real tools: Info-ZIP zip, bsdtar and Python's zipfile and tarfile.

#include "VecoreTestSupport.h"

#include <Processes.h>
#include <TempDir.h>

#include <CoreLib/crash/CrashReporter.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ziptest
{
namespace fs = std::filesystem;

/** One entry of an archive that Python writes: a file (data), a folder (name ending in "/"), a symbolic
    link (link: its target), a hard link (hardlink: the linked name, tar only) or a special file
    (type "fifo" / "chr", tar only). mode holds the permission bits. */
struct Entry
{
    std::string name;
    std::string data;
    int mode = 0644;
    std::string link;
    std::string hardlink;
    std::string type;
};

inline nlohmann::json toJson (const std::vector<Entry>& entries)
{
    auto list = nlohmann::json::array();
    for (const auto& e : entries)
        list.push_back ({ { "name", e.name }, { "data", e.data }, { "mode", e.mode }, { "link", e.link },
                          { "hardlink", e.hardlink }, { "type", e.type } });
    return list;
}

/** A zip written by Python's zipfile (stored, so that the data bytes appear as they are). */
inline void pythonZip (const fs::path& out, const std::vector<Entry>& entries)
{
    static const char* script = R"(
import sys, json, zipfile, stat
out, entries = sys.argv[1], json.loads(sys.argv[2])
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    for e in entries:
        info = zipfile.ZipInfo(e['name'], (2020, 1, 1, 0, 0, 0))
        info.create_system = 3
        if e['link']:
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, e['link'])
        elif e['name'].endswith('/'):
            info.external_attr = ((stat.S_IFDIR | 0o755) << 16) | 0x10
            z.writestr(info, '')
        else:
            info.external_attr = (stat.S_IFREG | e['mode']) << 16
            z.writestr(info, e['data'])
)";
    auto result = kwtest::runCommand ({ "python3", "-c", script, out.string(), toJson (entries).dump() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
}

/** A zip of count stored files top/f<i>.bin of size bytes each, written by Python's zipfile. */
inline void pythonZipOfManyFiles (const fs::path& out, const std::string& top, int count, int size)
{
    static const char* script = R"(
import sys, zipfile
out, top, count, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    for i in range(count):
        z.writestr('%s/f%d.bin' % (top, i), bytes([97 + i % 26]) * size)
)";
    auto result = kwtest::runCommand ({ "python3", "-c", script, out.string(), top, std::to_string (count), std::to_string (size) });
    ASSERT_EQ (result.exitCode, 0) << result.output;
}

/** A tar written by Python's tarfile, for hard links and special files. */
inline void pythonTar (const fs::path& out, const std::vector<Entry>& entries)
{
    static const char* script = R"(
import sys, json, tarfile, io
out, entries = sys.argv[1], json.loads(sys.argv[2])
with tarfile.open(out, 'w', format=tarfile.PAX_FORMAT) as t:
    for e in entries:
        info = tarfile.TarInfo(e['name'])
        info.mode = e['mode']
        data = e['data'].encode()
        if e['hardlink']:
            info.type, info.linkname = tarfile.LNKTYPE, e['hardlink']
        elif e['link']:
            info.type, info.linkname = tarfile.SYMTYPE, e['link']
        elif e['type'] == 'fifo':
            info.type = tarfile.FIFOTYPE
        elif e['type'] == 'chr':
            info.type, info.devmajor, info.devminor = tarfile.CHRTYPE, 1, 3
        elif e['name'].endswith('/'):
            info.type = tarfile.DIRTYPE
        else:
            info.size = len(data)
        t.addfile(info, io.BytesIO(data) if info.type == tarfile.REGTYPE else None)
)";
    auto result = kwtest::runCommand ({ "python3", "-c", script, out.string(), toJson (entries).dump() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
}

/** Runs a command line in a folder (paths are temporary folders of ours, quoted). */
inline kwtest::CommandResult runIn (const fs::path& folder, const std::string& commandLine)
{
    return kwtest::runCommand ({ "sh", "-c", "cd '" + folder.string() + "' && " + commandLine });
}

/** Info-ZIP zip of the named paths below folder (recursive). */
inline void infoZip (const fs::path& folder, const fs::path& out, const std::string& paths)
{
    auto result = runIn (folder, "zip -qr '" + out.string() + "' " + paths);
    ASSERT_EQ (result.exitCode, 0) << result.output;
}

/** bsdtar archive (format zip, or another bsdtar format) of the named paths below folder. */
inline void bsdtar (const fs::path& folder, const fs::path& out, const std::string& format, const std::string& paths)
{
    auto result = runIn (folder, "bsdtar --format " + format + " -cf '" + out.string() + "' " + paths);
    ASSERT_EQ (result.exitCode, 0) << result.output;
}

inline std::string contentOf (const fs::path& file)
{
    std::error_code ec;
    return fs::exists (file, ec) ? kwtest::readFile (file) : std::string ("<missing>");
}
/** Crash reports go to `database`, without asking for consent (close them with
    Tandrel::CrashReporter::instance().close()). */
inline void startCrashReports (const fs::path& database)
{
    Tandrel::CrashReporter::Settings settings;
    settings.requireUserConsent = false;
    settings.databasePath = vetest::js (database);
    ASSERT_EQ (Tandrel::CrashReporter::instance().initialise (settings, false), 0);
}

/** Flips one byte of the stored (uncompressed) data `marker` inside `archive`, so that its CRC no longer matches. */
inline void damageStoredData (const fs::path& archive, const std::string& marker)
{
    auto bytes = kwtest::readFile (archive);
    const auto at = bytes.find (marker);
    ASSERT_NE (at, std::string::npos);
    bytes[at + 3] ^= 0x55;
    std::ofstream (archive, std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace ziptest

namespace ziptest
{
/** A zip written by Python's zipfile whose entry names are the given bytes as they are (not checked as
    UTF-8), each with the given data; utf8Flag sets the "names are UTF-8" bit. */
inline void pythonZipWithRawNames (const fs::path& out, const std::vector<std::pair<std::string, std::string>>& entries,
                                   bool utf8Flag)
{
    static const char* script = R"(
import sys, json, zipfile
out, entries, flag = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3] == '1'
class RawName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return bytes.fromhex(self.raw), self.flag_bits | (0x800 if flag else 0)
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    for i, (name, data) in enumerate(entries):
        info = RawName('entry%d' % i, (2020, 1, 1, 0, 0, 0))
        info.raw = name
        z.writestr(info, bytes.fromhex(data))
)";
    const auto hex = [] (const std::string& bytes)
    {
        static const char* digits = "0123456789abcdef";
        std::string text;
        for (const unsigned char c : bytes)
            text += { digits[c >> 4], digits[c & 15] };
        return text;
    };
    auto list = nlohmann::json::array();
    for (const auto& [name, data] : entries)
        list.push_back ({ hex (name), hex (data) });
    auto result = kwtest::runCommand ({ "python3", "-c", script, out.string(), list.dump(), utf8Flag ? "1" : "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
}
} // namespace ziptest
