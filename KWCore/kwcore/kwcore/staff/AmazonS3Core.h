#pragma once

#include <kwcore/http/ConnectionSettings.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kwcore
{
class S3Connection;
}

/** Puts local files into one S3 bucket, one object per file, under keys formed from a key prefix and each
    file's path below a local folder. A file whose object already holds the same bytes (the same MD5 as
    ETag and the same size) is skipped; each file is tried up to three times (1 s, then 2 s apart), and a
    file that fails three times ends the run. Byte progress and one message per attempt go to a callback.

    The bucket is the admin value "s3_bucket" (stagingBucketName); the key pair and the region are the
    admin values "s3_key", "s3_secret" and "s3_region". Nothing here logs, and no error text holds the key
    pair.

    Every call blocks its caller, which also receives the progress calls. One core serves one thread at a
    time; the same core may upload several lists one after the other. */
class AmazonS3Core
{
public:
    /** The result of an upload that did not succeed. */
    struct UploadError
    {
        enum Kind
        {
            FileMissing = 0,     ///< "File does not exist"
            AlreadyUploaded = 1, ///< not an error: the file was skipped
            NoFiles = 2,         ///< "No files provided"
            RequestFailed = 3,   ///< S3's error message, "HTTP <status>" or the transfer's error text
        };
        std::string message; ///< UTF-8, shown to staff as it is
        int kind = RequestFailed;
    };

    /** (bytesDone, bytesTotal, file as listed, key as sent, message): once per attempt, on the calling thread;
        the message is empty after a success, the skip text after a skip, "Upload failed, retry attempt <n>"
        after failed attempt n. bytesDone counts the files reached so far, the current one included. */
    using ProgressCallback = std::function<void (uint64_t bytesDone, uint64_t bytesTotal, juce::String file, juce::String key, juce::String message)>;

    AmazonS3Core (const juce::String& key, const juce::String& secret, const juce::String& bucket, const juce::String& region);
    ~AmazonS3Core();

    AmazonS3Core (const AmazonS3Core&) = delete;
    AmazonS3Core& operator= (const AmazonS3Core&) = delete;

    /** Readies the transfer library for the process, once while the process-wide flag is clear. */
    static void initialiseSdk();

    /** Clears the process-wide flag. The transfer library itself stays ready, since the web-API client's
        transfers may still be running. */
    static void shutdownSdk();

    /** The object key prefix of a staging location "<bucket>/<prefix>" (optionally with "s3://"), given the
        staging bucket: the rest after "<bucket>/", without a leading or trailing "/". Nothing when the
        location does not start with the bucket and "/" or names no prefix: the caller then refuses, since its
        keys would not be the ones the upload scripts write. */
    static std::optional<juce::String> stagingKeyPrefix (const juce::String& location, const juce::String& bucket);

    /** The proxy of every later request (default: none). */
    void setConnectionSettings (const kwcore::Http::ConnectionSettings& settings);

    /** The pause before a second attempt (the third waits twice as long); 1 s unless changed. */
    void setAttemptPause (std::chrono::milliseconds pause) { attemptPause = pause; }

    /** True when the object exists and holds the local file's bytes (its ETag, quotes removed, equals the
        file's MD5 in lower-case hexadecimal, and its size the file's). Any failure gives false. */
    bool objectMatchesLocalFile (const juce::String& localPath, const juce::String& key);

    /** One attempt for one file; "\" in the key becomes "/". */
    std::optional<UploadError> uploadFile (const juce::String& localPath, const juce::String& key);

    /** Every file of the list, in order: key = keyPrefix + the file's path after the folder (the folder
        text taken off once, only as a leading folder followed by a separator, so the rest starts with the
        separator; a file outside the folder keeps its whole path), every "\" made "/". Empty when every
        file is in the bucket; never AlreadyUploaded. */
    std::optional<UploadError> uploadFiles (const juce::String& folder, std::vector<juce::String> files, const juce::String& keyPrefix,
                                            ProgressCallback progress);

private:
    /** The local file's MD5 when its object holds the same bytes. */
    std::optional<std::string> matchingDigest (const juce::String& localPath, const std::string& key);

    juce::String bucket;
    std::shared_ptr<kwcore::S3Connection> client;
    int retryCount = 3;
    std::chrono::milliseconds attemptPause { 1000 };
};
