/*
 * Runs the program without a window: signs in, then prepares a payload and, if asked, uploads it
 * to S3. runCommandLine parses the arguments, blocks its thread until the core's hello and login
 * callbacks end the wait, and hands over to preparePayload, whose staging callback calls
 * uploadToS3. Each step prints its outcome through printLine and reports failure as false, which
 * becomes the process's exit code 1. The S3 SDK must be initialised before preparePayload runs and
 * is shut down after it.
 */
#include <commandline/CommandLine.h>
#include <context/KestrowContext.h>
#include <facade/KestrowInterface.h>

#include <kwcore/staff/AmazonS3Core.h>
#include <kwcore/staff/PreparePayload.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace CommandLine
{
namespace
{
const juce::String rule ("=======================================");

/** The sign-in wait: a callback that ends it sets the flag under the mutex; a signal before the wait began is
    kept by the flag. */
struct SignIn
{
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    // The two results are written without the mutex, but before end() takes it, and read only
    // after wait() returns; that order makes them visible to the waiting thread.
    bool helloSucceeded = false;
    bool loginSucceeded = false;

    void end()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        // The waiter may return before this call finishes, so the callbacks share ownership of the
        // struct rather than point into runCommandLine's stack.
        condition.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The predicate covers both an early end(), when the wait returns at once, and spurious
        // wake-ups.
        condition.wait (lock, [this] { return done; });
    }
};

bool has (const Parameters& parameters, const char* key) { return parameters.count (key) != 0; }

// A missing key and a key without a value both give an empty string; use has() to tell them apart.
juce::String valueOf (const Parameters& parameters, const char* key)
{
    const auto found = parameters.find (key);
    return found != parameters.end() ? found->second : juce::String();
}

juce::String textOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.c_str()); }
} // namespace

// Callable from any thread: the core's callbacks print as well. The newline joins the text before
// a single write under the lock, so lines do not mix, and the flush lets a script reading a pipe
// see each line at once.
void printLine (const juce::String& text)
{
    static std::mutex outputLock;
    std::lock_guard<std::mutex> lock (outputLock);
    const auto line = text.toStdString() + "\n";
    std::fwrite (line.data(), 1, line.size(), stdout);
    std::fflush (stdout);
}

void printUsage()
{
    printLine ("Usage :");
    printLine ("VaduzevuRevivApp --commandLine --email=staff@example.com --password=secret "
               "--preparePayload=\"/home/staff/Payloads/Library 1.0.25\" --ignoreDeleted=false --libraryId=1234 "
               "--versionNumber=1.0.25 --upload=true");
    printLine ("");
    printLine ("Arguments :");
    printLine ("--email : Users email address for login");
    printLine ("--password : Users password for login");
    printLine ("--preparePayload : A path to a payload to be staged in the backend");
    printLine ("--ignoreDeleted : Ignore deleted content for payload");
    printLine ("--libraryId : Integer library id for the library");
    printLine ("--versionNumber : String version number for the given library i.e. 1.0.25");
    printLine ("--upload : If app should upload to S3 server after preparing payload (A bool value of 'true' or 'false')");
}

// Splits each argument at its first "=", so "--password=a=b" gives the key "--password" and the
// value "a=b". An argument without "=" is stored with an empty value, and a repeated key keeps its
// last value.
Parameters parse (const juce::StringArray& arguments)
{
    Parameters parameters;
    for (const auto& argument : arguments)
    {
        const bool hasValue = argument.containsChar ('=');
        const auto key = (hasValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument).trim();
        auto value = hasValue ? argument.fromFirstOccurrenceOf ("=", false, false) : juce::String();
        // Strips quotes that reached the program as part of the value: "--libraryId='12'" yields
        // 12. The closing quote is removed only after an opening one, so a value that merely ends
        // in a quote keeps it.
        if (value.startsWithChar ('"') || value.startsWithChar ('\''))
        {
            value = value.substring (1);
            if (value.endsWithChar ('"') || value.endsWithChar ('\''))
                value = value.dropLastCharacters (1);
        }
        parameters[key] = value.trim();
    }
    return parameters;
}

