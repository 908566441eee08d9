#include "ApiTestSupport.h"
#include "S3TestSupport.h"
#include "StaffTestSupport.h"

#include <kwcore/http/Request.h>
#include <kwcore/staff/PreparePayload.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

using namespace kwtest;

namespace
{
std::string staffPassword() { return catalogue().at ("users").at (1).at ("password").get<std::string>(); }

std::string stagingCredential()
{
    const auto& c = catalogue().at ("staging_credential");
    return juce::Base64::toBase64 (c.at ("username").get<std::string>() + ":" + c.at ("password").get<std::string>()).toStdString();
}

/** A version number of its own for every staging, so that the S3 keys of runs never meet. */
std::string freshVersion()
{
    static std::atomic<int> counter { 0 };
    return "9." + std::to_string (::getpid()) + "." + std::to_string (++counter);
}

/** Staging against the stand-in's "staging" listener, signed in as staff. */
class StagingTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        if (IsSkipped())
            return;
        kwcore::Http::setStagingAccess ({ "localhost", stagingCredential() });
        client = makeClient (0, "staging");
        const auto& staff = catalogue().at ("users").at (1);
        ASSERT_TRUE (client->login (staff.at ("email_address").get<std::string>(), juce::String::fromUTF8 (staffPassword().c_str())).isSuccess());
    }

    void TearDown() override { kwcore::Http::setStagingAccess ({}); }

    struct Run
    {
        bool started = false;
        bool staged = false;
        bool uploadCalled = false;
        std::string thrown;
        Lines lines;
    };

    /** start, and stage when start succeeded. */
    void stage (Run& run, const fs::path& payload, uint64_t libraryId, const std::string& version,
                kwcore::PreparePayload::UploadCallback upload = {})
    {
        kwcore::PreparePayload stager (*client, libraryId, version, pathOf (payload), false);
        stager.onMessage = run.lines.sink();
        try
        {
            run.started = stager.start();
            if (run.started)
                run.staged = stager.stage ([&] (const juce::String& location, const std::vector<kwcore::ManifestFile>& files)
                                           {
                                               run.uploadCalled = true;
                                               return upload ? upload (location, files) : true;
                                           });
        }
        catch (const std::exception& e)
        {
            run.thrown = e.what();
        }
    }

    nlohmann::json requestsNamed (const std::string& name) const
    {
        auto found = nlohmann::json::array();
        for (const auto& entry : requests())
            if (entry.value ("request", "") == name)
                found.push_back (entry);
        return found;
    }

    static std::string syncLine (const fs::path& folder, const std::string& location, const std::string& excludes)
    {
        return "aws s3 sync \"" + folder.string() + "\" \"s3://" + location + "\" --profile kestrow-stager " + excludes;
    }

    /** A payload whose diff against library 301's published version is 2 added, 1 edited, 1 deleted. */
    static void makeLaterVersion (const fs::path& payload)
    {
        write (payload / "Content/keep.wav", "keep");
        write (payload / "Content/edit.wav", "new!");
        write (payload / "Content/add1.wav", "added one");
        write (payload / "Content/sub/add2.wav", "added two");
        write (payload / "readme.txt", "not published");
    }

    TempDir dir { "staging" };
};

TEST_F (StagingTest, AFileAsPayloadFolderIsRefusedBeforeAnyRequest)
{
    const auto file = dir.write ("payload", "a file");
    Run run;
    stage (run, file, 301, "1.0");
    EXPECT_FALSE (run.started);
    EXPECT_TRUE (run.lines.hasLine (file.string() + " is not a directory")) << run.lines.text();
    EXPECT_TRUE (requestsNamed ("adminGetLibrary").empty());
}

