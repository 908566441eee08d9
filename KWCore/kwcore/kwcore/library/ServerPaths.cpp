/*
 * Turns names and relative paths given by the server into files beneath a base folder, and throws
 * std::invalid_argument for text that could lead elsewhere. The byte-string overloads decode
 * through checkedText and then call the juce::String overloads, which apply the path rules. A
 * component reaches join only after those rules have passed it. The work is on text alone and the
 * disk is not consulted, so the result need not exist.
 */
#include <kwcore/library/ServerPaths.h>

#include <CoreLib/text/Utf8Text.h>

#include <stdexcept>

namespace kwcore
{
namespace
{
/** base's child of one checked component, joined as text: the framework's child rule would read a
    component beginning with "~" as a path of its own. */
juce::File join (const juce::File& base, const juce::String& component)
{
    // Trimming keeps the separator single: a base of "/" becomes empty text, so the component "a"
    // gives "/a".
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
    // A backslash is an ordinary name character on Linux, but here it counts as a separator, so
    // "a\b" is refused too.
    if (name.containsAnyOf ("/\\"))
        refuse (what, name, "it must be a single folder name");
    if (name == "." || name == ".." || name.containsChar (0))
        refuse (what, name, "it must be a single folder name");
    return join (base, name);
}

namespace
{
/** The exact text of the bytes; refused when a zero byte would cut it short or they are not UTF-8. */
juce::String checkedText (const std::string& bytes, const juce::String& what)
{
    // Checked on the raw bytes, since a decoded string would already have ended at the zero.
    if (bytes.find ('\0') != std::string::npos)
        refuse (what, ::Tandrel::stringFromUtf8 (bytes), "it contains a zero character");
    const auto text = ::Tandrel::exactStringFromUtf8 (bytes);
    if (! text)
        refuse (what, ::Tandrel::stringFromUtf8 (bytes), "it is not valid UTF-8");
    return *text;
}
} // namespace

juce::File childFromServerName (const juce::File& base, const std::string& name, const juce::String& what)
{
    return childFromServerName (base, checkedText (name, what), what);
}

juce::File descendantFromServerPath (const juce::File& base, const std::string& relative, const juce::String& what)
{
    return descendantFromServerPath (base, checkedText (relative, what), what);
}

juce::File descendantFromServerPath (const juce::File& base, const juce::String& relative, const juce::String& what)
{
    // Converted before the checks, so that "\a" is caught as absolute and "..\a" as a ".."
    // component; messages still quote the text as it came.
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
        // Empty and "." components add nothing: "a//./b" gives base/a/b.
        if (component.isEmpty() || component == ".")
            continue;
        // Refused wherever it stands, even in "a/../b", which would end inside the base.
        if (component == "..")
            refuse (what, relative, "it must stay inside its folder");
        result = join (result, component);
    }
    return result;
}
} // namespace kwcore
