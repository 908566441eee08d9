// Measures the product grid of My Products with a generated catalogue, for tools/bench_product_grid.sh: the
// first view after a rebuild, repopulate, scrolling top to bottom, and the memory of each, every figure next
// to a reference measured in the same process.
//   product_grid_bench https|http API_PORT EMAIL PASSWORD
// The web API is the stand-in on loopback ("https": localhost, its test CA trusted by the system; "http":
// plain 127.0.0.1); the records' pictures come from its picture route. HOME and the XDG folders should point
// at a scratch folder; an image cache already filled there makes the run warm, an empty one cold. Runs under
// an X server. Prints its figures and one "result:" line.
#include "BenchCore.h"

#include <app/AllocatorSettings.h>
#include <app/FlexBoxLF.h>
#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <pagebase/KWViewControllerBase.h>
#include <facade/KestrowCore.h>
#include <facade/ProductStateController.h>
#include <pages/ProductsIndexViewController.h>
#include <products/ProductCell.h>
#include <products/ProductPictures.h>
#include <products/ProductTileData.h>
#include <root/MainContentComponent.h>
#include <root/NavigationViewController.h>

#include <SvgViews/core/SVGClass.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/media/SVGImageView.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int rounds = 5;
constexpr int scrollStep = 96;
constexpr int windowWidth = 1024, windowHeight = 760;

double msSince (Clock::time_point from) { return std::chrono::duration<double, std::milli> (Clock::now() - from).count(); }

using kwbench::fail;

/** A field of /proc/self/status in kB ("VmRSS", "VmHWM"). */
long statusKb (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const std::string prefix = std::string (field) + ":";
    while (std::getline (status, line))
        if (line.rfind (prefix, 0) == 0)
            return std::atol (line.c_str() + prefix.size());
    return -1;
}

/** The heap the allocator has handed out and not had back, in kB (what RSS holds beyond it is freed memory
    the allocator keeps, code and the X server's shared buffers). */
long heapInUseKb()
{
    const auto info = mallinfo2();
    return static_cast<long> ((info.uordblks + info.hblkhd) / 1024);
}

double mb (long kb) { return static_cast<double> (kb) / 1024.0; }

struct Spread
{
    double median = 0, low = 0, high = 0;
};

Spread spreadOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

void printSpread (const char* what, const Spread& s)
{
    std::printf ("%s: median %.3f ms (%.3f to %.3f)\n", what, s.median, s.low, s.high);
}

/** Paints of the windows seen by a probe on top of each, and the timed paints that did not happen. */
int paintsSeen = 0, paintsSkipped = 0;

/** A transparent component over a whole window that counts the paints reaching it: any repainted area
    covers part of it. */
struct PaintProbe final : juce::Component
{
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
    }
    void paint (juce::Graphics&) override { ++paintsSeen; }
};

/** Paints what is pending now; false when nothing was painted. */
bool paintNow (juce::Component& window)
{
    const auto before = paintsSeen;
    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
    return paintsSeen != before;
}

/** A paint that must happen (inside a measurement); one that did not is counted. */
void paintTimed (juce::Component& window)
{
    if (! paintNow (window))
        ++paintsSkipped;
}

juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** The record number of a made tile: the last part of its path (its record's name), as the page reads it. */
int recordOf (const juce::Component& tile)
{
    return KWViewControllerBase::getIndexFromPath (Tandrel::SVGControl::getComponentURL (tile));
}

/** The bare view of the scroll reference: the grid's cached box alone, with the page's attributes. */
juce::String bareGridDocument (juce::Rectangle<int> size)
{
    const auto w = juce::String (size.getWidth()), h = juce::String (size.getHeight());
    return "<svg id=\"BenchBareGrid::class:Generic\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h
           + "\" viewBox=\"0 0 " + w + " " + h + "\">"
             "<g id=\"grid::genre:CachedFlexBox::horizontal:true::wrap:true::spacing:12::hBars:false::vBars:true\">"
             "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"none\"/></g></svg>";
}

/** A second window at the same place and size for the references, painted black like the first. */
struct ReferenceWindow
{
    ReferenceWindow()
    {
        content.setSize (windowWidth, windowHeight);
        content.addAndMakeVisible (probe);
        probe.setBounds (content.getLocalBounds());
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (&content, true);
        window.setTopLeftPosition (0, 0);
        show();
    }

    void show()
    {
        window.setVisible (true);
        if (! kwtest::runMessageLoopUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }))
            fail ("the reference window did not show");
        paintNow (window);
    }

    /** Hides it again, and repaints the window it covered. */
    void hideOver (juce::Component& covered)
    {
        window.setVisible (false);
        covered.repaint();
        if (! kwtest::runPostedMessages())
            fail ("the messages after hiding the reference window were not delivered");
        paintNow (covered);
    }
    ~ReferenceWindow() { window.clearContentComponent(); }

    juce::Component content;
    PaintProbe probe;
    juce::DocumentWindow window { "Product grid reference", juce::Colours::black, 0 };
};

