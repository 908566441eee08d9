/*
 * Shows plain text in a JUCE code editor whose content lives in the document member. The "value"
 * property and the public text methods change only that document, and the editor follows as its
 * listener. The text can therefore be set before the editor exists, which the constructor relies
 * on.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/lookandfeel/EmbeddedFaces.h>
#include <SvgViews/media/SVGCodeEditor.h>

namespace Tandrel
{
SVGCodeEditor::SVGCodeEditor (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                              const juce::XmlElement* instance)
    : SVGControl (m)
{
    initialise (*this, m, genre, instance);
    createHitArea (genre);
    valueTreePropertyChanged (propertyTree, juce::Identifier());

    editor = std::make_unique<juce::CodeEditorComponent> (document, nullptr);
    // JUCE's own choice is the default monospaced name, which FreeType resolves to whatever face the machine
    // has.
    if (auto face = EmbeddedFaces::createTypeface ("OxygenMono-Regular"))
        editor->setFont (juce::Font (face).withHeight (fontHeight));
    addAndMakeVisible (*editor);
    resized();
}

SVGCodeEditor::~SVGCodeEditor()
{
    // The editor listens to the document, so it goes first.
    editor.reset();
}

void SVGCodeEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    // An empty identifier stands for a pass over the whole tree, which leaves the text alone when
    // there is no value.
    if (property.isNull() ? tree.hasProperty (Ids::value) : property == Ids::value)
        setText (tree[Ids::value].toString());
}

void SVGCodeEditor::setText (const juce::String& text)
{
    document.replaceAllContent (text);
}

void SVGCodeEditor::appendText (const juce::String& text)
{
    document.insertText (document.getNumCharacters(), text);
}

void SVGCodeEditor::scrollToEnd()
{
    editor->scrollToLine (document.getNumLines() - 3);
}

void SVGCodeEditor::resized()
{
    // The editor is still null if a size is set early in construction, so the constructor calls
    // this again once it exists.
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}
} // namespace Tandrel
