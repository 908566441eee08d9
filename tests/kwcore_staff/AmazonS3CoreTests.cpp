#include "S3TestSupport.h"
#include "StaffTestSupport.h"

#include <CoreLib/hash/MD5Hasher.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

using namespace kwtest;

namespace
{
struct Progress
{
    uint64_t done;
    uint64_t total;
    std::string file;
    std::string key;
    std::string message;
    bool operator== (const Progress&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Progress& p)
{
    return out << "(" << p.done << "/" << p.total << " " << p.file << " -> " << p.key << " \"" << p.message << "\")";
}

std::string md5 (const std::string& bytes)
{
    VECore::MD5Hasher hasher;
    hasher.update (bytes.data(), bytes.size());
    return hasher.hexDigest().getDigest();
}

/** A key prefix of its own for every case. */
std::string freshPrefix()
{
    static std::atomic<int> counter { 0 };
    return "t/" + std::to_string (::getpid()) + "/" + std::to_string (++counter);
}

struct UploadCase
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; ///< path below the folder, content ("<missing>": not made)
    std::function<void (const std::string& prefix)> prepare;  ///< preloads and rules
    std::vector<std::string> messages;                        ///< the progress messages, in order ("{k0}" etc. expand)
    std::optional<int> errorKind;
    std::string errorText;
    int puts = -1; ///< PUT requests expected (-1: not checked)
    std::string secret;
    std::vector<size_t> neverRequested; ///< files whose keys see no request at all
};

TEST (AmazonS3Core, UploadsSkipsAndRetriesAgainstTheStandIn)
{
    if (! StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
    const auto preload = [] (const std::string& key, const std::string& content, std::optional<std::string> etag = std::nullopt)
    {
        nlohmann::json object { { "key", key }, { "content", content } };
        if (etag)
            object["etag"] = *etag;
        StandIn::get().controlJson ("POST", "/s3/objects", object);
    };
    const auto rule = [] (const nlohmann::json& r) { StandIn::get().controlJson ("POST", "/s3/rules", r); };
    const std::string skip = " - Skipping: File with the same hash (";
    const std::string signatureMessage = "The request signature we calculated does not match the signature you provided. Check your key and signing method.";
    const std::string big (65536, 'z');

    const UploadCase cases[] = {
        { "an empty list", {}, {}, {}, AmazonS3Core::UploadError::NoFiles, "No files provided", 0 },
        { "two new files", { { "a.bin", std::string (100, 'a') }, { "b.bin", std::string (300, 'b') } }, {}, { "", "" }, {}, {}, 2 },
        { "everything present",
          { { "a.bin", "one" }, { "b.bin", "two!" } },
          [&] (auto& p)
          {
              preload (p + "/a.bin", "one");
              preload (p + "/b.bin", "two!");
          },
          { skip + md5 ("one") + ") and size (3) already exists in bucket ({k0})", skip + md5 ("two!") + ") and size (4) already exists in bucket ({k1})" },
          {}, {}, 0 },
        { "the same digest with another size", { { "a.bin", "one" } }, [&] (auto& p) { preload (p + "/a.bin", "longer", "\"" + md5 ("one") + "\""); },
          { "" }, {}, {}, 1 },
        { "an upper-case ETag", { { "a.bin", "one" } },
          [&] (auto& p) { preload (p + "/a.bin", "one", "\"" + juce::String (md5 ("one")).toUpperCase().toStdString() + "\""); }, { "" }, {}, {}, 1 },
        { "a multipart ETag", { { "a.bin", "one" } }, [&] (auto& p) { preload (p + "/a.bin", "one", "\"" + md5 ("one") + "-2\""); }, { "" }, {}, {}, 1 },
        { "a first PUT answered 500", { { "a.bin", "one" }, { "b.bin", "two" } },
          [&] (auto& p) { rule ({ { "key", p + "/a.bin" }, { "method", "PUT" }, { "first", 1 }, { "status", 500 } }); },
          { "Upload failed, retry attempt 1", "", "" }, {}, {}, 3 },
        { "a missing middle file", { { "a.bin", "one" }, { "gone.bin", "<missing>" }, { "c.bin", "three" } }, {},
          { "", "Upload failed, retry attempt 1", "Upload failed, retry attempt 2", "Upload failed, retry attempt 3" },
          AmazonS3Core::UploadError::FileMissing, "File does not exist", 1, {}, { 1, 2 } },
        { "the wrong secret", { { "a.bin", "one" } }, {},
          { "Upload failed, retry attempt 1", "Upload failed, retry attempt 2", "Upload failed, retry attempt 3" },
          AmazonS3Core::UploadError::RequestFailed, signatureMessage, 3, "wrong/Secret+0000000000000000000000000000" },
        { "a connection dropped in the body", { { "big.bin", big } },
          [&] (auto& p) { rule ({ { "key", p + "/big.bin" }, { "method", "PUT" }, { "first", 1 }, { "drop_after", 1000 } }); },
          { "Upload failed, retry attempt 1", "" }, {}, {}, 2 },
        { "keys that need encoding",
          { { "Content/sp ace+(x)&!%.wav", "1" }, { "Content/\xC3\x9C" "ber.wav", "2" }, { "Content/a~b_c-d.e", "3" } }, {}, { "", "", "" }, {}, {}, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir dir ("s3");
        const auto folder = dir / "pay";
        const auto prefix = freshPrefix();
        std::vector<juce::String> files;
        std::vector<std::string> keys;
        for (const auto& [relative, content] : c.files)
        {
            if (content != "<missing>")
                dir.write ("pay/" + relative, content);
            files.push_back (juce::String::fromUTF8 ((folder / relative).c_str()));
            keys.push_back (prefix + "/" + relative);
        }
        if (c.prepare)
            c.prepare (prefix);
        const auto core = c.secret.empty() ? makeS3Core() : makeS3Core (c.secret);
        std::vector<Progress> seen;
        const auto error = core->uploadFiles (juce::String::fromUTF8 (folder.c_str()), files, prefix,
                                              [&] (uint64_t done, uint64_t total, juce::String file, juce::String key, juce::String message)
                                              { seen.push_back ({ done, total, file.toStdString(), key.toStdString(), message.toStdString() }); });

        std::vector<std::string> messages;
        for (const auto& p : seen)
            messages.push_back (p.message);
        auto expected = c.messages;
        for (auto& m : expected)
            for (size_t i = 0; i < keys.size(); ++i)
                if (const auto at = m.find ("{k" + std::to_string (i) + "}"); at != std::string::npos)
                    m.replace (at, 4, keys[i]);
        EXPECT_EQ (messages, expected);
        EXPECT_EQ (error.has_value(), c.errorKind.has_value());
        if (error && c.errorKind)
        {
            EXPECT_EQ (error->kind, *c.errorKind);
            EXPECT_EQ (error->message, c.errorText);
            EXPECT_EQ (error->message.find (c.secret.empty() ? s3Setting ("secret_access_key") : c.secret), std::string::npos);
        }
        const auto journal = s3Requests (prefix + "/");
        if (c.puts >= 0)
        {
            EXPECT_EQ (std::count_if (journal.begin(), journal.end(), [] (const auto& e) { return e.at ("method") == "PUT"; }), c.puts);
        }
        for (const auto& p : seen)
            EXPECT_TRUE (std::find (keys.begin(), keys.end(), p.key) != keys.end()) << p;
        for (const auto index : c.neverRequested)
            EXPECT_TRUE (s3Requests (keys[index]).empty()) << keys[index];
        if (! error)
        {
            const auto objects = s3Objects (prefix + "/");
            for (size_t i = 0; i < c.files.size(); ++i)
            {
                ASSERT_TRUE (objects.contains (keys[i])) << keys[i];
                EXPECT_EQ (objects.at (keys[i]).at ("size"), c.files[i].second.size());
            }
        }
    }
}

TEST (AmazonS3Core, ProgressCountsBytesOfTheFilesReached)
{
    if (! StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
    TempDir dir ("s3");
    dir.write ("pay/a.bin", std::string (100, 'a'));
    dir.write ("pay/b.bin", std::string (300, 'b'));
    const auto folder = juce::String::fromUTF8 ((dir / "pay").c_str());
    const auto prefix = freshPrefix();
    std::vector<Progress> seen;
    const auto error = makeS3Core()->uploadFiles (folder, { folder + "/a.bin", folder + "/b.bin" }, prefix,
                                                  [&] (uint64_t d, uint64_t t, juce::String f, juce::String k, juce::String m)
                                                  { seen.push_back ({ d, t, f.toStdString(), k.toStdString(), m.toStdString() }); });
    EXPECT_FALSE (error);
    EXPECT_EQ (seen, (std::vector<Progress> { { 100, 400, (folder + "/a.bin").toStdString(), prefix + "/a.bin", "" },
                                             { 400, 400, (folder + "/b.bin").toStdString(), prefix + "/b.bin", "" } }));
    const auto objects = s3Objects (prefix + "/");
    EXPECT_EQ (objects.at (prefix + "/b.bin").at ("etag"), "\"" + md5 (std::string (300, 'b')) + "\"");
}

TEST (AmazonS3Core, KeysKeepThePrefixAndThePathBelowTheFolderAsTheyAre)
{
    if (! StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
    TempDir dir ("s3");
    const auto folder = juce::String::fromUTF8 ((dir / "pay").c_str());
    dir.write ("pay/Content/x.zip", "zip");
    // The folder's text again inside the path: only the leading folder is taken off.
    dir.write ("pay/Content" + (dir / "pay").string() + "/y.wav", "recurring");
    dir.write ("outside.wav", "outside");
    const auto base = freshPrefix();
    struct KeyCase
    {
        juce::String prefix;
        juce::String file;
        std::string key;
    };
    const KeyCase cases[] = {
        { base + "/a/b", folder + "/Content/x.zip", base + "/a/b/Content/x.zip" },
        { base + "/a/b/", folder + "/Content/x.zip", base + "/a/b//Content/x.zip" },
        { base + "/r", folder + "/Content" + folder + "/y.wav", base + "/r/Content" + folder.toStdString() + "/y.wav" },
        { base + "/o", juce::String::fromUTF8 ((dir / "outside.wav").c_str()), base + "/o" + (dir / "outside.wav").string() },
    };
    for (const auto& c : cases)
    {
        std::string sent;
        const auto error = makeS3Core()->uploadFiles (folder, { c.file }, c.prefix,
                                                      [&] (uint64_t, uint64_t, juce::String, juce::String key, juce::String) { sent = key.toStdString(); });
        EXPECT_FALSE (error) << c.key << ": " << (error ? error->message : "");
        EXPECT_EQ (sent, c.key);
        EXPECT_TRUE (s3Objects (c.key).contains (c.key)) << c.key;
    }
}

TEST (AmazonS3Core, StagingKeyPrefixNeedsTheBucketAtTheStart)
{
    const std::pair<const char*, std::optional<juce::String>> cases[] = {
        { "kw-test/staging/301/1.3.0/", juce::String ("staging/301/1.3.0") },
        { "s3://kw-test/staging/301/1.3.0", juce::String ("staging/301/1.3.0") },
        { "kw-test//lib/", juce::String ("lib") },
        { "kw-test/lib/kw-test/x", juce::String ("lib/kw-test/x") },
        { "other/kw-test/lib", std::nullopt },
        { "kw-testing/lib", std::nullopt },
        { "kw-test", std::nullopt },
        { "kw-test/", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [location, prefix] : cases)
        EXPECT_EQ (AmazonS3Core::stagingKeyPrefix (location, "kw-test"), prefix) << location;
    EXPECT_EQ (AmazonS3Core::stagingKeyPrefix ("kw-test/lib", ""), std::nullopt);
}

TEST (AmazonS3Core, ACoreMadeAfterShutdownWorksAndSingleCallsAnswer)
{
    if (! StandIn::get().caTrusted())
        KW_SKIP_GROUP ("TLS with the trusted test CA", kwtest::StandIn::get().whyCaIsNotTrusted());
    AmazonS3Core::shutdownSdk();
    const auto core = makeS3Core();
    TempDir dir ("s3");
    const auto file = juce::String::fromUTF8 (dir.write ("a.bin", "content").c_str());
    const auto key = juce::String (freshPrefix()) + "\\dir\\a.bin";
    const auto stored = key.replaceCharacter ('\\', '/');
    EXPECT_FALSE (core->objectMatchesLocalFile (file, stored));
    EXPECT_FALSE (core->uploadFile (file, key)) << "a key with backslashes is stored with slashes";
    EXPECT_TRUE (core->objectMatchesLocalFile (file, stored));
    const auto again = core->uploadFile (file, stored);
    ASSERT_TRUE (again);
    EXPECT_EQ (again->kind, AmazonS3Core::UploadError::AlreadyUploaded);
    const auto missing = core->uploadFile (file + ".gone", stored);
    ASSERT_TRUE (missing);
    EXPECT_EQ (missing->kind, AmazonS3Core::UploadError::FileMissing);
}
} // namespace
