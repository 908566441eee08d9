/*
 * Checks view documents and scripts and gathers what is wrong with them as findings. Adding a
 * document parses it and keeps any error beside it; the checks wait for run(), which first
 * collects the genre definitions and registers each accepted document, then walks the elements.
 * The class checks, the wiring of the views and the scripts follow. The passes share the list of
 * definitions and the record of repeated siblings, so their order matters: the element walk fills
 * the record by which the wiring findings are filtered. dump() reads the definitions that run()
 * leaves behind.
 */
#include <CoreLib/script/ScriptEngine.h>
#include <SvgLint/DocumentLint.h>
#include <SvgLint/WiringLint.h>
#include <SvgViews/core/IdObserver.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/UnclosedMarkup.h>

#include <functional>
#include <map>

namespace Tandrel::Lint
{
// Root can be set while error is too, as when the root is not <svg>, so run() and findViews() test
// both. The definitions point at elements inside root, so the tree must live as long as they are
// used.
struct DocumentLint::Document
{
    juce::String resource;
    std::unique_ptr<juce::XmlElement> root;
    juce::String error;
    std::vector<size_t> genres; // indexes into definitions, in document order
    std::map<juce::String, juce::StringArray> classDeclarations; // ".name" rules of its style sheets
};

namespace
{
struct IdFindings : IdObserver
{
    juce::StringArray messages;

    void emptyKey (const WideText& token) override
    {
        messages.add ("the token \"" + fromWideText (token) + "\" has an empty key and sets nothing");
    }

    // Only zero and the surrogate range 0xd800 to 0xdfff give a message. Code 0xd83d gives "an
    // escape decodes to D83D, half of a UTF-16 surrogate pair", while 0x41 adds nothing.
    void escape (char16_t code) override
    {
        if (code == 0)
            messages.add ("an escape decodes to nothing");
        else if (code >= 0xd800 && code <= 0xdfff)
            messages.add ("an escape decodes to " + juce::String::toHexString (static_cast<int> (code)).toUpperCase()
                          + ", half of a UTF-16 surrogate pair");
    }
};

// The name an element has in a path. The properties parsed on the way go into a scratch tree and
// are dropped. An element without an id, or whose id yields an empty name, appears by its tag, as
// in "Main/<g>/title".
juce::String nameOf (const juce::XmlElement& e)
{
    if (e.hasAttribute (Ids::id.toString()))
    {
        juce::ValueTree scratch (Ids::svgProperties);
        const auto name = SVGManager::parseId (e.getStringAttribute (Ids::id), scratch, nullptr);
        if (name.isNotEmpty())
            return name;
    }
    return "<" + e.getTagName() + ">";
}

juce::String typeOf (const juce::var& v)
{
    if (v.isBool())
        return "bool";
    if (v.isInt())
        return "int";
    if (v.isInt64())
        return "int64";
    if (v.isDouble())
        return "double";
    if (v.isArray())
        return "array";
    return "text";
}

// Keeps values that look alike apart in the dump: the text 5 is put in quotes, the integer 5
// becomes 5 (int). Arrays recurse, so one holding both reads ["5", 5 (int)].
juce::String describe (const juce::var& v)
{
    if (const auto* values = v.getArray())
    {
        juce::StringArray parts;
        for (const auto& value : *values)
            parts.add (describe (value));
        return "[" + parts.joinIntoString (", ") + "]";
    }
    if (v.isString())
        return v.toString().quoted();
    if (v.isBool())
        return static_cast<bool> (v) ? "true" : "false";
    return v.toString() + " (" + typeOf (v) + ")";
}

// "a: b; c: d" as pairs.
std::map<juce::String, juce::String> parseDeclarations (const juce::String& text)
{
    // A semicolon inside quotes does not end a value. Only the first colon parts name from value,
    // and a piece without a colon is skipped. A repeated name keeps its last value: "fill: red;
    // fill: blue" gives fill = blue. Quotes stay in the value, so callers take them off.
    std::map<juce::String, juce::String> declarations;
    for (const auto& item : juce::StringArray::fromTokens (text, ";", "\"'"))
        if (item.containsChar (':'))
            declarations[item.upToFirstOccurrenceOf (":", false, false).trim()] =
                item.fromFirstOccurrenceOf (":", false, false).trim();
    return declarations;
}

// The rules "selector { declarations }" of a style sheet, in order.
std::vector<std::pair<juce::String, std::map<juce::String, juce::String>>> parseStyleSheet (const juce::String& css)
{
    std::vector<std::pair<juce::String, std::map<juce::String, juce::String>>> rules;
    // Each turn takes one rule off the front of rest. If a closing brace is missing, the body runs
    // to the end of the text and rest becomes empty, which ends the loop.
    for (auto rest = css; rest.containsChar ('{');)
    {
        const auto selector = rest.upToFirstOccurrenceOf ("{", false, false).trim();
        const auto body = rest.fromFirstOccurrenceOf ("{", false, false).upToFirstOccurrenceOf ("}", false, false);
        rest = rest.fromFirstOccurrenceOf ("}", false, false);
        rules.emplace_back (selector, parseDeclarations (body));
    }
    return rules;
}

// Gathers, over the whole subtree, which properties each class rule sets. Values are not kept,
// since checkFonts only asks whether a family is named. Rules for one class in several style
// sheets add up. The leading dot is cut so that ".title" matches the token "title" of a class
// attribute.
void collectClassRules (const juce::XmlElement& e, std::map<juce::String, juce::StringArray>& classDeclarations)
{
    if (e.getTagNameWithoutNamespace().equalsIgnoreCase ("style"))
        for (const auto& [selector, declarations] : parseStyleSheet (e.getAllSubText()))
            if (selector.startsWithChar ('.'))
                for (const auto& [name, value] : declarations)
                    classDeclarations[selector.substring (1)].addIfNotAlreadyThere (name);
    for (auto* child : e.getChildIterator())
        collectClassRules (*child, classDeclarations);
}

/** Adds each finding of a check to the list, as found in the resource. */
struct FindingsReport : Report
{
    FindingsReport (std::vector<Finding>& o, juce::String r) : out (o), resource (std::move (r)) {}
    void add (const juce::String& path, const juce::String& message) override { out.push_back ({ resource, path, message }); }

