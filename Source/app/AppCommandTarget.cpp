/*
 * Answers command queries from AppCommands and turns a direct invocation into a second, menu-style
 * one.
 */
#include <app/AppCommandTarget.h>
#include <context/AppCommands.h>

void AppCommandTarget::getAllCommands (juce::Array<juce::CommandID>& commands) { commands.addArray (AppCommands::all()); }

void AppCommandTarget::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    AppCommands::getInfo (commandID, result);
}

bool AppCommandTarget::perform (const InvocationInfo& info)
{
    if (info.invocationMethod == InvocationInfo::direct)
    {
        InvocationInfo again (info);
        // With fromMenu set, a repeat call of perform skips this branch, so the re-invocation
        // cannot loop.
        again.invocationMethod = InvocationInfo::fromMenu;
        commandManager.invoke (again, false);
    }
    return true;
}
