// Speed and memory of the flex boxes against plain JUCE doing the same work (see tools/bench_flexbox.sh).
// One variant per process, so that GNU time's peak RSS belongs to that variant alone:
//   flexbox_bench build | relayout | cached | cached-reference
#include <SvgTestClasses.h>

#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <iomanip>
#include <iostream>
#include <memory>

namespace
{
using Clock = juce::Time;

// Milliseconds with a fractional part, for differences between two calls.
double now()
{
    return Clock::getMillisecondCounterHiRes();
}

// A list row: a Generic 600 × 40 with a background, two labels and a button.
const char* const rowDocument =
    R"(<svg id="BenchRow::class:Generic" xmlns="http://www.w3.org/2000/svg" width="600" height="40" viewBox="0 0 600 40">
         <rect id="background" x="0" y="0" width="600" height="40" fill="#30343a"/>
         <g id="title::genre:Label::vAlign:middle"><g id="text"><rect x="10" y="0" width="300" height="40" fill="none"/><text x="12" y="26" font-family="ProximaNova-Regular" font-size="14" fill="#ffffff">Title</text></g></g>
         <g id="detail::genre:Label::vAlign:middle"><g id="text"><rect x="320" y="0" width="160" height="40" fill="none"/><text x="322" y="26" font-family="ProximaNova-Regular" font-size="12" fill="#aaaaaa">Detail</text></g></g>
         <g id="action::genre:TestButtonNormalOnly::label:Go"><rect x="490" y="5" width="100" height="30" fill="none"/></g>
       </svg>)";

// The views holding the boxes, registered in a control tree as the application's are.
const char* const gridView =
    R"(<svg id="BenchGrid::class:Generic" xmlns="http://www.w3.org/2000/svg" width="1200" height="800" viewBox="0 0 1200 800">
         <g id="grid::genre:FlexBox::horizontal:true::wrap:true::spacing:6::hBars:false"><rect x="0" y="0" width="1200" height="800" fill="none"/></g>
       </svg>)";
const char* const listView =
    R"(<svg id="BenchList::class:Generic" xmlns="http://www.w3.org/2000/svg" width="600" height="400" viewBox="0 0 600 400">
         <g id="list::genre:CachedFlexBox::spacing:0::hBars:false"><rect x="0" y="0" width="600" height="400" fill="none"/></g>
       </svg>)";
// Same size, spacing and id as the list above, but with the plain FlexBox genre, so the cached and
// reference runs differ in the box alone.
const char* const referenceListView =
    R"(<svg id="BenchReferenceList::class:Generic" xmlns="http://www.w3.org/2000/svg" width="600" height="400" viewBox="0 0 600 400">
         <g id="list::genre:FlexBox::spacing:0::hBars:false"><rect x="0" y="0" width="600" height="400" fill="none"/></g>
       </svg>)";

constexpr int buttonCount = 1000;
constexpr int rowCount = 10000;
// Must equal the spacing in gridView, or the plain layout would place its buttons differently from
// the flex box it is compared with.
constexpr int gap = 6;

// Describes the buttons as an array of property objects, used both as the grid's cell data and by
// makePlainButtons, so both sides build from the same input. Each juce::var holds a counted
// reference to its object, so nothing is deleted by hand.
juce::var buttonData()
{
    juce::Array<juce::var> cells;
    for (int i = 0; i < buttonCount; ++i)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("genre", "TestButtonNormalOnly");
        object->setProperty ("label", "Item " + juce::String (i));
        object->setProperty ("radio", "../choice");
        cells.add (juce::var (object));
    }
    return cells;
}

// The genre names the class that rowDocument defines, so this data works only with a manager that
// has that document, as Bench sets it up. Rows carry no properties of their own.
juce::var rowData()
{
    juce::Array<juce::var> cells;
    cells.ensureStorageAllocated (rowCount);
    for (int i = 0; i < rowCount; ++i)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("genre", "BenchRow");
        cells.add (juce::var (object));
    }
    return cells;
}

