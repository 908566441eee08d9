#pragma once

#include <facade/KestrowInterface.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application's menu bar model: "Account" (Logout when signed in, Refresh), "Help" (empty) and "About"
    (the version). The main window shows no menu bar; what the rest of the application takes from the model is
    the command manager.

    The model does not watch the command manager: each menu is built afresh, from the core's state, whenever
    it is asked for.

    Message thread only; the command manager and the core outlive the model.

    @see AppCommands, KestrowInterface */
class KestrowMenu final : public juce::MenuBarModel
{
public:
    /** The result id of the About menu's version item. */
    static constexpr int versionItemId = 3;

    KestrowMenu (juce::ApplicationCommandManager& commandManager, std::shared_ptr<KestrowInterface> core);

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    /** Does nothing: command items are performed by the command manager, and the version item has no action. */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** "Account", "Help" and "About" for 0, 1 and 2; "" for any other index. */
    juce::String getMenuName (int index) const;

    juce::ApplicationCommandManager& getCommandManager() const { return commandManager; }

    /** Tells the command manager that its commands' states changed; it asks their target again later. */
    void refreshCommandStates();

private:
    juce::PopupMenu makeAccountMenu();

    juce::ApplicationCommandManager& commandManager;
    std::shared_ptr<KestrowInterface> core;
};
