/*
 * Shows a column of instrument buttons, a multi-voice switch row below it and, to the right, one
 * curve per instrument, all laid over each other. The "instruments" property drives the build:
 * updateInstruments replaces buttons and curves, selects the first instrument, lays the children
 * out and then registers them with the control tree. After that a click reaches selectInstrument,
 * while changes of colour, mode and binding come through valueTreePropertyChanged. The selected
 * index decides which curve has the active colour.
 */
#include <SvgViews/extras/AutoArrangerLayout.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
namespace
{
const juce::Identifier instrumentsId ("instruments");
const juce::Identifier buttonGenreId ("buttonGenre");
const juce::Identifier switchGenreId ("switchGenre");
const juce::Identifier lineColourId ("lineColour");
const juce::Identifier activeColourId ("activeColour");
const juce::Identifier isPolyId ("isPoly");
const juce::Identifier internalSetupId ("internalSetup");

// Pixels. The curves start at 280 and the column ends at 180, which leaves a gap of 100 between
// them.
constexpr int columnWidth = 180;
constexpr int rowGap = 15;
constexpr int labelWidth = 100;
constexpr int statusWidth = 40;
constexpr int curvesLeft = 280;

// False for a null pointer, so a pass that names no property does not count as a change.
bool isChangeOf (const juce::Identifier& property, const juce::Identifier* changed)
{
    return changed != nullptr && *changed == property;
}

std::unique_ptr<juce::Label> makeSwitchLabel (const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font ("ProximaNova-Regular", 12.0f, juce::Font::plain).withExtraKerningFactor (0.14f));
    label->setBorderSize ({});
    label->setJustificationType (juce::Justification::centredLeft);
    return label;
}
} // namespace

AutoArrangerLayout::AutoArrangerLayout (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                        const juce::XmlElement* instance)
    : SVGControl (m)
{
    initialise (*this, m, genre, instance);
    // Applies what the tree already holds, including a first build if "instruments" is set. The
    // class is named because virtual calls in a constructor do not reach a derived class.
    AutoArrangerLayout::valueTreePropertyChanged (propertyTree, juce::Identifier());
}

AutoArrangerLayout::~AutoArrangerLayout()
{
    // The curves go before the container that holds them, the buttons before the layout.
    curves.clear();
    buttons.clear();
}

void AutoArrangerLayout::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (instrumentsId, name) || propertyMatches (buttonGenreId, name))
        updateInstruments();
    if (propertyMatches (lineColourId, name) && propertyTree.hasProperty (lineColourId))
    {
        lineColour = manager.parseColour (propertyTree[lineColourId].toString());
        // The active curve keeps its own colour; selectInstrument gives it the line colour once
        // another is chosen.
        for (size_t i = 0; i < curves.size(); ++i)
            if (static_cast<int> (i) != activeIndex)
                curves[i]->setCurveColour (lineColour);
        // paint draws the dashed base line and the separator in this colour too.
        repaint();
    }
    if (propertyMatches (activeColourId, name) && propertyTree.hasProperty (activeColourId))
    {
        activeColour = manager.parseColour (propertyTree[activeColourId].toString());
        // The index is checked because the colour can be set while there are no curves;
        // selectInstrument then applies it when they are built.
        if (juce::isPositiveAndBelow (activeIndex, getNumCurves()))
            curves[static_cast<size_t> (activeIndex)]->setCurveColour (activeColour);
    }
    if (propertyMatches (Ids::listen, name))
        setupListeners();
    // These two act on a change of that very property only: a new layout is in neither mode.
    if (isChangeOf (internalSetupId, name))
        for (auto& curve : curves)
            curve->setInternalSetup (SVGManager::varToBool (propertyTree[internalSetupId]));
    if (isChangeOf (isPolyId, name))
        applyPolyMode();
    applyProperty (*this, name, true);
}

// Takes the genre named by the property, or the fallback when that is unset or empty. The caller
// owns the result and must check it for null.
std::unique_ptr<juce::Component> AutoArrangerLayout::createControl (const juce::Identifier& genreProperty,
                                                                    const char* fallback) const
{
    const auto text = propertyTree[genreProperty].toString();
    return std::unique_ptr<juce::Component> (manager.create (text.isNotEmpty() ? text : juce::String (fallback)));
}

