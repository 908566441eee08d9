/*
 * Answers helper requests: handle() looks up the request's name in a table filled by the
 * constructor, and the handler found there checks the parameters, does the work and returns a JSON
 * reply. File operations finish within the call. An unzip does not: handleZipStart() queues a task
 * on a thread pool and returns a token, by which the other zip requests find the task. handlerLock
 * guards the handler table and stays held while a handler runs; taskLock guards the task table and
 * is released before a found task is used.
 */
#include <VECore/PrivilegedHelper/Server.h>

#include <CoreLib/text/Utf8Text.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/PrivilegedHelper/Protocol.h>

#include <platform/LinuxFileAttributes.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace VECore::PrivilegedHelper
{
namespace P = Protocol;

namespace
{
std::string text (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

/** A path parameter: a string holding an absolute path. */
P::Parsed<juce::File> readPath (const json& request, const char* key)
{
    auto value = P::readString (request, key);
    if (! value)
        return { std::nullopt, value.failure };
    const auto path = Tandrel::exactStringFromUtf8 (*value);
    // JUCE counts a path with a leading '~' as absolute and expands it to a home directory, so it
    // needs its own test. "/opt/x" passes; "x/y" and "~/x" are refused with the parameter's name.
    if (! path || ! juce::File::isAbsolutePath (*path) || path->startsWithChar ('~'))
        return { std::nullopt, P::invalidParameter (key) };
    return { juce::File (*path), {} };
}

/** "srcFile" and "dstFile", in that order of checking. */
P::Parsed<std::pair<juce::File, juce::File>> readSourceAndDestination (const json& request)
{
    const auto src = readPath (request, P::Key::srcFile);
    if (! src)
        return { std::nullopt, src.failure };
    const auto dst = readPath (request, P::Key::dstFile);
    if (! dst)
        return { std::nullopt, dst.failure };
    return { std::make_pair (*src, *dst), {} };
}

// Merges into an existing destination: files with the same name are replaced and other entries
// stay. The first error stops the copy and leaves in place what was copied so far.
bool copyFolder (const fs::path& source, const fs::path& destination)
{
    std::error_code ec;
    fs::create_directories (destination, ec);
    if (ec)
        return false;

    // Subfolders are collected now and copied after the loop, so the listing is closed before the
    // recursion and a deep tree does not keep a directory open for each level.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator (source, ec))
    {
        // symlink_status() does not follow links, so a link to a folder is recreated as a link and
        // its target is not walked into.
        const auto status = entry.symlink_status (ec);
        if (ec)
            return false;
        const auto target = destination / entry.path().filename();
        if (fs::is_directory (status))
        {
            folders.push_back (entry.path());
        }
        else if (fs::is_symlink (status))
        {
            // copy_symlink() fails if the target name exists, so the old entry goes first. The
            // copy then overwrites ec, which means that its outcome alone decides.
            fs::remove (target, ec);
            fs::copy_symlink (entry.path(), target, ec);
        }
        else
        {
            fs::copy_file (entry.path(), target, fs::copy_options::overwrite_existing, ec);
        }
        if (ec)
            return false;
    }
    // A source that cannot be opened sets ec and gives an end iterator: the loop body never runs,
    // and the error is noticed only here.
    if (ec)
        return false;
    for (const auto& folder : folders)
        if (! copyFolder (folder, destination / folder.filename()))
            return false;
    return true;
}
} // namespace

// The pool gets one thread per CPU, and at least one even if the reported count is 0, so that
// queued unzips can run.
Server::Server() : pool (std::make_unique<juce::ThreadPool> (std::max (1, juce::SystemStats::getNumCpus())))
{
    // Maps request names to member functions. A name without a row, such as crashReportInit, is
    // answered as unknown unless registerHandler() adds it.
    const std::pair<const char*, json (Server::*) (const json&)> table[] = {
        { P::Request::version, &Server::handleVersion },
        { P::Request::shutdown, &Server::handleShutdown },
        { P::Request::copyFile, &Server::handleCopyFile },
        { P::Request::createDirectories, &Server::handleCreateDirectories },
        { P::Request::rename, &Server::handleRename },
        { P::Request::removeAll, &Server::handleRemoveAll },
        { P::Request::setWritable, &Server::handleSetWritable },
        { P::Request::setExecute, &Server::handleSetExecute },
        { P::Request::installUpdate, &Server::handleInstallUpdate },
        { P::Request::zipBytesUnzipped, &Server::handleZipBytesUnzipped },
        { P::Request::zipErrorMessage, &Server::handleZipErrorMessage },
        { P::Request::zipFileName, &Server::handleZipFileName },
        { P::Request::zipStart, &Server::handleZipStart },
        { P::Request::zipStop, &Server::handleZipStop },
        { P::Request::zipStatus, &Server::handleZipStatus },
    };
    // The init-capture copies the member pointer, because a structured binding cannot portably be
    // captured by name in C++17.
    for (const auto& [name, method] : table)
        registerHandler (name, [this, method = method] (const json& request) { return (this->*method) (request); });
}

Server::~Server()
{
    {
        // Every task is asked to stop before the pool waits for its jobs, so that running unzips
        // can end within the five seconds allowed. The inner scope releases taskLock before that
        // wait.
        const std::lock_guard<std::mutex> guard (taskLock);
        for (auto& [token, task] : tasks)
            task->requestStop();
    }
    // The jobs hold their task and the target locks themselves; the pool is gone before the tables.
    pool->removeAllJobs (true, 5000);
    pool.reset();
}

bool Server::start()
{
    spdlog::info ("{}", startMessage());
    return true;
}

// A later registration under the same name replaces the earlier one. It must not be called from
// within a handler: handle() holds handlerLock at that time, and a std::mutex cannot be locked
// twice by one thread.
void Server::registerHandler (const std::string& name, Handler handler)
{
    const std::lock_guard<std::mutex> guard (handlerLock);
    handlers[name] = std::move (handler);
}

json Server::handle (const json& request)
{
    // Presence is tested before the const operator[] below, which has no defined result for an
    // absent key.
    if (! request.is_object() || ! request.contains (P::Key::request))
        return P::missingRequest();
    if (! request[P::Key::request].is_string())
        return P::invalidParameter (P::Key::request);
    const auto name = request[P::Key::request].get<std::string>();

    // Held until the handler returns, so requests run one after another and a long folder copy
    // delays the next request, including a zip status request.
    const std::lock_guard<std::mutex> guard (handlerLock);
    const auto it = handlers.find (name);
    if (it == handlers.end())
    {
        spdlog::info ("No handler for: {}", name);
        return P::unknownRequest (name);
    }
    // Exceptions derived from std::exception become a failure reply with their text, so one
    // failing handler does not unwind into the caller.
    try
    {
        return it->second (request);
    }
    catch (const std::exception& e)
    {
        spdlog::error ("Helper request {} failed: {}", name, e.what());
        return P::failure (e.what());
    }
}

//==============================================================================
json Server::handleVersion (const json&)
{
    return P::reply (true, P::serviceVersion);
}

// Only acknowledges the request; queued and running zip tasks go on.
json Server::handleShutdown (const json&)
{
    spdlog::info ("Shutdown Received");
    return P::reply (true);
}

json Server::handleCopyFile (const json& request)
{
    const auto paths = readSourceAndDestination (request);
    if (! paths)
        return paths.failure;
    const auto& [src, dst] = *paths;

    const auto source = VECore::Filesystem::toLibraryPath (src.getFullPathName());
    const auto destination = VECore::Filesystem::toLibraryPath (dst.getFullPathName());
    bool ok = false;
    std::error_code ec;
    // A folder is copied recursively and a regular file singly. For a source that is absent or of
    // another kind, ok stays false and nothing is changed.
    if (VECore::Filesystem::isDirectory (src.getFullPathName()))
    {
        ok = copyFolder (source, destination);
    }
    else if (VECore::Filesystem::exists (src.getFullPathName()) && fs::is_regular_file (source, ec) && ! ec)
    {
        // Equal paths succeed without touching the file, because the other branch removes the
        // destination first and would thereby delete the source.
        if (source == destination)
            ok = true;
        else
        {
            // copy_file() without an overwrite option fails on an existing destination, so the
            // destination is removed beforehand.
            ok = VECore::Filesystem::remove (dst.getFullPathName());
            ok = ok && fs::copy_file (source, destination, ec) && ! ec;
        }
    }
    spdlog::info ("Copying: {} to {}", text (src), text (dst));
    return P::reply (ok);
}

json Server::handleCreateDirectories (const json& request)
{
    const auto src = readPath (request, P::Key::srcFile);
    if (! src)
        return src.failure;
    const auto created = src->createDirectory();
    spdlog::info ("Creating Directory: {}", text (*src));
    // The reply carries a value either way: an empty string on success, the error text on failure.
    return P::reply (created.wasOk(), created.wasOk() ? std::string() : created.getErrorMessage().toStdString());
}

json Server::handleRename (const json& request)
{
    const auto paths = readSourceAndDestination (request);
    if (! paths)
        return paths.failure;
    const auto& [src, dst] = *paths;
    spdlog::info ("Moving: {} to {}", text (src), text (dst));
    return P::reply (VECore::Filesystem::move (src.getFullPathName(), dst));
}

json Server::handleRemoveAll (const json& request)
{
    const auto src = readPath (request, P::Key::srcFile);
    if (! src)
        return src.failure;
    // The root folder is its own parent in JUCE, so this refuses "/", while "/tmp", whose parent
    // is "/", goes on.
    if (src->getParentDirectory() == *src)
        return P::invalidPath();
    spdlog::info ("Deleting: {}", text (*src));
    return P::reply (VECore::Filesystem::removeAll (src->getFullPathName()));
}

json Server::handleSetWritable (const json& request)
{
    const auto src = readPath (request, P::Key::srcFile);
    if (! src)
        return src.failure;
    const auto error = plat::LinuxFileAttributes::instance().setReadOnly (
        VECore::Filesystem::toLibraryPath (src->getFullPathName()), false);
    spdlog::info ("Setting Writeable: {}", text (*src));
    return P::reply (! error);
}

json Server::handleSetExecute (const json& request)
{
    const auto src = readPath (request, P::Key::srcFile);
    if (! src)
        return src.failure;
    const auto path = VECore::Filesystem::toLibraryPath (src->getFullPathName());
    // The read-only state is cleared before stat(), so the mode read next already includes that
    // change and chmod() does not undo it.
    bool ok = ! plat::LinuxFileAttributes::instance().setReadOnly (path, false);
    struct stat st {};
    // The mask drops the file type bits and keeps the permissions; only the owner's execute bit is
    // added. A st_mode of 0100644 becomes 0644, then 0744. Each step runs only if the one before
    // it succeeded.
    ok = ok && ::stat (path.c_str(), &st) == 0 && ::chmod (path.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0;
    spdlog::info ("Setting Executable: {}", text (*src));
    return P::reply (ok);
}

// The path is still checked first, so a bad "srcFile" gets the usual parameter failure; a valid
// one gets the fixed refusal.
json Server::handleInstallUpdate (const json& request)
{
    const auto src = readPath (request, P::Key::srcFile);
    if (! src)
        return src.failure;
    // The program never elevates, and an update is installed by the system's package tools.
    spdlog::info ("Not installing {}: updates are not installed by the helper on this system", text (*src));
    return P::failure ("Installing updates is not supported on this system");
}

//==============================================================================
std::shared_ptr<Zip::Task> Server::findZipTask (int64_t token)
{
    // Returns a shared pointer, so the task stays alive for the caller after the lock is released.
    const std::lock_guard<std::mutex> guard (taskLock);
    const auto it = tasks.find (token);
    return it != tasks.end() ? it->second : nullptr;
}

// True means that the token is known, not that the task has ended: it is also returned when the
// limit runs out. On false no time was spent here, and CurrentUserClient falls back to a plain
// sleep.
bool Server::waitForZipTask (int64_t token, std::chrono::milliseconds limit)
{
    const auto task = findZipTask (token);
    if (task == nullptr)
        return false;
    task->waitForEnd (limit);
    return true;
}

// Common path of the requests that carry a token: an unreadable token and an unknown one each give
// their own failure reply. fn runs without taskLock, so it relies on the task's own methods for
// access shared with the unzipping thread.
json Server::withZipTask (const json& request, const std::function<json (Zip::Task&)>& fn)
{
    const auto token = P::readToken (request);
    if (! token)
        return token.failure;
    const auto task = findZipTask (*token);
    if (task == nullptr)
        return P::unknownToken (*token);
    return fn (*task);
}

json Server::handleZipStart (const json& request)
{
    const auto start = P::readZipStart (request);
    if (! start)
        return start.failure;

    // All items are converted and checked before a task is made, so one bad path means that
    // nothing is unpacked.
    std::vector<Zip::Task::Item> items;
    for (const auto& [src, dst] : start->items)
    {
        // A text that does not convert becomes an empty string, which is not an absolute path and
        // is therefore refused below.
        const auto archive = Tandrel::exactStringFromUtf8 (src).value_or (juce::String());
        const auto destination = Tandrel::exactStringFromUtf8 (dst).value_or (juce::String());
        if (! juce::File::isAbsolutePath (archive) || archive.startsWithChar ('~'))
            return P::invalidParameter (P::Key::src);
        if (! juce::File::isAbsolutePath (destination) || destination.startsWithChar ('~'))
            return P::invalidParameter (P::Key::dst);
        items.emplace_back (juce::File (archive), juce::File (destination));
    }

    auto task = std::make_shared<Zip::Task> (std::move (items), start->deleteExisting, targetLocks);
    // The lock covers taking the number, entering the task and queuing it, so another thread sees
    // the table either without the task or with its complete entry.
    const std::lock_guard<std::mutex> guard (taskLock);
    const auto token = nextToken++;
    tasks[token] = task;
    pool->addJob ([task] { task->run(); });
    return P::reply (true, token);
}

json Server::handleZipStatus (const json& request)
{
    // A failed task still gives a reply with a true result; its error is passed as text. The byte
    // count is read after the snapshot, so it can be slightly newer than the status next to it.
    return withZipTask (request, [] (const Zip::Task& task) {
        const auto state = task.snapshot();
        return P::zipStatusReply (state.status, task.getBytesUnzipped(), state.fileName.toStdString(),
                                  state.result.failed() ? state.result.getErrorMessage().toStdString() : std::string());
    });
}

json Server::handleZipBytesUnzipped (const json& request)
{
    return withZipTask (request, [] (const Zip::Task& task) { return P::reply (true, task.getBytesUnzipped()); });
}

json Server::handleZipErrorMessage (const json& request)
{
    return withZipTask (request, [] (const Zip::Task& task) {
        // The text is empty while the task has not failed, so an empty value is a normal answer
        // and not an error.
        const auto state = task.snapshot();
        return P::reply (true, state.result.failed() ? state.result.getErrorMessage().toStdString() : std::string());
    });
}

json Server::handleZipFileName (const json& request)
{
    return withZipTask (request, [] (const Zip::Task& task) {
        // Names the first archive of the request without its folder, whichever archive is being
        // unpacked. front() is valid because readZipStart() refuses an empty item list.
        return P::reply (true, task.getItems().front().first.getFileName().toStdString());
    });
}

json Server::handleZipStop (const json& request)
{
    // Only asks the task to stop and replies at once; the client learns of the actual end through
    // the zip status.
    return withZipTask (request, [] (Zip::Task& task) {
        task.requestStop();
        return P::reply (true);
    });
}
} // namespace VECore::PrivilegedHelper
