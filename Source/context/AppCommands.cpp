/*
 * Describes the application's two account commands by id. The ids in all and the cases in getInfo
 * must match, since an id listed in one but absent from the other would have no information.
 */
#include <context/AppCommands.h>

namespace AppCommands
{
juce::Array<juce::CommandID> all() { return { logout, refresh }; }

bool getInfo (juce::CommandID command, juce::ApplicationCommandInfo& info)
{
    const juce::String category ("Account");
    switch (command)
    {
        case logout:
            info.setInfo ("Logout", "Logout", category, 0);
            info.addDefaultKeypress ('l', juce::ModifierKeys::ctrlModifier);
            return true;
        case refresh:
            info.setInfo ("Refresh", "Refresh", category, 0);
            info.addDefaultKeypress ('r', juce::ModifierKeys::ctrlModifier);
            return true;
        default:
            return false;
    }
}
} // namespace AppCommands