TEST_F (StagingTest, FirstVersionStagesTheWholeFolderWithScriptsThatSkipThemselves)
{
    const auto payload = dir / "P\xC3\xA4y load";
    write (payload / "Content/a.wav", "abc");
    write (payload / "Content/.hidden.wav", "not published, still counted");
    write (payload / "TandrelNks/\xC3\x9C" "ber.nks", "nks");
    write (payload / "readme.txt", "ignored");
    const auto version = freshVersion();
    Run run;
    stage (run, payload, 303, version);
    ASSERT_TRUE (run.started) << run.thrown;
    EXPECT_TRUE (run.staged) << run.lines.text();

    const auto sent = requestsNamed ("adminStageManifest").at (0).at ("data");
    EXPECT_EQ (sent.at ("ignore_deleted"), false);
    EXPECT_EQ (sent.at ("version_number"), version);
    ASSERT_EQ (sent.at ("files").size(), 2u);
    EXPECT_EQ (sent.at ("files")[0], (nlohmann::json { { "path", "Content/a.wav" }, { "checksum", "900150983cd24fb0d6963f7d28e17f72" },
                                                       { "size_compressed", 3 }, { "size_uncompressed", 3 }, { "is_compressed", false } }));
    EXPECT_EQ (sent.at ("files")[1].at ("path"), "TandrelNks/\xC3\x9C" "ber.nks") << "the path below a non-ASCII folder keeps every character";

    const std::string excludes = "--exclude \"upload.command\" --exclude \"upload.bat\"";
    EXPECT_EQ (excludes.size(), 49u);
    const auto location = "kw-test/staging/303/" + version + "/";
    const auto sync = syncLine (payload, location, excludes);
    EXPECT_EQ (readFile (payload / "upload.command"), "#!/bin/sh\necho Updating multipart threshold... \n"
                                                      "aws configure set default.s3.multipart_threshold 1TB\n"
                                                      "echo Uploading files to S3... \n" + sync);
    EXPECT_EQ (readFile (payload / "upload.bat"), "@ECHO OFF\r\necho Updating multipart threshold... \r\n"
                                                  "aws configure set default.s3.multipart_threshold 1TB\r\n"
                                                  "echo Uploading files to S3...\r\n" + sync + "\r\nPAUSE\r\n");
    EXPECT_EQ (fs::status (payload / "upload.command").permissions() & fs::perms::all, fs::perms (0755));
    EXPECT_FALSE (fs::exists (dir / "P\xC3\xA4y load-delta"));
    EXPECT_FALSE (fs::exists (payload / "deleted-files.txt"));

    EXPECT_TRUE (run.lines.hasLine ("Manifest built with 2 files"));
    EXPECT_TRUE (run.lines.hasLine ("4 files added, 0 files edited, 0 files deleted.")) << "every file, hidden ones too, before the scripts";
    EXPECT_FALSE (run.lines.has ("Check "));
    EXPECT_TRUE (run.lines.hasLine ("Windows users, run " + payload.string() + "/upload.bat to upload the files."));
    EXPECT_TRUE (run.lines.hasLine ("Mac users, run " + payload.string() + "/upload.command to upload the files."));
    EXPECT_TRUE (run.uploadCalled);

    // The shell script runs the AWS tool with the folder and the location as single arguments.
    const auto bin = dir / "bin";
    write (bin / "aws", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$AWS_ARGS\"\necho --- >> \"$AWS_ARGS\"\n");
    fs::permissions (bin / "aws", fs::perms (0755));
    const auto args = dir / "args.txt";
    const auto ran = runCommand ({ "env", "PATH=" + bin.string() + ":/usr/bin:/bin", "AWS_ARGS=" + args.string(), "sh", (payload / "upload.command").string() });
    EXPECT_EQ (ran.exitCode, 0) << ran.output;
    EXPECT_EQ (readFile (args), "configure\nset\ndefault.s3.multipart_threshold\n1TB\n---\ns3\nsync\n" + payload.string() + "\ns3://" + location
                                    + "\n--profile\nkestrow-stager\n--exclude\nupload.command\n--exclude\nupload.bat\n---\n");
}

