#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace Tandrel
{
/** One tagged argument of a deferred log entry: a 64-bit value, its kind and a framework string.
    Kinds: 0 none, 1 int32, 2 int64, 3 float, 4 double, 5 C string, 6 pointer, 7 tab count, 8 string.
    Filling one never allocates: numbers and pointers are stored by value, a juce::String by reference. */
struct LogArgument
{
    enum Kind : int32_t
    {
        none = 0,
        int32 = 1,
        int64 = 2,
        float32 = 3,
        float64 = 4,
        cString = 5,
        pointer = 6,
        tabs = 7,
        string = 8
    };

    LogArgument() noexcept = default;
    LogArgument (int v) noexcept : kind (int32) { value.i = v; }
    LogArgument (long v) noexcept : kind (int64) { value.i = v; }
    LogArgument (long long v) noexcept : kind (int64) { value.i = v; }
    LogArgument (float v) noexcept : kind (float32) { value.d = v; }
    LogArgument (double v) noexcept : kind (float64) { value.d = v; }
    LogArgument (const char* v) noexcept : kind (cString) { value.p = v; }
    LogArgument (const void* v) noexcept : kind (pointer) { value.p = v; }
    LogArgument (const juce::String& v) noexcept : kind (string), text (v) {}

    static LogArgument tabCount (int count) noexcept
    {
        LogArgument a;
        a.kind = tabs;
        a.value.i = count;
        return a;
    }

    /** Destroys the string member and returns to kind none. */
    void release() noexcept
    {
        text = juce::String();
        kind = none;
        value.i = 0;
    }

    /** Appends this argument rendered for one printf conversion (flags, width, precision and
        conversion letter already parsed) to out. Never throws. */
    void render (std::string& out, const std::string& flags, int width, int precision, char conversion) const;

    union
    {
        int64_t i;
        double d;
        const void* p;
    } value { 0 };
    int32_t kind = none;
    juce::String text;
};
} // namespace Tandrel