bool runCommandLine (const juce::StringArray& arguments, KestrowContext& context)
{
    const auto parameters = parse (arguments);
    // Help wins over everything else and needs no credentials.
    if (has (parameters, "--help"))
    {
        printUsage();
        return true;
    }
    if (! has (parameters, "--email"))
    {
        printLine ("Error: No email/username provided");
        return false;
    }
    if (! has (parameters, "--password"))
    {
        printLine ("Error: No password provided");
        return false;
    }

    auto& core = *context.core;
    const auto email = valueOf (parameters, "--email");
    const auto password = valueOf (parameters, "--password");
    // Shared with both callbacks, which run on the core's side while this thread waits.
    auto signIn = std::make_shared<SignIn>();

    // Each callback ends the wait whatever happens in it: the core throws a logic error on its own thread (a
    // required update, for example), and a wait that nothing ends would hold the program for ever.
    auto onLogin = [signIn, email] (kwcore::SimpleResponse response)
    {
        try
        {
            signIn->loginSucceeded = response.success;
            printLine (response.success ? "Logged In as : " + email : textOf (response.message));
        }
        catch (const std::exception& e)
        {
            signIn->loginSucceeded = false;
            printLine (textOf (e.what()));
        }
        signIn->end();
    };
    // Login is started from inside the hello callback, so the two requests run strictly one after
    // the other. A failed hello ends the wait itself, because onLogin will then never run; after a
    // successful one that duty passes to onLogin. Capturing `core` by reference holds because this
    // function stays in wait() until one of them is done.
    core.hello ([signIn, &core, email, password, onLogin] (kwcore::HelloResponse response)
                {
                    try
                    {
                        signIn->helloSucceeded = response.success;
                        if (! response.success)
                        {
                            printLine (textOf (response.message));
                            signIn->end();
                            return;
                        }
                        printLine ("Server responded to hello");
                        core.login (email, password, onLogin, true);
                    }
                    catch (const std::exception& e)
                    {
                        // Cleared again because login may throw after hello had already succeeded.
                        signIn->helloSucceeded = false;
                        printLine (textOf (e.what()));
                        signIn->end();
                    }
                });
    signIn->wait();
    if (! (signIn->helloSucceeded && signIn->loginSucceeded))
        return false;

    // Blocks until the core has the answer; the value decides both the SDK's lifetime and whether
    // preparePayload goes ahead.
    const bool isAdmin = core.isAdmin().get();
    if (isAdmin)
        AmazonS3Core::initialiseSdk();

    // Stays false without "--preparePayload", so a run that only signs in ends with exit code 1.
    bool result = false;
    if (has (parameters, "--preparePayload"))
        result = preparePayload (parameters, context, isAdmin);
    if (isAdmin)
        AmazonS3Core::shutdownSdk();
    return result;
}

