#pragma once

#include <StandIn.h>

#include <kwcore/staff/AmazonS3Core.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace kwtest
{
/** The stand-in's catalogue (tools/standin/catalogue.json): users, libraries, the S3 key pair and the
    staging credential. */
inline const nlohmann::json& catalogue()
{
    static const nlohmann::json parsed = []
    {
        std::ifstream in (std::string (KW_SOURCE_ROOT) + "/tools/standin/catalogue.json");
        return nlohmann::json::parse (in);
    }();
    return parsed;
}

inline std::string s3Setting (const char* key) { return catalogue().at ("s3").at (key).get<std::string>(); }
inline std::string s3Bucket() { return catalogue().at ("s3").at ("buckets").at (0).get<std::string>(); }

/** A core aimed at the stand-in's S3 listener (KW_S3_ENDPOINT), retrying without pauses. */
inline std::unique_ptr<AmazonS3Core> makeS3Core (const std::string& secret = s3Setting ("secret_access_key"))
{
    ::setenv ("KW_S3_ENDPOINT", ("https://localhost:" + std::to_string (StandIn::get().port ("s3"))).c_str(), 1);
    auto core = std::make_unique<AmazonS3Core> (s3Setting ("access_key_id"), juce::String::fromUTF8 (secret.c_str()), s3Bucket(),
                                                s3Setting ("region"));
    core->setAttemptPause (std::chrono::milliseconds (0));
    return core;
}

/** The stand-in's objects (key -> {size, etag}) whose keys start with the prefix. */
inline nlohmann::json s3Objects (const std::string& prefix)
{
    return StandIn::get().controlJson ("GET", "/s3/objects?prefix=" + juce::URL::addEscapeChars (prefix, true).toStdString());
}

/** The stand-in's S3 journal entries for keys starting with the prefix, oldest first. */
inline nlohmann::json s3Requests (const std::string& prefix)
{
    auto mine = nlohmann::json::array();
    for (const auto& entry : StandIn::get().journal ("", "s3"))
        if (entry.value ("key", "").rfind (prefix, 0) == 0)
            mine.push_back (entry);
    return mine;
}
} // namespace kwtest
