#pragma once

#include <pagebase/Controller.h>

#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <memory>

class KestrowContext;

/** The base of every page and dialogue of the application: a Controller with the application context, the
    page's view loaded by view id, localised texts, the version label, row indices from paths, two more
    page hooks, and the alive flag.

    The alive flag: a callback that may run after the page is gone (posted work, completions of the core)
    captures getAliveFlag() and the page pointer, and on the message thread touches the page only while
    the flag can be locked and reads true:
        callAsync ([alive = getAliveFlag(), this] { if (auto flag = alive.lock(); flag && *flag) use (this); });

    Threading: message thread only.
    @see Controller, KestrowContext */
class KWViewControllerBase : public Controller
{
public:
    explicit KWViewControllerBase (KestrowContext& context);
    ~KWViewControllerBase() override;

    /** Builds the control of the view id with the context's manager, makes it the view (deleting the
        earlier one), attaches it to the control tree and listens to the tree (once). A view id the manager
        cannot build is logged and thrown as std::logic_error, so no page runs without a view. */
    void loadView (const juce::String& viewId) override;

    /** The localised text of the key, or the key itself. */
    juce::String getText (const juce::String& key) const;
    /** The same with "{{0}}", "{{1}}", ... replaced by the arguments in order; the key itself when the key is
        missing or its text empty. */
    juce::String getText (const juce::String& key, const juce::StringArray& arguments) const;

    /** A direct child "versionLabel" of the view that is a label shows the context's version text, and tells
        a screen reader the same with each "." read as " point ". */
    void setupVersionLabel();

    /** The integer after the path's last "/" (leading digits with an optional sign, 0 when none); -1 for an
        empty path or one without "/". */
    static int getIndexFromPath (const juce::String& path);

    /** Called on the page being shown for each library status the core reports. */
    virtual void libraryStatusChanged (juce::uint64 mapId, const kwcore::LibraryDownloaderStatus& status);
    /** Whether the navigation shows its search field for this page. */
    virtual bool wantsSearchField() { return false; }

    std::weak_ptr<bool> getAliveFlag() const { return alive; }

protected:
    KestrowContext& context;

private:
    std::shared_ptr<bool> alive;
};
