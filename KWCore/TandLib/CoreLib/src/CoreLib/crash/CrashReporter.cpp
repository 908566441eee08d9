/*
 * Message events become envelope files in a pending folder, and a worker thread uploads them
 * later, so recording does not wait for the network. initialise starts a session: it reads the
 * stored consent, prepares the crash handler and starts the worker; close ends it and also runs
 * before a new start. captureMessage stores a report and wakes the worker, which passes waiting
 * files to sendOne, where accepted ones are deleted. One mutex guards the session state shared by
 * callers and worker, and methods ending in Locked expect it to be held.
 */
#include <CoreLib/crash/CrashReporter.h>
#include <CoreLib/crash/CrashSignalHandler.h>
#include <CoreLib/text/Utf8Text.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>

#ifndef KW_CRASH_REPORT_DSN
 #define KW_CRASH_REPORT_DSN ""
#endif

namespace Tandrel
{
namespace
{
const char* const consentFileName = "user-consent";
const char* const pendingFolderName = "pending";
const char* const envelopeSuffix = ".envelope";

// Gives 32 hex digits without separators. The generator is shared between threads, so both 8-byte
// draws are made under a lock.
std::string newEventId()
{
    static std::mutex randomLock;
    static std::random_device device;
    static std::mt19937_64 rng (((std::uint64_t) device() << 32) ^ device());

    unsigned char bytes[16];
    {
        std::lock_guard<std::mutex> guard (randomLock);
        for (int i = 0; i < 16; i += 8)
        {
            const auto v = rng();
            std::memcpy (bytes + i, &v, 8);
        }
    }
    // These two bytes carry the version and variant marks of a random (version 4) UUID. A byte 6
    // of 0x3c becomes 0x4c, and a byte 8 of 0xff becomes 0xbf.
    bytes[6] = static_cast<unsigned char> ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char> ((bytes[8] & 0x3f) | 0x80);
    return juce::String::toHexString (bytes, 16, 0).toStdString();
}

const char* levelName (int level)
{
    switch (level)
    {
        case -1: return "debug";
        case 1:  return "warning";
        case 2:  return "error";
        case 3:  return "fatal";
        default: return "info";
    }
}

std::string dumpJson (const nlohmann::json& value)
{
    // The compact form stays on one line, which the line-based envelope needs. Invalid UTF-8,
    // possible in attached file names for instance, is replaced instead of throwing.
    return value.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Bytes from 0x80 up count as word bytes, so a name followed by a UTF-8 letter is not taken for a
// whole word. The unsigned cast matters because isalnum is undefined for negative values.
bool isWordByte (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return std::isalnum (u) != 0 || c == '_' || u >= 0x80;
}

juce::File pendingFolder (const juce::File& database)
{
    return database.getChildFile (pendingFolderName);
}

/** The reports waiting in the folder. Listed by path: a name that is not UTF-8 is no report of ours, and
    could not become a juce::String. */
juce::Array<juce::File> pendingReports (const juce::File& folder)
{
    juce::Array<juce::File> reports;
    std::error_code error;
    for (std::filesystem::directory_iterator entry (std::filesystem::path (folder.getFullPathName().toStdString()), error), end;
         ! error && entry != end; entry.increment (error))
    {
        // The separate error code lets a file that vanishes during the listing be skipped without
        // ending the loop. A half-written "x.envelope.partial" has the extension ".partial" and is
        // passed over too.
        std::error_code typeError;
        if (entry->path().extension() != envelopeSuffix || ! entry->is_regular_file (typeError))
            continue;
        if (const auto path = exactStringFromUtf8 (entry->path().string()))
            reports.add (juce::File (*path));
    }
    return reports;
}

/** Removes the oldest reports of the folder until at most `limit` are left; `keep`, the report just stored,
    always stays. */
void removeOldestReports (const juce::File& folder, const juce::File& keep, int limit)
{
    namespace fs = std::filesystem;
    const fs::path kept (keep.getFullPathName().toStdString());
    std::vector<std::pair<fs::file_time_type, fs::path>> others;
    bool keptExists = false;

    std::error_code error;
    for (fs::directory_iterator entry (fs::path (folder.getFullPathName().toStdString()), error), end;
         ! error && entry != end; entry.increment (error))
    {
        std::error_code fileError;
        const auto& path = entry->path();
        if (path.extension() != envelopeSuffix || ! entry->is_regular_file (fileError))
            continue;
        if (path == kept)
        {
            keptExists = true;
            continue;
        }
        // A report whose time cannot be read is neither counted nor removed.
        const auto modified = fs::last_write_time (path, fileError);
        if (! fileError)
            others.emplace_back (modified, path);
    }

    // The kept report uses one place of the limit: with a limit of 5 and the kept file present, 4
    // others may stay. At a start `keep` is an empty path that matches no entry, so 5 may stay.
    const auto room = static_cast<size_t> (std::max (0, limit - (keptExists ? 1 : 0)));
    if (others.size() <= room)
        return;

    // Newest first; reports written within the same clock tick in the order of their names.
    std::sort (others.begin(), others.end(), [] (const auto& a, const auto& b) { return a > b; });
    for (size_t i = room; i < others.size(); ++i)
    {
        std::error_code removeError;
        fs::remove (others[i].second, removeError);
    }
}

/** The end of a file of at most `limit` bytes, from the first whole line on; no value when it cannot be read. */
std::optional<std::string> readTail (const juce::File& file, juce::int64 limit)
{
    juce::FileInputStream input (file);
    if (! input.openedOk())
        return std::nullopt;

    const auto size = input.getTotalLength();
    // A file of 1,500,000 bytes with a limit of 1,048,576 is read from offset 451,424; a smaller
    // file is read from 0 and keeps its first line.
    const auto start = std::max<juce::int64> (0, size - limit);
    if (start > 0 && ! input.setPosition (start))
        return std::nullopt;

    std::string text (static_cast<size_t> (size - start), '\0');
    const auto got = input.read (text.data(), static_cast<int> (text.size()));
    if (got < 0)
        return std::nullopt;
    text.resize (static_cast<size_t> (got));

    if (start > 0)
    {
        // Leave out the cut line, so that no half line (or half of a path) is attached.
        const auto lineEnd = text.find ('\n');
        if (lineEnd != std::string::npos)
            text.erase (0, lineEnd + 1);
    }
    return text;
}
} // namespace

CrashReporter::Settings::Settings()
    : dsn (KW_CRASH_REPORT_DSN),
      databasePath (defaultDatabasePath())
{
}

CrashReporter::CrashReporter (std::shared_ptr<CrashSender> s)
    : sender (s != nullptr ? std::move (s) : makeNetworkCrashSender())
{
}

CrashReporter::~CrashReporter()
{
    close();
}

CrashReporter& CrashReporter::instance()
{
    static CrashReporter reporter;
    return reporter;
}

juce::File CrashReporter::defaultHandlerPath()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("crashpad_handler");
}

juce::File CrashReporter::defaultDatabasePath()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vestrane Audio/CrashReports");
}

