/*
 * Turns a genre's artwork into a working button whose property tree is the meeting point of input
 * and behaviour. Mouse, focus and click events are written to the tree; valueTreePropertyChanged
 * hears the writes and applies them to the toggle state, labels, colours and highlights, while
 * other listeners can react to the same properties. A state change swaps the image in the base
 * class and then gives the labels the properties of the new state. Since a write can end with the
 * button deleted, the longer event sequences hold a SafePointer and check it before they touch
 * members again.
 */
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/SVGLabel.h>

namespace Tandrel
{
namespace
{
namespace BIds = ButtonIds;

// A function-local static returned by reference, so that setStandaloneCheck and isStandalone work
// on the same object, created at its first use.
std::function<bool()>& standaloneCheck()
{
    static std::function<bool()> check;
    return check;
}

/** Leading decimal digits of the text; 0 when there are none. */
int leadingInteger (const juce::String& text)
{
    // "12-main" gives 12; "main" and "-3" give 0, since their leading section is empty.
    return text.initialSectionContainingOnly ("0123456789").getIntValue();
}
} // namespace

// Layers has to exist before build, whose property run skips the image, label and colour rows
// without it. After that the order is fixed: findLayers fills the slots, resolveDrawables gets
// their drawables, and showInitialArtwork copies those into the button. Without a genre build
// returns false, which keeps the null layers from being used.
SVGButton::SVGButton (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre, const juce::XmlElement* instance)
    : AccessibilityWrapper ({}, DrawableButtonBase::fitted), SVGControl (m), ResizeToFitContent<SVGButton> (*this, *this)
{
    if (genre != nullptr)
        layers = std::make_unique<Layers> (m, genre);
    if (! build (genre, instance))
        return;

    layers->findLayers();
    layers->resolveDrawables();
    showInitialArtwork();
    if (propertyTree.hasProperty (BIds::buttonColour))
        applyButtonColour();
}

// Skips findLayers and resolveDrawables and copies what the prototype already holds. build still
// runs, without an instance, so the button goes through its own property run and makes its own
// labels and highlights.
SVGButton::SVGButton (const SVGButton* prototype, const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre)
    : AccessibilityWrapper ({}, DrawableButtonBase::fitted), SVGControl (m), ResizeToFitContent<SVGButton> (*this, *this)
{
    if (genre != nullptr)
        layers = std::make_unique<Layers> (m, genre);
    if (prototype == nullptr || ! build (genre, nullptr))
        return;

    // All or nothing: a single empty slot in the prototype skips the copying. Slots that share a
    // drawable there pass the same pointer to setImages, which again makes one copy for them.
    bool allSet = true;
    for (int i = 0; i < slotCount; ++i)
        allSet = allSet && prototype->getImage (static_cast<Slot> (i)) != nullptr;
    if (allSet)
        setImages (prototype->getImage (normalSlot), prototype->getImage (overSlot), prototype->getImage (downSlot),
                   prototype->getImage (disabledSlot), prototype->getImage (normalOnSlot),
                   prototype->getImage (overOnSlot), prototype->getImage (downOnSlot),
                   prototype->getImage (disabledOnSlot));

    // Assigning a ValueTree shares the underlying data instead of copying it, so a property
    // changed in one of the prototype's sets changes for this button too.
    if (getLabel() != nullptr)
    {
        label->setAlwaysOnTop (true);
        label->setVisible (true);
        // The clone's slots are never loaded: its label follows the prototype's state property sets.
        if (prototype->layers != nullptr)
            for (size_t i = 0; i < layers->slots.size(); ++i)
                layers->slots[i].properties = prototype->layers->slots[i].properties;
    }
    // The second label gets its properties at once, from the state the prototype is in. For the
    // first one only the sets are in place; they reach it at the next applyStatesToLabels.
    if (getSecondaryLabel() != nullptr)
    {
        secondaryLabel->setAlwaysOnTop (true);
        secondaryLabel->setVisible (true);
        if (prototype->layers != nullptr)
            applyStateToLabel (secondaryLabel.get(), *prototype->layers, *prototype);
    }
    sizeToImageIfEmpty();
}

SVGButton::~SVGButton()
{
    // The children go while the object is still a complete SVGButton, so callbacks set off by
    // their removal find valid members. reset() also nulls each pointer before it deletes, so such
    // a callback sees null rather than a component being destroyed.
    removeListener (this);
    stateHighlights.clear();
    highlight.reset();
    layers.reset();
    secondaryLabel.reset();
    label.reset();
}

bool SVGButton::build (const std::shared_ptr<juce::XmlElement>& genre, const juce::XmlElement* instance)
{
    if (genre == nullptr)
        return false;

    initialise (*this, manager, genre, instance);
    // Other listeners learn the toggle state; this button's own handler is left out, because the
    // value comes from the button itself.
    propertyTree.setPropertyExcludingListener (this, Ids::value, getToggleState(), nullptr);
    // The button listens to itself: a JUCE click reaches buttonClicked through this registration,
    // which the destructor takes back.
    addListener (this);

    createLayerComponent (*this, manager, genre, "label", {}, label);
    // Hidden until the artwork is in place; showInitialArtwork or the prototype constructor shows
    // it again.
    if (getLabel() != nullptr)
        label->setVisible (false);
    if (SVGManager::varToBool (propertyTree[BIds::twoLabels]))
    {
        createLayerComponent (*this, manager, genre, "secondaryLabel", {}, secondaryLabel);
        if (getSecondaryLabel() != nullptr)
            secondaryLabel->setVisible (false);
    }

    // The null identifier runs the handler for all properties at once. The labels have to exist by
    // now, so that the text and alignment rows find them.
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
    if (SVGManager::varToBool (propertyTree[BIds::hasHighlight]))
        buildHighlights (*genre);
    return true;
}

// A plain "highlight" layer wins: it is kept alone and the per-state layers are not looked up.
void SVGButton::buildHighlights (const juce::XmlElement& genre)
{
    if (auto single = manager.createLayerDrawable (genre, "highlight"))
    {
        highlight = std::move (single);
        addChildComponent (highlight.get());
        highlight->setVisible (false);
        return;
    }

    // The map owns the drawable, the button merely has it as a child. Setting a key twice releases
    // the earlier drawable, whose destruction also takes it out of the button.
    auto add = [this] (const juce::String& key, std::unique_ptr<juce::Drawable> drawable)
    {
        std::shared_ptr<juce::Drawable> shared (drawable.release());
        addChildComponent (shared.get());
        shared->setVisible (false);
        // JUCE keeps always-on-top children in front of ordinary ones, so a state image added by a
        // later swap still goes behind the highlight.
        shared->setAlwaysOnTop (true);
        stateHighlights.set (key, shared);
    };
    for (const auto* state : { "normal", "normalOn", "over", "overOn", "down", "downOn" })
        if (auto drawable = manager.createLayerDrawable (genre, juce::String ("highlight_") + state))
            add (state, std::move (drawable));
    // Picks up freely named layers: "highlightLeft" is kept under "Left" and can be shown by
    // naming that key in a "showHighlight" array.
    for (const auto* child : genre.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        if (id.startsWith ("highlight"))
            if (auto drawable = manager.createLayerDrawable (genre, id))
                add (id.fromFirstOccurrenceOf ("highlight", false, false), std::move (drawable));
    }
}

void SVGButton::showInitialArtwork()
{
    // Copying the images also picks the current one, which sizeToImageIfEmpty needs for its
    // measure.
    layers->applyImages (*this);
    for (auto* l : { label.get(), secondaryLabel.get() })
        if (dynamic_cast<SVGLabel*> (l) != nullptr)
        {
            l->setAlwaysOnTop (true);
            l->setVisible (true);
            applyStateToLabel (l, *layers, *this);
        }
    sizeToImageIfEmpty();
    orderChildren();
}

void SVGButton::sizeToImageIfEmpty()
{
    // One zero side is enough to replace both: a 100 x 0 button with a 40 x 20 drawing becomes 40
    // x 20.
    if (getWidth() == 0 || getHeight() == 0)
        if (auto* image = getShownImage())
        {
            const auto b = image->getDrawableBounds();
            setSize (juce::roundToInt (b.getWidth()), juce::roundToInt (b.getHeight()));
        }
}

// Each toFront call puts its component ahead of the always-on-top ones moved before it, so the
// calls have to run from back to front. The false keeps them from taking the keyboard focus.
void SVGButton::orderChildren()
{
    // Back to front: the single highlight, the state image, the state highlights, the labels.
    if (highlight != nullptr)
        highlight->toBack();
    for (juce::HashMap<juce::String, std::shared_ptr<juce::Drawable>>::Iterator i (stateHighlights); i.next();)
        i.getValue()->toFront (false);
    if (getLabel() != nullptr)
        label->toFront (false);
    if (getSecondaryLabel() != nullptr)
        secondaryLabel->toFront (false);
}

// Null when there is no label layer, and also when the layer made another kind of component; label
// still holds that one.
SVGLabel* SVGButton::getLabel() const
{
    return dynamic_cast<SVGLabel*> (label.get());
}

SVGLabel* SVGButton::getSecondaryLabel() const
{
    return dynamic_cast<SVGLabel*> (secondaryLabel.get());
}

juce::Drawable* SVGButton::getStateHighlight (const juce::String& key) const
{
    return stateHighlights.contains (key) ? stateHighlights[key].get() : nullptr;
}

void SVGButton::applyStatesToLabels()
{
    if (layers == nullptr)
        return;
    applyStateToLabel (label.get(), *layers, *this);
    if (SVGManager::varToBool (propertyTree[BIds::twoLabels]))
        applyStateToLabel (secondaryLabel.get(), *layers, *this);
}

//======================================================================================================
void SVGButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears of changes in child trees; those are dropped here.
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    const juce::Component::SafePointer<SVGButton> self (this);