struct Bench
{
    std::shared_ptr<KestrowCore> core;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<KestrowContext> context;
    std::shared_ptr<NavigationViewController> navigation;
    std::unique_ptr<juce::DocumentWindow> window;
    PaintProbe probe;
    ProductsIndexViewController* grid = nullptr;
    Clock::time_point navigationStart;
    std::optional<double> picturesAppeared; // ms after the navigation was made
    long sampledPeakKb = 0;

    juce::String defaultPicture() const { return context->imageService.getCacheChild (ProductPictures::defaultPictureName); }

    /** Made tiles with a corner inside the grid's view. */
    std::vector<Tandrel::ProductCell*> visibleTiles() const
    {
        std::vector<Tandrel::ProductCell*> tiles;
        auto* box = grid->getProductsGrid();
        const auto area = box->getViewport().getViewArea();
        for (auto* cell : box->getVisibleCells (area))
            if (auto* tile = dynamic_cast<Tandrel::ProductCell*> (cell))
                tiles.push_back (tile);
        return tiles;
    }

    /** Every tile of the view whose product has a picture address shows a picture of its own (not the
        default path). */
    bool viewPicturesShown() const
    {
        const auto tiles = visibleTiles();
        return ! tiles.empty() && std::all_of (tiles.begin(), tiles.end(), [this] (Tandrel::ProductCell* tile) {
            const auto index = recordOf (*tile);
            const auto& products = grid->getProducts();
            if (juce::isPositiveAndBelow (index, static_cast<int> (products.size()))
                && ProductTileData::imageUrlOf (products[static_cast<size_t> (index)]).isEmpty())
                return true;
            auto* image = dynamic_cast<Tandrel::SVGImageView*> (tile->findChildWithID ("productImage"));
            return image != nullptr && image->isImageLoaded()
                   && image->propertyTree["imageFileName"].toString() != defaultPicture();
        });
    }

    /** Called between every slice of the message loop: the first moment the view's pictures all show, and
        the largest RSS seen. */
    void sample()
    {
        sampledPeakKb = std::max (sampledPeakKb, statusKb ("VmRSS"));
        if (! picturesAppeared && grid != nullptr && viewPicturesShown())
            picturesAppeared = msSince (navigationStart);
    }

    bool wait (const std::function<bool()>& condition, int timeoutMs = 300000)
    {
        return kwtest::runMessageLoopUntil ([&] { sample(); return condition(); }, timeoutMs);
    }

    void finishFade()
    {
        if (! wait ([this] { return ! grid->isAnimating() && grid->getProductsGrid()->getAlpha() == 1.0f; }))
            fail ("the grid's fade did not end");
        paintNow (*window);
    }

