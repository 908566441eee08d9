// Measures the rich text view, for tools/bench_rich_text.sh, against JUCE's own text layout in the same run:
//   render: a generated document of 2,000 paragraphs (about 250 KB, bold and italic runs, 200 links) written
//           into the view at 800 px (clean-up, parse, attributed text, layout, link buttons), against
//           juce::TextLayout::createLayout of an attributed string with the same runs (target: ratio <= 1.3);
//   paint:  painting the view, against TextLayout::draw of that layout into the same image (target: ratio
//           <= 1.1).
// Every figure is the fastest of several rounds. Runs under an X server (the view's link buttons are
// components with a look-and-feel).
#include "FastestRound.h"

#include <UiTestEnvironment.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/SVGHtml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
constexpr int rounds = 7;
constexpr int paragraphs = 2000;
constexpr int width = 800;

double fastest (const std::function<void()>& run)
{
    return kwbench::fastestRound (rounds, run);
}

juce::String document()
{
    juce::MemoryOutputStream out;
    out << "<html><head><style>h1{font-size:2em}</style></head><body>";
    for (int i = 0; i < paragraphs; ++i)
    {
        out << "<p>Paragraph " << i << ": the manager keeps <b>every sample</b> where the "
            << "player finds it, and <i>repairs</i> what a disk lost";
        if (i % 10 == 0)
            out << ", as <a href=\"https://example.org/notes/" << i << "\">the notes</a> explain";
        out << ".";
    }
    out << "</body></html>";
    return out.toString();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    kwtest::EmbeddedFacesLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();
    {
        Tandrel::SVGManager manager { juce::String() };
        const auto instance = juce::parseXML (
            R"(<g id="notes::genre:Html"><g id="text"><rect width="800" height="600" fill="none"/>)"
            R"(<text x="0" y="16" font-family="ProximaNova-Regular" font-size="16" fill="#202020">T</text></g>)"
            R"(<g id="h1"><text x="0" y="30" font-family="ProximaNova-Regular" font-size="30" fill="#000000">H</text></g>)"
            R"(<g id="h2"><text x="0" y="22" font-family="ProximaNova-Regular" font-size="22" fill="#000000">H</text></g>)"
            R"(<g id="h3"><text x="0" y="18" font-family="ProximaNova-Regular" font-size="18" fill="#000000">H</text></g>)"
            R"(<g id="h4"><text x="0" y="16" font-family="ProximaNova-Regular" font-size="16" fill="#000000">H</text></g></g>)");
        std::unique_ptr<juce::Component> component (manager.createFromElement (*instance));
        auto* view = dynamic_cast<Tandrel::SVGHtml*> (component.get());
        if (view == nullptr)
        {
            std::fprintf (stderr, "the rich text view could not be built\n");
            return 1;
        }
        view->setSize (width, 600);
        const auto markup = document();

        const auto render = fastest ([&] {
            view->propertyTree.removeProperty (Tandrel::Ids::value, nullptr);
            view->propertyTree.setProperty (Tandrel::Ids::value, markup, nullptr);
        });
        // The same runs, laid out by JUCE alone.
        const auto runs = view->getRenderedText();
        juce::TextLayout layout;
        const auto reference = fastest ([&] { layout.createLayout (runs, static_cast<float> (width)); });

        juce::Image image (juce::Image::ARGB, width, 600, true);
        const auto paintView = fastest ([&] {
            juce::Graphics g (image);
            view->paintEntireComponent (g, false);
        });
        const auto paintLayout = fastest ([&] {
            juce::Graphics g (image);
            layout.draw (g, view->getLocalBounds().toFloat());
        });

        std::printf ("markup: %zu bytes, %d runs, %d lines, %d links, %d link buttons\n", markup.getNumBytesAsUTF8(),
                     runs.getNumAttributes(), view->getLayout().getNumLines(), view->getLinks().size(),
                     view->getNumLinkButtons());
        std::printf ("render: view %.2f ms, TextLayout::createLayout %.2f ms\n", render * 1e3, reference * 1e3);
        std::printf ("paint: view %.2f ms, TextLayout::draw %.2f ms\n", paintView * 1e3, paintLayout * 1e3);
        std::printf ("result: render_ratio %.4f paint_ratio %.4f\n", render / reference, paintView / paintLayout);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
