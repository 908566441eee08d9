#pragma once

#include <kwcore/http/URLConnector.h>
#include <kwcore/logupload/LogServices.h>
#include <kwcore/logupload/RequestJob.h>

#include <VECore/Filesystem/Path.h>

#include <functional>

namespace kwcore
{
class AppData;

/** Posts a zip of log files to the logs service over the curl connector: the zip's raw bytes to
    "<logs base>/logs/<zip name>" with the headers "Authorization: Bearer <token>", "Content-Type:
    multipart/form-data" (the service's own contract: the body is the bare zip, without a boundary) and the
    client id, in that order, through the user's proxy settings. Only status 200 counts: it calls the upload
    completion. Any other outcome logs the status (0 when no response came) and the reply's body at error
    level, with the access token blanked out of the body.

    Threads: runs on a pool thread; the completion runs there too. An exit request (from any thread) stops
    the transfer within about a second through the connector's stop flag; an upload ended that way logs and
    stores nothing. */
class FileUploadJob final : public RequestJob
{
public:
    FileUploadJob (VECore::Filesystem::Path zipPath, juce::String accessToken, AppData& settings,
                   std::function<void()> uploadCompletion, const LogServices& services);

    JobStatus runJob() override;
    juce::URL getURL() const override;
    juce::String getExtraHeaders() const override;

private:
    using Connector = Http::CURLConnector<FileUploadJob>;

    Connector::HeaderMap headers() const;
    void cancelOpenRequest() override;

    const VECore::Filesystem::Path zipPath;
    const juce::String accessToken;
    AppData& settings;
    const std::function<void()> uploadCompletion;
    const LogServices services;
    Connector* connector = nullptr; // the running transfer; set and cleared under requestLock

    static constexpr long connectTimeoutSeconds = 1000;
};
} // namespace kwcore
