/*
 * Shows components in real windows, types into them and takes pictures of them through an external
 * program. Showing and typing run the message loop themselves, so the effects have arrived when
 * they return true. captureWindow alternates between pumping messages and taking a picture until
 * the caller's accept is satisfied or time runs out.
 */
#include "WindowScreenshot.h"

#include "MessagePump.h"

namespace kwtest
{
namespace
{
juce::Image takePicture (juce::ComponentPeer& peer, const juce::File& png, juce::String& error)
{
    const auto windowId = juce::String (static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (
        peer.getNativeHandle())));
    png.getParentDirectory().createDirectory();
    // An old picture must go first, or a run that wrote nothing would pass it off as the new one.
    png.deleteFile();

    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", windowId, "png:" + png.getFullPathName() },
                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        error = "ImageMagick's import could not be started";
        return {};
    }
    // The output is drained before waiting: a child blocked on a full pipe would not finish.
    const auto output = import.readAllProcessOutput();
    if (! import.waitForProcessToFinish (60000) || import.getExitCode() != 0)
    {
        error = "import -window " + windowId + " failed: " + output;
        return {};
    }
    auto image = juce::ImageFileFormat::loadFrom (png);
    if (! image.isValid())
        error = "import wrote no readable PNG to " + png.getFullPathName();
    return image;
}
} // namespace

// At least one round runs, even with a timeout of 0. If pictures were valid but accept refused
// them, the last one comes back with an empty error, so a caller must check the content itself.
juce::Image captureWindow (juce::Component& window, const juce::File& png,
                           const std::function<bool (const juce::Image&)>& accept, juce::String& error,
                           int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    juce::Image picture;
    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        auto* peer = window.getPeer();
        if (peer != nullptr && window.isShowing())
        {
            // Clears the failure of an earlier round, so error describes the latest attempt.
            error.clear();
            picture = takePicture (*peer, png, error);
            if (picture.isValid() && accept (picture))
                return picture;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            if (error.isEmpty() && peer == nullptr)
                error = "the window never reached the screen";
            return picture;
        }
    }
}
bool showInWindow (juce::DocumentWindow& window, juce::Component& base, juce::Component& content)
{
    // The size comes first because the window then fits itself to base. Neither component is owned
    // here; both must outlive their use in the window.
    base.setSize (content.getWidth(), content.getHeight());
    base.addAndMakeVisible (content);
    window.setContentNonOwned (&base, true);
    window.setVisible (true);
    return runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; });
}

bool typeThroughPeer (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
    {
        // Fetched again for each character, as handling a key may close the window and delete its
        // peer.
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        peer->handleKeyPress (juce::KeyPress (static_cast<int> (c), {}, c));
        if (! runPostedMessages())
            return false;
    }
    return true;
}
} // namespace kwtest
