#pragma once

#include <SvgViews/core/SVGControl.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Controller;

/** What the dialogues share: finding their children in the view, writing a child's property when the child
    exists, entering a button's click handler, and the message markup.

    Threading: message thread only. */
namespace DialogueParts
{
/** The direct child of the view with the component ID, when it is a T; null when the view lacks it, holds
    another class there, or is null. The dialogues' documents put every child directly under the view. */
template <typename T>
T* findChild (juce::Component* view, const juce::String& componentId)
{
    if (view == nullptr)
        return nullptr;
    return dynamic_cast<T*> (view->findChildWithID (componentId));
}

/** Sets the property on the control, every listener told; nothing for a null control. */
void setProperty (Tandrel::SVGClass* control, const juce::Identifier& name, const juce::var& value);

/** Enters the click handler of the button under its path, replacing the earlier one. An empty handler
    removes the earlier one, so a button shown later never runs a handler that was taken back. Nothing for a
    null button. */
void setClickHandler (Controller& controller, juce::Component* button, std::function<void()> handler);

/** The message markup of the alert and the error dialogue: each line of the text (split at every "\n"; an
    empty text has none) followed by "<p>", wrapped in a link to the address when it is not empty, inside
    "<html>\n<body>\n<p>" ... "</body>\n</html>". The text is not escaped: the strings table and the service's
    messages carry markup such as "<br>". */
juce::String messageMarkup (const juce::String& text, const juce::String& link);

/** The same without links: the confirmation's lines as they stand. */
juce::String plainMessageMarkup (const juce::String& text);
} // namespace DialogueParts