TEST_F (StagingTest, LaterVersionWritesTheDeltaAndUploadsToTheKeysOfTheScripts)
{
    const auto payload = dir / "payload";
    makeLaterVersion (payload);
    const auto version = freshVersion();
    const auto location = "kw-test/staging/301/" + version + "/";
    LogCapture log;
    Run run;
    nlohmann::json uploaded;
    stage (run, payload, 301, version,
           [&] (const juce::String& s3Location, const std::vector<kwcore::ManifestFile>& files)
           {
               const auto prefix = AmazonS3Core::stagingKeyPrefix (s3Location, s3Bucket());
               if (! prefix)
                   return false;
               std::vector<juce::String> local;
               for (const auto& file : files)
                   local.push_back (pathOf (payload).getChildFile (file.path).getFullPathName());
               const auto error = makeS3Core()->uploadFiles (pathOf (payload).getFullPathName(), local, *prefix, {});
               return ! error.has_value();
           });
    ASSERT_TRUE (run.started) << run.thrown;
    EXPECT_TRUE (run.staged) << run.lines.text();
    EXPECT_TRUE (run.uploadCalled);
    EXPECT_EQ (requestsNamed ("adminStageManifest").at (0).at ("data").at ("ignore_deleted"), true);

    const auto delta = dir / "payload-delta";
    EXPECT_EQ (readFile (delta / "Content/add1.wav"), "added one");
    EXPECT_EQ (readFile (delta / "Content/sub/add2.wav"), "added two");
    EXPECT_EQ (readFile (delta / "Content/edit.wav"), "new!");
    EXPECT_FALSE (fs::exists (delta / "Content/keep.wav"));
    const auto source = payload.string();
    EXPECT_EQ (readFile (delta / "delta.log"), "Copied " + source + "/Content/add1.wav\nCopied " + source + "/Content/sub/add2.wav\nCopied " + source
                                                   + "/Content/edit.wav\n");
    EXPECT_EQ (readFile (delta / "deleted-files.txt"), "Content/gone.wav\n");
    EXPECT_TRUE (readFile (delta / "upload.bat").ends_with ("\r\n" + syncLine (delta, location, "") + "\r\nPAUSE\r\n"));
    EXPECT_TRUE (readFile (delta / "upload.command").ends_with ("\n" + syncLine (delta, location, "")));

    const auto copied = run.lines.find ("3 files copied");
    const auto summary = run.lines.find ("2 files added, 1 file edited, 1 file deleted.");
    EXPECT_TRUE (copied >= 0 && summary > copied) << run.lines.text();
    EXPECT_EQ (run.lines.find ("Check " + (delta / "deleted-files.txt").string() + " to ensure no files were deleted by accident."), summary + 1);
    EXPECT_TRUE (run.lines.hasLine ("Delta folder created at " + delta.string()));

    // The in-app upload wrote every manifest file where the scripts' sync of the delta folder writes it.
    const auto objects = s3Objects ("staging/301/" + version + "/");
    std::vector<std::string> keys;
    for (const auto& [key, object] : objects.items())
        keys.push_back (key);
    std::sort (keys.begin(), keys.end());
    const auto prefix = "staging/301/" + version + "/";
    EXPECT_EQ (keys, (std::vector<std::string> { prefix + "Content/add1.wav", prefix + "Content/edit.wav", prefix + "Content/keep.wav",
                                                 prefix + "Content/sub/add2.wav" }));

    const auto text = log.all() + run.lines.text();
    EXPECT_EQ (text.find (stagingCredential()), std::string::npos);
    EXPECT_EQ (text.find (catalogue().at ("staging_credential").at ("password").get<std::string>()), std::string::npos);
    EXPECT_EQ (text.find (staffPassword()), std::string::npos);
}

TEST_F (StagingTest, AnExistingDeltaFolderStopsBeforeTheManifest)
{
    const auto payload = dir / "payload";
    makeLaterVersion (payload);
    fs::create_directories (dir / "payload-delta");
    Run run;
    stage (run, payload, 301, freshVersion());
    EXPECT_TRUE (run.started);
    EXPECT_FALSE (run.staged);
    EXPECT_TRUE (run.lines.hasLine ("Please remove (or rename) the existing delta folder " + (dir / "payload-delta").string()));
    EXPECT_FALSE (run.lines.has ("Building manifest"));
    EXPECT_TRUE (requestsNamed ("adminStageManifest").empty());
}

