/*
 * Fills a script object with math functions, constants and converters between values and display
 * text. The constructor does all the work: three small helpers wrap plain function pointers of
 * one, two or three doubles as script methods, and a table drives the registration of the text
 * converters in pairs. Script arguments are read through numberArgument, so a missing number
 * counts as 0. The text converters run inside guardNative; the math functions are called directly.
 */
#include <CoreLib/script/NativeArguments.h>
#include <CoreLib/script/TandrelJS.h>
#include <CoreLib/units/Units.h>

#include <cmath>

namespace Tandrel
{
namespace
{
using Args = const juce::var::NativeFunctionArgs&;

// The floor joins the curve without a jump, as 20 * log10 (1e-10) is -200. Zero and negative gains
// also give -200 instead of an infinity or NaN.
double a2db (double gain) { return gain < 1e-10 ? -200.0 : 20.0 * std::log10 (gain); }
double db2a (double decibels) { return std::pow (10.0, decibels * 0.05); }
// The position of x between a and b, not limited to 0..1: (10, 30, 15) gives 0.25. When a and b
// practically coincide the answer is 0.5, which avoids a division by zero.
double luninterp (double a, double b, double x) { return std::abs (b - a) < 1e-9 ? 0.5 : (x - a) / (b - a); }
} // namespace

// Bends the line from (0, 0) to (1, 1) so that it passes through (0.5, s), for x and s in 0..1.
// The pieces meet at s = 0.25, where they give x * x, and at s = 0.75, where they give x * (2 -
// x), so moving s causes no jump. Change one piece only together with its neighbours.
double TandrelJS::shapeCurve (double x, double s)
{
    // One parabola covers the middle range; s = 0.5 reduces it to x itself.
    if (s >= 0.25 && s <= 0.75)
        return (2 * x - 4 * s * (x - 1) - 1) * x;
    // Below 0.25 a single parabola would dip under zero, so two are joined at x = 0.5, where both
    // give s. With s = 0 the first half is flat at 0.
    if (s < 0.25)
        return x <= 0.5 ? 4 * s * x * x : (1 - 2 * x) * (1 - 2 * x) - 4 * s * (x - 1) * (3 * x - 1);
    if (x < 0.5)
        return ((2 - 3 * x) * s + 2 * x - 1) * 4 * x;
    // The upper half for a high s: x = 0.5 gives s and x = 1 gives 1. With s = 1 it stays at 1
    // throughout.
    return ((x - 2) * (s - 1) * x + s - 0.75) * 4;
}

TandrelJS::TandrelJS()
{
    auto unary = [this] (const char* name, double (*f) (double)) {
        // Only the function pointer is captured, by value, so the stored method does not depend on
        // the helper or on this object.
        setMethod (name, [f] (Args a) -> juce::var { return f (numberArgument (a, 0)); });
    };
    auto binary = [this] (const char* name, double (*f) (double, double)) {
        setMethod (name, [f] (Args a) -> juce::var { return f (numberArgument (a, 0), numberArgument (a, 1)); });
    };
    auto ternary = [this] (const char* name, double (*f) (double, double, double)) {
        setMethod (name, [f] (Args a) -> juce::var {
            return f (numberArgument (a, 0), numberArgument (a, 1), numberArgument (a, 2));
        });
    };

    unary ("abs", [] (double x) { return std::abs (x); });
    binary ("min", [] (double a, double b) { return b < a ? b : a; });
    binary ("max", [] (double a, double b) { return b > a ? b : a; });
    // The lower bound is tested first, so with crossed bounds (5, 10, 0) gives 10, while (15, 10,
    // 0) gives 0.
    ternary ("limit", [] (double v, double lower, double upper) { return lower > v ? lower : upper < v ? upper : v; });
    unary ("sin", [] (double x) { return std::sin (x); });
    unary ("cos", [] (double x) { return std::cos (x); });
    unary ("log", [] (double x) { return std::log (x); });
    unary ("log2", [] (double x) { return std::log2 (x); });
    unary ("log10", [] (double x) { return std::log10 (x); });
    unary ("exp", [] (double x) { return std::exp (x); });
    binary ("pow", [] (double x, double y) { return std::pow (x, y); });
    unary ("sqr", [] (double x) { return x * x; });
    unary ("sqrt", [] (double x) { return std::sqrt (x); });
    unary ("ceil", [] (double x) { return std::ceil (x); });
    unary ("floor", [] (double x) { return std::floor (x); });
    // Note 69 gives 440 and each 12 notes double it, so 81 gives 880. f2m below is the inverse:
    // 880 gives 12 * 1 + 69 = 81.
    unary ("m2f", [] (double note) { return 440.0 * std::pow (2.0, (note - 69.0) * 0.08333333333333333); });
    unary ("f2m", [] (double f) { return 12.0 * std::log2 (f * 0.0022727272727272726) + 69.0; });
    unary ("a2db", a2db);
    unary ("db2a", db2a);
    unary ("lin2db", a2db);
    unary ("db2lin", db2a);
    unary ("inv", [] (double x) { return 1.0 / x; });
    unary ("reciprocal", [] (double x) { return 1.0 / x; });
    // The script passes x first and the curve's midpoint value second.
    binary ("vf", shapeCurve);
    binary ("fmod", [] (double x, double y) { return std::fmod (x, y); });
    ternary ("linterp", [] (double a, double b, double t) { return (b - a) * t + a; });
    ternary ("lerp", [] (double a, double b, double t) { return (b - a) * t + a; });
    ternary ("luninterp", luninterp);
    ternary ("unlerp", luninterp);
    setProperty ("SR", 48000);
    setProperty ("sr", 48000);
    setProperty ("PI", 3.141592653589793);
    setProperty ("pi", 3.141592653589793);
    setProperty ("E", std::exp (1.0));
    setProperty ("e", std::exp (1.0));

    struct Pair
    {
        const char* toTextName;
        const char* fromTextName;
        ValueUnit (*toText) (float, int);
        float (*fromText) (const ValueUnit&);
    };
    const Pair pairs[] = {
        { "valueToText", "textToValue", Units::valueToText, Units::textToValue },
        { "percentToText", "textToPercent", Units::percentToText, Units::textToPercent },
        { "panToText", "textToPan", Units::panToText, Units::textToPan },
        { "widthToText", "textToWidth", Units::widthToText, Units::textToWidth },
        { "switchToText", "textToSwitch", Units::switchToText, Units::textToSwitch },
        { "tuneToText", "textToTune", Units::tuneToText, Units::textToTune },
        { "decibelsToText", "textToDecibels", Units::decibelsToText, Units::textToDecibels },
        { "frequencyToText", "textToFrequency", Units::frequencyToText, Units::textToFrequency },
    };
    for (const auto& pair : pairs)
    {
        // The pointers are copied out because the table is local to the constructor, while the
        // methods live on with the object.
        auto toText = pair.toText;
        auto fromText = pair.fromText;
        setMethod (pair.toTextName, [toText] (Args a) -> juce::var {
            // All the toText methods share this name in their errors, so a message does not tell
            // which one failed; the fromText methods do the same.
            return guardNative ("Tandrel.toText", [&] {
                return valueUnitToVar (toText (static_cast<float> (numberArgument (a, 0)), 2));
            });
        });
        setMethod (pair.fromTextName, [fromText] (Args a) -> juce::var {
            return guardNative ("Tandrel.fromText", [&] {
                return juce::var (static_cast<double> (fromText (varToValueUnit (argument (a, 0)))));
            });
        });
    }
}
} // namespace Tandrel
