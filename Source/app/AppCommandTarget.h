#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's part as the target of its two commands, Logout and Refresh. It performs nothing itself:
    the command manager's listeners act on each invocation. A direct invocation is invoked once more, as from
    the menu, so that listeners that only follow menu and key invocations hear of it too.

    Threading: message thread only. The command manager outlives it. */
class AppCommandTarget final : public juce::ApplicationCommandTarget
{
public:
    explicit AppCommandTarget (juce::ApplicationCommandManager& commandManager) : commandManager (commandManager) {}

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    juce::ApplicationCommandManager& commandManager;
};