void AutoArrangerLayout::updateInstruments()
{
    const auto names = propertyTree[instrumentsId];
    // An empty list or a value that is no array leaves the present buttons and curves in place.
    if (! names.isArray() || names.size() == 0)
        return;

    // The three lists are emptied together, and the curves go before the container that holds them
    // is replaced. buttonSizes must stay parallel to buttons, as resized reads both at one index.
    buttons.clear();
    buttonSizes.clear();
    curves.clear();
    noteRanges = std::make_unique<juce::Component>();
    noteRanges->setComponentID ("NoteRanges");
    addAndMakeVisible (*noteRanges);

    // Becomes null when the layout is deleted, so a click handler that outlives it does nothing.
    juce::Component::SafePointer<AutoArrangerLayout> self (this);
    for (int i = 0; i < names.size(); ++i)
    {
        auto curve = std::make_unique<NoteRangeCurveComponent> (manager);
        curve->setComponentID (juce::String (i));
        noteRanges->addAndMakeVisible (*curve);
        curves.push_back (std::move (curve));

        // A control that is no button is neither kept nor shown: it goes at once.
        auto control = createControl (buttonGenreId, defaultButtonGenre);
        if (auto* button = dynamic_cast<SVGButton*> (control.get()))
        {
            // Ownership passes from control to the list; without the release both would delete the
            // button.
            control.release();
            buttons.emplace_back (button);
            // Each its own path in the control tree: the genre's name they come with would be the same for all.
            button->setComponentID ("instrumentButton" + juce::String (i));
            button->onClick = [self, i] {
                if (self != nullptr)
                    self->selectInstrument (i);
            };
            SVGControl::setProperty (*button, ButtonIds::label, names[i].toString().toUpperCase());
            // The size the genre gave is kept now, because resized overwrites the bounds and may
            // make them narrower.
            buttonSizes.push_back (button->getBounds());
            addAndMakeVisible (*button);
        }
    }

    auto control = createControl (switchGenreId, defaultSwitchGenre);
    if (control != nullptr)
        control->setComponentID ("polyphonicSwitch");
    if (auto* newSwitch = dynamic_cast<SVGButton*> (control.get()))
    {
        control.release();
        polyphonicSwitch.reset (newSwitch);
        switchSize = newSwitch->getBounds();
        // Binds the "value" of the component whose ID is "polyphonicSwitch", as set above, to this
        // layout's "isPoly".
        propertyTree.setProperty (Ids::listen, juce::Array<juce::var> { "polyphonicSwitch", "value", "isPoly" }, nullptr);
        addAndMakeVisible (*newSwitch);
        polyphonicLabel = makeSwitchLabel ("polyphonicLabel", "MULTI-VOICE");
        polyphonicStatusLabel = makeSwitchLabel ("polyphonicStatusLabel", {});
        polyphonicStatusLabel->setColour (juce::Label::textColourId, juce::Colour (0xff808080));
        addAndMakeVisible (*polyphonicLabel);
        addAndMakeVisible (*polyphonicStatusLabel);
    }

    // Needs the finished lists. A rebuild therefore goes back to the first instrument, whichever
    // was selected before.
    selectInstrument (0);
    // The new curves take the modes already set: the binding below tells the layout nothing when the switch
    // gives the same "isPoly" again.
    if (propertyTree.hasProperty (internalSetupId))
        for (auto& curve : curves)
            curve->setInternalSetup (SVGManager::varToBool (propertyTree[internalSetupId]));
    if (propertyTree.hasProperty (isPolyId))
        applyPolyMode();
    // Called directly, since JUCE calls it only when the size changes and new children would
    // otherwise stay unplaced.
    resized();
    repaint();

    // Comes last, when the children exist and carry the IDs they are to be found by.
    if (auto tree = getControlTree())
        tree->registerComponentTree (*this);
}

void AutoArrangerLayout::applyPolyMode()
{
    // Without a switch the mode is not applied, and the curves keep the split mode they have.
    if (polyphonicSwitch == nullptr)
        return;
    const bool poly = SVGManager::varToBool (propertyTree[isPolyId]);
    if (polyphonicStatusLabel != nullptr)
        polyphonicStatusLabel->setText (poly ? "ON" : "OFF", juce::dontSendNotification);
    // Split mode is the opposite of poly: "isPoly" true shows "ON" and turns splitting off.
    for (auto& curve : curves)
        curve->setSplitMode (! poly);
    repaint();
}

