// The property keys that the framework's classes read, by reader: the keys an id may carry.
#include <SvgLint/LintRules.h>

namespace Tandrel::Lint
{
// Tells the rules which property keys an id may carry, grouped under the name of their reader.
// DocumentLint::checkElement asks about the key alone, without the element's class, so the groups
// do not restrict where a key may stand: "rows" from the ListBox group is not reported on a Label.
// A key the rules do not know is reported as read by no class, so when a framework class starts to
// read a new key, it has to be added here.
void addFrameworkKeys (LintRules& rules)
{
    // Definitions name their class and instances their genre through these two, so without this
    // entry each of those ids would be reported.
    rules.addKeys ("manager", { "class", "genre" });
    // "targets" in this group and "target" under DragAndDropFlexBox are separate keys, and both
    // entries are needed.
    rules.addKeys ("every control",
                   { "enable", "alphaDisabled", "visible", "buffered", "click", "propertiesFile", "listen",
                     "targetLine", "targets", "settings", "settingsVisibility", "getValueFromSettings",
                     "mimicDisable", "autoArrange", "baseSize", "size", "hit", "cmd", "cmdURL", "fwd" });
    // Found in view documents, read by nothing: stored without effect.
    rules.addKeys ("nothing", { "vertical", "allowMultiple", "selectedItemOffsetLeft", "text" });

    // This group is not tied to one class. A key may return under a class that reads it, as
    // "buttonGenre" does under AutoArrangerLayout.
    rules.addKeys ("documents",
                   { "value", "label", "vAlign", "hAlign", "kerning", "leading", "textColour", "placeholder",
                     "passwordChar", "editSingleClick", "autoResizeEditor", "underlineGap", "resizeToFitContent",
                     "resizePadding", "toggle", "triggerDown", "front", "highlight", "scaling", "icon", "index",
                     "source", "forward", "horizontal", "wrap", "spacing", "centre", "hBars", "vBars", "vScroll",
                     "autoIncIds", "usePropertyForIDs", "cellData", "buttonGenre", "items", "selectedItem",
                     "forceSelectUpdate", "autoResize", "scrollColour", "info", "radio", "reversed", "style",
                     "centred", "showTrackPath", "startAngle", "endAngle", "selectDirectories" });

    // A key is listed under each of its readers: "hAlignLabel" and "replaceColour" stand here and
    // under ComboBox. When one class stops reading such a key, only its own entry should go.
    rules.addKeys ("Button",
                   { "buttonColour", "buttonState", "buttonStateColours", "clickButton", "clickModifiers", "clicked",
                     "cmdToggle", "drag", "dragDispX", "externalCellCount", "focused", "fwdClick", "fwdDoubleClick",
                     "gesture", "hAlignLabel", "hasHighlight", "modifiers", "pageSwitcher", "pageWrap",
                     "replaceColour", "resizeMinimumWidth", "scaleFromNormal", "secondaryLabel", "selectedURL",
                     "showHighlight", "twoLabels" });
    rules.addKeys ("FileChooserButton", { "dialogTitle", "filePatterns", "initialPath", "nativeDiagBox",
                                          "packagesAsDirectories", "selectedFilePath" });
    rules.addKeys ("IconButton", { "dynamicIcon", "iconAlpha", "buttonState" });
    rules.addKeys ("FlexBox", { "alignFlexEnd", "autoScroll", "cellCount", "cells", "componentID", "hScroll",
                                "presetArray", "scrollCellID", "scrollThumbColour", "showUnderlay", "topPadding",
                                "viewPos", "zeroSize" });
    // Repeats none of the FlexBox keys. "cells" on an element of this class is accepted through
    // the FlexBox group.
    rules.addKeys ("DragAndDropFlexBox", { "autoRearrange", "draggable", "dropColour", "dropPercent", "dropStroke",
                                           "rearrange", "stateId", "target" });
    rules.addKeys ("DynamicGenre", { "bounds", "iconColour", "resizeMinimumWidth" });
    rules.addKeys ("ListBox", { "rows", "externalCellCount", "buttonState" });
    // Shares "ccNumber", "ccValue", "midiSource", "midiValue", "note", "suffix" and "forceUpdate"
    // with Label, so a renamed key may have to change in both lists.
    rules.addKeys ("ComboBox",
                   { "autoFill", "autoFillOffset", "autoFit", "ccNumber", "ccValue", "cellSpacing", "delay",
                     "forceUpdate", "hAlignLabel", "itemsEnabled", "midiSource", "midiValue", "note",
                     "popupHOffset", "popupPadding", "replaceColour", "scrollThumbColour", "selectedIndex",
                     "showUnderlay", "suffix", "useTextForInfo" });
    rules.addKeys ("Label",
                   { "ccNumber", "ccValue", "chars", "convert", "drag", "dragUnit", "editDoubleClick",
                     "editorTextColour", "enterPressed", "forceUpdate", "forwardClicksToUrl", "gesture", "hScale",
                     "isOver", "midiSource", "midiValue", "note", "omitSuffix", "reduceClickWidth",
                     "resizeMinimumWidth", "restrict", "restrictEnd", "restrictStart", "suffix", "textChange" });
    rules.addKeys ("Html", { "infoPanel", "resizeMinimumWidth" });
    rules.addKeys ("Generic", { "bounds", "forwardScrollToSliders", "full", "fwdClickAway", "ignore",
                                "listenToChildren", "mainPopup" });
    rules.addKeys ("ImageView", { "imageFileName", "mipmap" });
    rules.addKeys ("CodeEditor", { "codeTokeniser" });
    // "min" and "max" are keys apart from "visibleMin" and "visibleMax". Together with
    // "defaultValue" they are listed again under AutoArrangerLayout.
    rules.addKeys ("sliders",
                   { "activeTrack", "anchor", "animate", "background", "clickEnable", "convert", "deepEnable",
                     "defaultValue", "extendEnd", "extendStart", "fancyValue", "forceUpdate", "gesture",
                     "hidePopups", "inverted", "isOver", "maskedTrack", "max", "midi", "min", "modifiers",
                     "omitSuffix", "partner", "path", "popupBottom", "popupPos", "popupShift",
                     "replaceSliderBackgroundColour", "replaceSliderMaskColour", "replaceSliderThumbColour", "reset",
                     "scrollable", "secondaryLabel", "skew", "snapToDefault", "step", "symmetricSkew", "thumb",
                     "track", "transparent", "valuePopup", "valuePopupLeft", "visibleMax", "visibleMin" });
    rules.addKeys ("LEDs", { "active", "articulation", "articulationText", "colourArray", "expressionLed",
                             "flashingToggle", "genreIcon", "instrument", "instrumentText", "isOver", "led",
                             "ledAngle", "ledRadius", "topLedActive" });
    rules.addKeys ("AutoArrangerLayout", { "activeColour", "buttonGenre", "defaultValue", "instruments", "internalSetup",
                                           "isPoly", "lineColour", "lineThickness", "max", "min", "switchGenre" });
    // These are keys the control tree reads from a document. The ones it writes itself at run time
    // are reserved, and checkElement refuses those before it looks at these lists.
    rules.addKeys ("control tree", { "URLHash", "articInfoButton", "articInfoPopup", "cc", "fwdClickAway",
                                     "infoPanel", "midi", "midiPopup", "midiURL", "mradio", "odest", "odestIndex",
                                     "odestPopup", "odestURL", "patchName", "pitPopup", "presetInfo",
                                     "presetInfoButton", "presetInfoPopup", "presetName", "sub" });
    // "selectedURL" has two readers and is listed under Button too; "radioIndex" appears only
    // here.
    rules.addKeys ("radio groups", { "radioIndex", "selectedURL" });
    // "sliderBackgroundColour" and "sliderThumbColour" are not the "replaceSlider..." keys of the
    // sliders group; both spellings are in use as keys of their own.
    rules.addKeys ("look-and-feel", { "activeHighlightColour", "iioHighlightsColour", "sliderBackgroundColour",
                                      "sliderThumbColour" });
}
} // namespace Tandrel::Lint
