// Measures the application's sliders, for tools/bench_sliders.sh, each against drawing the same layers as plain
// juce::Drawables into the same images in the same run:
//   bars: 50 DownloadProgressBar path sliders, each given a new value and painted per frame, against the
//         background, the filled track clipped to the same circle and the thumb (target: ratio <= 1.3);
//   dial: the LoadingDial stepped 60 times through 0 .. 1, value and paint, against its background, filled
//         track, thumb and each LED's current layer (target: ratio <= 1.5).
// Every figure is the fastest of several rounds. Runs under an X server (JUCE's desktop gives the sliders
// their look-and-feel).
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include "FastestRound.h"

#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/ExpressionDial.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/slider/RotaryDial.h>

#include <EmbeddedResources.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int rounds = 9;
constexpr int barCount = 50;
constexpr int barFrames = 40;
constexpr int dialSteps = 60;

double fastest (const std::function<void()>& run)
{
    return kwbench::fastestRound (rounds, run);
}

// Builds one named layer as a plain drawable from the same document the sliders use. The parsed
// XML lives only for this call.
std::unique_ptr<juce::Drawable> layer (const Tandrel::SVGManager& manager, const juce::String& document,
                                       const juce::String& name)
{
    const auto xml = juce::parseXML (document);
    return manager.createLayerDrawable (*xml, name);
}

juce::String resourceText (const char* data, int size)
{
    return juce::String::createStringFromData (data, size);
}
} // namespace

