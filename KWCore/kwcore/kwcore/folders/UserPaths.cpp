/*
 * Answers which user and which folders the process works with, through two lookup objects shared
 * by the whole process. One mutex guards both pointers, which are filled on first use or replaced
 * by the setters. The other functions fetch the object through userAccounts or appFolders at the
 * time of the call, so a replacement takes effect from the next call on. An empty file stands for
 * "not known" and is passed through instead of being turned into a path.
 */
#include <kwcore/folders/UserPaths.h>

#include <platform/LinuxAppFolders.h>
#include <platform/LinuxUserAccounts.h>

#include <mutex>
#include <sys/stat.h>

namespace kwcore
{
namespace
{
// Held while a pointer is read, made or set; the lookups themselves run after it is released.
std::mutex servicesLock;
std::shared_ptr<const plat::UserAccounts> accountsInUse;
std::shared_ptr<const plat::AppFolders> foldersInUse;

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

juce::File toFile (const std::filesystem::path& path)
{
    return path.empty() ? juce::File() : juce::File (juce::String::fromUTF8 (path.c_str()));
}

juce::File roamingFolder()
{
    return toFile (appFolders()->roamingDataFolder());
}
} // namespace

std::shared_ptr<const plat::UserAccounts> userAccounts()
{
    std::lock_guard guard (servicesLock);
    if (accountsInUse == nullptr)
        accountsInUse = std::make_shared<plat::LinuxUserAccounts>();
    // The caller gets a share of the object and can finish with it even when setUserAccounts
    // replaces it meanwhile.
    return accountsInUse;
}

void setUserAccounts (std::shared_ptr<const plat::UserAccounts> accounts)
{
    std::lock_guard guard (servicesLock);
    accountsInUse = std::move (accounts);
}

std::shared_ptr<const plat::AppFolders> appFolders()
{
    std::lock_guard guard (servicesLock);
    if (foldersInUse == nullptr)
        foldersInUse = std::make_shared<plat::LinuxAppFolders>();
    return foldersInUse;
}

void setAppFolders (std::shared_ptr<const plat::AppFolders> folders)
{
    std::lock_guard guard (servicesLock);
    foldersInUse = std::move (folders);
}

juce::String getSessionUserName()
{
    return juce::String::fromUTF8 (userAccounts()->sessionUserName().c_str());
}

juce::String getProcessUserName()
{
    return juce::String::fromUTF8 (userAccounts()->processUserName().c_str());
}

bool isRunningAsOtherUser()
{
    return getProcessUserName() != getSessionUserName();
}

juce::File toSessionUserPath (const juce::File& file)
{
    if (file == juce::File())
        return file;
    return toFile (userAccounts()->toSessionUserPath (toPath (file)));
}

bool isRegularFile (const juce::File& path)
{
    struct stat info {};
    // The empty file is ruled out first. stat follows symbolic links, so a link to a regular file
    // counts as one.
    return path != juce::File() && stat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::File getSettingsFolderPath()
{
    const auto roaming = roamingFolder();
    // Without this test an unknown roaming folder would give a path built on nothing.
    return roaming == juce::File() ? juce::File() : roaming.getChildFile ("Vestrane Audio").getChildFile ("Settings");
}

juce::File Tandrel::getSettingsFallbackFile()
{
    const auto roaming = roamingFolder();
    return roaming == juce::File() ? juce::File()
                                   : roaming.getChildFile ("Vestrane Audio").getChildFile ("SettingsFallback.txt");
}
} // namespace kwcore