    void signIn (const std::string& scheme, const char* port, const char* email, const char* password)
    {
        core = kwbench::signedInCore (scheme, port, email, password);
        // Folders chosen and crash reports answered before: no wizard or consent page over the home view.
        const juce::File home (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        core->setCrashReportConsent (false);
        core->setContentPath (home);
        core->setPluginPathOverride (3, false, home);
        context = std::make_unique<KestrowContext> (commands, core);
        MainContentComponent::registerSvgClasses (*context->svgManager);
    }

    void presentMyProducts()
    {
        navigationStart = Clock::now();
        navigation = std::make_shared<NavigationViewController> (*context);
        if (! navigation->selectTab ("my_products"))
            fail ("no My Products tab");
        grid = dynamic_cast<ProductsIndexViewController*> (navigation->getCurrentPage().get());
        if (grid == nullptr || grid->getProductsGrid() == nullptr)
            fail ("My Products is not a product grid");
        window = std::make_unique<juce::DocumentWindow> ("Product grid", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (navigation->getView(), false);
        navigation->getView()->setSize (windowWidth, windowHeight);
        window->setContentComponentSize (windowWidth, windowHeight);
        navigation->getView()->addAndMakeVisible (probe);
        probe.setBounds (navigation->getView()->getLocalBounds());
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        if (! wait ([this] { return window->isShowing() && window->getPeer() != nullptr; }))
            fail ("the window did not show");
        paintNow (*window);
        finishFade();
        // The status poll starts every product's optimise check; the measurements begin once all answered.
        const auto checked = [this] {
            const auto& products = context->productState->getProducts();
            return ! products.empty() && std::all_of (products.begin(), products.end(), [] (const OwnedProduct& p) {
                return ! p.isOptimiseCheckPending() && p.getOptimiseResult().has_value();
            });
        };
        if (! wait (checked))
            fail ("the optimise checks did not answer");
        paintNow (*window);
    }

    ~Bench()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        navigation.reset();
        kwtest::runPostedMessages();
        context.reset();
        core.reset();
    }
};

/** The reference of the first view: as many tiles as the grid made, made by the manager from "KWProduct" with
    the grid's records, placed where the grid shows them in a plain component of a window of the same size,
    and painted once. */
double referenceFirstView (Bench& bench, ReferenceWindow& reference, double& made)
{
    auto* box = bench.grid->getProductsGrid();
    struct Placed
    {
        const Tandrel::SVGCachedFlexBox::Record* record;
        juce::Rectangle<int> bounds;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < box->getNumCells(); ++i)
    {
        auto* cell = box->getCell (i);
        const int index = recordOf (*cell);
        if (index < 0)
            fail ("a made tile has no record");
        placed.push_back ({ &box->getRecords()[static_cast<size_t> (index)],
                            bench.navigation->getView()->getLocalArea (cell, cell->getLocalBounds()) });
    }
    std::vector<std::unique_ptr<juce::Component>> tiles;
    tiles.reserve (placed.size());
    auto start = Clock::now();
    for (const auto& p : placed)
    {
        std::unique_ptr<juce::Component> tile (bench.context->svgManager->create (p.record->genre));
        if (auto* svg = dynamic_cast<Tandrel::SVGClass*> (tile.get()))
            svg->applyProperties (p.record->properties, nullptr);
        tile->setBounds (p.bounds);
        reference.content.addAndMakeVisible (tile.get());
        tiles.push_back (std::move (tile));
    }
    made = msSince (start);
    paintTimed (reference.window);
    const auto took = msSince (start);
    tiles.clear();
    paintNow (reference.window);
    return took;
}

struct ScrollFigures
{
    double mean = 0, slowest = 0;
    int steps = 0;
};

/** Top to bottom in steps of 96 px, each painted. Between the steps (outside the timing) the messages posted
    meanwhile are delivered, as the program's event loop delivers them between a user's scroll events: else the
    core's status polls would pile up undelivered for the whole scroll and count as the grid's memory. */
ScrollFigures scrollThrough (juce::Viewport& viewport, juce::Component& window)
{
    ScrollFigures figures;
    double total = 0;
    const int bottom = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
    for (int y = scrollStep; y < bottom + scrollStep; y += scrollStep)
    {
        const auto start = Clock::now();
        viewport.setViewPosition (0, std::min (y, bottom));
        paintTimed (window);
        const auto took = msSince (start);
        total += took;
        figures.slowest = std::max (figures.slowest, took);
        ++figures.steps;
        if (! kwtest::runPostedMessages())
            fail ("the messages posted during the scroll were not delivered");
    }
    figures.mean = figures.steps > 0 ? total / figures.steps : 0;
    return figures;
}

juce::var cellDataOf (const Tandrel::SVGCachedFlexBox& box)
{
    juce::Array<juce::var> cells;
    for (const auto& record : box.getRecords())
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("genre", record.genre);
        for (const auto& property : record.properties)
            object->setProperty (property.name, property.value);
        cells.add (juce::var (object));
    }
    return cells;
}

