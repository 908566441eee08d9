// Measures the product store with a generated catalogue, for tools/bench_product_state.sh: typing into the
// search field of My Products, and one status poll with nothing changed and with ten changes, each against a
// reference measured in the same process.
//   product_state_bench https|http API_PORT EMAIL PASSWORD
// The web API is the stand-in on loopback ("https": localhost, its test CA trusted by the system; "http":
// plain 127.0.0.1). HOME and the XDG folders should point at a scratch folder. Runs under an X server.
#include "BenchCore.h"

#include <facade/ProductStateController.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// Every figure is the fastest of this many rounds; a poll takes well under a millisecond, so it gets many,
// which keeps the figures steady on a busy machine.
constexpr int rounds = 7;
constexpr int pollRounds = 201;

double secondsSince (Clock::time_point from) { return std::chrono::duration<double> (Clock::now() - from).count(); }

using kwbench::fail;

/** The fastest of `count` runs of `work`. */
template <typename Work>
double fastest (Work work, int count = rounds)
{
    double best = 1e9;
    for (int round = 0; round < count; ++round)
    {
        const auto start = Clock::now();
        work (round);
        best = std::min (best, secondsSince (start));
    }
    return best;
}

/** The search texts: a generated title's first word and the start of its second, every second one with a
    letter changed, typed letter by letter. */
std::vector<juce::String> typedSearches (const std::vector<OwnedProduct>& products)
{
    std::vector<juce::String> typed;
    for (std::size_t i = 0; i < 20 && ! products.empty(); ++i)
    {
        const auto& name = products[(i * 7919) % products.size()].getName();
        const auto first = name.upToFirstOccurrenceOf (" ", false, false);
        auto text = first + " " + name.fromFirstOccurrenceOf (" ", false, false).substring (0, 1);
        if (i % 2 == 1 && text.length() > 3)
            text = text.replaceSection (2, 1, juce::String::charToString (text[2] == 'x' ? 'y' : 'x'));
        for (int length = 1; length <= text.length(); ++length)
            typed.push_back (text.substring (0, length));
    }
    return typed;
}
} // namespace

int main (int argc, char** argv)
{
    kwbench::checkArguments (argc, argv);
    const std::string scheme = argv[1];
    const juce::ScopedJuceInitialiser_GUI juce;
    auto core = kwbench::signedInCore (scheme, argv[2], argv[3], argv[4]);

    ProductStateController store (core);
    store.refresh();
    const auto& products = store.getProducts();
    const auto libraries = store.getAllLibraries();
    std::printf ("catalogue: %zu products, %zu libraries\n", products.size(), libraries.size());

    // Typing.
    const auto searches = typedSearches (products);
    double slowestSearch = 0;
    juce::String slowestText;
    std::size_t found = 0;
    const auto typing = fastest ([&] (int)
    {
        for (const auto& search : searches)
        {
            const auto start = Clock::now();
            found += store.getFilteredProducts (false, {}, search, "Alphabetically : Z - A").size();
            if (const auto took = secondsSince (start); took > slowestSearch)
            {
                slowestSearch = took;
                slowestText = search;
            }
        }
    });
    std::size_t copied = 0;
    const auto copying = fastest ([&] (int)
    {
        for (std::size_t i = 0; i < searches.size(); ++i)
        {
            std::vector<OwnedProduct> copy = products;
            copied += copy.size();
        }
    });
    std::printf ("typing: %zu calls in %.6f s, reference (as many copies of all products) %.6f s, ratio %.3f\n", searches.size(), typing,
                 copying, typing / copying);
    std::printf ("typing: slowest call %.6f s for \"%s\"; %zu products passed in all\n", slowestSearch, slowestText.toRawUTF8(),
                 found / static_cast<std::size_t> (rounds));

    // The first poll starts every product's optimisation check; the timed polls run once they have answered.
    std::vector<kwcore::LibraryDownloaderStatus> reports;
    std::vector<const kwcore::LibraryDownloaderStatus*> stored;
    for (const auto& library : libraries)
    {
        reports.push_back (library.status);
        stored.push_back (&store.findLibrary (library.library_version_id)->status);
    }
    const auto firstPollStart = Clock::now();
    for (std::size_t i = 0; i < libraries.size(); ++i)
        store.updateLibraryStatus (libraries[i].library_version_id, reports[i]);
    const auto firstPoll = secondsSince (firstPollStart);
    const auto checksAnswered = [&]
    {
        return std::none_of (products.begin(), products.end(), [] (const OwnedProduct& p) { return p.isOptimiseCheckPending(); });
    };
    if (! kwtest::runMessageLoopUntil (checksAnswered, 300000))
        fail ("the optimisation checks did not answer");
    std::printf ("first poll (starts the checks): %.6f s\n", firstPoll);

    // The totals are taken without a clock per call; the slowest call comes from one pass of its own.
    const auto reportAt = [&] (std::size_t i, const kwcore::LibraryDownloaderStatus& status)
    { return store.updateLibraryStatus (libraries[i].library_version_id, status) != ProductStatusChange::noChange ? 1 : 0; };
    int changes = 0;
    const auto unchangedPoll = fastest ([&] (int)
    {
        for (std::size_t i = 0; i < libraries.size(); ++i)
            changes += reportAt (i, reports[i]);
    }, pollRounds);
    if (changes != 0)
        fail ("a poll without changes changed something");
    const auto step = std::max<std::size_t> (1, libraries.size() / 10);
    const auto isChanging = [step] (std::size_t i) { return i % step == 0 && i / step < 10; };
    const auto changingPoll = fastest ([&] (int round)
    {
        for (std::size_t i = 0; i < libraries.size(); ++i)
        {
            if (isChanging (i))
            {
                auto changed = reports[i];
                changed.downloadPercent = round + 1;
                changes += reportAt (i, changed);
            }
            else
            {
                changes += reportAt (i, reports[i]);
            }
        }
    }, pollRounds);
    double slowestReport = 0;
    for (std::size_t i = 0; i < libraries.size(); ++i)
    {
        const auto start = Clock::now();
        reportAt (i, reports[i]);
        slowestReport = std::max (slowestReport, secondsSince (start));
    }
    std::vector<kwcore::LibraryDownloaderStatus> copies (stored.size());
    const auto reference = fastest ([&] (int)
    {
        for (std::size_t i = 0; i < stored.size(); ++i)
            copies[i] = *stored[i];
    }, pollRounds);
    std::printf ("poll, nothing changed: %.6f s, reference (copying the stored statuses) %.6f s, ratio %.3f\n", unchangedPoll, reference,
                 unchangedPoll / reference);
    std::printf ("poll, ten changes: %.6f s, ratio %.3f (%d changes in %d rounds)\n", changingPoll, changingPoll / reference, changes, pollRounds);
    std::printf ("poll: %.1f ns per report, reference %.1f ns per status\n", 1e9 * unchangedPoll / static_cast<double> (libraries.size()),
                 1e9 * reference / static_cast<double> (libraries.size()));
    std::printf ("poll: slowest report %.6f s\n", slowestReport);
    std::printf ("result: products %zu typing_ratio %.4f poll_ratio %.4f changing_ratio %.4f\n", products.size(), typing / copying,
                 unchangedPoll / reference, changingPoll / reference);
    core.reset();
    return 0;
}