// The surroundings a variant needs: look-and-feel, manager with its documents, control tree and
// the views made so far. Each run function makes its own before starting the clock, so registering
// and parsing at this point are not timed.
struct Bench
{
    Bench()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        kwtest::registerTestClasses (manager);
        kwtest::addIndexDocuments (manager);
        for (const auto* document : { rowDocument, gridView, listView, referenceListView })
            manager.addDocument (document);
    }
    // Order matters: the views go while the tree and manager still exist, then the tree's
    // reference is dropped, and the default look-and-feel is unset before the member it points to
    // is destroyed.
    ~Bench()
    {
        views.clear();
        tree = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Makes the view with the given id, attaches it to the tree and returns the box inside it. The
    // view stays owned by views, so the reference is valid as long as the Bench. boxId must name a
    // direct child; a child of another type makes the cast throw std::bad_cast.
    template <typename Box>
    Box& view (const juce::String& id, const juce::String& boxId)
    {
        views.emplace_back (manager.create (id));
        tree->attach (*views.back());
        return dynamic_cast<Box&> (*views.back()->findChildWithID (boxId));
    }

    Tandrel::SVGLookAndFeel lookAndFeel;
    Tandrel::SVGManager manager { {} };
    Tandrel::SVGControlTree::Ptr tree { new Tandrel::SVGControlTree (manager) };
    std::vector<std::unique_ptr<juce::Component>> views;
};

/** The same buttons made by the manager as children of a plain component, placed once by juce::FlexBox. */
std::vector<std::unique_ptr<juce::Component>> makePlainButtons (const Bench& bench, const juce::var& data, juce::Component& parent)
{
    std::vector<std::unique_ptr<juce::Component>> made;
    made.reserve (buttonCount);
    for (const auto& element : *data.getArray())
    {
        auto* object = element.getDynamicObject();
        // The cell goes through the same manager as the flex box's cells, so the comparison is
        // about the box's work rather than the cost of a different button.
        std::unique_ptr<juce::Component> cell (bench.manager.create (object->getProperty ("genre").toString()));
        dynamic_cast<Tandrel::SVGClass&> (*cell).applyProperties (object->getProperties(), nullptr);
        // The parent does not own the child. The returned vector does, and a component leaves its
        // parent when it is deleted, so clearing the vector also empties the parent.
        parent.addAndMakeVisible (cell.get());
        made.push_back (std::move (cell));
    }
    return made;
}

// Places the cells in wrapped rows from the top left, as the grid does. Only positions and sizes
// are set, so it can be called repeatedly on the same cells with another width.
void layOutPlain (juce::Component& parent, const std::vector<std::unique_ptr<juce::Component>>& cells, int width)
{
    juce::FlexBox flex;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::flexStart;
    flex.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    // The gap is a margin on the right and below, so a cell 100 wide takes 106 of the row. The
    // last cell of a row counts its margin too.
    for (const auto& cell : cells)
        flex.items.add (juce::FlexItem (*cell).withWidth (static_cast<float> (cell->getWidth()))
                                             .withHeight (static_cast<float> (cell->getHeight()))
                                             .withMargin (juce::FlexItem::Margin (0, static_cast<float> (gap), static_cast<float> (gap), 0)));
    // The height is just a generous bound; flexStart keeps the rows together at the top instead of
    // spreading them over it.
    flex.performLayout (juce::Rectangle<int> (0, 0, width, 100000));
}

// Times filling a grid twice against making and placing the same buttons by hand twice. A ratio
// below 1 means that the flex box was faster. The exit code is 1 when the grid does not hold all
// the buttons.
int runBuild()
{
    Bench bench;
    const auto data = buttonData();
    auto& grid = bench.view<Tandrel::SVGFlexBox> ("BenchGrid", "grid");
    auto start = now();
    grid.setCellData (data);
    // The second call makes the timing include the removal of existing cells, not just a first
    // fill.
    grid.setCellData (data);
    const auto ours = now() - start;

    juce::Component parent;
    parent.setSize (1200, 800);
    start = now();
    auto cells = makePlainButtons (bench, data, parent);
    layOutPlain (parent, cells, 1200);
    // Deleted and made again, as the second cell data replaces the first.
    cells.clear();
    cells = makePlainButtons (bench, data, parent);
    layOutPlain (parent, cells, 1200);
    const auto reference = now() - start;
    std::cout << "build: flex box " << ours << " ms, plain " << reference << " ms\n"
              << "result: build_ratio " << ours / reference << "\n";
    return grid.getNumCells() == buttonCount ? 0 : 1;
}

// Times 100 width changes on cells that already exist; both sides are filled before their clock
// starts.
int runRelayout()
{
    Bench bench;
    const auto data = buttonData();
    auto& grid = bench.view<Tandrel::SVGFlexBox> ("BenchGrid", "grid");
    grid.setCellData (data);
    auto start = now();
    for (int i = 0; i < 100; ++i)
        grid.setSize (i % 2 == 0 ? 900 : 1200, 800);
    const auto ours = now() - start;

    juce::Component parent;
    parent.setSize (1200, 800);
    auto cells = makePlainButtons (bench, data, parent);
    start = now();
    for (int i = 0; i < 100; ++i)
        layOutPlain (parent, cells, i % 2 == 0 ? 900 : 1200);
    const auto reference = now() - start;
    std::cout << "relayout: flex box " << ours << " ms, juce::FlexBox " << reference << " ms\n"
              << "result: relayout_ratio " << ours / reference << "\n";
    return 0;
}