/** The program's look-and-feel with its two faces, as the application sets it up. */
struct ProgramLook
{
    ProgramLook()
    {
        registerApplicationFaces (lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }
    ~ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    FlexBoxLF lookAndFeel;
};

int run (const std::string& scheme, const char* port, const char* email, const char* password)
{
    ProgramLook look;
    Bench bench;
    bench.signIn (scheme, port, email, password);
    const auto cachedAtStart = KestrowContext::imageCacheFolder().getNumberOfChildFiles (juce::File::findFiles);
    const auto coreKb = statusKb ("VmRSS");

    bench.presentMyProducts();
    auto& grid = *bench.grid;
    auto* box = grid.getProductsGrid();
    const auto products = grid.getProducts().size();
    std::printf ("catalogue: %zu products on My Products, %d files in the image cache at the start (%s)\n", products,
                 cachedAtStart, cachedAtStart > 0 ? "warm" : "cold");
    std::printf ("set-up: signed in, My Products presented and every optimise check answered after %.0f ms\n",
                 msSince (bench.navigationStart));

    // Shown: after clearProducts, from searchTextChanged("") to the end of the first paint with the tiles.
    // Each round is followed by a round of the reference R, so that both meet the machine in the same state
    // (a machine shared with others can change speed from one second to the next).
    ReferenceWindow reference;
    reference.hideOver (*bench.window);
    std::vector<double> references, referencesMade;
    std::vector<double> shown, filtered;
    std::vector<int> pendingEachRound;
    for (int round = 0; round < rounds; ++round)
    {
        grid.clearProducts();
        paintNow (*bench.window);
        pendingEachRound.push_back (bench.context->imageService.getNumPendingDownloads());
        const auto start = Clock::now();
        grid.searchTextChanged ("");
        filtered.push_back (msSince (start));
        box->setAlpha (1.0f); // the fade's 125 ms are the page's design, not its speed
        paintTimed (*bench.window);
        shown.push_back (msSince (start));
        if (grid.getProducts().size() != products || box->getNumCells() == 0)
            fail ("the grid did not show its tiles again");
        bench.finishFade();

        reference.show();
        double made = 0;
        references.push_back (referenceFirstView (bench, reference, made));
        referencesMade.push_back (made);
        reference.hideOver (*bench.window);
    }
    const auto tilesMade = box->getNumCells();

    // Where the time of a filter run goes: the product state's filter and sort, and the tile data.
    std::vector<double> filtering, tileData;
    for (int round = 0; round < rounds; ++round)
    {
        auto start = Clock::now();
        const auto passed = bench.context->productState->getFilteredProducts (false, {}, {}, {});
        filtering.push_back (msSince (start));
        start = Clock::now();
        const ProductPictures::Finder pictures (bench.context->imageService);
        juce::Array<juce::var> cells;
        for (const auto& product : passed)
            cells.add (grid.createProductCell (product, pictures));
        tileData.push_back (msSince (start));
    }
    const auto visibleAtShown = bench.visibleTiles().size();
    const auto shownKb = statusKb ("VmRSS");

    std::vector<double> repopulated;
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = Clock::now();
        grid.repopulate();
        box->setAlpha (1.0f);
        paintTimed (*bench.window);
        repopulated.push_back (msSince (start));
        bench.finishFade();
    }

