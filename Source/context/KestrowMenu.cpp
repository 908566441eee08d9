/*
 * Builds each menu on demand and stores none, so the Account menu follows the core's state at the
 * moment of the call. Names and contents are matched by the same index, so a new order has to be
 * made in getMenuName and getMenuForIndex together. Choosing an item runs no code here.
 */
#include <context/KestrowMenu.h>

#include <context/AppCommands.h>
#include <context/AppVersion.h>

KestrowMenu::KestrowMenu (juce::ApplicationCommandManager& manager, std::shared_ptr<KestrowInterface> coreInterface)
    : commandManager (manager), core (std::move (coreInterface))
{
}

juce::StringArray KestrowMenu::getMenuBarNames() { return { getMenuName (0), getMenuName (1), getMenuName (2) }; }

juce::String KestrowMenu::getMenuName (int index) const
{
    switch (index)
    {
        case 0: return "Account";
        case 1: return "Help";
        case 2: return "About";
        default: return {};
    }
}

juce::PopupMenu KestrowMenu::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    if (topLevelMenuIndex == 0)
        return makeAccountMenu();

    juce::PopupMenu menu;
    // Index 1, like an index outside 0 to 2, gives an empty menu.
    if (topLevelMenuIndex == 2)
        menu.addItem (versionItemId, "Version : " + juce::String (appVersion), true, false);
    return menu;
}

// The core is used without a null check, so this model needs one; KestrowContext makes the menu
// just when it has a core.
juce::PopupMenu KestrowMenu::makeAccountMenu()
{
    juce::PopupMenu menu;
    // Asked in this order, so that a core that was never greeted is not asked what needs the greeting.
    if (core->isGreeted() && ! core->isUpdateRequired() && core->isLoggedIn())
        menu.addCommandItem (&commandManager, AppCommands::logout);
    menu.addCommandItem (&commandManager, AppCommands::refresh);
    return menu;
}

void KestrowMenu::menuItemSelected (int, int) {}

void KestrowMenu::refreshCommandStates() { commandManager.commandStatusChanged(); }
