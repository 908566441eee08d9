#pragma once

#include "TransferTestSupport.h"

#include <RecordingTrigger.h>
#include <Waiting.h>
#include <StandIn.h>
#include <TempDir.h>
#include <ThrownText.h>
#include <ZipMaker.h>

#include <kwcore/selfupdate/SelfUpdate.h>
#include <kwcore/selfupdate/SelfUpdateTrigger.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kwtest
{
/** Everything a self-update tells its callbacks, in order, with the state it was in at each. */
class UpdateEvents
{
public:
    void attach (kwcore::SelfUpdate& update);
    void clear();

    std::vector<std::string> sequence() const;
    std::vector<std::pair<uint64_t, uint64_t>> downloadProgress() const;
    std::vector<std::pair<uint64_t, uint64_t>> unzipProgress() const;

private:
    mutable std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::pair<uint64_t, uint64_t>> downloads;
    std::vector<std::pair<uint64_t, uint64_t>> unzips;
};

/** An installation in a home folder of its own, whose settings folder holds kw.conf, kw.log and
    Vestrane.properties, with update offers served by the stand-in. */
class SelfUpdateFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path settings() const;
    std::filesystem::path updateFolder() const { return settings() / "Update"; }

    /** The stand-in serves the bytes (with the extra behaviour) at a path of this test; the offer names them
        with their MD5 and size. */
    kwcore::AppUpdate offerFor (const std::string& fileName, const std::string& bytes, const std::string& listener = "https",
                                const nlohmann::json& behaviour = nlohmann::json::object());

    /** A compressed offer of a zip made of the entries. */
    kwcore::AppUpdate zippedOffer (const std::string& fileName, const std::vector<ZipEntry>& entries, const std::string& inArchive,
                                   const std::string& listener = "https");

    /** A self-update over the recording trigger, with its files where the application keeps them, and
        with the pauses between attempts recorded instead of waited. */
    std::shared_ptr<kwcore::SelfUpdate> make (const kwcore::AppUpdate& offer);

    /** The requests the stand-in received for this test's offers. */
    nlohmann::json fetches() const;

    /** Every file and folder below a folder, with the files' content, for before-and-after comparisons. */
    static std::map<std::string, std::string> snapshot (const std::filesystem::path& root);

    /** kw.conf, kw.log and Vestrane.properties as they are now. */
    std::map<std::string, std::string> settingsFiles() const;

    std::unique_ptr<TempDir> home;
    std::unique_ptr<TempDir> served;
    std::shared_ptr<RecordingTrigger> trigger = std::make_shared<RecordingTrigger>();
    std::vector<std::chrono::milliseconds> waits;
    UpdateEvents events;

private:
    std::map<std::string, std::optional<std::string>> savedEnvironment;
    int offers = 0;
};

/** The fixture for offers over TLS: skipped where the test CA is not trusted. */
class SelfUpdateOverTls : public SelfUpdateFixture
{
protected:
    void SetUp() override;
};

/** The permission bits of a file. */
unsigned modeOf (const std::filesystem::path& path);
} // namespace kwtest
