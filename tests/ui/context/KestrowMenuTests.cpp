// The menu bar model over the real facade, with the application's commands registered as the application
// object will register them.

#include "../facade/FacadeTestSupport.h"

#include <context/AppCommands.h>
#include <context/KestrowMenu.h>

namespace
{
using kwtest::requiredUpdateReply;

/** Stands in for the application object: the commands' target. */
class CommandTarget final : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.addArray (AppCommands::all()); }
    void getCommandInfo (juce::CommandID command, juce::ApplicationCommandInfo& info) override { AppCommands::getInfo (command, info); }
    bool perform (const InvocationInfo&) override { return true; }
};

/** One menu item as the menu shows it: its text, id, key and state. */
struct ShownItem
{
    std::string text;
    int id = 0;
    std::string key;
    bool enabled = false;
    bool ticked = false;

    bool operator== (const ShownItem&) const = default;
};

std::ostream& operator<< (std::ostream& out, const ShownItem& item)
{
    return out << "{" << item.text << ", " << item.id << ", '" << item.key << "', " << item.enabled << ", " << item.ticked << "}";
}

/** The items of a menu, each key written as JUCE's menu writes it beside the item. */
std::vector<ShownItem> shownItems (const juce::PopupMenu& menu)
{
    std::vector<ShownItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::StringArray keys;
        if (item.commandManager != nullptr)
            for (const auto& key : item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand (item.itemID))
                keys.add (key.getTextDescriptionWithIcons());
        items.push_back ({ item.text.toStdString(), item.itemID, keys.joinIntoString (", ").toStdString(), item.isEnabled, item.isTicked });
    }
    return items;
}

class MenuTest : public kwtest::FacadeTest
{
protected:
    MenuTest()
    {
        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);
    }

    CommandTarget target;
    juce::ApplicationCommandManager commands;
};

TEST_F (MenuTest, TheAccountMenuOffersLogoutOnlyToASignedInUser)
{
    const ShownItem logout { "Logout", 1, "ctrl + L", true, false };
    const ShownItem refresh { "Refresh", 2, "ctrl + R", true, false };
    const struct
    {
        const char* name;
        std::function<void (MenuTest&)> reach;
        std::vector<ShownItem> account;
    } cases[] = {
        { "before the greeting", [] (MenuTest&) {}, { refresh } },
        { "greeted, signed out", [] (MenuTest& t) { ASSERT_TRUE (t.hello().success); }, { refresh } },
        { "signed in", [] (MenuTest& t) { ASSERT_TRUE (t.login().success); }, { logout, refresh } },
        { "signed out, then an update is required", [] (MenuTest& t)
          {
              t.facade().logout();
              t.installation.script ("hello", { { "reply", requiredUpdateReply() } });
              ASSERT_TRUE (t.hello().success);
              ASSERT_TRUE (t.facade().isUpdateRequired());
          },
          { refresh } },
    };

    // One model for the whole run: each menu is built afresh from the core's state when it is asked for.
    KestrowMenu menu (commands, sharedFacade());
    EXPECT_EQ (&menu.getCommandManager(), &commands);
    for (const auto& c : cases)
    {
        c.reach (*this);
        EXPECT_EQ (shownItems (menu.getMenuForIndex (0, "Account")), c.account) << c.name;
        EXPECT_TRUE (shownItems (menu.getMenuForIndex (1, "Help")).empty()) << c.name;
        EXPECT_EQ (shownItems (menu.getMenuForIndex (2, "About")), (std::vector<ShownItem> { { "Version : 3.4.18", 3, "", true, false } }))
            << c.name;
    }
}

TEST_F (MenuTest, TheMenuBarNamesItsThreeMenusAndNothingElse)
{
    KestrowMenu menu (commands, sharedFacade());
    EXPECT_EQ (menu.getMenuBarNames(), juce::StringArray ({ "Account", "Help", "About" }));
    EXPECT_EQ (menu.getMenuName (3), "");
    EXPECT_EQ (menu.getMenuName (-1), "");
    EXPECT_TRUE (shownItems (menu.getMenuForIndex (3, "")).empty());

    // Choosing the version item does nothing: nothing is sent, the state stays.
    menu.menuItemSelected (KestrowMenu::versionItemId, 2);
    EXPECT_FALSE (facade().isGreeted());
    EXPECT_TRUE (installation.requests().empty());
}

} // namespace
