#pragma once

#include <SvgViews/button/SVGButton.h>

#include <functional>
#include <memory>

namespace Tandrel
{
/** A button, registered as "FileChooserButton", whose click opens a folder chooser and writes the confirmed
    folder's full path into "selectedFilePath" (every listener told). A click runs no "clicked", "value",
    command, forward or page switch, and a click while a chooser is open is ignored.

    The constructor writes "dialogTitle", "filePatterns", "nativeDiagBox", "packagesAsDirectories" and
    "selectDirectories" after the button is built, so only instance values of these count. The button's own
    properties (label, colours, "clickButton" ...) apply only while it is built; afterwards the caption
    changes through the label control.

    The chooser opens asynchronously through a replaceable launcher; the button owns what the launcher
    returns, so deleting the button closes the chooser and writes nothing.

    Threading: message thread only.
    @see SVGButton */
class SVGFileChooserButton : public SVGButton
{
public:
    static constexpr auto keyword = "FileChooserButton";

    /** An open chooser; destroying it closes the chooser without an answer. */
    class ChooserSession
    {
    public:
        virtual ~ChooserSession() = default;
    };

    /** What the chooser is asked: the start folder is empty when there is none. */
    struct Request
    {
        juce::String title;
        juce::File startFolder;
        juce::String patterns;
        bool nativeDialog = true;
        bool packagesAsDirectories = false;
    };
    /** Called once with the chosen folder, or with juce::File() on cancel. */
    using Answer = std::function<void (const juce::File&)>;
    /** Opens a chooser for the request; destroying the returned object closes it without an answer. */
    using Launcher = std::function<std::unique_ptr<ChooserSession> (const Request&, Answer)>;

    SVGFileChooserButton (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                          const juce::XmlElement* instance);
    ~SVGFileChooserButton() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void buttonClicked (juce::Button*) override;

    /** The request a click would make now. */
    Request makeRequest() const;
    bool isChooserOpen() const noexcept { return chooser != nullptr; }

    /** Replaces the launcher of every chooser button; an empty function restores JUCE's (a
        juce::FileChooser opened asynchronously for folders, without a parent). */
    static void setLauncher (Launcher launcher);
    static Launcher getDefaultLauncher();

    /** The folder the chooser starts in: an absolute path, or its nearest existing ancestor, or the home
        folder; empty for a text that is no absolute path. */
    static juce::File findStartFolder (const juce::String& path);

private:
    juce::String dialogTitle;
    juce::File initialPath;
    juce::String filePatterns;
    bool nativeDialog = true;
    bool packagesAsDirectories = false;
    bool selectDirectories = false;
    std::unique_ptr<ChooserSession> chooser;

    JUCE_DECLARE_NON_COPYABLE (SVGFileChooserButton)
};
} // namespace Tandrel
