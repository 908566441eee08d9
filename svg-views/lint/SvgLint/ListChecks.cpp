// The lint's checks of the lists (flex boxes, the cached box, the list box), the page switcher and the
// swapping area: of their genres and of their instances.
#include <SvgLint/LintRules.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel::Lint
{
namespace
{
using Add = std::function<void (const juce::String&)>;

// The classes whose cellData is checked. DynamicGenre also goes through checkListProperties but is
// not in this list, so a cellData on it is passed over.
const juce::StringArray listClasses { "FlexBox", "DragAndDropFlexBox", "CachedFlexBox", "ListBox", "PageSwitcher" };

/** The genre a text for SVGManager::create names: a plain genre name, or a name with a genre token. */
juce::String genreOfText (const juce::String& text)
{
    juce::ValueTree parsed (Ids::svgProperties);
    const auto name = SVGManager::parseId (text, parsed, nullptr);
    // A genre token takes precedence over the name in front of it; a plain "Row" has no token, so
    // the name itself is the genre.
    return parsed.hasProperty (Ids::genre) ? parsed[Ids::genre].toString() : name;
}

juce::var propertyOf (const juce::var& object, const char* name)
{
    // Gives a void var both for a value that is no object and for an object without the property,
    // so callers need to test only the result.
    return object.getDynamicObject() != nullptr ? object.getDynamicObject()->getProperty (name) : juce::var();
}

/** "cellData" naming a resource: it must be JSON, an array of cells or an object with the class's member
    holding one, and every cell's genre must exist. */
void checkCellData (const juce::String& keyword, const juce::var& value, const SVGManager& manager, const Add& add)
{
    // An array written directly in the property is used as it is; anything else is taken as a
    // resource name and replaced below by the array read from it.
    juce::var cells = value;
    const auto member = keyword == "ListBox" ? "rows" : "cells";
    if (! value.isArray())
    {
        const auto name = value.toString();
        const auto stream = manager.openStream (name);
        if (stream == nullptr)
        {
            add ("cellData names " + name.quoted() + ", which is no resource");
            return;
        }
        juce::var parsed;
        const auto result = juce::JSON::parse (stream->readEntireStreamAsString(), parsed);
        if (result.failed())
        {
            add ("the cell data " + name + " is not JSON: " + result.getErrorMessage());
            return;
        }
        // A bare array serves every class. An object must use the member of its class: {"rows":
        // [...]} gives a ListBox its cells, but for a FlexBox the lookup of "cells" is void and
        // the data is reported.
        cells = parsed.isArray() ? parsed : propertyOf (parsed, member);
        if (! cells.isArray())
        {
            add ("the cell data " + name + " is neither an array of cells nor an object with a \"" + member
                 + "\" array, so the " + keyword + " stays empty");
            return;
        }
    }
    juce::StringArray missing;
    // Cells without a genre are skipped. The manager is asked for the others, so their genres must
    // be registered before this runs. Names are collected first, so that a genre missing in fifty
    // cells gives one message.
    for (const auto& cell : *cells.getArray())
        if (const auto genre = propertyOf (cell, "genre"); ! genre.isVoid() && ! manager.hasGenre (genreOfText (genre.toString())))
            missing.addIfNotAlreadyThere (genre.toString());
    for (const auto& genre : missing)
        add ("the cell data names the genre " + genre + ", which is not defined");
}

bool isEightHexDigits (juce::String text)
{
    // At most one prefix is removed, in any case. "argb#ff102030" leaves "ff102030" and passes;
    // "#102030" leaves six digits, without an alpha, and fails.
    for (const auto* prefix : { "argb#", "#", "0x" })
        if (text.startsWithIgnoreCase (prefix))
        {
            text = text.substring (juce::String (prefix).length());
            break;
        }
    return text.length() == 8 && text.containsOnly ("0123456789abcdefABCDEF");
}

/** The rules for the properties of one id (a genre's or an instance's own) of a control of the class. */
void checkListProperties (const juce::String& keyword, const juce::ValueTree& properties,
                          const std::vector<GenreDefinition>* all, const SVGManager& manager, const Add& add)
{
    if (listClasses.contains (keyword) && properties.hasProperty ("cellData"))
        checkCellData (keyword, properties["cellData"], manager, add);

    // The presence of the key is enough for a finding; its value, even a false one, is not looked
    // at.
    if (keyword == "CachedFlexBox")
        for (const auto* key : { "vScroll", "hScroll", "reversed", "autoIncIds", "usePropertyForIDs", "alignFlexEnd",
                                 "resizeToFitContent" })
            if (properties.hasProperty (key))
                add ("the cached flex box ignores " + juce::String (key));

    if (keyword == "ListBox")
        for (const auto* key : { "horizontal", "wrap" })
            if (properties.hasProperty (key))
                add ("a list box is always one column: it ignores " + juce::String (key));

    if (keyword == "PageSwitcher")
    {
        if (properties.hasProperty ("showUnderlay"))
            add ("a page switcher paints nothing: it ignores showUnderlay");
        if (properties.hasProperty ("buttonGenre"))
        {
            // The class is compared, not the genre's name. An undefined genre has an empty class,
            // which is none of the three, so it gets the same message.
            const auto genre = properties["buttonGenre"].toString();
            if (! juce::StringArray ({ "Button", "IconButton", "FileChooserButton" }).contains (findGenreClass (all, manager, genre)))
                add ("the buttonGenre " + genre.quoted() + " is no Button genre");
        }
    }

    if (keyword == "DynamicGenre")
    {
        const auto source = properties["source"].toString();
        // An empty source and "<empty>" both stand for no genre, so neither is looked up.
        if (properties.hasProperty ("source") && source.isNotEmpty() && source != "<empty>")
        {
            if (! manager.hasGenre (genreOfText (source)))
                add ("the source " + source.quoted() + " names no genre");
        }
        // The comparison is case-sensitive: "Fill" is reported.
        if (properties.hasProperty ("scaling")
            && ! juce::StringArray ({ "fill", "centre", "raw", "stretched" }).contains (properties["scaling"].toString()))
            add ("the scaling " + properties["scaling"].toString().quoted()
                 + " is none of fill, centre, raw and stretched, so the placement stays centred");
    }

    if (keyword == "DragAndDropFlexBox" && properties.hasProperty ("dropColour")
        && ! isEightHexDigits (properties["dropColour"].toString()))
        add ("the dropColour " + properties["dropColour"].toString().quoted()
             + " is not eight hexadecimal digits (alpha, red, green, blue)");
}

void checkListGenre (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    // A GenreDefinition carries no parsed properties, unlike an InstanceDefinition, so the root
    // element's id is parsed here.
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    checkListProperties (genre.keyword, properties, genre.allGenres, manager,
                         [&] (const juce::String& message) { report.add (genre.name, message); });

    // Only a "cells" group right below the root gives the box its cells.
    std::function<void (const juce::XmlElement&, const juce::String&, int)> walk =
        [&] (const juce::XmlElement& element, const juce::String& path, int depth) {
            // The depth counts the levels between the root and the element whose children are
            // visited. A "cells" child of the root is seen at depth 0 and accepted; one inside a
            // group of the root is seen at depth 1 and reported.
            for (auto* child : element.getChildIterator())
            {
                juce::ValueTree scratch (Ids::svgProperties);
                const auto name = SVGManager::parseId (child->getStringAttribute (Ids::id), scratch, nullptr);
                // An element without a name appears in the path by its tag, as in
                // "List/<g>/cells", so the path still shows every level.
                const auto childPath = path + "/" + (name.isNotEmpty() ? name : "<" + child->getTagName() + ">");
                if (name == "cells" && depth > 0)
                    report.add (childPath, "the \"cells\" group of " + genre.name
                                               + " is not directly under the root, so the box makes no cells of it");
                // The walk also goes on below a "cells" group, so one nested in another is
                // reported as well.
                walk (*child, childPath, depth + 1);
            }
        };
    // The lambda calls itself through the std::function it captures by reference, which works
    // because the walk ends before that variable goes out of scope.
    walk (*genre.element, genre.name, 0);
}

void checkListInstance (const InstanceDefinition& instance, const SVGManager& manager, Report& report)
{
    // Only the properties are checked here; the place of a "cells" group belongs to the genre's
    // artwork and is checked once, with the genre.
    checkListProperties (instance.keyword, instance.properties, instance.allGenres, manager,
                         [&] (const juce::String& message) { report.add (instance.path, message); });
}
} // namespace

void addListChecks (LintRules& rules)
{
    // Each class gets both checks, because a property such as cellData may stand in the genre's id
    // or in an instance's. The keyword passed along selects the rules that apply.
    for (const auto* keyword : { "FlexBox", "DragAndDropFlexBox", "CachedFlexBox", "ListBox", "PageSwitcher", "DynamicGenre" })
    {
        rules.addClassCheck (keyword, checkListGenre);
        rules.addInstanceCheck (keyword, checkListInstance);
    }
}
} // namespace Tandrel::Lint
