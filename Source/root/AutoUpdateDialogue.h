#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <kwcore/tasks/AppUpdate.h>

/** The self-update screen, shown when the service requires an update. So far a view that names the offered
    version; the download and its progress join it here.

    Threading: message thread only. */
class AutoUpdateDialogue : public KWViewControllerBase
{
public:
    AutoUpdateDialogue (KestrowContext& context, kwcore::AppUpdate update);

    void loadView (const juce::String& viewId) override;

    /** Starts the update's download. */
    void beginSelfUpdateProcess();

    const kwcore::AppUpdate& getUpdate() const noexcept { return update; }
    bool hasBegun() const noexcept { return begun; }

private:
    kwcore::AppUpdate update;
    bool begun = false;
};
