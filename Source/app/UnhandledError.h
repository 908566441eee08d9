#pragma once

#include <juce_core/juce_core.h>

#include <exception>
#include <functional>

/** What the program does with an exception that nothing else caught: one error line, the log flushed, and a
    warning box "Error" with the message; the program quits once the box is dismissed, so the user can read it.

    Threading: report may run on any thread; the box and the quit come on the message thread. */
namespace UnhandledError
{
/** Shows a box with a title and a text and calls `dismissed` once the user closed it. */
using ShowBox = std::function<void (const juce::String& title, const juce::String& text, std::function<void()> dismissed)>;

/** " " followed by the exception's message; "" without an exception. */
juce::String textFor (const std::exception* exception);

/** Logs the text at error level, flushes the log and posts the box to the message thread; `quit` runs from
    the box's dismissal. */
void report (const std::exception* exception, ShowBox showBox, std::function<void()> quit);

/** The system's asynchronous message box, with a warning icon and one button. */
ShowBox nativeBox();
} // namespace UnhandledError
