/*
 * Logs an uncaught exception on the calling thread, then leaves the box, and the quit that follows
 * its dismissal, to the message thread.
 */
#include <app/UnhandledError.h>

#include <VECore/Logging/Logging.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/spdlog.h>

namespace UnhandledError
{
juce::String textFor (const std::exception* exception)
{
    return exception != nullptr ? " " + juce::String::fromUTF8 (exception->what()) : juce::String();
}

void report (const std::exception* exception, ShowBox showBox, std::function<void()> quit)
{
    // The message is copied out now, because the exception may be gone when the message thread
    // runs the lambda.
    const auto text = textFor (exception);
    spdlog::error ("{}", text.toStdString());
    VECore::Logging::flush();
    juce::MessageManager::callAsync ([text, showBox = std::move (showBox), quit = std::move (quit)]
                                     { showBox ("Error", text, quit); });
}

ShowBox nativeBox()
{
    return [] (const juce::String& title, const juce::String& text, std::function<void()> dismissed)
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (title)
                                 .withMessage (text)
                                 .withButton ("OK");
        // The box has one button, so the result is ignored; an empty `dismissed` is allowed and
        // simply ends the matter.
        juce::NativeMessageBox::showAsync (options, [dismissed] (int) { if (dismissed) dismissed(); });
    };
}
} // namespace UnhandledError
