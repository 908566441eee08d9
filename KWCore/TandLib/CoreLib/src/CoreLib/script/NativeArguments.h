#pragma once

#include <juce_core/juce_core.h>

#include <exception>

namespace Tandrel
{
/** Argument i of a native call, or void when the call has fewer arguments. */
inline juce::var argument (const juce::var::NativeFunctionArgs& a, int i)
{
    return i < a.numArguments && a.arguments != nullptr ? a.arguments[i] : juce::var();
}

/** Argument i read as a number (void reads as 0). */
inline double numberArgument (const juce::var::NativeFunctionArgs& a, int i)
{
    return static_cast<double> (argument (a, i));
}

/** Runs the body of a native function. JUCE 7's script engine turns only a thrown juce::String into
    a script error: every other exception is caught here and rethrown as a juce::String naming the
    function, so no C++ exception leaves a native function. */
template <typename Body>
juce::var guardNative (const char* name, Body&& body)
{
    try
    {
        return body();
    }
    catch (const juce::String&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        throw juce::String (name) + ": " + juce::String::fromUTF8 (e.what());
    }
    catch (...)
    {
        throw juce::String (name) + ": unknown error";
    }
}
} // namespace Tandrel
