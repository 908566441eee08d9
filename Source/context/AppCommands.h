#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's commands. The application object is their target and fills their information with
    getInfo; the menu shows them by id, the main content routes their keys, and the navigation page reacts
    when they are invoked. Message thread only. */
namespace AppCommands
{
enum : juce::CommandID
{
    logout = 1,  ///< "Logout", Ctrl+L
    refresh = 2, ///< "Refresh", Ctrl+R
};

/** Every command, in id order. */
juce::Array<juce::CommandID> all();

/** Fills in the name, category ("Account"), default key and flags (always enabled) of one of the commands
    above; false, leaving the information alone, for any other id. */
bool getInfo (juce::CommandID command, juce::ApplicationCommandInfo& info);
} // namespace AppCommands