int CrashReporter::initialise (const Settings& settings, bool autoSessionTracking)
{
    // Must come before the lock is taken: close locks the same mutex and joins a worker that needs
    // it to finish.
    close();

    std::unique_lock<std::mutex> guard (lock);

    Options o;
    o.dsn = settings.dsn;
    o.requireUserConsent = settings.requireUserConsent;
    o.autoSessionTracking = autoSessionTracking;
    o.databasePath = juce::File (settings.databasePath.getFullPathName());
    o.handlerPath = settings.handlerPath == juce::File() ? defaultHandlerPath() : settings.handlerPath;
    o.attachments = settings.attachments;

    // Port 8080 gives "host:8080", port 0 gives "host", and -1 leaves the proxy empty even when a
    // host is set.
    if (settings.proxyHost.isNotEmpty() && settings.proxyPort != -1)
        o.proxy = settings.proxyPort > 0 ? settings.proxyHost + ":" + juce::String (settings.proxyPort) : settings.proxyHost;

    o.clientName = settings.appName.toLowerCase().replace (" ", "-");
    o.release = o.clientName + "@" + settings.version;

    options = o;
    clientName = o.clientName;
    attachments = o.attachments;

    // Returning here leaves `started` false and no worker running, so captureMessage records
    // nothing until a later start succeeds.
    if (! pendingFolder (o.databasePath).createDirectory().wasOk())
        return 1;
    removeOldestReports (pendingFolder (o.databasePath), juce::File(), maxPendingReports);

    // A missing or unreadable consent file gives an empty text and so -1, unknown. The trim
    // removes the newline that writeConsentLocked adds.
    const auto stored = o.databasePath.getChildFile (consentFileName).loadFileAsString().trim();
    consent = stored == "1" ? 1 : (stored == "0" ? 0 : -1);

    // The crash report's file is named after this id, so a fresh one per session keeps a new crash
    // from overwriting a report left by an earlier run.
    crashEventId = newEventId();
    prepareCrashReportLocked();
    // With unknown consent a crash is still written to disk; sending it waits until consent is
    // given.
    CrashSignalHandler::setEnabled (consent != 0);

    started = true;
    // close left this flag true, and the new worker would end at once if it were not reset. The
    // worker's first step is to take the lock, so it sees these values complete.
    stopWorker = false;
    workRequested = true; // reports left from an earlier run
    worker = std::thread ([this] { workerLoop(); });
    return 0;
}

