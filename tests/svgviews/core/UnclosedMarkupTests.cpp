/*
 * Feeds markup to findUnclosedMarkup, which returns a description of the construct left open, or
 * an empty string when there is none, and then shows that SVGManager acts on the answer. The first
 * test is a table of short texts with the exact message for each. The second passes four documents
 * to addDocument and compares the warnings caught by the trace sink, so wording, line numbers and
 * order all count.
 */
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/TraceSink.h>
#include <SvgViews/core/UnclosedMarkup.h>

#include <gtest/gtest.h>

namespace
{
// One row: name is printed on failure, text is the markup, and found is the full expected message.
struct MarkupCase
{
    const char* name;
    const char* text;
    const char* found; ///< empty: the text is left alone
};

TEST (UnclosedMarkup, FindsWhatIsLeftOpenAndLeavesWellFormedXmlAlone)
{
    const MarkupCase cases[] = {
        { "entities, a header and a comment holding markup characters",
          "<?xml version=\"1.0\"?><svg id=\"a&amp;b\"><!-- Tom & Jerry < > --><text>x &lt; y</text></svg>", "" },
        { "CDATA holding '&' and '<'", "<svg><style><![CDATA[ a & b < c ]]></style></svg>", "" },
        { "quoted values holding markup", "<svg id=\"<!-- no comment\" title='a > b &#38; c'/>", "" },
        { "a declaration with an internal subset and a comment",
          "<!DOCTYPE svg [ <!ENTITY e \"x\"> <!-- it's here --> ]><svg>&e;</svg>", "" },
        { "mismatched tags are the reader's matter", "<svg><g></svg>", "" },
        { "instructions followed by elements", "<?xml version=\"1.0\"?>\n<svg><?pi x?>\n<g/><?a?><!-- c --><g/></svg>", "" },
        { "instruction followed by text", "<svg>\n<?pi?> text</svg>", "a processing instruction followed by text (line 2)" },
        { "instruction, comment, text", "<svg><?a?><!-- c -->text</svg>", "a processing instruction followed by text (line 1)" },
        { "the last instruction before text", "<svg><?a?><?b?>x</svg>", "a processing instruction followed by text (line 1)" },
        { "'&' in character data", "<svg><g>a;b &&&", "an '&' that no ';' follows (line 1)" },
        { "'&' in a quoted value", "<svg id=\"a;&b\"/>", "an '&' that no ';' follows (line 1)" },
        { "comment", "<svg>\n<g>\n<!-- open </g></svg>", "a comment that is never closed (line 3)" },
        { "comment inside a declaration", "<!DOCTYPE svg [\n<!-- open ]><svg/>", "a comment that is never closed (line 2)" },
        { "CDATA section", "<svg><![CDATA[ x ]]</svg>", "a CDATA section that is never closed (line 1)" },
        { "processing instruction", "<svg><?pi x </svg>", "a processing instruction that is never closed (line 1)" },
        { "closing tag", "<svg><g></g", "a tag that is never closed (line 1)" },
        { "quoted value", "<svg id=\"x/>", "a tag that is never closed (line 1)" },
        { "declaration", "<!DOCTYPE svg [ <!ENTITY e 'x'> <svg/>", "a declaration that is never closed (line 1)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::findUnclosedMarkup (juce::String::fromUTF8 (c.text)), c.found) << c.name;
}

TEST (UnclosedMarkup, TheManagerRefusesTextLeftOpenWithItsReason)
{
    // JUCE's reader searched the rest of this text for a ';' at every '&' (minutes for this one).
    const auto ampersands = "<svg id=\"Amp::class:Generic\" width=\"1\" height=\"1\"><g>" + juce::String::repeatedString ("&", 60000);
    // ... and here for a "-->" once for every element open around the comments.
    const auto comments = "<svg id=\"Deep::class:Generic\" width=\"1\" height=\"1\">" + juce::String::repeatedString ("<g>", 8000)
                          + juce::String::repeatedString ("<!--", 8000);
    // JUCE's reader never ended on this one.
    const juce::String instruction = "<svg id=\"Pi::class:Generic\" width=\"1\" height=\"1\"><?pi?>x</svg>";
    // A cut comment after a complete root was taken as if the document ended with the root.
    const juce::String trailing = "<svg id=\"Tail::class:Generic\" width=\"1\" height=\"1\"><rect width=\"1\" height=\"1\"/></svg>\n<!--";

    // The manager starts without documents of the test's own, so the later count can only grow
    // through the four calls below.
    Tandrel::SVGManager manager ({});
    // The documents name the class Generic, so it is registered first; otherwise a refusal could
    // be due to an unknown class. The factory may return null because no component is created
    // here.
    manager.registerClass ("Generic", [] (const Tandrel::SVGManager&, const std::shared_ptr<juce::XmlElement>&,
                                          const juce::XmlElement*) -> Tandrel::SVGClass* { return nullptr; });
    // Taken after the class is registered and before the first document, as the manager may
    // already know genres of its own.
    const auto builtIn = manager.getGenreNames().size();
    juce::StringArray warnings;
    // The lambda holds a reference to the local warnings list, so the former sink must be put back
    // before the list goes out of scope.
    const auto previous = Tandrel::svgTraceSink::setCapture ([&] (auto, const juce::String& m) { warnings.add (m); });
    // A result of 0 means that no genre was added from the text.
    EXPECT_EQ (manager.addDocument (ampersands), 0);
    EXPECT_EQ (manager.addDocument (comments), 0);
    EXPECT_EQ (manager.addDocument (trailing), 0);
    EXPECT_EQ (manager.addDocument (instruction), 0);
    Tandrel::svgTraceSink::setCapture (previous);
    EXPECT_EQ (warnings.joinIntoString ("\n"), "Unreadable SVG document: an '&' that no ';' follows (line 1)\n"
                                               "Unreadable SVG document: a comment that is never closed (line 1)\n"
                                               "Unreadable SVG document: a comment that is never closed (line 2)\n"
                                               "Unreadable SVG document: a processing instruction followed by text (line 1)");
    EXPECT_EQ (manager.getGenreNames().size(), builtIn);
}
} // namespace
