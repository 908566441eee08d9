#include <EmbeddedResources.h>

#include "Processes.h"
#include "TempDir.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>

namespace
{
const std::filesystem::path resourceDir = std::filesystem::path (KW_SOURCE_ROOT) / "resources";
/** The files that CMake makes from templates of resources/ (the strings table), embedded beside them. */
const std::filesystem::path configuredDir = KW_CONFIGURED_RESOURCES_DIR;

/** The lookup hash as the resource index defines it: h = h * 31 + c, bytes taken as signed. */
std::uint32_t nameHash (const char* name)
{
    std::uint32_t h = 0;
    for (; *name != 0; ++name)
        h = h * 31u + static_cast<std::uint32_t> (static_cast<std::int8_t> (*name));
    return h;
}

std::string resourceText (const char* symbol)
{
    int size = -1;
    const char* data = EmbeddedResources::findByName (symbol, size);
    return data == nullptr ? std::string() : std::string (data, static_cast<size_t> (size));
}

/** The files of resources/ that the build embeds. */
std::set<std::string> embeddedFileNames()
{
    std::set<std::string> ignored;
    {
        std::ifstream in (resourceDir / ".resignore");
        for (std::string line; std::getline (in, line);)
        {
            while (! line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (! line.empty())
                ignored.insert (line);
        }
    }

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (resourceDir))
    {
        const auto name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "CMakeLists.txt" && name != "README.md"
            && entry.path().extension() != ".py" && ignored.count (name) == 0)
            names.insert (name);
    }
    for (const auto& entry : std::filesystem::directory_iterator (configuredDir))
        if (entry.is_regular_file())
            names.insert (entry.path().filename().string());
    return names;
}
} // namespace

TEST (EmbeddedResources, everyFileIsEmbeddedWithItsExactBytesAndATrailingZero)
{
    const auto files = embeddedFileNames();
    ASSERT_EQ (EmbeddedResources::namedResourceListSize, static_cast<int> (files.size()));

    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        const char* symbol = EmbeddedResources::namedResourceList[i];
        const std::string fileName = EmbeddedResources::originalFilenames[i];
        SCOPED_TRACE (fileName);
        ASSERT_EQ (files.count (fileName), 1u);

        auto path = configuredDir / fileName;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (resourceDir))
            if (entry.path().filename() == fileName)
                path = entry.path();

        std::ifstream in (path, std::ios::binary);
        const std::string onDisk ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

        int size = -1;
        const char* data = EmbeddedResources::findByName (symbol, size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (size, static_cast<int> (onDisk.size()));
        EXPECT_EQ (std::memcmp (data, onDisk.data(), onDisk.size()), 0);
        EXPECT_EQ (data[size], '\0');
        EXPECT_STREQ (EmbeddedResources::originalFileName (symbol), fileName.c_str());
    }
}

