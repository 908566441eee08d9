#include <kwcore/library/ServerPaths.h>

#include <stdexcept>

namespace kwcore
{
namespace
{
/** base's child of one checked component, joined as text: the framework's child rule would read a
    component beginning with "~" as a path of its own. */
juce::File join (const juce::File& base, const juce::String& component)
{
    return juce::File (base.getFullPathName().trimCharactersAtEnd ("/") + "/" + component);
}

[[noreturn]] void refuse (const juce::String& what, const juce::String& text, const char* reason)
{
    throw std::invalid_argument ((what + " from the server is not usable (" + reason + "): \"" + text + "\"")
                                     .toStdString());
}
} // namespace

juce::File childFromServerName (const juce::File& base, const juce::String& name, const juce::String& what)
{
    if (name.isEmpty())
        return base;
    if (name.containsAnyOf ("/\\"))
        refuse (what, name, "it must be a single folder name");
    if (name == "." || name == ".." || name.containsChar (0))
        refuse (what, name, "it must be a single folder name");
    return join (base, name);
}

juce::File descendantFromServerPath (const juce::File& base, const juce::String& relative, const juce::String& what)
{
    const auto text = relative.replaceCharacter ('\\', '/');
    if (text.startsWithChar ('/'))
        refuse (what, relative, "it must be a relative path");
    if (text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':')
        refuse (what, relative, "it must not name a drive");
    if (text.containsChar (0))
        refuse (what, relative, "it contains a zero character");

    auto result = base;
    for (const auto& component : juce::StringArray::fromTokens (text, "/", ""))
    {
        if (component.isEmpty() || component == ".")
            continue;
        if (component == "..")
            refuse (what, relative, "it must stay inside its folder");
        result = join (result, component);
    }
    return result;
}
} // namespace kwcore