    if (layers != nullptr)
    {
        if (propertyMatches (BIds::toggle, name) && SVGManager::varToBool (propertyTree[BIds::toggle]))
            setClickingTogglesState (true);

        if (propertyMatches (BIds::scaling, name))
        {
            const auto text = propertyTree[BIds::scaling].toString();
            if (text == "fitted")
                setButtonStyle (fitted);
            else if (text == "raw")
                setButtonStyle (raw);
            else if (text == "stretched")
                setButtonStyle (stretched);
        }

        // An empty text clears the button text but leaves the label's value alone.
        if (propertyMatches (BIds::label, name))
        {
            const auto text = propertyTree[BIds::label].toString();
            setButtonText (text);
            if (text.isNotEmpty())
                if (auto* l = getLabel())
                {
                    l->propertyTree.setProperty (Ids::value, text, nullptr);
                    applyStateToLabel (l, *layers, *this);
                }
        }

        if (propertyMatches (BIds::secondaryLabel, name))
        {
            const auto text = propertyTree[BIds::secondaryLabel].toString();
            if (text.isNotEmpty())
                if (auto* l = getSecondaryLabel())
                {
                    l->propertyTree.setProperty (Ids::value, text, nullptr);
                    applyStateToLabel (l, *layers, *this);
                }
        }

        if (propertyMatches (Ids::listen, name))
            setupListeners();

        // The key comes first: resolveDrawables looks drawables up by it, so the recolouring that
        // follows works on those kept under this colour.
        if (propertyMatches (BIds::buttonColour, name))
        {
            layers->colourKey = propertyTree[BIds::buttonColour].toString();
            layers->resolveDrawables();
            applyButtonColour();
        }

        // Keyed by the whole array: drawables recoloured for one colour set must not serve another.
        if (propertyMatches (BIds::buttonStateColours, name))
        {
            const auto colours = propertyTree[BIds::buttonStateColours];
            if (colours.isArray() && colours.size() == 3)
            {
                layers->colourKey = juce::JSON::toString (colours, true);
                layers->resolveDrawables();
                applyButtonStateColours();
            }
        }

        if (propertyMatches (BIds::replaceColour, name))
        {
            const auto colours = propertyTree[BIds::replaceColour];
            if (colours.isArray() && colours.size() == 2)
            {
                layers->colourKey = juce::JSON::toString (colours, true);
                layers->resolveDrawables();
                applyReplaceColour();
            }
        }
    }

