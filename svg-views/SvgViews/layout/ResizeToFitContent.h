#pragma once

#include <SvgViews/core/SVGClass.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
/** Gives a control the "resizeToFitContent" behaviour: while that property is true the control takes the
    right and bottom edges of its children plus the "resizePadding", at its own position, and follows every
    move or resize of itself and of its children. "resizeMinimumWidth" (an integer) bounds the width below.

    "resizePadding" is a list of pairs: "right" or "bottom", then an integer or one of "x", "y", "width",
    "height" (the owner's own bounds, read again at the next move or resize while they are still empty). A
    list that is not an array, empty or of odd length gives no padding; a side other than "right" or "bottom"
    stops the parse (pairs before it keep their values).

    The owner's control calls setResizePadding, componentChildrenChanged and componentMovedOrResized (each
    with its own component) when "resizeToFitContent" or "resizePadding" changes.

    Threading: message thread only.
    @see SVGGeneric */
template <typename T>
class ResizeToFitContent : public juce::ComponentListener
{
public:
    /** Listens to the owner and writes "resizeToFitContent" false into its tree without telling the
        control, before the control's initialise can turn it on. */
    ResizeToFitContent (juce::Component& ownerComponent, SVGClass& ownerControl)
        : owner (ownerComponent), control (ownerControl)
    {
        owner.addComponentListener (this);
        control.propertyTree.setPropertyExcludingListener (&control, fitProperty(), false, nullptr);
    }

    ~ResizeToFitContent() override
    {
        owner.removeComponentListener (this);
        // Children may outlive this part of their owner (a button's artwork belongs to a base destroyed
        // later); a child deleted then must not call a listener that is gone.
        for (auto& child : listenedChildren)
            if (child != nullptr)
                child->removeComponentListener (this);
    }

    void setResizePadding (const juce::ValueTree& tree)
    {
        paddingRight = 0;
        paddingBottom = 0;
        // Cleared for every parse: a flag left by an earlier parse must not stop this one at its first pair.
        rereadPadding = false;

        const auto* pairs = tree[paddingProperty()].getArray();
        if (pairs == nullptr || pairs->isEmpty() || pairs->size() % 2 != 0)
            return;

        for (int i = 0; i < pairs->size() && (*pairs)[i].isString(); i += 2)
        {
            const auto side = (*pairs)[i].toString().toLowerCase();
            int* padding = side == "right" ? &paddingRight : side == "bottom" ? &paddingBottom : nullptr;
            if (padding == nullptr)
                return;

            const auto value = (*pairs)[i + 1];
            int amount = 0;
            if (value.isInt() || value.isInt64())
            {
                amount = static_cast<int> (value);
            }
            else if (value.isString())
            {
                const auto bounds = owner.getBounds();
                if (bounds.getX() == 0 && bounds.getY() == 0 && bounds.getWidth() == 0 && bounds.getHeight() == 0)
                {
                    rereadPadding = true;
                }
                else
                {
                    const auto name = value.toString().toLowerCase();
                    amount = name == "x"        ? bounds.getX()
                             : name == "y"      ? bounds.getY()
                             : name == "width"  ? bounds.getWidth()
                             : name == "height" ? bounds.getHeight()
                                                : 0;
                }
            }
            if (rereadPadding)
                return;
            *padding = amount;
        }
    }

    void componentChildrenChanged (juce::Component& component) override
    {
        const bool fit = SVGManager::varToBool (control.propertyTree[fitProperty()]);
        if (! fit && listenedChildCount <= 0)
            return;
        for (auto* child : component.getChildren())
        {
            if (fit)
            {
                child->addComponentListener (this);
                listenedChildren.add (child);
                ++listenedChildCount;
            }
            else
            {
                child->removeComponentListener (this);
                listenedChildren.removeAllInstancesOf (child);
                --listenedChildCount;
            }
        }
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        if (rereadPadding)
            setResizePadding (control.propertyTree);
        if (! SVGManager::varToBool (control.propertyTree[fitProperty()]))
            return;

        const auto [right, bottom] = getContentExtent();
        if (owner.getNumChildComponents() == 0)
            return;

        int width = right + paddingRight;
        const auto minimum = control.propertyTree[minimumWidthProperty()];
        if (minimum.isInt() || minimum.isInt64())
            width = juce::jmax (width, static_cast<int> (minimum));
        const int height = bottom + paddingBottom;
        // The position never changes.
        owner.setBounds (owner.getX(), owner.getY(), juce::jmax (0, width), juce::jmax (0, height));
    }

    /** The largest right and bottom edges over the owner's children; (-1, -1) without children. */
    virtual std::pair<int, int> getContentExtent()
    {
        int right = -1;
        int bottom = -1;
        for (auto* child : owner.getChildren())
        {
            right = juce::jmax (right, child->getRight());
            bottom = juce::jmax (bottom, child->getBottom());
        }
        return { right, bottom };
    }

    int getPaddingRight() const noexcept { return paddingRight; }
    int getPaddingBottom() const noexcept { return paddingBottom; }
    int getListenedChildCount() const noexcept { return listenedChildCount; }
    bool needsPaddingReread() const noexcept { return rereadPadding; }

    static const juce::Identifier& fitProperty()
    {
        static const juce::Identifier id ("resizeToFitContent");
        return id;
    }
    static const juce::Identifier& paddingProperty()
    {
        static const juce::Identifier id ("resizePadding");
        return id;
    }
    static const juce::Identifier& minimumWidthProperty()
    {
        static const juce::Identifier id ("resizeMinimumWidth");
        return id;
    }

private:
    int paddingRight = 0;
    int paddingBottom = 0;
    int listenedChildCount = 0;
    juce::Array<juce::Component::SafePointer<juce::Component>> listenedChildren;
    bool rereadPadding = false;
    juce::Component& owner;
    SVGClass& control;
};
} // namespace Tandrel
