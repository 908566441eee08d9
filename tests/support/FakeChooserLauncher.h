#pragma once

#include <SvgViews/button/SVGFileChooserButton.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kwtest
{
/** Replaces the folder chooser of every chooser button while it lives: it records each request and keeps
    its answer for the case to give (answers[i] (folder), juce::File() for cancel). Scripted answers, when
    the case queued some, are given in order from the message loop, as a real chooser answers after the
    click has returned: a folder, or nothing for cancel. A request the case did not expect fails it. Restores
    the default chooser at the end. Message thread only. */
struct FakeLauncher
{
    FakeLauncher()
    {
        Tandrel::SVGFileChooserButton::setLauncher (
            [this] (const Tandrel::SVGFileChooserButton::Request& r, Tandrel::SVGFileChooserButton::Answer a)
            {
                if (! expectingRequests)
                    ADD_FAILURE() << "a chooser was opened unexpectedly";
                requests.push_back (r);
                answers.push_back (a);
                if (! script.empty())
                {
                    const auto folder = script.front().value_or (juce::File());
                    script.pop_front();
                    juce::MessageManager::callAsync ([a, folder] { a (folder); });
                }
                struct Session : Tandrel::SVGFileChooserButton::ChooserSession
                {
                    std::shared_ptr<int> closed;
                    ~Session() override { ++*closed; }
                };
                auto s = std::make_unique<Session>();
                s->closed = closedCount;
                return s;
            });
    }
    ~FakeLauncher() { Tandrel::SVGFileChooserButton::setLauncher ({}); }

    bool expectingRequests = true;
    std::vector<Tandrel::SVGFileChooserButton::Request> requests;
    std::vector<Tandrel::SVGFileChooserButton::Answer> answers;
    /** The answers of the next requests, in order; nothing stands for cancel. */
    std::deque<std::optional<juce::File>> script;
    // Shared: a button may close its chooser after this launcher is gone.
    std::shared_ptr<int> closedCount = std::make_shared<int> (0);
};
} // namespace kwtest
