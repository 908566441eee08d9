/*
 * Runs a table of log folders through the uploader and checks which files reach the uploaded zip.
 * Each row fills the folder, gives the store its two remembered times, signs in once and waits
 * until the job pool is idle; only then are the requests, the zip and the stored times compared.
 * The folder time decides whether a chain starts, and the newest file time decides which matching
 * files it takes. The rows share one fixture, so startRow has to come first in each.
 */
#include "LogUploadSupport.h"

using namespace kwtest;

class LogUploadFiles : public LogUploadTest
{
};

TEST_F (LogUploadFiles, SendsExactlyTheMatchingFilesChangedSinceTheLastUpload)
{
    constexpr int64_t sent = 1700000100000; // the stored newest time of the last upload
    struct LogFile
    {
        std::string name;
        int64_t time;
    };
    struct Case
    {
        const char* name;
        int64_t storedFolderTime;
        int64_t storedNewestTime;
        std::vector<LogFile> files;
        std::vector<std::string> operations;
        std::vector<std::string> zipped; // sorted
        int64_t newestStored;            // the newest time stored afterwards
    };
    const std::vector<std::string> chain { "exchange", "enabled", "upload" };
    // None of these may be sent although they are newer than the stored time: another name,
    // another suffix, a subfolder, an extra leading letter. If they were counted, their sent + 50
    // would also push the first row's newest time above the expected sent + 10.
    const std::vector<LogFile> others { { "other.log", sent + 50 }, { "vaduzevureviv-x.txt", sent + 50 },
                                        { "sub/vaduzevureviv-deep.log", sent + 50 }, { "xvaduzevureviv.log", sent + 50 } };
    const auto with = [&others] (std::vector<LogFile> files) {
        files.insert (files.end(), others.begin(), others.end());
        return files;
    };
    const Case cases[] = {
        { "first upload takes every matching file", -1, -1,
          with ({ { "vaduzevureviv.log", 5000 }, { "vaduzevureviv-b.log", sent - 10 }, { "VaduzeVUREVIV-C.Log", sent + 10 } }), chain,
          { "VaduzeVUREVIV-C.Log", "vaduzevureviv-b.log", "vaduzevureviv.log" }, sent + 10 },
        { "a file at the stored time is not sent again, one a millisecond later is", sent - 1, sent,
          with ({ { "vaduzevureviv-same.log", sent }, { "vaduzevureviv-next.log", sent + 1 }, { "vaduzevureviv-old.log", sent - 1 } }),
          chain, { "vaduzevureviv-next.log" }, sent + 1 },
        { "only other files changed: the chain ends at the list", sent - 1, sent, with ({ { "vaduzevureviv-old.log", sent } }),
          { "exchange", "enabled" }, {}, sent },
        { "a newer file alone does not start while the folder time is unchanged", folderTime, sent,
          with ({ { "vaduzevureviv-new.log", sent + 100 } }), {}, {}, sent },
    };

    for (const auto& c : cases)
    {
        startRow (c.name);
        store.setLogsModified (c.storedFolderTime, c.storedNewestTime);
        for (const auto& file : c.files)
            writeLog (file.name, "content of " + file.name, file.time);
        // Writing files changes the folder's own modification time, so that time is set last.
        setFolderTime (folderTime);

        makeUploader();
        uploader->startForPerson (personId);
        waitForChainEnd();

        const auto journal = requests();
        EXPECT_EQ (operations (journal), c.operations) << c.name;
        // The expectation above does not end the row, so the length is tested before the third
        // request is indexed.
        if (! c.zipped.empty() && journal.size() == 3)
        {
            const auto zip = journal[2]["body_file"].get<std::string>();
            EXPECT_EQ (zipEntryNames (zip), c.zipped) << c.name;
            for (const auto& name : c.zipped)
                EXPECT_EQ (zipEntry (zip, name), "content of " + name) << c.name;
        }
        if (c.operations.size() < 3)
        {
            EXPECT_EQ (uploader->getZipFile().getFullPathName(), juce::String()) << c.name;
            EXPECT_EQ (store.logDirectoryModified.get(), c.storedFolderTime) << c.name;
        }
        EXPECT_EQ (store.latestFileModified.get(), c.newestStored) << c.name;
        // The zip is read above while the uploader still exists; once it is destroyed, the
        // temporary folder must be empty.
        uploader.reset();
        EXPECT_TRUE (std::filesystem::is_empty (temporary.path())) << c.name;
    }
}
