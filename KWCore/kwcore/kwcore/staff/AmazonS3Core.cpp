/*
 * Uploads local files to an S3 bucket and skips those the bucket already holds with the same
 * content. uploadFiles works out a key per file and repeats uploadFile until it succeeds or the
 * attempts run out; uploadFile first has matchingDigest compare the file with the stored object.
 * Requests go through the one connection that the constructor makes, after the process-wide curl
 * set-up. The flag for that set-up is shared by all instances.
 */
#include <kwcore/staff/AmazonS3Core.h>

#include <kwcore/http/curl/CurlEasy.h>
#include <kwcore/staff/S3Connection.h>

#include <CoreLib/hash/MD5Hasher.h>
#include <VECore/Filesystem/FileListing.h>
#include <VECore/Filesystem/Filesystem.h>

#include <mutex>
#include <thread>

namespace
{
std::mutex sdkLock;
bool sdkInitialised = false; // guarded by sdkLock

std::string utf8 (const juce::String& text) { return text.toStdString(); }

bool isSeparator (juce::juce_wchar c) { return c == '/' || c == '\\'; }

/** The file's path after the folder: the folder text taken off once when it leads and a separator follows
    it (the separator stays); otherwise the whole path. */
juce::String pathBelow (const juce::String& folder, const juce::String& file)
{
    if (folder.isEmpty() || ! file.startsWith (folder))
        return file;
    // A folder that ends in a separator loses it along with the rest: "/out/" and "/out/a.wav"
    // give "a.wav", while "/out" gives "/a.wav".
    if (isSeparator (folder.getLastCharacter()))
        return file.substring (folder.length());
    // Without the separator test, "/out" would also be cut from "/output/a.wav".
    if (file.length() > folder.length() && isSeparator (file[folder.length()]))
        return file.substring (folder.length());
    return file;
}
} // namespace

AmazonS3Core::AmazonS3Core (const juce::String& key, const juce::String& secret, const juce::String& bucketName, const juce::String& region)
    : bucket (bucketName)
{
    initialiseSdk();
    client = std::make_shared<kwcore::S3Connection> (utf8 (key), utf8 (secret), utf8 (bucket), utf8 (region));
}

AmazonS3Core::~AmazonS3Core() = default;

void AmazonS3Core::initialiseSdk()
{
    std::lock_guard lock (sdkLock);
    // The flag is set only after the call returns, so if it throws, the next constructor tries
    // again. After shutdownSdk the next constructor also calls it once more.
    if (! sdkInitialised)
        kwcore::Http::curl::ensureGlobalInit();
    sdkInitialised = true;
}

void AmazonS3Core::shutdownSdk()
{
    // curl_global_cleanup under the web-API client's live handles is undefined: only the flag goes.
    std::lock_guard lock (sdkLock);
    sdkInitialised = false;
}

std::optional<juce::String> AmazonS3Core::stagingKeyPrefix (const juce::String& location, const juce::String& stagingBucket)
{
    auto text = location.startsWith ("s3://") ? location.substring (5) : location;
    // The slash belongs to the test, so that "stage-old/x" is not taken for the bucket "stage".
    if (stagingBucket.isEmpty() || ! text.startsWith (stagingBucket + "/"))
        return std::nullopt;
    text = text.substring (stagingBucket.length() + 1);
    while (text.startsWithChar ('/'))
        text = text.substring (1);
    while (text.endsWithChar ('/'))
        text = text.dropLastCharacters (1);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void AmazonS3Core::setConnectionSettings (const kwcore::Http::ConnectionSettings& settings) { client->setConnectionSettings (settings); }

std::optional<std::string> AmazonS3Core::matchingDigest (const juce::String& localPath, const std::string& key)
{
    // The object is looked up first, so a file that is not in the bucket yet is not read just to
    // hash it.
    const auto object = client->head (key);
    if (! object.found)
        return std::nullopt;
    const auto digest = VECore::MD5Hasher::ofFile (juce::File (localPath));
    auto etag = object.etag;
    std::erase (etag, '"');
    // An empty digest must not match an object with an empty etag. An object stored by multipart
    // upload has an etag that is no plain MD5, so it does not match and is sent again.
    if (digest.empty() || etag != digest || object.contentLength != VECore::Filesystem::fileSize (juce::File (localPath)))
        return std::nullopt;
    return digest;
}

bool AmazonS3Core::objectMatchesLocalFile (const juce::String& localPath, const juce::String& key)
{
    return matchingDigest (localPath, utf8 (key)).has_value();
}

// No value means the file was sent. A skipped file also comes back as an UploadError, so callers
// must look at the kind before treating a result as a failure.
std::optional<AmazonS3Core::UploadError> AmazonS3Core::uploadFile (const juce::String& localPath, const juce::String& key)
{
    const auto objectKey = utf8 (key.replaceCharacter ('\\', '/'));
    if (! VECore::Filesystem::exists (localPath))
        return UploadError { "File does not exist", UploadError::FileMissing };
    if (const auto digest = matchingDigest (localPath, objectKey))
        return UploadError { " - Skipping: File with the same hash (" + *digest + ") and size ("
                                 + std::to_string (VECore::Filesystem::fileSize (juce::File (localPath))) + ") already exists in bucket ("
                                 + objectKey + ")",
                             UploadError::AlreadyUploaded };
    const auto failure = client->put (objectKey, utf8 (localPath));
    if (! failure.empty())
        return UploadError { failure, UploadError::RequestFailed };
    return std::nullopt;
}

std::optional<AmazonS3Core::UploadError> AmazonS3Core::uploadFiles (const juce::String& folder, std::vector<juce::String> files,
                                                                     const juce::String& keyPrefix, ProgressCallback progress)
{
    if (files.empty())
        return UploadError { "No files provided", UploadError::NoFiles };

    uint64_t bytesTotal = 0;
    for (const auto& file : files)
        bytesTotal += VECore::Filesystem::fileSize (juce::File (file));

    const auto report = [&progress] (uint64_t done, uint64_t total, const juce::String& file, const juce::String& key, const juce::String& message)
    {
        if (progress)
            progress (done, total, file, key, message);
    };

    uint64_t bytesDone = 0;
    for (const auto& file : files)
    {
        // No separator is added between prefix and path: "packs/v1" with folder "/out" and file
        // "/out/a/b.wav" gives "packs/v1/a/b.wav", but a folder passed as "/out/" needs a prefix
        // ending in a slash.
        const auto key = (keyPrefix + pathBelow (folder, file)).replaceCharacter ('\\', '/');
        // Counted once per file and ahead of the attempts, so retries do not add it again and
        // failure reports already include the current file.
        bytesDone += VECore::Filesystem::fileSize (juce::File (file));
        for (int attempt = 1;; ++attempt)
        {
            // The pause grows by one attemptPause each time: none before the first attempt, one
            // before the second, two before the third.
            if (attempt > 1)
                std::this_thread::sleep_for (attemptPause * (attempt - 1));
            const auto result = uploadFile (file, key);
            if (! result)
            {
                report (bytesDone, bytesTotal, file, key, {});
                break;
            }
            if (result->kind == UploadError::AlreadyUploaded)
            {
                report (bytesDone, bytesTotal, file, key, juce::String::fromUTF8 (result->message.c_str()));
                break;
            }
            report (bytesDone, bytesTotal, file, key, "Upload failed, retry attempt " + juce::String (attempt));
            // retryCount counts all attempts, the first included. When they are used up the last
            // error is returned, later files are not tried, and files already sent stay in the
            // bucket.
            if (attempt >= retryCount)
                return result;
        }
    }
    return std::nullopt;
}