    if (propertyMatches (Ids::value, name))
    {
        const auto v = propertyTree[Ids::value];
        // A double counts as on from 0.5, so 0.4 is off although a plain conversion to bool would
        // make it true. Other types take juce::var's own conversion.
        const bool on = v.isDouble() ? static_cast<double> (v) >= 0.5 : static_cast<bool> (v);
        // No click is sent, so a write to "value" doesn't start the click sequence. A changed
        // toggle state still reaches buttonStateChanged, whose own write to the tree is why self
        // is checked next.
        setToggleState (on, juce::dontSendNotification);
        if (self == nullptr)
            return;
        // With "cmdToggle" the command follows the value instead of the click; buttonClicked then
        // leaves its own command out, so one click doesn't send it twice.
        if (propertyTree.hasProperty (Ids::cmd) && SVGManager::varToBool (propertyTree[BIds::cmdToggle]))
        {
            sendCommand (getToggleState());
            if (self == nullptr)
                return;
        }
    }

    if (propertyMatches (BIds::triggerDown, name))
        setTriggeredOnMouseDown (SVGManager::varToBool (propertyTree[BIds::triggerDown]));

    // Runs the click sequence without flipping the toggle state. The flag then goes back to false
    // without calling this handler, so that the next true is a change again: a ValueTree doesn't
    // report a write of an equal value.
    if (propertyMatches (BIds::clickButton, name) && SVGManager::varToBool (propertyTree[BIds::clickButton]))
    {
        buttonClicked (this);
        if (self == nullptr || ! isRegistered())
            return;
        propertyTree.setPropertyExcludingListener (this, BIds::clickButton, false, nullptr);
    }

