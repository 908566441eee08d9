#include <CoreLib/files/FileWrapper.h>

namespace juce_wrappers
{
bool FileWrapper::replaceWithData (const void* data, size_t size) const
{
    // juce::File deletes the file for a size of 0.
    return file.replaceWithData (data, size);
}

std::shared_ptr<FileWrapperBase> FileWrapper::getSpecialLocation (int locationType) const
{
    return wrap (juce::File::getSpecialLocation (static_cast<juce::File::SpecialLocationType> (locationType)));
}
} // namespace juce_wrappers
