#pragma once

#include <platform/SingleInstance.h>

#include <string>
#include <utility>
#include <vector>

namespace plat
{
/** A SingleInstance whose answer the test sets; it records what it was asked and hands links on only when the
    test delivers them. */
class FakeSingleInstance : public SingleInstance
{
public:
    explicit FakeSingleInstance (Claim answer = Claim::primary) : answer (answer) {}

    Claim claim (const std::vector<std::string>& links, bool commandLineRun) override
    {
        claimedLinks = links;
        claimedForCommandLine = commandLineRun;
        ++claims;
        return answer;
    }

    void listen (LinksCallback onLinks) override { listener = std::move (onLinks); }

    /** As a later start would: hands links to the listener, when there is one. */
    void deliver (std::vector<std::string> links)
    {
        if (listener)
            listener (std::move (links));
    }

    Claim answer;
    int claims = 0;
    bool claimedForCommandLine = false;
    std::vector<std::string> claimedLinks;
    LinksCallback listener;
};
} // namespace plat
