#include <platform/FileContentDirRegistry.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace plat
{
namespace
{
std::mutex& storeLock()
{
    static std::mutex lock;
    return lock;
}

std::string viewName (ContentDirRegistry::View view) { return std::to_string (static_cast<int> (view)); }

/** The deepest nesting accepted, as the framework's JSON readers accept; the store itself nests three deep. */
constexpr int maxDepth = 1024;

/** The parsed text; discarded when it is no JSON or nests deeper than maxDepth (checked while parsing, so
    nothing recurses through such a text afterwards). */
nlohmann::json parseBounded (const std::string& bytes)
{
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t bound = [&tooDeep] (int depth, nlohmann::json::parse_event_t, nlohmann::json&)
    {
        tooDeep = tooDeep || depth > maxDepth;
        return ! tooDeep;
    };
    auto parsed = nlohmann::json::parse (bytes, bound, false);
    return tooDeep ? nlohmann::json (nlohmann::json::value_t::discarded) : parsed;
}

enum class ReadState
{
    ok,
    invalid,
    unreadable
};

/** The stored values; a missing or empty file is an empty store. */
ReadState readStore (const std::filesystem::path& file, nlohmann::json& store, std::string& bytes)
{
    store = nlohmann::json::object();
    struct stat info {};
    if (::lstat (file.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadState::ok : ReadState::unreadable;
    if (! S_ISREG (info.st_mode))
        return ReadState::unreadable;
    std::ifstream stream (file, std::ios::binary);
    if (! stream.is_open())
        return ReadState::unreadable;
    std::ostringstream content;
    content << stream.rdbuf();
    if (stream.bad())
        return ReadState::unreadable;
    bytes = content.str();
    if (bytes.empty())
        return ReadState::ok;
    auto parsed = parseBounded (bytes);
    if (parsed.is_discarded() || ! parsed.is_object())
        return ReadState::invalid;
    store = std::move (parsed);
    return ReadState::ok;
}

/** Writes the bytes to a temporary file beside the target, flushed, and renames it into place. */
bool replaceFile (const std::filesystem::path& file, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::create_directories (file.parent_path(), error);
    auto pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = ::fchmod (fd, 0644) == 0;
    for (size_t done = 0; written && done < bytes.size();)
    {
        const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            written = false;
        else
            done += static_cast<size_t> (n);
    }
    written = written && ::fsync (fd) == 0;
    written = (::close (fd) == 0) && written;
    if (written && ::rename (pattern.c_str(), file.c_str()) == 0)
        return true;
    ::unlink (pattern.c_str());
    return false;
}

/** Keeps the bytes of a damaged store beside it as "<file>.bad", or the first free "<file>.bad.<n>" when
    that holds other bytes: an older copy is never replaced. False when no copy could be made. */
bool keepDamagedStore (const std::filesystem::path& file, const std::string& bytes)
{
    for (int n = 0; n < 100; ++n)
    {
        auto copy = file;
        copy += n == 0 ? std::string (".bad") : ".bad." + std::to_string (n);
        std::error_code error;
        if (std::filesystem::exists (std::filesystem::symlink_status (copy, error)))
        {
            std::ifstream stream (copy, std::ios::binary);
            std::ostringstream content;
            content << stream.rdbuf();
            if (stream.is_open() && ! stream.bad() && content.str() == bytes)
                return true; // kept already
            continue;
        }
        return replaceFile (copy, bytes);
    }
    return false;
}
} // namespace

FileContentDirRegistry::FileContentDirRegistry (std::filesystem::path file) : storeFile (std::move (file)) {}

bool FileContentDirRegistry::setValue (View view, const std::string& key, const std::string& valueName, const std::string& value)
{
    if (! isAccepted (key, valueName) || storeFile.empty())
        return false;

    const std::lock_guard guard (storeLock());
    nlohmann::json store;
    std::string bytes;
    switch (readStore (storeFile, store, bytes))
    {
        case ReadState::unreadable:
            return false;
        case ReadState::invalid:
        {
            if (! keepDamagedStore (storeFile, bytes))
                return false;
            store = nlohmann::json::object();
            break;
        }
        case ReadState::ok:
            break;
    }

    auto& values = store[viewName (view)][key];
    if (! values.is_object())
        values = nlohmann::json::object();
    values[valueName] = value;
    return replaceFile (storeFile, store.dump (4) + "\n");
}

std::optional<std::string> FileContentDirRegistry::getValue (View view, const std::string& key, const std::string& valueName) const
{
    if (! isAccepted (key, valueName))
        return std::nullopt;
    const std::lock_guard guard (storeLock());
    nlohmann::json store;
    std::string bytes;
    if (readStore (storeFile, store, bytes) != ReadState::ok)
        return std::nullopt;
    const auto viewEntry = store.find (viewName (view));
    if (viewEntry == store.end() || ! viewEntry->is_object())
        return std::nullopt;
    const auto keyEntry = viewEntry->find (key);
    if (keyEntry == viewEntry->end() || ! keyEntry->is_object())
        return std::nullopt;
    const auto value = keyEntry->find (valueName);
    if (value == keyEntry->end() || ! value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}
} // namespace plat