// Called again whenever the user id changes, with the same crash id, so the session keeps one
// crash file name.
void CrashReporter::prepareCrashReportLocked()
{
    nlohmann::json fields = { { "release", options.release.toStdString() } };
    if (hasUserId)
        fields["user"] = { { "id", userId.toStdString() } };
    const auto text = dumpJson (fields);
    CrashSignalHandler::install (pendingFolder (options.databasePath).getFullPathName().toStdString() + "/",
                                 crashEventId, text.substr (1, text.size() - 2));
}

juce::String CrashReporter::captureMessage (const Message& message)
{
    Report report;
    juce::File folder;
    std::string header;
    {
        std::lock_guard<std::mutex> guard (lock);
        // Unknown consent (-1) passes this test, so the event is stored and waits for an answer.
        if (! started || consent == 0)
            return {};

        const auto id = newEventId();
        auto& event = report.event;
        event["event_id"] = id;
        event["timestamp"] = juce::Time::getCurrentTime().toISO8601 (true).toStdString();
        event["platform"] = "native";
        event["level"] = levelName (message.level);
        event["logger"] = message.logger.toStdString();
        event["message"] = { { "formatted", message.text.toStdString() } };
        event["release"] = options.release.toStdString();
        if (hasUserId)
            event["user"] = { { "id", userId.toStdString() } };

        if (! message.extra.empty())
        {
            auto extra = nlohmann::json::object();
            for (const auto& [key, value] : message.extra)
                extra[key.toStdString()] = value.toStdString();
            event["extra"] = extra;
        }

        nlohmann::json head = { { "event_id", id }, { "sent_at", event["timestamp"] } };
        if (options.dsn.isNotEmpty())
            head["dsn"] = options.dsn.toStdString();
        header = dumpJson (head);
        folder = pendingFolder (options.databasePath);
    }

    // Runs after the lock is released, because beforeSend takes the same non-recursive mutex and
    // then reads files, which may be slow.
    report = beforeSend (std::move (report));

    const auto payload = dumpJson (report.event);
    std::string envelope = header + "\n";
    // The length is the payload's size in bytes, without the newline after it. It must be taken
    // from the finished text, since the reader uses it to find where the item ends.
    envelope += dumpJson ({ { "type", "event" }, { "length", payload.size() } }) + "\n" + payload + "\n";
    for (const auto& a : report.attachments)
    {
        envelope += dumpJson ({ { "type", "attachment" }, { "length", a.bytes.size() }, { "filename", a.fileName },
                                { "content_type", "text/plain" } });
        envelope += "\n" + a.bytes + "\n";
    }

    const auto id = juce::String (report.event["event_id"].get<std::string>());
    // Written under another extension and then renamed, so the worker, which looks for
    // ".envelope", does not pick up an unfinished report.
    const auto partial = folder.getChildFile (id + envelopeSuffix + ".partial");
    const auto stored = folder.getChildFile (id + envelopeSuffix);
    if (! partial.replaceWithData (envelope.data(), envelope.size()) || ! partial.moveFileTo (stored))
    {
        partial.deleteFile();
        return {};
    }
    // The new report is passed as the one to keep, so a coarse or changed clock cannot make it the
    // oldest and remove it.
    removeOldestReports (folder, stored, maxPendingReports);

    wakeWorker();
    return id;
}

