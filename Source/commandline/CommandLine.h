#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

class KestrowContext;

/** The headless mode ("--commandLine"): staff stage a library payload without the window. It signs in with
    "--email=" and "--password=", checks the administrator rights, stages the "--preparePayload=" folder with the
    web service and, with "--upload=true", uploads the staged files to S3, printing its progress; the result is
    the exit code (true 0, false 1). The password is never printed or logged.

    Threading: runs on the message thread and holds it until it ends; the core's sign-in callbacks come on its
    threads and only end the wait. printLine may be called from any thread. */
namespace CommandLine
{
using Parameters = std::map<juce::String, juce::String>;

/** Each argument split at its first "=": the key trimmed; the value with one leading quotation mark (and one
    at its end) removed, then trimmed. A later key replaces the earlier value. */
Parameters parse (const juce::StringArray& arguments);

bool runCommandLine (const juce::StringArray& arguments, KestrowContext& context);
bool preparePayload (const Parameters& parameters, KestrowContext& context, bool isAdmin);
bool uploadToS3 (const juce::String& folder, const std::vector<juce::String>& files, const juce::String& s3Location, KestrowContext& context);

/** "Uploading : <percent>% (<file>) -> (<bucket>/<key>)" after an empty line, then the message when there is
    one; a total of 0 bytes counts as done. */
void printUploadProgress (uint64_t sent, uint64_t total, const juce::String& file, const juce::String& bucket,
                          const juce::String& key, const juce::String& message);
void printUsage();

/** One line to standard output, flushed; whole lines from any thread. */
void printLine (const juce::String& text);
} // namespace CommandLine
