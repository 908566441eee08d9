#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

/** Makes the program the desktop's handler of its URL scheme: a desktop entry "vaduzevureviv.desktop" in the
    user's applications folder ($XDG_DATA_HOME/applications), made the default handler of
    x-scheme-handler/vaduzevureviv with xdg-mime. Repeated at every start, so a moved executable is found again.
    Message thread (it waits for xdg-mime). */
namespace UrlScheme
{
inline constexpr const char* desktopFileName = "vaduzevureviv.desktop";

/** The Exec key's program part for the executable: the path as it is when it holds no character the Desktop
    Entry rules reserve (the generic xdg-open cannot read quotes there), otherwise quoted with `"`, `` ` ``, `$`
    and `\` escaped by a backslash and every backslash then doubled for the string layer; "%" is doubled in
    either form. */
juce::String execProgram (const juce::String& executablePath);

/** The whole desktop entry for the executable (lines end with "\n"). */
juce::String desktopEntry (const juce::String& executablePath);

/** The file the entry goes to: "applications/vaduzevureviv.desktop" under the local data folder. */
juce::File desktopFile();

/** Writes the entry (through a temporary file, only when its text changed) and runs
    `xdg-mime default vaduzevureviv.desktop x-scheme-handler/vaduzevureviv` for at most `limit`; true when both
    succeed. A missing xdg-mime gives false and one warning line. */
bool registerUrlScheme (const juce::String& executablePath, std::chrono::milliseconds limit = std::chrono::seconds (5));
} // namespace UrlScheme