    std::vector<Finding>& out;
    juce::String resource;
};

bool isTextElement (const juce::XmlElement& e)
{
    return e.getTagNameWithoutNamespace() == "text" || e.getTagNameWithoutNamespace() == "tspan";
}
} // namespace

juce::String Finding::toString() const
{
    return resource + (path.isNotEmpty() ? ": " + path : juce::String()) + ": " + message;
}

DocumentLint::DocumentLint (SVGManager& m, const LintRules& r) : manager (m), rules (r)
{
    // Taken before run() registers documents, so that the names are those of the registered
    // classes alone. classOfGenre relies on this when it returns a built-in genre's name as its
    // class.
    builtInGenres = manager.getGenreNames();
}

DocumentLint::~DocumentLint() = default;

void DocumentLint::addDocument (const juce::String& resource, const juce::String& text)
{
    auto document = std::make_unique<Document>();
    document->resource = resource;
    juce::XmlDocument parser (text);
    // The first test that fails gives the one error kept. Unclosed markup is looked for before the
    // parser's result is used, because the parser may accept a text that stops early. For the last
    // test white space is trimmed, and "/>" is accepted beside the closing tag for a root that
    // closes itself. A failed document is stored too, so that run() can report it in its place.
    if (const auto open = findUnclosedMarkup (text); open.isNotEmpty())
        document->error = "not XML: " + open;
    else if (document->root = parser.getDocumentElement(); document->root == nullptr)
        document->error = "not XML: " + parser.getLastParseError();
    else if (! document->root->getTagNameWithoutNamespace().equalsIgnoreCase ("svg"))
        document->error = "the root is <" + document->root->getTagName() + ">, not <svg>: the manager ignores it";
    else if (const auto end = text.trimEnd();
             ! end.endsWith ("</" + document->root->getTagName() + ">") && ! end.endsWith ("/>"))
        // JUCE's reader takes a document that stops early as if it were complete.
        document->error = "the document does not end with </" + document->root->getTagName() + ">: it is cut short";
    documents.push_back (std::move (document));
}

void DocumentLint::addScript (const juce::String& resource, const juce::String& text)
{
    scripts.push_back ({ resource, text });
}

void DocumentLint::collectDefinitions (Document& document, std::vector<Finding>& findings)
{
    SVGManager::walkDocumentGenres (*document.root, [&] (const juce::XmlElement& element, const juce::String& id) {
        juce::ValueTree properties (Ids::svgProperties);
        const auto name = SVGManager::parseId (id, properties, nullptr);
        const auto keyword = properties[Ids::className].toString();
        // An element defines a genre only if its id gives both a name and a registered class
        // keyword. An unknown keyword is passed over here and reported by checkElement.
        if (name.isEmpty() || keyword.isEmpty() || ! manager.hasClass (keyword))
            return false;

        const auto path = nameOf (element);
        // Each earlier definition of the name gives a finding, so a third one reports two. The new
        // definition is stored all the same, and classOfGenre then finds it first.
        for (const auto& earlier : definitions)
            if (earlier.name == name)
                findings.push_back ({ document.resource, path,
                                      "the genre " + name + " is defined twice (also in " + earlier.resource
                                          + "); the later definition replaces the earlier" });
        if (builtInGenres.contains (name))
            findings.push_back ({ document.resource, path,
                                  "the genre " + name + " replaces the built-in genre of that name" });
        if (! element.getTagNameWithoutNamespace().equalsIgnoreCase ("svg") && ! rules.isGroupGenreAllowed (keyword))
            findings.push_back ({ document.resource, path,
                                  "the group genre " + name + " of class " + keyword
                                      + " draws nothing: the class cuts layers out of its artwork, so the genre "
                                        "must be a document of its own whose <svg> root names the class" });

        // The index is taken before the push, so it is the place the new entry is about to get:
        // with three definitions stored, 3. An index stays right when the vector grows, where a
        // pointer to an entry might not.
        document.genres.push_back (definitions.size());
        definitions.push_back ({ name, keyword, &element, document.resource, &definitions });
        return true;
    });
}

std::vector<Finding> DocumentLint::run()
{
    std::vector<Finding> findings;
    definitions.clear();

    for (auto& document : documents)
    {
        if (document->root == nullptr || document->error.isNotEmpty())
        {
            findings.push_back ({ document->resource, {}, document->error });
            continue;
        }
        collectDefinitions (*document, findings);
        collectClassRules (*document->root, document->classDeclarations);
        // The manager gets a plain pointer; the document keeps ownership of the tree.
        manager.registerDocument (document->root.get());
    }

    // A second pass, because an id may name a genre that a later document defines. In a single
    // pass that genre would be reported as undefined.
    for (const auto& document : documents)
        if (document->root != nullptr && document->error.isEmpty())
            checkElement (*document, *document->root, nameOf (*document->root), findings);

    for (const auto& definition : definitions)
    {
        FindingsReport report (findings, definition.resource);
        rules.runClassChecks (definition, manager, report);
    }

    auto wiring = lintViewWiring (manager, findViews());
    for (auto& finding : wiring.findings)
        findings.push_back (std::move (finding));
    // Sibling elements with one id are reported above already.
    for (auto& finding : wiring.sharedPaths)
        if (! repeatedSiblings.contains (finding.resource + "|" + finding.path))
            findings.push_back (std::move (finding));

    for (const auto& script : scripts)
    {
        // Each script gets a new engine, so none runs on what an earlier one set up.
        ScriptEngine engine;
        const auto result = engine.execute (script.text);
        if (result.failed())
            findings.push_back ({ script.resource, {}, "the script does not run: " + result.getErrorMessage() });
    }
    return findings;
}

// Finds the genres that stand alone as views: <svg> roots whose name is no text value of an id in
// the accepted documents. If Row is such a root and an id elsewhere says genre:Row, Row lands in
// the named list and is left out.
std::vector<GenreDefinition> DocumentLint::findViews() const
{
    // Every text value of every id, the "genre" of each instance included.
    juce::StringArray named;
    std::function<void (const juce::var&)> collect = [&] (const juce::var& value) {
        if (const auto* items = value.getArray())
            for (const auto& item : *items)
                collect (item);
        else if (value.isString())
            named.addIfNotAlreadyThere (value.toString());
    };
    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& element) {
        if (element.hasAttribute (Ids::id.toString()))
        {
            juce::ValueTree properties (Ids::svgProperties);
            SVGManager::parseId (element.getStringAttribute (Ids::id), properties, nullptr);
            for (int i = 0; i < properties.getNumProperties(); ++i)
                collect (properties[properties.getPropertyName (i)]);
        }
        for (auto* child : element.getChildIterator())
            walk (*child);
    };
    for (const auto& document : documents)
        if (document->root != nullptr && document->error.isEmpty())
            walk (*document->root);

