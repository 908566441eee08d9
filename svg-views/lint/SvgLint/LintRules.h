#pragma once

#include <juce_core/juce_core.h>

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <vector>

namespace Tandrel
{
class SVGManager;
}

namespace Tandrel::Lint
{
/** Collects the findings of one check. */
class Report
{
public:
    virtual ~Report() = default;
    /** One finding about the element at path (its ids from the document root down, joined by "/"). */
    virtual void add (const juce::String& path, const juce::String& message) = 0;
};

/** A genre as the lint sees it: its artwork and class. */
struct GenreDefinition
{
    juce::String name;
    juce::String keyword;
    const juce::XmlElement* element = nullptr;
    juce::String resource;
    /** Every genre the documents define, for checks that follow one genre into another. */
    const std::vector<GenreDefinition>* allGenres = nullptr;
};

/** The genre of that name among the definitions (the last definition wins), or null. */
const GenreDefinition* findGenre (const std::vector<GenreDefinition>* allGenres, const juce::String& name);
/** The class of the genre of that name: its definition's, or for a built-in genre its own name; empty for a
    genre that nobody defines. */
juce::String findGenreClass (const std::vector<GenreDefinition>* allGenres, const SVGManager& manager,
                             const juce::String& name);
/** The properties of an element id (its tokens), parsed as the framework parses them. */
juce::ValueTree parseIdProperties (const juce::String& id);

/** An instance element (one whose id names a genre, below a document's root) as the lint sees it. */
struct InstanceDefinition
{
    juce::String path;                            ///< as Report::add takes it
    const juce::XmlElement* element = nullptr;
    juce::ValueTree properties;                   ///< of the instance's own id
    juce::String genre;
    juce::String keyword;                         ///< the genre's class (a built-in genre's is its name)
    const GenreDefinition* definition = nullptr;  ///< null for a built-in genre
    const std::vector<GenreDefinition>* allGenres = nullptr;
};

/** What the document lint accepts. It starts with the keys the framework's classes read and the classes
    whose genres may be groups (Label, DynamicIcon); each class adds the checks of its own artwork
    (required layers, ...) with addClassCheck. Not thread-safe; set up once before the lint runs. */
class LintRules
{
public:
    using ClassCheck = std::function<void (const GenreDefinition&, const SVGManager&, Report&)>;

    LintRules();

    /** Keys that the reader (a class keyword, or a name such as "every control") reads. */
    void addKeys (const juce::String& reader, const juce::StringArray& keys);
    bool isKnownKey (const juce::String& key) const;
    /** The readers of a key, for messages and the dump. */
    juce::StringArray readersOf (const juce::String& key) const;

    /** The class needs no layers cut out of its artwork, so its genres may be groups of a collection. */
    void allowGroupGenre (const juce::String& keyword);
    bool isGroupGenreAllowed (const juce::String& keyword) const;

    /** Runs for every genre of the class. */
    void addClassCheck (const juce::String& keyword, ClassCheck check);
    void runClassChecks (const GenreDefinition& genre, const SVGManager& manager, Report& report) const;

    using InstanceCheck = std::function<void (const InstanceDefinition&, const SVGManager&, Report&)>;
    /** Runs for every instance of a genre of the class, once every document is registered. */
    void addInstanceCheck (const juce::String& keyword, InstanceCheck check);
    void runInstanceChecks (const InstanceDefinition& instance, const SVGManager& manager, Report& report) const;

    /** The font families that text may name (the embedded faces to start with). */
    void addFontFamily (const juce::String& family);
    bool isFontFamily (const juce::String& family) const;

private:
    std::map<juce::String, juce::StringArray> keysByReader;
    juce::StringArray groupGenreClasses;
    std::multimap<juce::String, ClassCheck> classChecks;
    std::multimap<juce::String, InstanceCheck> instanceChecks;
    juce::StringArray fontFamilies;
};

/** The keys of the framework's classes (called by the LintRules constructor). */
void addFrameworkKeys (LintRules& rules);
/** The checks of the framework's classes' artwork (called by the LintRules constructor). */
void addFrameworkClassChecks (LintRules& rules);
/** The checks of the lists, page switchers and swapping areas (called by addFrameworkClassChecks). */
void addListChecks (LintRules& rules);
/** The checks of combo-box genres and instances (called by addFrameworkClassChecks). */
void addComboBoxChecks (LintRules& rules);
/** The checks of rich text and image view instances (called by addFrameworkClassChecks). */
void addMediaChecks (LintRules& rules);
/** The checks of the sliders', dials' and LED controls' artwork (called by addFrameworkClassChecks). */
void addSliderClassChecks (LintRules& rules);
/** The checks of the auto-arranger's button genres (called by addFrameworkClassChecks). */
void addArrangerChecks (LintRules& rules);
} // namespace Tandrel::Lint