    // Every picture downloaded (a cold run); the largest RSS on the way.
    const auto downloadsStart = Clock::now();
    if (! bench.wait ([&] { return bench.context->imageService.getNumPendingDownloads() == 0; }))
        fail ("the pictures did not all download");
    const auto downloadsTook = msSince (downloadsStart);
    if (! bench.wait ([&] { return bench.viewPicturesShown(); }, 60000))
    {
        for (auto* tile : bench.visibleTiles())
            if (auto* image = dynamic_cast<Tandrel::SVGImageView*> (tile->findChildWithID ("productImage")))
            {
                const auto path = image->propertyTree["imageFileName"].toString();
                std::fprintf (stderr, "tile %d %s: \"%s\" loaded %d, %lld bytes\n", recordOf (*tile), tile->getTitle().toRawUTF8(),
                              path.toRawUTF8(), image->isImageLoaded() ? 1 : 0, static_cast<long long> (juce::File (path).getSize()));
            }
        fail ("the first view's pictures did not all appear");
    }
    paintNow (*bench.window);
    const auto peakWhileDownloadingKb = std::max (bench.sampledPeakKb, statusKb ("VmHWM"));
    const auto cachedAtEnd = KestrowContext::imageCacheFolder().getNumberOfChildFiles (juce::File::findFiles);

    // Scroll: the grid as shown, then the same box with the same data in a bare view without the page.
    // KW_BENCH_QUICK leaves both out (for working on the other figures; no scroll or after-scroll figures).
    const bool quick = std::getenv ("KW_BENCH_QUICK") != nullptr;
    box->getViewport().setViewPosition (0, 0);
    paintNow (*bench.window);
    // What was posted so far is delivered first, as it is at each step of the scroll.
    if (! kwtest::runPostedMessages())
        fail ("the messages posted before the scroll were not delivered");
    const auto beforeScrollKb = statusKb ("VmRSS");
    const auto heapBeforeScrollKb = heapInUseKb();
    const auto madeBeforeScroll = box->getNumCells();
    const auto scrolled = quick ? ScrollFigures {} : scrollThrough (box->getViewport(), *bench.window);
    const auto afterScrollKb = statusKb ("VmRSS");
    const auto heapAfterScrollKb = heapInUseKb();
    const auto madeAfterScroll = box->getNumCells();
    if (std::getenv ("KW_BENCH_STOP_AFTER_SCROLL") != nullptr)
        std::_Exit (0); // a heap profiler then reports what lives at the end of the scroll

    // Tiles out of view let their pictures go; back at the top, the first view shows every picture again.
    box->getViewport().setViewPosition (0, 0);
    paintNow (*bench.window);
    if (! bench.viewPicturesShown())
        fail ("back at the top, the first view's pictures did not show again");
    const auto gridData = cellDataOf (*box);
    // The grid's tiles go before the reference makes as many again; what a change of the list costs once the
    // user has scrolled through it (every tile made) is timed.
    const auto clearStart = Clock::now();
    grid.clearProducts();
    paintNow (*bench.window);
    const auto clearTook = msSince (clearStart);

    const auto gridArea = bench.navigation->getView()->getLocalArea (box, box->getLocalBounds());
    bench.context->svgManager->addDocument (bareGridDocument (gridArea));
    Tandrel::SVGControlTree::Ptr tree (new Tandrel::SVGControlTree (*bench.context->svgManager));
    std::unique_ptr<juce::Component> bareView (bench.context->svgManager->create ("BenchBareGrid"));
    if (bareView == nullptr)
        fail ("the bare view was not made");
    tree->attach (*bareView);
    auto* bare = dynamic_cast<Tandrel::SVGCachedFlexBox*> (bareView->findChildWithID ("grid"));
    if (bare == nullptr)
        fail ("the bare view has no cached box");
    bareView->setBounds (gridArea);
    reference.show();
    reference.content.addAndMakeVisible (bareView.get());
    bare->setCellData (gridData);
    paintNow (reference.window);
    const auto bareScrolled = quick ? ScrollFigures {} : scrollThrough (bare->getViewport(), reference.window);
    reference.content.removeChildComponent (bareView.get());

