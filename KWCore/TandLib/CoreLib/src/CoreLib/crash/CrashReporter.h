#pragma once

#include <CoreLib/crash/CrashSender.h>

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tandrel
{
/** Crash reports and message events, with the user's consent.

    Reports are kept as envelope files in the "pending" folder of the database folder. They are sent (on a
    worker thread, over the network sender) only while the user's consent is given and a DSN is set; a
    declined consent drops new reports. Reports that cannot leave do not pile up: only the newest
    maxPendingReports are kept. The consent is kept in the database folder. Fatal signals write a crash
    report (with the release and the current report user) that is sent on a later start. Attached files are
    sent as sanitised copies of their last maxAttachmentBytes: the user's home folder and user name are
    taken out, and the files themselves are never changed. */
class CrashReporter
{
public:
    struct Settings
    {
        Settings();

        bool requireUserConsent = true;
        juce::String appName = "vestrane-app";
        juce::String dsn;     ///< the crash-report project's endpoint; empty (nothing is sent) unless built with one
        juce::String version = "3.4.18";
        juce::File handlerPath; ///< empty: the handler beside the executable
        juce::File databasePath;
        std::vector<juce::File> attachments;
        juce::String proxyHost;
        int proxyPort = -1; ///< -1: no proxy; 0 or another negative value: the host alone
    };

    struct Message
    {
        juce::String logger;
        juce::String text;
        int level = 0; ///< -1 debug, 0 info, 1 warning, 2 error, 3 fatal
        std::vector<std::pair<juce::String, juce::String>> extra;
    };

    /** The options of the running session, as derived from the settings at the last start. */
    struct Options
    {
        juce::String dsn;
        juce::String clientName;
        juce::String release;
        juce::String proxy; ///< empty: no proxy
        juce::File databasePath;
        juce::File handlerPath;
        bool requireUserConsent = true;
        bool autoSessionTracking = true;
        std::vector<juce::File> attachments;
    };

    /** One report on its way out: the event and the (sanitised) attachments. */
    struct Report
    {
        struct Attachment
        {
            std::string fileName;
            std::string bytes;
        };

        nlohmann::json event;
        std::vector<Attachment> attachments;
    };

    /** At most this many reports wait in the "pending" folder; older ones are removed when a newer one is
        stored and at a start. */
    static constexpr int maxPendingReports = 5;

    /** An attached file larger than this is attached as its end: the last whole lines within this size. */
    static constexpr juce::int64 maxAttachmentBytes = 1024 * 1024;

    /** sender: how stored reports leave the machine (null: the network sender). */
    explicit CrashReporter (std::shared_ptr<CrashSender> sender = nullptr);
    ~CrashReporter();

    CrashReporter (const CrashReporter&) = delete;
    CrashReporter& operator= (const CrashReporter&) = delete;

    /** The process-wide reporter, made on first use. */
    static CrashReporter& instance();

    /** Ends any running session and starts a new one; 0 on success, non-zero when the database folder cannot
        be made (nothing is then recorded). */
    int initialise (const Settings& settings, bool autoSessionTracking);

    /** Records a message event; its id, or an empty text when nothing was recorded (no session, consent
        declined, or the report could not be stored). */
    juce::String captureMessage (const Message& message);

    void setConsent (bool given);
    void setUserId (const juce::String& id);

    /** -1 unknown, 0 declined, 1 given. */
    int getConsent() const;

    /** Ends the session: the worker finishes the report it is sending; unsent reports stay on disk. */
    void close();

    /** Waits until no report is waiting to be sent (or could be sent); false on time-out. */
    bool flush (int timeoutMs);

    Options getOptions() const;

    /** The file "crashpad_handler" in the folder of the running executable. */
    static juce::File defaultHandlerPath();

    /** "Vestrane Audio/CrashReports" in the user's application-data folder. */
    static juce::File defaultDatabasePath();

    /** Runs before a report is stored: adds a sanitised copy of every readable attached file (of its end
        when it is larger than maxAttachmentBytes). */
    Report beforeSend (Report report) const;

    /** The text with every occurrence of the home folder's path replaced by the same path ending in
        "USERNAME", and the user name (the home folder's last component) replaced where it stands as a
        whole word. */
    static std::string sanitise (const std::string& text, const std::string& homePath);

private:
    bool sendingAllowedLocked() const;
    void prepareCrashReportLocked();
    void writeConsentLocked();
    void wakeWorker();
    void workerLoop();
    bool sendOne (const juce::File& envelope);

    std::shared_ptr<CrashSender> sender;

    mutable std::mutex lock;
    bool started = false;
    Options options;
    juce::String clientName;
    std::vector<juce::File> attachments;
    juce::String userId;
    bool hasUserId = false;
    std::string crashEventId; ///< the id a fatal signal's report gets in the running session
    int consent = -1;

    std::condition_variable workChanged;
    bool workRequested = false;
    bool working = false;
    bool stopWorker = false;
    std::thread worker;
};
} // namespace Tandrel