int main()
{
    // Declared first so that it goes last: manager, sliders, images and drawables must be gone
    // before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    Tandrel::SVGManager manager { juce::String() };
    manager.registerClass<Tandrel::SVGButton>();
    manager.registerClass<Tandrel::SVGDynamicIcon>();
    manager.registerClass<Tandrel::PathSlider>();
    manager.registerClass<Tandrel::RotaryDial>();
    manager.registerClass<Tandrel::ExpressionDial>();
    const auto barText = resourceText (EmbeddedResources::KWSVGLibDownloadsProgressBar_svg, EmbeddedResources::KWSVGLibDownloadsProgressBar_svgSize);
    const auto dialText = resourceText (EmbeddedResources::KWSVGLibLoadingDial_svg, EmbeddedResources::KWSVGLibLoadingDial_svgSize);
    const auto ledText = resourceText (EmbeddedResources::KWSVGLibLoadingDialLed_svg, EmbeddedResources::KWSVGLibLoadingDialLed_svgSize);
    manager.addDocument (barText);
    manager.addDocument (dialText);
    manager.addDocument (ledText);
    manager.addDocument (resourceText (EmbeddedResources::KWSVGLibLoadingDialButton_svg, EmbeddedResources::KWSVGLibLoadingDialButton_svgSize));

    // Bars.
    std::vector<std::unique_ptr<Tandrel::PathSlider>> bars;
    std::vector<juce::Image> barImages;
    for (int i = 0; i < barCount; ++i)
    {
        bars.emplace_back (dynamic_cast<Tandrel::PathSlider*> (manager.create ("DownloadProgressBar")));
        // Stops timer callbacks, so the timed loops alone decide when a bar changes and paints.
        bars.back()->stopTimer();
        // Neither side clears the images between frames, so neither measurement includes the cost
        // of a clear.
        barImages.emplace_back (juce::Image::ARGB, bars.back()->getWidth(), bars.back()->getHeight(), true);
    }
    const auto barBackground = layer (manager, barText, "background");
    const auto barFill = layer (manager, barText, "maskedTrack");
    const auto barThumb = layer (manager, barText, "thumb");
    // The thumb layer is drawn at its place in the document, so moving it to a point means
    // translating by the point minus this centre.
    const auto thumbCentre = barThumb->getDrawableBounds().getCentre();
    // The bars are all created under one name, so the first one's track serves for the rest.
    const auto& track = bars.front()->getTrack();
    const auto length = bars.front()->getTrackLength();
    const auto start = track.getPointAlongPath (0.0f);

    const auto barsOurs = fastest ([&] {
        for (int frame = 0; frame < barFrames; ++frame)
            for (int i = 0; i < barCount; ++i)
            {
                // Neighbouring bars and frames differ by 0.013, so a bar gets a different value
                // each frame. Bar 49 in frame 39 gives 88 * 0.013 = 1.144, which fmod wraps to
                // 0.144.
                bars[static_cast<size_t> (i)]->setValue (std::fmod ((frame + i) * 0.013, 1.0));
                juce::Graphics g (barImages[static_cast<size_t> (i)]);
                bars[static_cast<size_t> (i)]->paintEntireComponent (g, false);
            }
    });
    const auto barsPlain = fastest ([&] {
        for (int frame = 0; frame < barFrames; ++frame)
            for (int i = 0; i < barCount; ++i)
            {
                // Same sequence of values as for the sliders; another one would change the covered
                // areas and distort the ratio.
                const auto p = static_cast<float> (std::fmod ((frame + i) * 0.013, 1.0));
                const auto at = track.getPointAlongPath (p * length);
                juce::Graphics g (barImages[static_cast<size_t> (i)]);
                barBackground->draw (g, 1.0f);
                {
                    // The fill is revealed by the same circle the slider uses, from the track's start to the thumb.
                    juce::Graphics::ScopedSaveState state (g);
                    // Straight-line distance from the start, not the length travelled: from (10,
                    // 10) to (13, 14) it is 5. At p = 0 the radius is 0 and nothing of the fill
                    // shows.
                    const auto radius = start.getDistanceFrom (at);
                    juce::Path mask;
                    mask.addCentredArc (start.x, start.y, radius, radius, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
                    g.reduceClipRegion (mask);
                    barFill->draw (g, 1.0f);
                }
                barThumb->draw (g, 1.0f, juce::AffineTransform::translation (at - thumbCentre));
            }
    });

    // The loading dial.
    std::unique_ptr<Tandrel::ExpressionDial> dial (dynamic_cast<Tandrel::ExpressionDial*> (manager.create ("LoadingDial")));
    dial->stopTimer();
    juce::Image dialImage (juce::Image::ARGB, dial->getWidth(), dial->getHeight(), true);
    const auto dialBackground = layer (manager, dialText, "background");
    const auto dialFill = layer (manager, dialText, "maskedTrack");
    const auto dialThumb = layer (manager, dialText, "thumb");
    const auto ledXml = juce::parseXML (ledText);
    // The layers are looked up inside the first group of the LED document, not at its root as for
    // the other documents.
    const auto* ledGenre = ledXml->getChildByName ("g");
    const auto ledOn = manager.createLayerDrawable (*ledGenre, "on");
    const auto ledOff = manager.createLayerDrawable (*ledGenre, "off");
    // Positions are read once, outside the timing, and two shared drawables stand in for all the
    // LEDs.
    std::vector<juce::Point<float>> ledPlaces;
    for (int k = 0; k < dial->getLedCount(); ++k)
        ledPlaces.push_back (dial->getLedGroup().getLed (k)->getPosition().toFloat());
    const auto centre = dial->getCentre();

    const auto dialOurs = fastest ([&] {
        for (int step = 0; step < dialSteps; ++step)
        {
            // Dividing by 59.0 includes both ends: step 0 gives 0, step 59 gives 1. An integer
            // divisor would yield 0 for every step but the last.
            dial->setValue (step / (dialSteps - 1.0));
            juce::Graphics g (dialImage);
            dial->paintEntireComponent (g, false);
        }
    });
    const auto dialPlain = fastest ([&] {
        for (int step = 0; step < dialSteps; ++step)
        {
            const auto p = static_cast<float> (step / (dialSteps - 1.0));
            juce::Graphics g (dialImage);
            dialBackground->draw (g, 1.0f);
            {
                juce::Graphics::ScopedSaveState state (g);
                juce::Path slice;
                // JUCE measures these angles clockwise from the top. The slice runs from 0.2 pi to
                // 1.0 pi at p = 0.5 and to 1.8 pi at p = 1, leaving a gap around the top; at p = 0
                // it is empty.
                slice.addPieSegment (dialImage.getBounds().toFloat(), juce::MathConstants<float>::pi * 0.2f,
                                     juce::MathConstants<float>::pi * (0.2f + 1.6f * p), 0.0f);
                g.reduceClipRegion (slice);
                dialFill->draw (g, 1.0f);
            }
            // 5 radians is about 286 degrees, close to the 288 degrees (1.6 pi) swept by the
            // slice.
            dialThumb->draw (g, 1.0f, juce::AffineTransform::rotation (p * 5.0f, centre.x, centre.y));
            // Adding 0.5 rounds to the nearest count when the cast truncates. With 10 LEDs, p =
            // 0.44 gives 4.9 and lights 4, p = 0.46 gives 5.1 and lights 5; at p = 1 all are lit.
            const auto lit = static_cast<size_t> (p * static_cast<float> (ledPlaces.size()) + 0.5f);
            for (size_t k = 0; k < ledPlaces.size(); ++k)
                (k < lit ? ledOn : ledOff)->draw (g, 1.0f, juce::AffineTransform::translation (ledPlaces[k]));
        }
    });

    std::printf ("bars: %d sliders x %d frames: ours %.4f s, plain drawables %.4f s\n", barCount, barFrames, barsOurs, barsPlain);
    std::printf ("dial: %d steps: ours %.4f s, plain drawables %.4f s\n", dialSteps, dialOurs, dialPlain);
    // Both times in a ratio cover the same number of paints, so no per-frame division is needed;
    // below 1 means the slider beat the plain drawables.
    std::printf ("result: bars_ratio %.3f dial_ratio %.3f\n", barsOurs / barsPlain, dialOurs / dialPlain);
    return 0;
}