nlohmann::json entry (const std::string& path) { return { { "path", path }, { "size", 1 }, { "checksum", "00000000000000000000000000000000" } }; }

nlohmann::json stageReply (const nlohmann::json& added, const std::string& location = "kw-test/staging/x/")
{
    return { { "status", true }, { "error_message", "" }, { "library_version_id", 9 }, { "stage_id", 3 }, { "s3_location", location },
             { "diff", { { "added", added }, { "edited", nlohmann::json::array() }, { "deleted", nlohmann::json::array ({ entry ("Content/old.wav") }) } } } };
}

TEST_F (StagingTest, ADiffForAFirstVersionCopiesNothing)
{
    const auto payload = dir / "payload";
    write (payload / "Content/a.wav", "abc");
    script ("adminStageManifest", { { "reply", stageReply (nlohmann::json::array ({ entry ("Content/a.wav") })) } });
    Run run;
    stage (run, payload, 303, freshVersion());
    EXPECT_TRUE (run.staged) << run.lines.text();
    EXPECT_FALSE (fs::exists (dir / "payload-delta"));
    EXPECT_FALSE (fs::exists (payload / "deleted-files.txt"));
    EXPECT_TRUE (readFile (payload / "upload.command").ends_with (syncLine (payload, "kw-test/staging/x/", "")));
    EXPECT_TRUE (run.lines.hasLine ("1 file added, 0 files edited, 1 file deleted."));
}

TEST_F (StagingTest, AMissingAddedFileFailsTheStagingAfterTheOtherCopies)
{
    const auto payload = dir / "payload";
    makeLaterVersion (payload);
    script ("adminStageManifest", { { "reply", stageReply (nlohmann::json::array ({ entry ("Content/missing.wav"), entry ("Content/add1.wav") })) } });
    Run run;
    stage (run, payload, 301, freshVersion());
    EXPECT_TRUE (run.started);
    EXPECT_FALSE (run.staged);
    EXPECT_FALSE (run.uploadCalled);
    const auto missing = (payload / "Content/missing.wav").string();
    const auto delta = dir / "payload-delta";
    EXPECT_TRUE (run.lines.hasLine ("Error copying " + missing));
    EXPECT_EQ (readFile (delta / "delta.log"), "Error copying " + missing + "\nCopied " + (payload / "Content/add1.wav").string() + "\n");
    EXPECT_EQ (readFile (delta / "Content/add1.wav"), "added one");
    EXPECT_TRUE (fs::exists (delta / "upload.command") && fs::exists (delta / "upload.bat") && fs::exists (delta / "deleted-files.txt"));
    const auto summary = run.lines.find ("2 files added, 0 files edited, 1 file deleted.");
    EXPECT_GT (run.lines.find ("1 file could not be copied into the delta folder"), summary) << run.lines.text();
}

