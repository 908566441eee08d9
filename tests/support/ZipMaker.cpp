/*
 * Makes zip archives and MD5 sums for tests by running python3 and md5sum. makeZip passes the
 * entries to the embedded script as a JSON file beside the archive, and a non-zero exit code
 * becomes an exception carrying the program's output.
 */
#include <ZipMaker.h>

#include <Processes.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace kwtest
{
namespace
{
// The upper 16 bits of external_attr hold the Unix type and permissions, which readers honour when
// create_system is 3 (Unix). A mode of 0 is false in Python, so "or" picks the default. The fixed
// date keeps the time of the run out of the archive.
constexpr const char* script = R"(
import json, sys, zipfile
archive = sys.argv[1]
with open(sys.argv[2], encoding="latin-1") as f:
    entries = json.load(f)
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for e in entries:
        info = zipfile.ZipInfo(e["name"], date_time=(2020, 1, 1, 0, 0, 0))
        if e["link"]:
            info.external_attr = (0o120777 << 16)
            info.create_system = 3
        elif e["name"].endswith("/"):
            info.external_attr = ((0o40000 | (e["mode"] or 0o755)) << 16) | 0x10
            info.create_system = 3
        else:
            info.external_attr = ((0o100000 | (e["mode"] or 0o644)) << 16)
            info.create_system = 3
            info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, e["content"].encode("latin-1"))
)";
} // namespace

void makeZip (const std::filesystem::path& archive, const std::vector<ZipEntry>& entries)
{
    auto list = nlohmann::json::array();
    for (const auto& e : entries)
    {
        std::string latin1;
        for (const unsigned char c : e.content)
            latin1 += static_cast<char> (c < 0x80 ? c : '?');
        list.push_back ({ { "name", e.name }, { "content", latin1 }, { "link", e.link }, { "mode", e.mode } });
    }
    // The entries travel in a file: one argument may not exceed 128 KiB.
    const auto listFile = archive.string() + ".entries.json";
    {
        // The inner scope closes the stream, so the list is fully written before Python opens it.
        std::ofstream out (listFile, std::ios::binary);
        out << list.dump();
    }
    const auto result = runCommand ({ "python3", "-c", script, archive.string(), listFile });
    // Removed before the exit code is checked, so a failed run leaves no list behind either.
    std::filesystem::remove (listFile);
    if (result.exitCode != 0)
        throw std::runtime_error ("making the zip failed: " + result.output);
}

std::string md5OfFile (const std::filesystem::path& file)
{
    const auto result = runCommand ({ "md5sum", file.string() });
    if (result.exitCode != 0 || result.output.size() < 32)
        throw std::runtime_error ("md5sum failed: " + result.output);
    // md5sum prints the digits first and the file name after them.
    return result.output.substr (0, 32);
}
} // namespace kwtest