    if (propertyMatches (BIds::showHighlight, name))
    {
        const auto v = propertyTree[BIds::showHighlight];
        if (highlight != nullptr)
        {
            highlight->setVisible (SVGManager::varToBool (v));
        }
        else if (const auto* pairs = v.getArray())
        {
            // Pairs of key and flag, such as "over", true, "down", false. The i + 1 bound drops an
            // unpaired last entry: five elements make two pairs.
            for (int i = 0; i + 1 < pairs->size(); i += 2)
                if (auto* h = getStateHighlight ((*pairs)[i].toString()))
                    h->setVisible (static_cast<bool> ((*pairs)[i + 1]));
        }
        else
        {
            // Indexed by JUCE's button state: normal 0, over 1, down 2. A toggled button under the
            // pointer gives "overOn"; the highlights of the other states keep their visibility.
            const char* states[] = { "normal", "over", "down" };
            const auto state = juce::String (states[juce::jlimit (0, 2, static_cast<int> (getState()))])
                               + (getToggleState() ? "On" : "");
            if (auto* h = getStateHighlight (state))
                h->setVisible (static_cast<bool> (v));
        }
    }

    if (name != nullptr && *name == BIds::hAlignLabel && propertyTree.hasProperty (BIds::hAlignLabel))
        if (auto* l = getLabel())
            l->propertyTree.setProperty (BIds::hAlign, propertyTree[BIds::hAlignLabel], nullptr);
    if (name == nullptr && propertyTree.hasProperty (BIds::hAlignLabel))
        if (auto* l = getLabel())
            l->propertyTree.setProperty (BIds::hAlign, propertyTree[BIds::hAlignLabel], nullptr);

    if (propertyMatches (Ids::targets, name))
        if (const auto* targets = propertyTree[Ids::targets].getArray())
            applyTargets (*this, *targets);

    if (propertyMatches (fitProperty(), name) || propertyMatches (paddingProperty(), name))
    {
        // The two listener callbacks are called by hand, since a new fit or padding alone changes
        // neither children nor bounds and JUCE would not call them.
        setResizePadding (propertyTree.createCopy());
        componentChildrenChanged (*this);
        componentMovedOrResized (*this, true, true);
    }

    if (self != nullptr)
        applyProperty (*this, name, true);
}

//======================================================================================================
void SVGButton::buttonClicked (juce::Button*)
{
    const juce::Component::SafePointer<SVGButton> self (this);
    // Every write below may reach a handler that deletes the view; the button is not touched after that.
    auto gone = [&self] { return self == nullptr; };
    // The view may survive a handler and yet lose its "control" property; the remaining steps are
    // dropped then too.
    auto lost = [&] { return gone() || ! isRegistered(); };

    if (isShowing())
        grabKeyboardFocus();
    if (gone())
        return;
    // "clicked" is a pulse around the sequence, true here and false at the end, so that the next
    // click is again a change that listeners hear.
    propertyTree.setProperty (BIds::clicked, true, nullptr);
    if (gone())
        return;
    propertyTree.setProperty (BIds::buttonState, static_cast<int> (getState()), nullptr);
    if (gone())
        return;
    // Written before the command, the forward and the page switch, so that they run with the new
    // value in the tree.
    propertyTree.setProperty (Ids::value, getToggleState(), nullptr);
    if (lost())
        return;

    if (propertyTree.hasProperty (Ids::cmd) && ! SVGManager::varToBool (propertyTree[BIds::cmdToggle]))
    {
        sendCommand (getToggleState());
        if (lost())
            return;
    }
    if (SVGManager::varToBool (propertyTree[BIds::fwdClick]) && propertyTree.hasProperty (Ids::fwd))
    {
        forwardValue();
        if (lost())
            return;
    }
    if (propertyTree.hasProperty (BIds::pageSwitcher))
    {
        switchPage();
        if (lost())
            return;
    }
    // Cleared this late so that handlers of the steps above can still read the modifiers written
    // by mouse-down or mouse-up.
    propertyTree.setProperty (BIds::modifiers, 0, nullptr);
    if (lost())
        return;
    propertyTree.setProperty (BIds::clicked, false, nullptr);
}

