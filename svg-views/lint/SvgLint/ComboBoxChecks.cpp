// The lint's checks of combo boxes: the shape of their genres and the alignment words of genres and
// instances.
#include <SvgLint/LintRules.h>
#include <SvgViews/button/ComboBoxIds.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel::Lint
{
namespace
{
// The names checkComboBoxGenre looks for one by one, each missing layer giving its own finding.
const char* const frameLayers[] = { "leftBorder",    "rightBorder",    "topBorder",        "bottomBorder",
                                    "topLeftCorner", "topRightCorner", "bottomLeftCorner", "bottomRightCorner" };

/** The direct child of the root whose id names the layer, with its raw id. */
const juce::XmlElement* directLayer (const juce::XmlElement& root, const juce::String& name, juce::String& rawId)
{
    // Children without an id are passed over and the first match wins. Deeper elements are not
    // searched, so a layer wrapped in a group is not found. When null is returned, rawId is left
    // as it was.
    for (const auto* child : root.getChildIterator())
    {
        if (! child->hasAttribute (Ids::id.toString()))
            continue;
        // parseId needs a tree to write to, but only the name it returns is used here; the
        // properties are thrown away.
        juce::ValueTree scratch (Ids::svgProperties);
        if (SVGManager::parseId (child->getStringAttribute (Ids::id), scratch, nullptr) == name)
        {
            rawId = child->getStringAttribute (Ids::id);
            return child;
        }
    }
    return nullptr;
}

// Shared by genres and instances. An unset word passes, while one that is set must match exactly:
// "center" is reported, as only "centre" is known.
void checkAlignment (const juce::ValueTree& properties, const juce::String& path, Report& report)
{
    const std::pair<const juce::Identifier*, juce::StringArray> words[] = {
        { &ComboIds::hAlign, { "left", "centre", "right" } },
        { &ComboIds::vAlign, { "top", "middle", "bottom" } },
    };
    for (const auto& [key, known] : words)
        if (properties.hasProperty (*key) && ! known.contains (properties[*key].toString()))
            report.add (path, key->toString() + " is " + properties[*key].toString().quoted()
                                  + ": the combo box places its list only for " + known.joinIntoString (", "));
}

void checkComboBoxGenre (const GenreDefinition& genre, const SVGManager&, Report& report)
{
    const auto add = [&] (const juce::String& message) { report.add (genre.name, "the combo box genre " + genre.name + " " + message); };

    // A group genre is reported for every class that cuts layers; its layers are not looked at.
    if (! genre.element->getTagNameWithoutNamespace().equalsIgnoreCase ("svg"))
        return;
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    checkAlignment (properties, genre.name, report);

    for (const auto* button : { "listItem", "selectedItem" })
    {
        juce::String rawId;
        // A layer gets at most one of the two findings. An id without any colon, such as plain
        // "listItem", is a name with no properties.
        if (directLayer (*genre.element, button, rawId) == nullptr)
            add ("has no \"" + juce::String (button) + "\" layer among the children of its root: the combo box "
                 + "does nothing without it");
        else if (! rawId.contains (":"))
            add ("has a \"" + juce::String (button) + "\" layer whose id holds no button properties (\""
                 + juce::String (button) + "::toggle:true\" and the like)");
    }
    juce::String rawId;
    // A missing "selectedItem" has been reported by the loop above, so the arrow is looked for
    // only when the layer exists.
    if (const auto* selected = directLayer (*genre.element, "selectedItem", rawId))
        if (SVGManager::findLayerElement (*selected, "normalArrow", true) == nullptr)
            add ("has no \"normalArrow\" inside its \"selectedItem\" layer, which autoFit and the fixed arrow place");
    for (const auto* frame : frameLayers)
        if (SVGManager::findLayerElement (*genre.element, frame, true) == nullptr)
            add ("has no \"" + juce::String (frame) + "\" layer: the open list's frame would miss it");
}

// The layers belong to the genre and are checked there, which leaves an instance only its own
// alignment words.
void checkComboBoxInstance (const InstanceDefinition& instance, const SVGManager&, Report& report)
{
    checkAlignment (instance.properties, instance.path, report);
}
} // namespace

// Called from addFrameworkClassChecks; without it neither check would run.
void addComboBoxChecks (LintRules& rules)
{
    rules.addClassCheck ("ComboBox", checkComboBoxGenre);
    rules.addInstanceCheck ("ComboBox", checkComboBoxInstance);
}
} // namespace Tandrel::Lint