    std::vector<GenreDefinition> views;
    for (const auto& definition : definitions)
        if (definition.element->getTagNameWithoutNamespace().equalsIgnoreCase ("svg") && ! named.contains (definition.name))
            views.push_back (definition);
    return views;
}

// Searches from the back because the last definition of a name is the one in force: with Row
// defined first as FlexBox and later as ListBox, the answer is ListBox. Documents come before the
// built-in genres for the same reason. An unknown genre gives an empty string.
juce::String DocumentLint::classOfGenre (const juce::String& genre) const
{
    for (auto i = definitions.rbegin(); i != definitions.rend(); ++i)
        if (i->name == genre)
            return i->keyword;
    return builtInGenres.contains (genre) ? genre : juce::String();
}

namespace
{
bool holdsText (const juce::XmlElement& element)
{
    for (auto* child : element.getChildIterator())
        if (child->getTagNameWithoutNamespace() == "text" || holdsText (*child))
            return true;
    return false;
}
} // namespace

// Checks one element, then calls itself for the children with their names added to the path.
// insideInstance is passed down and stays true below an instance, so a nested one is found at
// whatever depth it sits.
void DocumentLint::checkElement (const Document& document, const juce::XmlElement& element, const juce::String& path,
                                 std::vector<Finding>& findings, bool insideInstance)
{
    bool isInstance = false;
    const auto report = [&] (const juce::String& message) { findings.push_back ({ document.resource, path, message }); };

    if (element.hasAttribute (Ids::id.toString()))
    {
        IdFindings observed;
        juce::ValueTree properties (Ids::svgProperties);
        parseIdObserved (element.getStringAttribute (Ids::id), properties, nullptr, &observed);
        for (const auto& message : observed.messages)
            report (message);

        for (int i = 0; i < properties.getNumProperties(); ++i)
        {
            const auto key = properties.getPropertyName (i);
            // Reserved keys are tested first, so adding one to the known keys would not make it
            // acceptable in a document.
            if (Ids::isReserved (key))
                report ("the key " + key.toString() + " is written by the control tree at run time, never by a document");
            else if (! rules.isKnownKey (key.toString()))
                report ("the key \"" + key.toString() + "\" is read by no class");
        }

        if (properties.hasProperty (Ids::genre))
        {
            const auto genre = properties[Ids::genre].toString();
            const bool defined = builtInGenres.contains (genre)
                              || std::any_of (definitions.begin(), definitions.end(),
                                              [&] (const auto& d) { return d.name == genre; });
            if (! defined)
                report ("genre:" + genre + " names a genre that no document defines and that is not built in");

            // A genre on the root does not make it an instance, so elements with a genre below
            // such a root do not count as nested.
            isInstance = &element != document.root.get();
            if (insideInstance)
                report ("an instance element inside another instance element: the container makes only the outer "
                        "one a control");
            if (isInstance)
            {
                FindingsReport collected (findings, document.resource);
                rules.runInstanceChecks ({ path, &element, properties, genre, classOfGenre (genre),
                                           findGenre (&definitions, genre), &definitions },
                                         manager, collected);
            }
            if (classOfGenre (genre) == "Label")
            {
                const auto* layer = SVGManager::findLayerElement (element, "text", true);
                if (layer == nullptr || ! holdsText (*layer))
                    report ("the label has no \"text\" layer holding a <text>: it takes its font, colour and size "
                            "from there");
            }
        }
        if (properties.hasProperty (Ids::className))
        {
            const auto keyword = properties[Ids::className].toString();
            if (! manager.hasClass (keyword))
                report ("class:" + keyword + " is not a registered class keyword");
        }
    }

    // "view/versionLabel" has one slash, so its first and last slash are the same and it passes;
    // "view/bar/versionLabel" has two and is reported.
    if (nameOf (element) == "versionLabel" && path.indexOfChar ('/') != path.lastIndexOfChar ('/'))
        report ("the versionLabel must be a direct child of the view's root, where the page looks for it");

    checkFonts (document, element, path, findings);
    if (element.getTagNameWithoutNamespace().equalsIgnoreCase ("style"))
        checkStyleSheet (document, element, path, findings);

    std::map<juce::String, int> siblings;
    // Reported when the count reaches 2, so three children of one name give one finding. The key
    // stored here must be spelled as run() builds it, "resource|path", or the wiring pass would
    // report the same clash again.
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement() && child->hasAttribute (Ids::id.toString()))
            if (++siblings[nameOf (*child)] == 2)
            {
                report ("the id " + nameOf (*child) + " is repeated among the children: paths must be unique");
                repeatedSiblings.add (document.resource + "|" + path + "/" + nameOf (*child));
            }

    // isTextElement() is JUCE's test for character data between tags; <text> elements are walked
    // like the rest.
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            checkElement (document, *child, path + "/" + nameOf (*child), findings, insideInstance || isInstance);
}