void SVGButton::switchPage()
{
    // The array holds the direction first, then the switcher's URL, which is resolved against this
    // button's own.
    const auto* switcher = propertyTree[BIds::pageSwitcher].getArray();
    if (switcher == nullptr || switcher->size() < 2)
        return;
    auto controlTree = getControlTree();
    if (controlTree == nullptr)
        return;

    const auto url = resolveURL (propertyTree[Ids::absoluteURL].toString(), (*switcher)[1].toString());
    auto& root = controlTree->getRootTree();
    juce::ValueTree switcherTree, groupTree;
    // Searches the direct children of the root for the switcher and its group, whose URL is the
    // switcher's plus "/pageGroup". The first match of each is kept.
    for (auto child : root)
    {
        const auto childURL = child[Ids::absoluteURL].toString();
        if (childURL == url && ! switcherTree.isValid())
            switcherTree = child;
        else if (childURL == url + "/pageGroup" && ! groupTree.isValid())
            groupTree = child;
    }
    if (! switcherTree.isValid() || ! groupTree.isValid())
        return;

    const auto selected = groupTree[Ids::selectedURL].toString();
    if (selected.isEmpty())
        return;
    // The page number is read from the last part of the URL, which is then replaced as a whole:
    // going up from "tabs/2-main" gives "tabs/3" if there is such a page.
    juce::StringArray tokens;
    tokens.addTokens (selected, "/", "\"");
    const int last = tokens.size() - 1;
    const int index = leadingInteger (tokens[last]);

    const auto direction = (*switcher)[0].toString();
    const int step = direction == "up" ? 1 : direction == "down" ? -1 : 0;
    const int count = static_cast<int> (switcherTree[BIds::externalCellCount]);
    // With three pages, up from 2 gives 3, which wraps to 0 or else falls back to 2. Down from 0
    // gives -1, which wraps to 2 or else stays at 0.
    int next = index + step;
    if (SVGManager::varToBool (switcherTree[BIds::pageWrap]))
    {
        if (next < 0)
            next = count - 1;
        else if (count != 0)
            next %= count;
    }
    else if (next < 0 || next >= count)
    {
        next = index;
    }
    tokens.set (last, juce::String (next));
    groupTree.setProperty (Ids::selectedURL, tokens.joinIntoString ("/"), nullptr);
}

//======================================================================================================
void SVGButton::buttonStateChanged()
{
    // The base swaps the image first. Without layers there is no genre behind the button, or the
    // destructor has already released them, and the tree is left alone.
    const juce::Component::SafePointer<SVGButton> self (this);
    DrawableButtonBase::buttonStateChanged();
    if (layers == nullptr)
        return;
    propertyTree.setProperty (BIds::buttonState, static_cast<int> (getState()), nullptr);
    if (self != nullptr)
        applyStatesToLabels();
}

juce::AffineTransform SVGButton::getLayoutTransform() const
{
    auto* current = getShownImage();
    if (current == nullptr || getStyle() == raw)
        return {};
    // Scaling from the normal image lets a larger state image overhang. In a 100 x 50 button with
    // a 100 x 50 normal image, a 120 x 70 over image keeps scale 1; fitted by itself it would
    // shrink to about 0.71.
    const auto* source = SVGManager::varToBool (propertyTree[BIds::scaleFromNormal]) ? getNormalImage() : current;
    return getFitTransform (source);
}

void SVGButton::resized()
{
    auto* current = getShownImage();
    if (current == nullptr)
        return;
    const auto t = getLayoutTransform();
    current->setTransform (t);

    // When the button fits its content, the label sets the size: the other children take its width
    // and height, and the labels get no transform.
    if (SVGManager::varToBool (propertyTree[fitProperty()]))
    {
        if (label == nullptr)
            return;
        const int w = juce::jmax (0, label->getWidth());
        const int h = juce::jmax (0, label->getHeight());
        for (auto* child : getChildren())
            if (child != label.get())
                child->setSize (w, h);
        return;
    }
    // The labels take the same transform as the image, so they keep their place on the artwork at
    // any button size.
    for (auto* l : { label.get(), secondaryLabel.get() })
        if (l != nullptr)
            l->setTransform (t);
}

