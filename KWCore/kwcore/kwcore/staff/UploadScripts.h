#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kwcore
{
/** The two scripts that sync a staged folder into its S3 location with the AWS command-line tool:
    "upload.command" for a Unix shell (LF line ends, no line end after its last line) and "upload.bat" for
    the Windows command interpreter (CR LF line ends; the only reader of the file).

    Both paste the folder and the location between double quotes, where sh still expands $ and ` and cmd
    % and !, and where " and \ end or change the quoting; canQuote tells whether a text is safe there, and
    callers refuse what is not rather than write a script that runs something else. */
namespace UploadScripts
{
/** `--exclude "upload.command" --exclude "upload.bat"`: keeps the scripts out of a payload folder's sync. */
extern const char* const excludeScripts;

/** True when the text holds none of " $ ` \ % ! and no control character. */
bool canQuote (const juce::String& text);

/** The bytes of "upload.command". */
std::string commandScript (const juce::String& folder, const juce::String& location, const juce::String& excludes);

/** The bytes of "upload.bat". */
std::string batchScript (const juce::String& folder, const juce::String& location, const juce::String& excludes);
} // namespace UploadScripts
} // namespace kwcore
