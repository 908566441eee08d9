#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel::Lint
{
/** What is wrong with a rich-text markup resource (a ".html" file of the index), as the rich text view would
    read it: markup it refuses or cannot parse, named entities it shows as their names, upper-case tags it
    does not recognise, links it would not open. Empty for good markup. Any thread. @see HtmlMarkup */
juce::StringArray lintMarkup (const juce::String& text);
} // namespace Tandrel::Lint