CrashReporter::Report CrashReporter::beforeSend (Report report) const
{
    std::vector<juce::File> files;
    {
        // The list is copied so that the files can be read without holding the lock.
        std::lock_guard<std::mutex> guard (lock);
        files = attachments;
    }

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();

    for (const auto& file : files)
    {
        if (! file.existsAsFile())
            continue;
        const auto text = readTail (file, maxAttachmentBytes);
        if (! text)
            continue; // unreadable: nothing attached

        report.attachments.push_back ({ file.getFileName().toStdString(), sanitise (*text, home) });
    }

    return report;
}

std::string CrashReporter::sanitise (const std::string& text, const std::string& homePath)
{
    auto home = homePath;
    // A trailing slash would leave the last component empty, so "/home/anna/" is first cut to
    // "/home/anna". The root "/" stays as it is and leads to the early return below.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();

    const auto slash = home.rfind ('/');
    if (slash == std::string::npos || slash + 1 >= home.size())
        return text; // no user folder to take out

    // For "/home/anna" the name is "anna" and the replacement path is "/home/USERNAME".
    const auto userName = home.substr (slash + 1);
    const auto anonymousHome = home.substr (0, slash + 1) + "USERNAME";

    const auto endsWord = [&] (size_t end) { return end >= text.size() || ! isWordByte (text[end]); };

    std::string out;
    out.reserve (text.size());
    // One pass over the original text, so inserted text is not searched again. "/home/anna/log"
    // becomes "/home/USERNAME/log", while "/home/annabel" stays because the 'b' continues the
    // word. The name alone also needs a word boundary before it, so "joanna" is kept.
    for (size_t i = 0; i < text.size();)
    {
        if (text.compare (i, home.size(), home) == 0 && endsWord (i + home.size()))
        {
            out += anonymousHome;
            i += home.size();
        }
        else if (text.compare (i, userName.size(), userName) == 0 && (i == 0 || ! isWordByte (text[i - 1]))
                 && endsWord (i + userName.size()))
        {
            out += "USERNAME";
            i += userName.size();
        }
        else
        {
            out += text[i++];
        }
    }
    return out;
}

void CrashReporter::setConsent (bool given)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        consent = given ? 1 : 0;
        // Without a session there is no database folder chosen yet, so the answer is held in
        // memory alone.
        if (started)
        {
            writeConsentLocked();
            CrashSignalHandler::setEnabled (given);
        }
    }
    // Outside the block because wakeWorker locks too. It lets reports stored while consent was
    // unknown leave now. A refusal needs no wake-up, as the worker checks consent before each
    // file.
    if (given)
        wakeWorker();
}

void CrashReporter::writeConsentLocked()
{
    options.databasePath.getChildFile (consentFileName).replaceWithText (consent == 1 ? "1\n" : "0\n");
}

