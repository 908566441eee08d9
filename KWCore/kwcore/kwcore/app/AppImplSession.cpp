/*
 * Runs a user's session: greeting the service, signing in and out, refreshing the library list and
 * answering queries about it. Requests run as jobs on requestPool and end in a callback; both
 * sign-in routes go through signIn and onLoginResponse, which can start doRefreshLibraries.
 * loginState goes from 0 (signed out) to 1 (signing in) to 2 (signed in). The controllers map,
 * guarded by controllerLock, holds one controller per library version. Each sign-out raises
 * sessionGeneration under that lock, so a refresh begun in an earlier session can't fill the map
 * afterwards.
 */
#include <kwcore/app/AppImpl.h>

#include <kwcore/app/LibraryOrder.h>
#include <kwcore/app/UnhandledExceptionReport.h>
#include <kwcore/controller/LibraryController.h>
#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace kwcore
{
namespace
{
// Rethrows the exception being handled to reach its text, so call it only inside a catch block: a
// bare throw with no active exception ends the program through std::terminate.
std::string describeCurrentException()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "unknown exception";
    }
}
} // namespace

void AppImpl::hello (std::function<void (HelloResponse)> callback)
{
    // The request and the callback have separate try blocks: a failed request still reaches the
    // callback as an unsuccessful response, and an exception from the callback is reported without
    // leaving the pool job.
    requestPool.addJob ([this, callback = std::move (callback)]
    {
        HelloResponse response;
        try
        {
            const auto reply = api.hello();
            if (reply.isSuccess())
            {
                spdlog::info ("greeted");
                // Opens the gate for the status poller, which skips its rounds until a greeting
                // has succeeded.
                greeted = true;
                if (reply.requiredUpdate())
                {
                    spdlog::info ("an update to KW version {} is required", reply.requiredUpdate()->version_number);
                    updateRequired = true;
                }
            }
            else if (reply.outcome().isStopped())
            {
                // A stopped request is logged as information, not as an error, but the callback
                // still gets success = false.
                spdlog::info ("greeting stopped");
            }
            else
            {
                spdlog::error ("greeting failed: {}", reply.errorMessage());
            }
            response = { reply.errorMessage(), reply.isSuccess(), reply.requiredUpdate() };
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
            response = { "The greeting failed: " + describeCurrentException(), false, std::nullopt };
        }

        try
        {
            if (callback)
                callback (response);
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
        }
    });
}

void AppImpl::login (const juce::String& email, const juce::String& password, std::function<void (SimpleResponse)> callback,
                     bool refreshAfterLogin)
{
    // The check comes before any change, so a refused call leaves the state and the stored address
    // as they were.
    requireCanLogIn();
    loginState = 1;
    // Stored before the answer is known; a refused sign-in does not restore the earlier address.
    settings.emailAddress = email;
    requestPool.addJob ([this, email, password, callback = std::move (callback), refreshAfterLogin]
    {
        // The inner lambda may refer to the job's own copies of email and password because signIn
        // calls it before returning.
        const auto response = signIn ([this, &email, &password] { return api.login (email, password); }, refreshAfterLogin);
        try
        {
            if (callback)
                callback (response);
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
        }
    });
}

void AppImpl::loginFromToken (std::function<void (SimpleResponse)> callback, bool refreshAfterLogin)
{
    requireCanLogIn();
    loginState = 1;
    requestPool.addJob ([this, callback = std::move (callback), refreshAfterLogin]
    {
        // The token as it is when the job runs.
        const auto response = signIn ([this] { return api.loginFromToken (settings.loginToken.get()); }, refreshAfterLogin);
        try
        {
            if (callback)
                callback (response);
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
        }
    });
}

// Runs the request and handles its reply on the calling thread, turning an exception from either
// into a failed response. The login callbacks therefore get an answer in that case too.
SimpleResponse AppImpl::signIn (const std::function<Api::LoginResponse()>& request, bool refreshAfterLogin)
{
    try
    {
        return onLoginResponse (request(), refreshAfterLogin);
    }
    catch (...)
    {
        reportCurrentException (__FILE__, __LINE__);
        // The sign-in did not complete: back to signed out (unless another sign-in completed meanwhile).
        int32_t signingIn = 1;
        // Changes the state only if it is still 1. With two sign-ins running, if one has already
        // set 2, the exchange fails and the other's failure leaves that session signed in.
        loginState.compare_exchange_strong (signingIn, 0);
        return { "The sign-in failed: " + describeCurrentException(), false };
    }
}

