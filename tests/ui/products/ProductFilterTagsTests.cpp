/*
 * Runs one ProductFilterTags object through a scripted series of select and deselect calls,
 * checking the return value and the active list after each one, then asks which tags exclude each
 * other. A second test compares the button data with its exact JSON text. Both tests build the
 * same three tags, and the order in which these are added fixes the indices and the button order.
 */
#include <products/ProductFilterTags.h>

#include <gtest/gtest.h>

namespace
{
/** The grid's tags and groups. */
void addGridTags (ProductFilterTags& tags)
{
    tags.addTag ("NOT INSTALLED", "Toggle not installed filter");
    tags.addTag ("INSTALLED", "Toggle installed filter");
    tags.addTag ("UPDATES", "Toggle available updates filter");
    // The two groups overlap in "NOT INSTALLED" only, so that tag excludes both others while
    // "INSTALLED" and "UPDATES" can be on together.
    tags.addExclusiveFilterGroup ({ "INSTALLED", "NOT INSTALLED" });
    tags.addExclusiveFilterGroup ({ "NOT INSTALLED", "UPDATES" });
}

TEST (ProductFilterTags, ExclusiveGroupsSwitchTheOtherTagsOff)
{
    enum Kind { on, off };
    struct Step
    {
        Kind kind;
        // Position in the order of the addTag calls: 0 is "NOT INSTALLED", 1 "INSTALLED", 2
        // "UPDATES".
        int index;
        juce::StringArray activeAfter;
        // The expected return value. It tells whether the index names a tag, not whether anything
        // changed: step 5 switches off a tag that was not on and still expects true.
        bool known = true;
    };
    const std::vector<Step> steps {
        { on, 1, { "INSTALLED" } },
        { on, 2, { "INSTALLED", "UPDATES" } },           // both may be on together
        { on, 2, { "INSTALLED", "UPDATES" } },           // once only
        { on, 0, { "NOT INSTALLED" } },                  // switches both others off
        { on, 1, { "INSTALLED" } },
        { off, 0, { "INSTALLED" } },                     // off by text: "NOT INSTALLED" was not on
        { on, 2, { "INSTALLED", "UPDATES" } },
        { off, 1, { "UPDATES" } },                       // the tag's own text, not the active list's first entry
        { on, 3, { "UPDATES" }, false },                 // beyond the tags
        { off, -1, { "UPDATES" }, false },
        { off, 2, {} },
    };
    // One object serves all steps, so each row depends on the rows before it and cannot be moved
    // alone.
    ProductFilterTags tags;
    addGridTags (tags);
    int number = 0;
    for (const auto& step : steps)
    {
        const bool known = step.kind == on ? tags.select (step.index) : tags.deselect (step.index);
        EXPECT_EQ (known, step.known) << "step " << number;
        EXPECT_EQ (tags.getActiveTags(), step.activeAfter) << "step " << number;
        ++number;
    }
    // No tag is active by now, so the answer comes from the groups alone, merged over both of
    // them.
    EXPECT_EQ (tags.getExclusiveTags ("NOT INSTALLED"), (juce::StringArray { "INSTALLED", "UPDATES" }));
    EXPECT_EQ (tags.getExclusiveTags ("UPDATES"), (juce::StringArray { "NOT INSTALLED" }));
}

TEST (ProductFilterTags, ButtonDataInTagOrder)
{
    ProductFilterTags tags;
    addGridTags (tags);
    const auto data = tags.makeButtonData();
    EXPECT_EQ (juce::JSON::toString (juce::var (data), true),
               R"([{"genre": "ProductFilterTag", "label": "NOT INSTALLED", "toggle": true}, )"
               R"({"genre": "ProductFilterTag", "label": "INSTALLED", "toggle": true}, )"
               R"({"genre": "ProductFilterTag", "label": "UPDATES", "toggle": true}])");
    // Keys are looked up without regard to case.
    EXPECT_EQ (tags.getTags()["installed"], "Toggle installed filter");
}
} // namespace