void CrashReporter::setUserId (const juce::String& id)
{
    std::lock_guard<std::mutex> guard (lock);
    userId = id;
    hasUserId = true;
    if (started)
        prepareCrashReportLocked(); // a crash from now on names this user
}

int CrashReporter::getConsent() const
{
    std::lock_guard<std::mutex> guard (lock);
    return consent;
}

CrashReporter::Options CrashReporter::getOptions() const
{
    std::lock_guard<std::mutex> guard (lock);
    return options;
}

void CrashReporter::close()
{
    bool wasStarted = false;
    {
        // Both flags change under the lock, so the worker cannot miss the stop between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> guard (lock);
        wasStarted = started;
        started = false;
        stopWorker = true;
    }
    workChanged.notify_all();

    // Joined without the lock, which the worker needs to leave its loop. An upload in progress is
    // waited for, so this can take as long as the sender's time-out. A repeated close finds
    // nothing to join.
    if (worker.joinable())
        worker.join();

    {
        std::lock_guard<std::mutex> guard (lock);
        workRequested = false;
        working = false;
    }
    // Releases callers blocked in flush, whose condition holds once the session has ended.
    workChanged.notify_all();

    if (wasStarted)
        CrashSignalHandler::uninstall();
}

// True does not prove that reports were delivered: it is also returned when sending is not
// allowed, or after an attempt failed and left files on disk.
bool CrashReporter::flush (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return workChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this]
    {
        return ! started || ! sendingAllowedLocked() || (! workRequested && ! working);
    });
}

bool CrashReporter::sendingAllowedLocked() const
{
    return started && consent == 1 && CrashReportEndpoint::fromDsn (options.dsn.toStdString()).has_value();
}

void CrashReporter::wakeWorker()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! started)
            return;
        workRequested = true;
    }
    workChanged.notify_all();
}

void CrashReporter::workerLoop()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        // A request made while sending is not allowed stays set, so giving consent later is enough
        // to start the pass.
        workChanged.wait (guard, [this] { return stopWorker || (workRequested && sendingAllowedLocked()); });
        if (stopWorker)
            return;

        // Cleared before the folder is listed, so a report stored during the pass asks for another
        // one. `working` is set under the same lock, so flush cannot see an idle moment in
        // between.
        workRequested = false;
        working = true;
        const auto folder = pendingFolder (options.databasePath);
        guard.unlock();

        auto files = pendingReports (folder);
        // Oldest first, so reports go out in the order they were stored when an upload fails
        // partway.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getLastModificationTime() < b.getLastModificationTime();
        });

        for (const auto& file : files)
        {
            {
                // Checked again before each file, so a close or a withdrawn consent takes effect
                // after the current upload.
                std::lock_guard<std::mutex> check (lock);
                if (stopWorker || ! sendingAllowedLocked())
                    break;
            }
            if (! sendOne (file))
                break; // the service is not reachable now; the reports wait for the next attempt
        }

        guard.lock();
        working = false;
        workChanged.notify_all();
    }
}

// False ends the worker's pass; true lets it go on to the next file.
bool CrashReporter::sendOne (const juce::File& envelope)
{
    CrashSender::Request request;
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto endpoint = CrashReportEndpoint::fromDsn (options.dsn.toStdString());
        if (! endpoint)
            return false;
        request.url = endpoint->envelopeUrl;
        request.authHeader = endpoint->authHeader();
        request.proxy = options.proxy.toStdString();
    }

    juce::MemoryBlock data;
    if (! envelope.loadFileAsData (data))
        return true; // gone meanwhile: nothing to send
    request.body.assign (static_cast<const char*> (data.getData()), data.getSize());

    // The lock is not held during the upload, so other threads can record events meanwhile.
    if (! sender->send (request))
        return false;

    // Deleted after acceptance and not before, so a failed upload loses nothing. If the process
    // ends between the two steps, the same event id is sent again.
    envelope.deleteFile();
    return true;
}
} // namespace Tandrel
