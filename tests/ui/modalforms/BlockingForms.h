// Input of the modal-forms check's own test: every form it must report, and forms it must let pass. Never
// included by a program.
#pragma once

inline void blockingForms (juce::Component& c, juce::DialogWindow::LaunchOptions& o)
{
    c.runModalLoop();
    juce::DialogWindow::showModalDialog ("t", nullptr, nullptr, {}, true);
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "t", "m");
    juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, "t", "m");
    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "t", "m", nullptr, nullptr);
    juce::NativeMessageBox:: show (juce::MessageBoxOptions(), nullptr);
}

inline void allowedForms (const juce::MessageBoxOptions& options)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "t", "m");
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "t", "m");
    juce::NativeMessageBox::showAsync (options, nullptr);
    // c.runModalLoop() in a comment is no call
    /* juce::AlertWindow::showMessageBox (...) neither,
       nor showModalDialog on a later line */
}
