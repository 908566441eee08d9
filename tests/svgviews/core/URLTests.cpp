/*
 * Compares the static URL helpers of SVGControl with tables of expected results, then derives URLs
 * from a small component tree. A failed row prints its inputs and the loop goes on, so one run
 * shows each wrong row.
 */
#include <SvgViews/core/SVGControl.h>

#include <gtest/gtest.h>

using Tandrel::SVGControl;

namespace
{
// For the resolve rows the target is taken relative to base; for the join rows the two are only
// put together.
struct UrlCase
{
    juce::String base;
    juce::String target;
    juce::String expected;
};

TEST (URLRules, ResolveJoinAndEllipses)
{
    const UrlCase resolves[] = {
        { "/a/b", "../c", "/a/c" },
        { "/a/b/c", "../x", "/a/b/x" },
        { "", "x", "/x" },
        { "/a/b/", "", "/a/b" },
        { "", "", "" },
        { "/a/b", "/x/../y", "/x/../y" }, // absolute targets are not normalised
        { "/a", "b/c", "/a/b/c" },
        { "/a", "../../x", "x" },         // above the top loses the leading "/"
    };
    for (const auto& c : resolves)
        EXPECT_EQ (SVGControl::resolveURL (c.base, c.target), c.expected) << c.base << " + " << c.target;

    // A ".." removes the part before it, so "/a/b/../../c" loses b, then a, and leaves "/c". With
    // nothing before it, a leading ".." keeps the whole text unchanged, as in "../a/../b".
    const std::pair<juce::String, juce::String> ellipses[] = {
        { "/a/..", "" },   { "/a/b/../../c", "/c" }, { "/../a", "a" }, { "../a/../b", "../a/../b" },
        { "/a/b//", "/a/b" }, { "", "" },           { "a/b/..", "a" },
    };
    for (const auto& [url, expected] : ellipses)
        EXPECT_EQ (SVGControl::resolveEllipsesInURL (url), expected) << url;

    const UrlCase joins[] = {
        { "/a", "", "/a" }, { "/a", "b", "/a/b" }, { "/a/", "/b", "/a/b" }, { "", "b", "/b" },
    };
    for (const auto& c : joins)
        EXPECT_EQ (SVGControl::joinURL (c.base, c.target), c.expected) << c.base << " + " << c.target;
}

TEST (URLRules, ComponentURLsSkipAnonymousAncestors)
{
    // The tree is a > none > c, and JUCE parents do not own these stack objects.
    juce::Component a;
    juce::Component none;
    juce::Component c;
    a.setComponentID ("A");
    c.setComponentID ("C");
    a.addChildComponent (none);
    none.addChildComponent (c);

    EXPECT_EQ (SVGControl::getComponentURL (c), "/A/C");
    EXPECT_EQ (SVGControl::getComponentURL (none), "");
    EXPECT_EQ (SVGControl::getComponentURL (a), "/A");
    EXPECT_EQ (SVGControl::resolveComponentURL (c, "../B"), "/A/B");
    EXPECT_EQ (SVGControl::resolveComponentURL (c, ""), "/A/C");
    none.removeChildComponent (&c);
    a.removeChildComponent (&none);
}
} // namespace