// Turns a reply into session state in a fixed order: check it, store the token, publish the
// person, then set loginState to 2. Returning or throwing before that last step leaves no new
// session behind.
SimpleResponse AppImpl::onLoginResponse (const Api::LoginResponse& reply, bool refreshAfterLogin)
{
    // A failed sign-in goes back to signed out (unless a later sign-in completed meanwhile: two sign-ins may
    // run at once) and keeps the stored login token as it was.
    const auto refused = [this] (const std::string& message) -> SimpleResponse
    {
        int32_t signingIn = 1;
        loginState.compare_exchange_strong (signingIn, 0);
        return { message, false };
    };

    if (! reply.isSuccess())
        return refused (reply.errorMessage());
    if (reply.loginToken().empty())
    {
        spdlog::error ("the sign-in reply of {} carried no login token", reply.personId());
        return refused ("The sign-in reply carried no login token");
    }

    // Makes isAdmin ask the service again, since a cached answer may belong to the person signed
    // in before.
    privilegesKnown = false;
    const juce::String previousToken = settings.loginToken;
    settings.loginToken = juce::String (reply.loginToken());
    try
    {
        saveSettings();
    }
    catch (...)
    {
        settings.loginToken = previousToken; // the sign-in fails (signIn reports it): the old token stays
        throw;
    }
    personId = reply.personId();
    // Read before the state becomes 2, so a sign-out from then on raises the generation past this
    // value and updateControllers drops the refresh started below.
    const auto session = sessionGeneration.load();
    loginState = 2;
    try
    {
        logUploader->startForPerson (reply.personId());
    }
    catch (...)
    {
        // The upload is a side service: its failure never undoes the sign-in.
        spdlog::error ("log upload for {} not started: {}", reply.personId(), describeCurrentException());
    }
    spdlog::info ("{} logged in", reply.personId());
    if (refreshAfterLogin)
        doRefreshLibraries (session);
    return { reply.errorMessage(), true };
}

// Ends the session even when the settings can't be saved: the exception is kept, the teardown runs
// to its end, and only then does the caller see it.
void AppImpl::logout()
{
    requireReady();
    spdlog::info ("{} logged out", personId.load());
    settings.emailAddress = juce::String();
    settings.loginToken = juce::String();
    std::exception_ptr saveFailure;
    try
    {
        saveSettings();
    }
    catch (...)
    {
        saveFailure = std::current_exception();
    }
    loginState = 0;
    // Cancelled before the worker pool is emptied, so that jobs waiting for a reply can finish
    // within the 1000 ms allowed for them.
    sessionStop.cancel(); // the session's jobs stop waiting for replies
    workerPool.removeAllJobs (true, 1000);

    std::unordered_map<uint64_t, std::shared_ptr<LibraryController>> previous;
    {
        std::lock_guard guard (controllerLock);
        // Raised under the same lock as the swap. updateControllers compares the generation under
        // this lock before inserting, so it adds either before the swap, and the entry is removed
        // here, or not at all.
        ++sessionGeneration;
        previous.swap (controllers);
    }
    previous.clear(); // outside the lock: each controller stops its run
    // Comes last, after the old jobs and controllers were told to stop; left cancelled, the stop
    // would carry over into the next session.
    sessionStop.reset();

    if (saveFailure)
        std::rethrow_exception (saveFailure); // the sign-out is done, but the stored token may remain
}

void AppImpl::refreshLibraries (std::function<void()> callback)
{
    requireReady();
    // Taken when the refresh is asked for, not when the job runs: if a sign-out comes between the
    // two, the job still carries the old number and its libraries are dropped.
    const auto session = sessionGeneration.load();
    requestPool.addJob ([this, session, callback = std::move (callback)]
    {
        // The callback carries no result and runs after a failed refresh as well.
        doRefreshLibraries (session);
        try
        {
            if (callback)
                callback();
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
        }
    });
}

// Fetches the library list and brings the controllers up to date, returning true only if the list
// was applied and the content-key jobs were queued. Exceptions from the request or the hooks are
// reported here and don't reach the caller.
bool AppImpl::doRefreshLibraries (uint64_t session)
{
    spdlog::info ("refresh libraries");
    std::function<void()> before, after;
    {
        // The hooks are copied under the lock and called outside it, so a hook that takes
        // hooksLock itself doesn't deadlock.
        std::lock_guard guard (hooksLock);
        before = beforeRefresh;
        after = afterRefresh;
    }

    bool received = false;
    try
    {
        // Inside the try block: if this hook throws, no request is made, but the after hook still
        // runs.
        if (before)
            before();
        // Clears out content-key jobs of the previous refresh before updateLibraryContentKeys
        // queues new ones.
        workerPool.removeAllJobs (true, 1000);

        const auto reply = sessionApi.getLibraries();
        if (reply.outcome().isStopped())
        {
            spdlog::info ("the library request was stopped");
        }
        else if (reply.outcome().isCompleted())
        {
            spdlog::info ("library data received");
            if (reply.isSuccess())
            {
                received = updateControllers (reply.libraries(), session);
                if (received)
                    updateLibraryContentKeys();
                else
                    spdlog::info ("the refresh ended after a sign-out; its libraries were dropped");
            }
            else
            {
                spdlog::error ("the library list was refused: {}", reply.errorMessage());
            }
        }
        else
        {
            spdlog::error ("library data NOT received");
        }
    }
    catch (...)
    {
        reportCurrentException (__FILE__, __LINE__);
        received = false;
    }

    // Set before the after hook, which therefore sees the result of this refresh.
    librariesReceived = received;

    if (after)
    {
        try
        {
            after();
        }
        catch (...)
        {
            reportCurrentException (__FILE__, __LINE__);
        }
    }
    return received;
}