TEST (EmbeddedResources, symbolNamesFollowTheFileNames)
{
    struct Case { const char* symbol; const char* file; const char* constant; int constantSize; };
    const Case cases[] = {
        { "_resignore", ".resignore", EmbeddedResources::_resignore, EmbeddedResources::_resignoreSize },
        { "OxygenMonoRegular_ttf", "OxygenMono-Regular.ttf", EmbeddedResources::OxygenMonoRegular_ttf, EmbeddedResources::OxygenMonoRegular_ttfSize },
        { "ProximaNovaRegular_otf", "ProximaNova-Regular.otf", EmbeddedResources::ProximaNovaRegular_otf, EmbeddedResources::ProximaNovaRegular_otfSize },
        { "UISVGLibKeyColours_json", "UISVGLibKeyColours.json", EmbeddedResources::UISVGLibKeyColours_json, EmbeddedResources::UISVGLibKeyColours_jsonSize },
        { "KWSVGLibConversionFunctionPageScrolling_js", "KWSVGLibConversionFunctionPageScrolling.js",
          EmbeddedResources::KWSVGLibConversionFunctionPageScrolling_js, EmbeddedResources::KWSVGLibConversionFunctionPageScrolling_jsSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        EXPECT_STREQ (EmbeddedResources::originalFileName (c.symbol), c.file);
        int size = -1;
        EXPECT_EQ (EmbeddedResources::findByName (c.symbol, size), c.constant);
        EXPECT_EQ (size, c.constantSize);
        EXPECT_EQ (static_cast<std::uintmax_t> (size), std::filesystem::file_size (resourceDir / c.file));
    }
}

TEST (EmbeddedResources, lookupsThatFindNothing)
{
    struct Case { const char* what; const char* name; };
    const Case cases[] = {
        { "null name", nullptr },
        { "empty name", "" },
        { "case mismatch", "oxygenmonoregular_ttf" },
        { "file name instead of symbol", "OxygenMono-Regular.ttf" },
        { "unknown", "NoSuchResource_svg" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int size = 1234;
        EXPECT_EQ (EmbeddedResources::findByName (c.name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (EmbeddedResources::originalFileName (c.name), nullptr);
    }
}

TEST (EmbeddedResources, aNameWithTheSameHashAsAnEntryFindsNothing)
{
    // "BCoutText_html" shares its hash with "AboutText_html"; "PYygenMonoRegular_ttf" (same construction:
    // +1 on the first byte, -31 on the second) shares it with an entry that is always present.
    ASSERT_EQ (nameHash ("BCoutText_html"), nameHash ("AboutText_html"));
    ASSERT_EQ (nameHash ("PYygenMonoRegular_ttf"), nameHash ("OxygenMonoRegular_ttf"));

    int size = -1;
    EXPECT_EQ (EmbeddedResources::findByName ("BCoutText_html", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (EmbeddedResources::findByName ("PYygenMonoRegular_ttf", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_NE (EmbeddedResources::findByName ("OxygenMonoRegular_ttf", size), nullptr);
}

TEST (EmbeddedResources, colourSchemesHoldTheirColours)
{
    struct Case { const char* symbol; const char* background; const char* input; };
    const Case cases[] = {
        { "UISVGLibKeyColours_json", "0xff1d1e1f", "0xff010203" },
        { "UISVGLibProductColours_json", "0xff1c2527", "0xff161b1d" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.symbol);
        const auto scheme = juce::JSON::parse (juce::String::fromUTF8 (resourceText (c.symbol).c_str()));
        ASSERT_TRUE (scheme.isObject());
        EXPECT_EQ (scheme.getDynamicObject()->getProperties().size(), 6);
        EXPECT_EQ (scheme["backgroundColour"].toString(), c.background);
        EXPECT_EQ (scheme["inputBackgroundColour"].toString(), c.input);
    }
}

TEST (EmbeddedResources, scriptFunctionsRunInTheFrameworkEngine)
{
    struct Case { const char* symbol; juce::var input; juce::var expected; };
    const Case cases[] = {
        { "KWSVGLibConversionFunctionPageScrolling_js", "products/library/overview", "overview" },
        { "KWSVGLibConversionFunctionPageScrolling_js", "overview", "overview" },
        { "KWSVGLibConversionFunctionPageScrolling_js", "products/", "" },
        { "UISVGLibExpressionDialOverFunction_js", 1, true },
        { "UISVGLibExpressionDialOverFunction_js", 0, false },
        { "UISVGLibExpressionDialOverFunction_js", 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.symbol) + " " + c.input.toString());
        juce::JavascriptEngine engine;
        const auto loaded = engine.execute (juce::String::fromUTF8 (resourceText (c.symbol).c_str()));
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();

        juce::Result result = juce::Result::ok();
        juce::var args[] = { c.input };
        const auto value = engine.callFunction ("property", juce::var::NativeFunctionArgs ({}, args, 1), &result);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (value, c.expected);
    }
}

TEST (EmbeddedResources, fontsAreSfntFiles)
{
    for (const char* symbol : { "OxygenMonoRegular_ttf", "ProximaNovaRegular_otf" })
    {
        SCOPED_TRACE (symbol);
        const auto bytes = resourceText (symbol);
        ASSERT_GE (bytes.size(), 12u);
        const bool trueType = bytes.compare (0, 4, std::string ("\0\1\0\0", 4)) == 0;
        EXPECT_TRUE (trueType || bytes.compare (0, 4, "OTTO") == 0);
    }
}

TEST (EmbeddedResourceGenerator, namesFilesByTheSymbolRuleAndLeavesOutTheBuildFiles)
{
    ASSERT_TRUE (kwtest::haveProgram ("python3"));
    kwtest::TempDir dir { "resgen" };
    dir.write ("in/my file.v2-x.txt", "a");
    dir.write ("in/views/Home View.svg", "<svg/>");
    dir.write ("in/.resignore", "skip.png\r\n");
    dir.write ("in/skip.png", "x");
    dir.write ("in/README.md", "notes");
    dir.write ("in/CMakeLists.txt", "");
    dir.write ("in/helper.py", "");

    const auto run = kwtest::runCommand ({ "python3", std::string (KW_SOURCE_ROOT) + "/tools/embed_resources.py",
                                           (dir / "in").string(), (dir / "out").string() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto header = kwtest::readFile (dir / "out" / "EmbeddedResources.h");
    EXPECT_NE (header.find ("const char* const _resignore;"), std::string::npos);
    EXPECT_NE (header.find ("constexpr int my_file_v2x_txtSize = 1;"), std::string::npos);
    EXPECT_NE (header.find ("constexpr int Home_View_svgSize = 6;"), std::string::npos);
    EXPECT_NE (header.find ("namedResourceListSize = 3;"), std::string::npos);
    for (const char* left : { "skip", "README", "CMakeLists", "helper" })
        EXPECT_EQ (header.find (left), std::string::npos) << left;
}

TEST (EmbeddedResourceGenerator, twoFilesWithTheSameSymbolFailTheBuild)
{
    kwtest::TempDir dir { "resgen" };
    dir.write ("in/a/Same.svg", "1");
    dir.write ("in/b/Same.svg", "2");

    const auto run = kwtest::runCommand ({ "python3", std::string (KW_SOURCE_ROOT) + "/tools/embed_resources.py",
                                           (dir / "in").string(), (dir / "out").string() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_NE (run.output.find ("Same_svg"), std::string::npos) << run.output;
}