// Checks every argument before the core is asked for a payload, so a bad command line stages
// nothing. The order of the checks decides which error is printed when several apply.
bool preparePayload (const Parameters& parameters, KestrowContext& context, bool isAdmin)
{
    if (! isAdmin)
    {
        printLine ("Must be logged to perform prepare payload");
        return false;
    }
    if (! has (parameters, "--ignoreDeleted"))
    {
        printLine ("Error: Must provide a true/false value for --ignoreDeleted");
        return false;
    }
    // Text without leading digits reads as 0 and fails the same check as a negative id; past it,
    // the cast to unsigned cannot wrap.
    const auto libraryId = valueOf (parameters, "--libraryId").getLargeIntValue();
    if (! has (parameters, "--libraryId") || libraryId <= 0)
    {
        printLine ("Error: Invalid library id, must be more than 0");
        return false;
    }
    const auto folder = valueOf (parameters, "--preparePayload");
    if (folder.isEmpty())
    {
        printLine ("Error: Invalid / No directory was passed in to --preparePayload");
        return false;
    }
    const auto versionNumber = valueOf (parameters, "--versionNumber");
    // Only the exact text "true" uploads; "True", "1" or a missing parameter stage without
    // uploading.
    const bool upload = valueOf (parameters, "--upload") == "true";

    auto payload = context.core->makePreparePayload (static_cast<std::uint64_t> (libraryId), versionNumber, VECore::Filesystem::Path (folder));
    // Set before start() so that messages sent during the start are printed too.
    payload->onMessage = [] (const juce::String& message) { printLine (message); };
    if (! payload->start())
    {
        printLine ("Error: Failed to start");
        return false;
    }
    printLine ("Began creating payload");
    const bool staged = payload->stage ([&context, folder, upload] (const juce::String& location, const std::vector<kwcore::ManifestFile>& files)
                                        {
                                            // Without an upload the callback reports success,
                                            // since there is nothing more to do for the staged
                                            // files.
                                            if (! upload)
                                                return true;
                                            std::vector<juce::String> paths;
                                            // Manifest paths are resolved against the payload
                                            // folder: "Audio/a.wav" under /home/staff/P becomes
                                            // /home/staff/P/Audio/a.wav.
                                            for (const auto& file : files)
                                                paths.push_back (juce::File (folder).getChildFile (file.path).getFullPathName());
                                            return uploadToS3 (folder, paths, location, context);
                                        });
    printLine (staged ? "Staging complete" : "Staging failed");
    return staged;
}

// Takes the S3 settings from the core's admin values, not from the command line, and gives up
// before any transfer when one is empty or the location does not belong to the bucket.
bool uploadToS3 (const juce::String& folder, const std::vector<juce::String>& files, const juce::String& s3Location, KestrowContext& context)
{
    auto& core = *context.core;
    const auto key = core.getAdminValue ("s3_key");
    const auto secret = core.getAdminValue ("s3_secret");
    const auto bucket = core.getAdminValue ("s3_bucket");
    const auto region = core.getAdminValue ("s3_region");
    // The pairs point at the local strings above, so the table must not outlive them. The first
    // empty value in this order is the one reported.
    const std::pair<const juce::String*, const char*> required[] = {
        { &key, "S3 Key is not set.." },
        { &secret, "S3 Secret is not set.." },
        { &bucket, "S3 Bucket is not set.." },
        { &region, "S3 Region is not set.." },
    };
    for (const auto& [value, text] : required)
    {
        if (value->isEmpty())
        {
            printLine (text);
            return false;
        }
    }
    printLine (rule);
    printLine ("Beginning S3 Upload");
    printLine (rule);
    printLine ("Uploading " + juce::String (static_cast<int> (files.size())) + " files");

    AmazonS3Core s3 (key, secret, bucket, region);
    const auto prefix = AmazonS3Core::stagingKeyPrefix (s3Location, bucket);
    if (! prefix.has_value())
    {
        printLine ("S3 location does not start with the bucket..");
        return false;
    }
    // `bucket` is captured by value for the progress line; an engaged result means the upload
    // failed.
    const auto error = s3.uploadFiles (folder, files, *prefix,
                                       [bucket] (uint64_t sent, uint64_t total, juce::String file, juce::String objectKey, juce::String message)
                                       { printUploadProgress (sent, total, file, bucket, objectKey, message); });
    return ! error.has_value();
}

void printUploadProgress (uint64_t sent, uint64_t total, const juce::String& file, const juce::String& bucket,
                          const juce::String& key, const juce::String& message)
{
    // An empty total counts as complete and avoids dividing by zero; 512 of 2048 bytes prints as
    // 25.00%.
    const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double> (sent) / static_cast<double> (total);
    printLine ("");
    printLine ("Uploading : " + juce::String (percent, 2) + "% (" + file + ") -> (" + bucket + "/" + key + ")");
    if (message.isNotEmpty())
        printLine (message);
}
} // namespace CommandLine