TEST_F (StagingTest, HostileRepliesAndFoldersWriteNothing)
{
    struct Hostile
    {
        const char* name;
        nlohmann::json reply;
        std::string line;
        std::string folder = "payload";
    };
    const auto good = nlohmann::json::array ({ entry ("Content/add1.wav") });
    const std::string quoting = ": the upload scripts cannot quote \" $ ` \\ % ! or control characters";
    const Hostile cases[] = {
        { "a climbing path", stageReply (nlohmann::json::array ({ entry ("../x") })), "Refusing the path ../x from the web API" },
        { "a climbing path with backslashes", stageReply (nlohmann::json::array ({ entry ("Content\\..\\..\\x") })),
          "Refusing the path Content\\..\\..\\x from the web API" },
        { "an absolute path", stageReply (nlohmann::json::array ({ entry ("/abs/x") })), "Refusing the path /abs/x from the web API" },
        { "a path with a line end", stageReply (nlohmann::json::array ({ entry ("Content/a\nb") })), "Refusing the path Content/a\nb from the web API" },
        { "a quote in the location", stageReply (good, "kw-test/x\"; touch pwned; \""),
          "Refusing the S3 location kw-test/x\"; touch pwned; \" from the web API" + quoting },
        { "a command substitution", stageReply (good, "kw-test/$(touch pwned)"), "Refusing the S3 location kw-test/$(touch pwned) from the web API" + quoting },
        { "a percent sign", stageReply (good, "kw-test/%PATH%"), "Refusing the S3 location kw-test/%PATH% from the web API" + quoting },
        { "a line end", stageReply (good, "kw-test/x\ntouch pwned"), "Refusing the S3 location kw-test/x\ntouch pwned from the web API" + quoting },
        { "a folder with a dollar", stageReply (good), "Refusing the folder {f}" + quoting, "pay$HOME" },
    };
    for (const auto& c : cases)
    {
        TempDir here ("hostile");
        const auto payload = here / c.folder;
        makeLaterVersion (payload);
        script ("adminStageManifest", { { "reply", c.reply } });
        const auto before = requestsNamed ("adminStageManifest").size();
        Run run;
        stage (run, payload, 301, freshVersion());
        const auto line = expand (c.line, { { "{f}", payload } });
        EXPECT_FALSE (run.staged) << c.name;
        EXPECT_TRUE (run.lines.hasLine (line)) << c.name << "\n" << run.lines.text();
        EXPECT_FALSE (fs::exists (here / (c.folder + "-delta"))) << c.name;
        EXPECT_FALSE (fs::exists (payload / "upload.command")) << c.name;
        EXPECT_FALSE (fs::exists (here / "x")) << c.name;
        if (c.folder != "payload")
        {
            EXPECT_EQ (requestsNamed ("adminStageManifest").size(), before) << c.name << ": the folder is checked before the manifest";
        }
    }
}

TEST_F (StagingTest, UnreadableAndRefusedRepliesFail)
{
    const auto payload = dir / "payload";
    makeLaterVersion (payload);

    script ("adminStageManifest", { { "body", "<html>Bad gateway</html>" } });
    Run notJson;
    stage (notJson, payload, 301, freshVersion());
    EXPECT_FALSE (notJson.staged);
    EXPECT_TRUE (notJson.lines.hasLine ("The JSON response was invalid")) << notJson.lines.text();

    script ("adminStageManifest", { { "reply", { { "status", false }, { "error_message", "Version 1.3.0 is staged already" } } } });
    Run refused;
    stage (refused, payload, 301, freshVersion());
    EXPECT_FALSE (refused.staged);
    EXPECT_TRUE (refused.lines.hasLine ("Version 1.3.0 is staged already"));
    EXPECT_FALSE (fs::exists (dir / "payload-delta"));

    script ("adminGetLibrary", { { "body", "not json" } });
    Run library;
    stage (library, payload, 301, freshVersion());
    EXPECT_EQ (library.thrown, "AdminGetLibraryResponse: The JSON response was invalid");
}

TEST_F (StagingTest, EveryTransportCarriesTheStagingCredential)
{
    for (const int transport : { 1, 2, 3 }) // curl, the framework's URL streams, asio
    {
        auto only = makeClient (transport, "staging");
        const auto& staff = catalogue().at ("users").at (1);
        ASSERT_TRUE (only->login (staff.at ("email_address").get<std::string>(), juce::String::fromUTF8 (staffPassword().c_str())).isSuccess());
        EXPECT_EQ (only->adminGetLibrary (303).getTitle(), "Borealis Brass") << "transport " << transport;
        const char* names[] = { "curl", "juce", "asio" };
        EXPECT_EQ (requests().back().value ("transport", ""), names[transport - 1]);
    }
}

TEST_F (StagingTest, WithoutTheStagingCredentialStartThrowsAndShowsNoSecret)
{
    const auto payload = dir / "payload";
    makeLaterVersion (payload);
    LogCapture log;
    kwcore::Http::setStagingAccess ({ "localhost", "" });
    Run run;
    stage (run, payload, 301, freshVersion());
    EXPECT_EQ (run.thrown, "AdminGetLibraryResponse: The staging web API needs its credential");
    const auto text = log.all() + run.lines.text() + run.thrown;
    EXPECT_EQ (text.find (stagingCredential()), std::string::npos);
    EXPECT_EQ (text.find (staffPassword()), std::string::npos);
}
} // namespace