// Adds a controller for each new library version and updates the ones already listed; entries
// absent from the records stay. If an id occurs twice, the first record creates the controller and
// the second updates it. Returns false as soon as it sees that the session has ended.
bool AppImpl::updateControllers (const std::vector<OwnedLibrary>& records, uint64_t session)
{
    for (const auto& record : records)
    {
        std::shared_ptr<LibraryController> existing;
        {
            // Locked anew for each record, so a sign-out can come between two records and the
            // generation has to be compared every time.
            std::lock_guard guard (controllerLock);
            if (sessionGeneration != session)
                return false;
            const auto found = controllers.find (record.library_version_id);
            if (found == controllers.end())
            {
                controllers.emplace (record.library_version_id,
                                     std::make_shared<LibraryController> (record, api, transport, settings, systemFolders,
                                                                         LibraryControllerServices { ThreadedLibraryDownloader::factory(), {}, {} }));
                continue;
            }
            existing = found->second;
        }
        // Called without the lock, so other users of the map don't wait for it; the shared pointer
        // keeps the controller alive if a sign-out empties the map meanwhile.
        existing->updateLibrary (record);
    }
    return true;
}

// Gives a ready future when no request is needed and otherwise asks on a new thread. The future
// comes from std::async, so destroying it waits for the request to finish.
std::future<bool> AppImpl::isAdmin()
{
    if (! isLoggedIn() || privilegesKnown)
    {
        std::promise<bool> known;
        known.set_value (adminCached);
        return known.get_future();
    }

    return std::async (std::launch::async, [this]
    {
        try
        {
            const auto reply = api.getPrivileges();
            // The value is stored before the flag, so a caller that finds privilegesKnown set also
            // finds the answer it stands for.
            adminCached = reply.isAdmin();
            privilegesKnown = true;
            return reply.isAdmin();
        }
        catch (const std::exception& e)
        {
            spdlog::error ("privileges request failed: {}", e.what());
            // A failed request counts as not being an administrator for this call only:
            // privilegesKnown stays false, so the next call asks again.
            return false;
        }
    });
}

// Library lists

std::shared_ptr<LibraryController> AppImpl::findController (uint64_t libraryVersionId)
{
    std::lock_guard guard (controllerLock);
    const auto found = controllers.find (libraryVersionId);
    return found == controllers.end() ? nullptr : found->second;
}

std::shared_ptr<LibraryController> AppImpl::getController (uint64_t libraryVersionId)
{
    std::lock_guard guard (controllerLock);
    return controllers.at (libraryVersionId);
}

OwnedLibrary AppImpl::getLibrary (uint64_t libraryVersionId) { return getController (libraryVersionId)->getLibrary(); }

// Copies the pointers under the lock so that callers can query the controllers without holding it.
// The order is that of the hash map, thus unspecified.
std::vector<std::shared_ptr<LibraryController>> AppImpl::allControllers()
{
    std::vector<std::shared_ptr<LibraryController>> all;
    std::lock_guard guard (controllerLock);
    all.reserve (controllers.size());
    for (const auto& entry : controllers)
        all.push_back (entry.second);
    return all;
}

std::vector<OwnedLibrary> AppImpl::getLibraries()
{
    requireReady();
    std::vector<OwnedLibrary> records;
    for (const auto& controller : allControllers())
        records.push_back (controller->getLibrary());
    return records;
}

std::vector<OwnedLibrary> AppImpl::sortedLibraries (bool installed)
{
    std::vector<OwnedLibrary> records;
    // Comparing the stage test with the argument lets one loop serve both lists: a library that
    // isn't installed gives false == false when installed is false, and is taken.
    for (const auto& controller : allControllers())
        if ((controller->getStatus().stage == LibraryDownloaderStatus::stageInstalled) == installed)
            records.push_back (controller->getLibrary());
    // std::sort needs a strict ordering; compareLibraries provides it by ending on the version id.
    std::sort (records.begin(), records.end(), compareLibraries);
    return records;
}

std::vector<OwnedLibrary> AppImpl::getNotInstalledLibraries() { return sortedLibraries (false); }

std::vector<OwnedLibrary> AppImpl::getInstalledLibraries() { return sortedLibraries (true); }
} // namespace kwcore
