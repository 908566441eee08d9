/*
 * Does the shared work behind the dialogues' setters: null-tolerant property writes, click
 * handlers entered by the button's URL, and message text turned into a small HTML page. Both
 * markup functions split the text into lines, build the body and close it with the same frame.
 */
#include <dialogues/DialogueParts.h>

#include <pagebase/Controller.h>

namespace DialogueParts
{
namespace
{
// Keeps empty lines: "a\n\nb" gives "a", "" and "b", and "a\n" gives "a" and "".
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    if (text.isEmpty())
        return lines;
    int start = 0;
    for (;;)
    {
        const auto end = text.indexOfChar (start, '\n');
        if (end < 0)
        {
            lines.add (text.substring (start));
            return lines;
        }
        lines.add (text.substring (start, end));
        start = end + 1;
    }
}

juce::String frame (const juce::String& body)
{
    return "<html>\n<body>\n<p>" + body + "</body>\n</html>";
}
} // namespace

void setProperty (Tandrel::SVGClass* control, const juce::Identifier& name, const juce::var& value)
{
    if (control != nullptr)
        Tandrel::SVGControl::setProperty (*control, name, value);
}

void setClickHandler (Controller& controller, juce::Component* button, std::function<void()> handler)
{
    if (button == nullptr)
        return;
    // Entering and removing use the same URL, so an empty handler clears just this button's entry.
    const auto url = Tandrel::SVGControl::getComponentURL (*button);
    if (handler)
        controller.handleButtonClick (url, false, std::move (handler));
    else
        controller.removeHandler (url);
}

juce::String messageMarkup (const juce::String& text, const juce::String& link)
{
    juce::String body;
    for (const auto& line : splitLines (text))
    {
        if (link.isNotEmpty())
            body << "<a href=\"" << link << "\">" << line << "</a>";
        else
            body << line;
        body << "<p>";
    }
    return frame (body);
}

juce::String plainMessageMarkup (const juce::String& text)
{
    juce::String body;
    for (const auto& line : splitLines (text))
        body << line << "<p>";
    return frame (body);
}
} // namespace DialogueParts