void DocumentLint::checkFonts (const Document& document, const juce::XmlElement& element, const juce::String& path,
                               std::vector<Finding>& findings) const
{
    const auto report = [&] (const juce::String& message) { findings.push_back ({ document.resource, path, message }); };

    auto declarations = parseDeclarations (element.getStringAttribute ("style"));
    for (const char* attribute : { "font-family", "font-weight", "font-style" })
        if (element.hasAttribute (attribute))
            declarations[attribute] = element.getStringAttribute (attribute);

    if (declarations.count ("font-family") != 0)
    {
        const auto family = declarations["font-family"].unquoted();
        if (! rules.isFontFamily (family))
            report ("the font family \"" + family + "\" is not registered");
    }
    // Indexing gives an empty string for an absent property, which contains neither word. It also
    // adds the entry, which is why the presence of a family is tested with count().
    if (declarations["font-weight"].containsIgnoreCase ("bold"))
        report ("bold text needs a bold face, and none is registered");
    if (declarations["font-style"].containsIgnoreCase ("italic"))
        report ("italic text needs an italic face, and none is registered");

    // Only <text> has to find a family; a <tspan> is covered by the check of the <text> around it.
    if (! isTextElement (element) || element.getTagNameWithoutNamespace() == "tspan")
        return;

    // The reader looks for the family on the element, then on each ancestor (attribute, style, class rule).
    const auto familyOf = [&document] (const juce::XmlElement& e) {
        if (e.hasAttribute ("font-family"))
            return true;
        if (parseDeclarations (e.getStringAttribute ("style")).count ("font-family") != 0)
            return true;
        for (const auto& className : juce::StringArray::fromTokens (e.getStringAttribute ("class"), false))
        {
            const auto rule = document.classDeclarations.find (className);
            if (rule != document.classDeclarations.end() && rule->second.contains ("font-family"))
                return true;
        }
        return false;
    };
    // An XmlElement does not know its parent, so each step up is a search from the root. For the
    // root itself the search gives null and the loop ends.
    for (auto* e = &element; e != nullptr; e = document.root->findParentElementOf (e))
        if (familyOf (*e))
            return;
    report ("the text names no font family, so it would draw in whatever face the machine has");
}

