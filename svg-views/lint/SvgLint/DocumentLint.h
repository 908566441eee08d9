#pragma once

#include <SvgLint/LintRules.h>

#include <memory>
#include <vector>

namespace Tandrel
{
class SVGManager;
}

namespace Tandrel::Lint
{
/** One thing wrong with a document or script. */
struct Finding
{
    juce::String resource;
    juce::String path; ///< the element's ids (names) from the root down, joined by "/"; empty for the whole file
    juce::String message;

    juce::String toString() const;
};

/** Checks view documents and scripts against the project's rules for them (resources/svg/README.md): every
    id parses, every genre is defined once, every "genre:" and "class:" names something registered, every key
    is read by some class, sibling ids are unique, escapes decode to real characters, text names an embedded
    face, and group genres are of a class that cuts no layers. Scripts must run in the script engine.
    Then every view (a genre that is a whole document and that no id names, as a genre or otherwise) is
    built and attached to a control tree, and the wiring of its controls is checked (lintViewWiring).

    Give it a manager with every class registered as the program registers them and no document added yet;
    run() adds the documents to it in order, as the program would. Message thread only. */
class DocumentLint
{
public:
    DocumentLint (SVGManager& manager, const LintRules& rules);
    ~DocumentLint();

    /** Documents are checked (and registered) in the order they are added. */
    void addDocument (const juce::String& resource, const juce::String& text);
    void addScript (const juce::String& resource, const juce::String& text);

    std::vector<Finding> run();

    /** Each document's genres with their class and the parsed properties of their ids. Valid after run(). */
    juce::String dump() const;

private:
    struct Document;
    struct Script
    {
        juce::String resource;
        juce::String text;
    };

    void collectDefinitions (Document& document, std::vector<Finding>& findings);
    std::vector<GenreDefinition> findViews() const;
    void checkElement (const Document& document, const juce::XmlElement& element, const juce::String& path,
                       std::vector<Finding>& findings);
    void checkFonts (const Document& document, const juce::XmlElement& element, const juce::String& path,
                     std::vector<Finding>& findings) const;
    void checkStyleSheet (const Document& document, const juce::XmlElement& style, const juce::String& path,
                          std::vector<Finding>& findings) const;

    SVGManager& manager;
    const LintRules& rules;
    juce::StringArray builtInGenres;
    std::vector<std::unique_ptr<Document>> documents;
    std::vector<Script> scripts;
    std::vector<GenreDefinition> definitions;
    juce::StringArray repeatedSiblings; // "resource|path" of each element whose id a sibling repeats
};
} // namespace Tandrel::Lint
