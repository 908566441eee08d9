#pragma once

#include <SvgViews/core/ButtonAccessibilityHandler.h>
#include <SvgViews/core/LabelAccessibilityHandler.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace Tandrel
{
/** Lets the application replace the accessibility handler of a framework control without deriving from it.
    Base is the JUCE component class the control builds on (juce::Label, juce::Component...), Derived the
    framework class that derives from the wrapper and that the factory receives.

    Without a factory the control answers as Base does. JUCE 7 asks for a handler only while the component is
    on the desktop (getAccessibilityHandler gives null otherwise), and then keeps it until it is dropped.

    Threading: message thread only.
    @see SVGLabel */
template <typename Base, typename Derived>
class AccessibilityWrapper : public Base
{
public:
    using HandlerFactory = std::function<std::unique_ptr<juce::AccessibilityHandler> (Derived&)>;

    using Base::Base;

    /** Stores the factory and drops the current handler, so that the next request builds one through it
        (an empty factory brings back Base's own handler). */
    void setAccessibilityHandlerFactory (HandlerFactory factory)
    {
        accessibilityHandlerFactory = std::move (factory);
        this->invalidateAccessibilityHandler();
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        if (accessibilityHandlerFactory)
            return accessibilityHandlerFactory (static_cast<Derived&> (*this));
        // juce::Label and juce::Button keep their own handlers private: build the same answers.
        if constexpr (std::is_base_of_v<juce::Label, Base>)
            return std::make_unique<LabelAccessibilityHandler> (*this);
        else if constexpr (std::is_base_of_v<juce::Button, Base>)
            return std::make_unique<ButtonAccessibilityHandler> (*this);
        // juce::Component keeps its own creator private: it answers with an unspecified role.
        else if constexpr (std::is_same_v<juce::Component, Base>)
            return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::unspecified);
        else
            return Base::createAccessibilityHandler();
    }

private:
    HandlerFactory accessibilityHandlerFactory;
};
} // namespace Tandrel
