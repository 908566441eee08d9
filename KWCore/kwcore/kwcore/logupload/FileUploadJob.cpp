/*
 * Sends one zip archive as the raw body of a POST and calls the upload completion on status 200.
 * runJob replaces the base class's request with its own curl transfer, but still reports success
 * through replyHandler. The running transfer is published through the connector pointer under
 * requestLock, so that a cancel from another thread can stop it.
 */
#include <kwcore/logupload/FileUploadJob.h>

#include <kwcore/settings/AppData.h>
#include <kwcore/settings/ConnectionSettingsOf.h>

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kwcore
{
namespace
{
// Loads the file into memory in one go; false when it cannot be opened. An empty file succeeds
// with no bytes.
bool readWholeFile (const juce::File& file, std::string& bytes)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}

/** The text with every occurrence of the secret replaced, so that a reply echoing it cannot log it. */
std::string withoutSecret (std::string text, const std::string& secret)
{
    // An empty secret would match at every position and the loop below would never end.
    if (secret.empty())
        return text;
    for (auto at = text.find (secret); at != std::string::npos; at = text.find (secret, at))
        text.replace (at, secret.size(), "<access token>");
    return text;
}
} // namespace

// The base class gets an empty URL because getURL builds the real one on demand from the settings
// and the zip's name.
FileUploadJob::FileUploadJob (VECore::Filesystem::Path zip, juce::String token, AppData& store, std::function<void()> onUploaded,
                              const LogServices& logServices)
    : RequestJob ("FileUploadJob", juce::URL(), postRequest, nullptr, nullptr),
      zipPath (std::move (zip)),
      accessToken (std::move (token)),
      settings (store),
      uploadCompletion (std::move (onUploaded)),
      services (logServices)
{
    replyHandler = [this] (juce::MemoryBlock, int) {
        if (uploadCompletion)
            uploadCompletion();
    };
}

juce::URL FileUploadJob::getURL() const
{
    // The staging switch is read at each call, and the archive's file name becomes the last part
    // of the address.
    return juce::URL (services.logsBaseFor (settings.useStagingServer())).getChildURL ("logs").getChildURL (zipPath.getFileName());
}

FileUploadJob::Connector::HeaderMap FileUploadJob::headers() const
{
    return { { "Authorization", "Bearer " + accessToken },
             { "Content-Type", "multipart/form-data" },
             { "X-Vestrane-Client-Id", juce::String (LogServices::clientId (settings.useStagingServer())) } };
}

juce::String FileUploadJob::getExtraHeaders() const
{
    juce::String lines;
    for (const auto& [name, value] : headers())
        lines << name << ": " << value << "\r\n";
    return lines;
}

// Takes no lock of its own: the caller must hold requestLock, under which runJob sets and clears
// the pointer.
void FileUploadJob::cancelOpenRequest()
{
    if (connector != nullptr)
        connector->stop();
}

juce::ThreadPoolJob::JobStatus FileUploadJob::runJob()
{
    std::string zipBytes;
    // Read before any connection is opened, so an unreadable archive ends the job without a
    // request.
    if (! readWholeFile (zipPath, zipBytes))
    {
        spdlog::error ("Unable to read the log archive {}", zipPath.getFullPathName().toStdString());
        return jobHasFinished;
    }

    Connector transfer (this, getURL().toString (false), Http::withProxyUrl (connectionSettingsOf (settings)), headers());
    transfer.reset();
    transfer.newHandle();
    transfer.configureHandle (connectTimeoutSeconds, connectTimeoutSeconds);
    transfer.handle()->set (CURLOPT_URL, transfer.url.toStdString());
    transfer.handle()->set (CURLOPT_CUSTOMREQUEST, std::string ("POST"));
    // The bytes stay alive here until the transfer has ended, so libcurl need not copy them.
    transfer.handle()->set (CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (zipBytes.size()));
    // A zip holds zero bytes, so the explicit size set above is essential: without it libcurl
    // would measure the body as a C string and cut it short.
    transfer.handle()->set (CURLOPT_POSTFIELDS, static_cast<const char*> (zipBytes.data()));

    {
        std::lock_guard guard (requestLock);
        connector = &transfer;
        // Catches an exit request that came before the pointer was set, when cancelOpenRequest had
        // nothing to stop.
        if (shouldExit())
            transfer.stop();
    }
    const bool performed = transfer.perform();
    {
        std::lock_guard guard (requestLock);
        // The pointer refers to a local object, so it must be cleared before runJob returns; a
        // later cancel then finds null.
        connector = nullptr;
    }

    const auto status = transfer.statusCode();
    if (performed && status == 200)
    {
        // The handler ignores the body, so an empty one is passed.
        replyHandler ({}, status);
        return jobHasFinished;
    }
    // Tested before logging, so that a cancelled transfer is not reported as an error.
    if (shouldExit())
        return jobHasFinished;
    spdlog::error ("{}", status);
    spdlog::error ("{}", withoutSecret (transfer.responseBody(), accessToken.toStdString()));
    return jobHasFinished;
}
} // namespace kwcore