void DocumentLint::checkStyleSheet (const Document& document, const juce::XmlElement& style, const juce::String& path,
                                    std::vector<Finding>& findings) const
{
    // Every rule is judged here, whatever its selector and whether or not an element uses it,
    // while collectClassRules keeps class rules only.
    for (const auto& [selector, declarations] : parseStyleSheet (style.getAllSubText()))
    {
        const auto report = [&] (const juce::String& message) {
            findings.push_back ({ document.resource, path, "the style rule " + selector + " " + message });
        };
        if (const auto family = declarations.find ("font-family"); family != declarations.end())
            if (! rules.isFontFamily (family->second.unquoted()))
                report ("names the font family \"" + family->second.unquoted() + "\", which is not registered");
        for (const auto& [name, value] : declarations)
            if ((name == "font-weight" && value.containsIgnoreCase ("bold"))
                || (name == "font-style" && value.containsIgnoreCase ("italic")))
                report ("asks for " + value + " text, and no such face is registered");
    }
}

// Works on the definitions of the last run(), since genres holds indexes into them. The ids are
// parsed again to get at their properties.
juce::String DocumentLint::dump() const
{
    juce::String out;
    for (const auto& document : documents)
    {
        out << document->resource << (document->error.isNotEmpty() ? ": " + document->error : juce::String()) << "\n";
        for (auto index : document->genres)
        {
            const auto& genre = definitions[index];
            out << "  " << genre.name << ": class " << genre.keyword << "\n";
            juce::ValueTree properties (Ids::svgProperties);
            SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
            for (int i = 0; i < properties.getNumProperties(); ++i)
            {
                const auto key = properties.getPropertyName (i);
                out << "    " << key.toString() << " = " << describe (properties[key]) << "\n";
            }
        }
    }
    return out;
}
} // namespace Tandrel::Lint
