/*
 * Builds the two upload scripts as text, one for sh and one for the Windows command prompt, around
 * the same sync command. Folder and location go between double quotes unescaped, so callers must
 * pass both through canQuote first.
 */
#include <kwcore/staff/UploadScripts.h>

namespace kwcore::UploadScripts
{
const char* const excludeScripts = "--exclude \"upload.command\" --exclude \"upload.bat\"";

namespace
{
// excludes is appended as it stands and brings its own quotes; when it is empty, the line just
// ends in a space.
std::string syncLine (const juce::String& folder, const juce::String& location, const juce::String& excludes)
{
    return ("aws s3 sync \"" + folder + "\" \"s3://" + location + "\" --profile kestrow-stager " + excludes).toStdString();
}
} // namespace

bool canQuote (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || c == '"' || c == '$' || c == '`' || c == '\\' || c == '%' || c == '!')
            return false;
    }
    return true;
}

std::string commandScript (const juce::String& folder, const juce::String& location, const juce::String& excludes)
{
    return "#!/bin/sh\n"
           "echo Updating multipart threshold... \n"
           "aws configure set default.s3.multipart_threshold 1TB\n"
           "echo Uploading files to S3... \n"
           + syncLine (folder, location, excludes);
}

std::string batchScript (const juce::String& folder, const juce::String& location, const juce::String& excludes)
{
    // Batch lines end in CRLF, and PAUSE keeps the window open until a key is pressed.
    return "@ECHO OFF\r\n"
           "echo Updating multipart threshold... \r\n"
           "aws configure set default.s3.multipart_threshold 1TB\r\n"
           "echo Uploading files to S3...\r\n"
           + syncLine (folder, location, excludes) + "\r\nPAUSE\r\n";
}
} // namespace kwcore::UploadScripts
