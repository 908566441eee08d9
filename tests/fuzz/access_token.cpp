// The token service's reply to the exchange of a login token, read by the diagnostic-log uploader.
#include <kwcore/logupload/AuthJob.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock body (data, size);
    if (const auto token = kwcore::AuthJob::readAccessToken (body))
        (void) (*token + *token).toStdString(); // JUCE measures the text again: it must agree with its bytes
    return 0;
}
