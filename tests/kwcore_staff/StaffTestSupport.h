#pragma once

#include <Processes.h>
#include <TempDir.h>
#include <Skips.h>
#include <Waiting.h>

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kwtest
{
namespace fs = std::filesystem;

/** Writes a file, making its folders. */
inline void write (const fs::path& file, const std::string& content)
{
    fs::create_directories (file.parent_path());
    std::ofstream (file, std::ios::binary) << content;
}

inline VECore::Filesystem::Path pathOf (const fs::path& path) { return VECore::Filesystem::Path (juce::String::fromUTF8 (path.c_str())); }

/** The text with every token replaced by its path ("{p}" for a payload folder, and so on). */
inline std::string expand (std::string text, const std::vector<std::pair<std::string, fs::path>>& tokens)
{
    for (const auto& [token, path] : tokens)
        for (auto at = text.find (token); at != std::string::npos; at = text.find (token, at + path.string().size()))
            text.replace (at, token.size(), path.string());
    return text;
}

/** Collects message lines from any number of threads. */
class Lines
{
public:
    std::function<void (const juce::String&)> sink()
    {
        return [this] (const juce::String& line)
        {
            std::lock_guard guard (lock);
            lines.push_back (line.toStdString());
        };
    }

    std::vector<std::string> all() const
    {
        std::lock_guard guard (lock);
        return lines;
    }

    /** Index of the first line holding the text, or -1. */
    int find (const std::string& text) const
    {
        const auto copy = all();
        for (size_t i = 0; i < copy.size(); ++i)
            if (copy[i].find (text) != std::string::npos)
                return static_cast<int> (i);
        return -1;
    }

    bool has (const std::string& text) const { return find (text) >= 0; }
    bool hasLine (const std::string& line) const
    {
        const auto copy = all();
        return std::find (copy.begin(), copy.end(), line) != copy.end();
    }

    std::string text() const
    {
        std::string joined;
        for (const auto& line : all())
            joined += line + "\n";
        return joined;
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> lines;
};

/** The number of threads of this process. */
inline size_t threadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}

/** A temporary folder that the unprivileged user may enter (for tests that drop privileges). */
class SharedTempDir : public TempDir
{
public:
    explicit SharedTempDir (const std::string& prefix) : TempDir (prefix) { ::chmod (path().c_str(), 0755); }
};
} // namespace kwtest