    const auto shownSpread = spreadOf (shown), referenceSpread = spreadOf (references), repopulateSpread = spreadOf (repopulated);
    std::printf ("first view: %d tiles made, %zu visible; %d picture downloads pending at the first round\n", tilesMade, visibleAtShown,
                 pendingEachRound.front());
    printSpread ("shown (searchTextChanged to the end of the first paint)", shownSpread);
    std::printf ("  each round:");
    for (std::size_t round = 0; round < shown.size(); ++round)
        std::printf (" %.1f ms (%d downloads pending)", shown[round], pendingEachRound[round]);
    std::printf ("\n");
    printSpread ("  of which searchTextChanged (filter, tile data, cell data, tiles made)", spreadOf (filtered));
    printSpread ("  the product state's filter and sort alone", spreadOf (filtering));
    printSpread ("  the tile data of every product alone (createProductCell)", spreadOf (tileData));
    printSpread ("reference R (as many KWProduct tiles made by the manager in a plain component, painted)", referenceSpread);
    printSpread ("  of which the tiles made", spreadOf (referencesMade));
    std::printf ("shown / R: %.3f\n", shownSpread.median / referenceSpread.median);
    printSpread ("repopulate (with the core's grouping), painted", repopulateSpread);
    std::printf ("pictures: every download ended %.0f ms after the measurements; %d files in the cache; the first view's "
                 "pictures all showed %.0f ms after the navigation was made\n",
                 downloadsTook, cachedAtEnd, bench.picturesAppeared.value_or (-1.0));
    std::printf ("scroll: %d steps of %d px, mean %.3f ms, slowest %.3f ms; %d tiles made at the end\n", scrolled.steps, scrollStep,
                 scrolled.mean, scrolled.slowest, madeAfterScroll);
    std::printf ("scroll reference (the same box and data in a bare view): %d steps, mean %.3f ms, slowest %.3f ms\n", bareScrolled.steps,
                 bareScrolled.mean, bareScrolled.slowest);
    std::printf ("cleared after the scroll (clearProducts, painted): %.3f ms for %d tiles\n", clearTook, madeAfterScroll);
    std::printf ("paints: %d of the measured ones did not happen\n", paintsSkipped);
    {
        const auto info = mallinfo2();
        std::printf ("allocator after the scroll: %.1f MB in use, %.1f MB free inside its heap, %.1f MB mapped apart\n",
                     info.uordblks / 1048576.0, info.fordblks / 1048576.0, info.hblkhd / 1048576.0);
    }
    std::printf ("heap in use over the scroll: %+.1f MB for %d tiles made (%.1f kB each)\n", mb (heapAfterScrollKb - heapBeforeScrollKb),
                 madeAfterScroll - madeBeforeScroll,
                 static_cast<double> (heapAfterScrollKb - heapBeforeScrollKb) / std::max (1, madeAfterScroll - madeBeforeScroll));
    std::printf ("memory: RSS %.1f MB with the catalogue before the navigation, %.1f MB after shown (the interface's share %.1f MB), "
                 "%.1f MB before the scroll, %.1f MB after it (%+.1f MB); peak %.1f MB until every picture downloaded\n",
                 mb (coreKb), mb (shownKb), mb (shownKb - coreKb), mb (beforeScrollKb), mb (afterScrollKb), mb (afterScrollKb - beforeScrollKb),
                 mb (peakWhileDownloadingKb));
    std::printf ("result: products %zu shown %.4f shown_low %.4f shown_high %.4f reference %.4f reference_low %.4f reference_high %.4f "
                 "repopulate %.4f scroll_mean %.4f scroll_slowest %.4f bare_mean %.4f bare_slowest %.4f interface_kb %ld "
                 "scroll_growth_kb %ld download_peak_kb %ld pictures_ms %.1f\n",
                 products, shownSpread.median, shownSpread.low, shownSpread.high, referenceSpread.median, referenceSpread.low,
                 referenceSpread.high, repopulateSpread.median, scrolled.mean, scrolled.slowest, bareScrolled.mean, bareScrolled.slowest,
                 shownKb - coreKb, afterScrollKb - beforeScrollKb, peakWhileDownloadingKb, bench.picturesAppeared.value_or (-1.0));
    std::fflush (stdout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    kwbench::checkArguments (argc, argv);
    // The heap as the program sets it at start.
    if (! AllocatorSettings::apply())
        fail ("the allocator refused the program's heap settings");
    const std::string scheme = argv[1];
    // Set up as a standalone JUCE program: X requests the server refuses are then ignored, not fatal.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    int status = 2;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        status = run (scheme, argv[2], argv[3], argv[4]);
    }
    juce::JUCEApplicationBase::createInstance = nullptr;
    return status;
}