void SVGButton::enablementChanged()
{
    // Only the fade: the image and the label follow at the next state change.
    applyDisabledAlpha (*this);
}

bool SVGButton::hitTest (int x, int y)
{
    if (! juce::Component::hitTest (x, y))
        return false;
    // The image's transform goes along so that the hit area follows the scaled artwork. With no
    // image shown, the component's own test decides.
    if (auto* current = getShownImage())
        return hitTestHitArea (x, y, current->getTransform()) != 0;
    return true;
}

void SVGButton::writeModifiers (const juce::MouseEvent& e)
{
    const int extra = static_cast<int> (propertyTree[BIds::clickModifiers]);
    // The extra flags are or-ed in: a left click with shift is 16 + 1 = 17 in JUCE's flags, and
    // "clickModifiers" 4 makes it 21.
    propertyTree.setProperty (BIds::modifiers, e.mods.getRawFlags() | extra, nullptr);
}

void SVGButton::mouseDown (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<SVGButton> self (this);
    // Modifiers and gesture are written before the base handling, because with "triggerDown" the
    // base sends the click from within mouseDown and its handlers read them.
    writeModifiers (e);
    if (self == nullptr)
        return;
    propertyTree.setProperty (BIds::gesture, true, nullptr);
    if (self == nullptr)
        return;
    DrawableButtonBase::mouseDown (e);
}

void SVGButton::mouseDrag (const juce::MouseEvent& e)
{
    // No base handling: the pressed look stays while the pointer is away, and a release anywhere clicks.
    if (! isRegistered() || ! SVGManager::varToBool (propertyTree[BIds::drag]))
        return;
    const int distance = e.getDistanceFromDragStartX();
    // JUCE gives the distance from the start of the drag; the property takes the step since the
    // last event. Distances 3, 8, 6 become 3, 5, -2.
    const int change = distance - lastDragX;
    lastDragX = distance;
    propertyTree.setProperty (BIds::dragDispX, change, nullptr);
}

void SVGButton::mouseUp (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<SVGButton> self (this);
    writeModifiers (e);
    if (self == nullptr)
        return;
    // The click is sent in here, so the button may be gone afterwards. "gesture" turns false only
    // after it and thus spans the whole click.
    DrawableButtonBase::mouseUp (e);
    if (self == nullptr)
        return;
    propertyTree.setProperty (BIds::gesture, false, nullptr);
    if (self == nullptr)
        return;
    if (isRegistered() && propertyTree.hasProperty (BIds::drag) && SVGManager::varToBool (propertyTree[BIds::drag]))
    {
        lastDragX = 0;
        propertyTree.setProperty (BIds::dragDispX, 0, nullptr);
        if (self == nullptr)
            return;
    }
    // Needed besides the reset in buttonClicked, since a release need not lead to a click and
    // writeModifiers has set the flags either way.
    propertyTree.setProperty (BIds::modifiers, 0, nullptr);
}

void SVGButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (SVGManager::varToBool (propertyTree[BIds::fwdDoubleClick]))
        forwardValue();
}

void SVGButton::setStandaloneCheck (std::function<bool()> check)
{
    standaloneCheck() = std::move (check);
}

bool SVGButton::isStandalone()
{
    // An empty std::function tests as false, which leads to JUCE's own answer.
    if (auto& check = standaloneCheck())
        return check();
    return juce::JUCEApplicationBase::isStandaloneApp();
}

// Returning false marks the key as unused, so that it can travel on to the parents and the host.
bool SVGButton::keyPressed (const juce::KeyPress& key)
{
    // Inside a plug-in host the keys belong to the host.
    if (! isStandalone())
        return false;
    return DrawableButtonBase::keyPressed (key);
}

void SVGButton::focusGained (FocusChangeType cause)
{
    const juce::Component::SafePointer<SVGButton> self (this);
    DrawableButtonBase::focusGained (cause);
    if (self == nullptr)
        return;
    // Announced again when already true, so that listeners hear every focus gain.
    if (SVGManager::varToBool (propertyTree[BIds::focused]))
        propertyTree.sendPropertyChangeMessage (BIds::focused);
    else
        propertyTree.setProperty (BIds::focused, true, nullptr);
}

void SVGButton::focusLost (FocusChangeType cause)
{
    const juce::Component::SafePointer<SVGButton> self (this);
    DrawableButtonBase::focusLost (cause);
    if (self != nullptr)
        propertyTree.setProperty (BIds::focused, false, nullptr);
}
} // namespace Tandrel
