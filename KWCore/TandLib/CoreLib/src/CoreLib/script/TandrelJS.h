#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** The "Tandrel" script object: maths helpers, constants and the value/text conversions. It keeps no
    state: its functions depend on their arguments alone. */
class TandrelJS : public juce::DynamicObject
{
public:
    TandrelJS();

    /** The shaping curve "vf" through (0, 0) and (1, 1): identity at shape 0.5. */
    static double shapeCurve (double x, double shape);
};
} // namespace Tandrel