/** Scrolls the viewport from top to bottom in 40 px steps; the slowest step in ms. */
template <typename Step>
std::pair<double, double> scrollThrough (juce::Viewport& viewport, int contentHeight, Step&& afterStep)
{
    double slowest = 0.0;
    const auto start = now();
    // The last step stops where the view's bottom would pass the content's end. With content
    // 400000 high and a view of 400, y runs from 40 to 399600, which is 9990 steps. Content that
    // fits the view gives no step and a slowest time of 0.
    for (int y = 40; y <= contentHeight - viewport.getViewHeight(); y += 40)
    {
        const auto stepStart = now();
        viewport.setViewPosition (0, y);
        afterStep();
        slowest = juce::jmax (slowest, now() - stepStart);
    }
    // The total comes first, then the slowest step; callers unpack them in that order. The total
    // includes afterStep and the loop's own clock calls.
    return { now() - start, slowest };
}

// Times the first fill of a cached list and then a scroll through it, and prints how many cells
// exist at both points. It succeeds only if scrolling to the end has brought the number of made
// cells to rowCount.
int runCached()
{
    Bench bench;
    const auto data = rowData();
    auto& list = bench.view<Tandrel::SVGCachedFlexBox> ("BenchList", "list");
    int factoryCalls = 0;
    // This factory only counts its calls and leaves the cells alone, so its own cost hardly shows
    // in the timings.
    list.setCellFactory ([&] (Tandrel::SVGCachedFlexBox&, Tandrel::SVGCachedFlexBox::CellList, Tandrel::SVGCachedFlexBox::CellList) { ++factoryCalls; });
    auto start = now();
    list.setCellData (data);
    const auto first = now() - start;
    // Taken before the scroll, since the count printed afterwards includes the cells made on the
    // way.
    const auto madeAtFirst = list.getNumCells();

    // The height is read after setCellData, as the content has its full length only with the rows
    // in it. The empty step callback means that just the work done inside setViewPosition is
    // timed, not later painting.
    const auto [total, slowest] = scrollThrough (list.getViewport(), list.getViewport().getViewedComponent()->getHeight(), [] {});
    std::cout << "cached first view: " << first << " ms (" << madeAtFirst << " cells made)\n"
              << "cached scroll: " << total << " ms in all, slowest step " << slowest << " ms, " << factoryCalls
              << " factory calls, " << list.getNumCells() << " cells made\n"
              << "result: cached_first " << first << " cached_scroll " << total << " cached_slowest " << slowest << "\n";
    return list.getNumCells() == rowCount ? 0 : 1;
}

// The counterpart of runCached: the same rows and the same scroll with a plain flex box. Its
// numbers come from a separate process, so the two result lines have to be compared outside this
// program.
int runCachedReference()
{
    Bench bench;
    const auto data = rowData();
    auto& list = bench.view<Tandrel::SVGFlexBox> ("BenchReferenceList", "list");
    auto start = now();
    list.setCellData (data);
    const auto first = now() - start;
    const auto [total, slowest] = scrollThrough (list.getViewport(), list.getViewedComponent()->getHeight(), [] {});
    std::cout << "reference first view: " << first << " ms (all " << list.getNumCells() << " cells made)\n"
              << "reference scroll: " << total << " ms in all, slowest step " << slowest << " ms\n"
              << "result: reference_first " << first << " reference_scroll " << total << "\n";
    return list.getNumCells() == rowCount ? 0 : 1;
}

// Exists to give createInstance a non-null value.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

// Runs the one variant named by the first argument. The exit code is 0 for success, 1 when a
// variant finds a wrong number of cells and 2 for a missing or unknown name.
int main (int argc, char** argv)
{
    const juce::String variant = argc > 1 ? argv[1] : "";
    // Set up as a standalone JUCE program: X requests the server refuses are then ignored, not fatal.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    // Lives until main returns, while each Bench is local to its run function, so all components
    // are gone before JUCE's GUI shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    // Plain decimals with four places keep small ratios readable and the result lines free of
    // exponents.
    std::cout << std::fixed << std::setprecision (4);
    int status = 2;
    if (variant == "build")
        status = runBuild();
    else if (variant == "relayout")
        status = runRelayout();
    else if (variant == "cached")
        status = runCached();
    else if (variant == "cached-reference")
        status = runCachedReference();
    else
        std::cerr << "usage: flexbox_bench build | relayout | cached | cached-reference\n";
    juce::JUCEApplicationBase::createInstance = nullptr;
    return status;
}