void AutoArrangerLayout::selectInstrument (int n)
{
    // An index outside the curves leaves the selection as it was.
    if (! juce::isPositiveAndBelow (n, getNumCurves()))
        return;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        const bool selected = static_cast<int> (i) == n;
        curves[i]->setCurveColour (selected ? activeColour : lineColour);
        curves[i]->setActive (selected);
        // There can be fewer buttons than curves, as a control that is no button is not kept. The
        // toggle sends no notification, so it does not set off another click.
        if (i < buttons.size())
            buttons[i]->setToggleState (selected, juce::dontSendNotification);
    }
    // The curves cover the same area, so the selected one must be on top; false keeps the keyboard
    // focus where it is.
    curves[static_cast<size_t> (n)]->toFront (false);
    activeIndex = n;
}

void AutoArrangerLayout::resized()
{
    const auto bounds = getLocalBounds();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const auto n = static_cast<int> (buttons.size());
    const auto bh = buttonSizes.empty() ? 0 : buttonSizes.front().getHeight();

    const auto c = juce::jmin (w, columnWidth);
    // Bottom edge of the button group, centred in the height: with h 600 and four buttons of 50,
    // 200 + 400 / 2 = 400, so the group spans 200 to 400. If the buttons are taller than the
    // layout, the edge stops at h.
    const auto g = juce::jmin (h, juce::jmax (0, n * bh + (h - n * bh) / 2));
    juce::Rectangle<int> column (bounds.getX(), bounds.getY(), c, g);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Cells are taken from the bottom up, so the first instrument is the lowest button. Once
        // the column is used up, further cells have no height.
        const auto cell = column.removeFromBottom (bh);
        buttons[i]->setBounds (cell.withWidth (juce::jmin (c, buttonSizes[i].getWidth())));
    }

    // The row gets what is left below the group, at most the switch's own height, and 0 when there
    // is no room.
    const auto rowHeight = juce::jmin (juce::jmax (h - g - rowGap, 0), switchSize.getHeight());
    juce::Rectangle<int> row (bounds.getX(), bounds.getY() + g + rowGap, c, rowHeight);
    if (polyphonicLabel != nullptr)
        polyphonicLabel->setBounds (row.removeFromLeft (juce::jmin (c, labelWidth)));
    // The switch takes its width before the status label does: of 180, the label uses 100, a
    // switch of 50 leaves 30, and the status label gets 30 rather than 40.
    if (polyphonicSwitch != nullptr)
        polyphonicSwitch->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), switchSize.getWidth())));
    if (polyphonicStatusLabel != nullptr)
        polyphonicStatusLabel->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), statusWidth)));

    if (noteRanges != nullptr)
    {
        noteRanges->setBounds (bounds.getX() + curvesLeft, bounds.getY(), juce::jmax (w - curvesLeft, 0), h);
        for (auto& curve : curves)
            curve->setBounds (noteRanges->getLocalBounds());
    }
}

void AutoArrangerLayout::paint (juce::Graphics& g)
{
    if (noteRanges == nullptr || curves.empty())
        return;
    g.setColour (lineColour);
    // All curves have the same bounds, so the first one stands for them all in placing the base
    // line.
    const auto& first = *curves.front();
    const auto area = first.getCurveArea();
    // The curve area is relative to its curve, so both parent positions are added to get layout
    // coordinates.
    const auto origin = noteRanges->getPosition() + first.getPosition();
    const auto y = static_cast<float> (origin.y + area.getBottom() + NoteRangeCurveComponent::handleSize / 2);
    const auto left = static_cast<float> (noteRanges->getX());
    const float dashes[] = { 5.0f, 5.0f };
    g.drawDashedLine ({ left, y, left + static_cast<float> (area.getWidth()), y }, dashes, 2, 1.5f);

    if (polyphonicLabel != nullptr && polyphonicSwitch != nullptr)
    {
        // The row starts 15 below the buttons, so the separator runs 5 below them: for a group
        // ending at 400, the row is at 415 and the line at 405.
        const auto lineY = static_cast<float> (polyphonicLabel->getY() - 10);
        g.drawLine (0.0f, lineY, static_cast<float> (polyphonicSwitch->getRight()), lineY, 1.0f);
    }
}
} // namespace Tandrel
