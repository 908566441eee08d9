/*
 * Reads, merges and compares values held as juce::var, and matches them against text. Reading
 * takes a property or else the caller's current value, picks an element when an index is given,
 * lets resolveValue() interpret special texts and converts the result to the caller's type.
 * Merging is recursive: mergeValues() chooses by the target's type, and mergeObjects() calls it
 * again for names that both sides have. The matching functions at the end look at the elements of
 * an array and take anything else as text.
 */
#include <CoreLib/globals/NoteNames.h>
#include <CoreLib/globals/Values.h>
#include <CoreLib/script/ScriptEngine.h>

namespace Tandrel
{
juce::var makePropertyObject (const juce::String& target, const juce::Identifier& property, const juce::var& value)
{
    // Made once: lists of thousands of cells build such objects, and a name made from text is looked up in
    // JUCE's string pool under its lock each time.
    static const juce::Identifier targetName ("target"), propertyName ("property"), valueName ("value");
    auto* object = new juce::DynamicObject();
    object->setProperty (targetName, target);
    object->setProperty (propertyName, property.toString());
    object->setProperty (valueName, value);
    // From here the returned var owns the object by reference count, so nobody has to delete it.
    return juce::var (object);
}

juce::var makePropertyObject (const juce::String& target, const juce::String& property, const juce::var& value)
{
    // An Identifier must not be made from empty text, hence the "_" in its place.
    return makePropertyObject (target, juce::Identifier (property.isEmpty() ? juce::String ("_") : property), value);
}

juce::DynamicObject::Ptr makeObjectPtr (juce::DynamicObject* p)
{
    // The result is never null, so callers can use it without a check.
    return p != nullptr ? juce::DynamicObject::Ptr (p) : juce::DynamicObject::Ptr (new juce::DynamicObject());
}

// Strings are interpreted by their marks: "{1 + 2}" runs as a script and gives 3, ":c4" gives the
// note 60 and "$ff" gives 255. Since every readProperty() passes through here, a property text in
// braces is run too. Other text comes back as it was, with its spaces.
juce::var resolveValue (const juce::var& value)
{
    if (! value.isString())
        return value;

    const auto t = value.toString().trim();
    if (t.startsWithChar ('{') && t.endsWithChar ('}') && t.length() >= 2)
    {
        ScriptEngine engine;
        auto result = juce::Result::ok();
        auto evaluated = engine.evaluate (t.substring (1, t.length() - 1), &result);
        // A failed script gives void, unlike a bad note name or hexadecimal number, which gives
        // the original text.
        return result.wasOk() ? evaluated : juce::var();
    }
    if (t.startsWithChar (':'))
    {
        const int note = noteNameToMidiNote (t.substring (1), true);
        return note >= 0 ? juce::var (note) : value;
    }
    if (t.startsWithChar ('$'))
    {
        // The set includes the dollar sign because the whole text is tested. Eight digits fill all
        // 32 bits, so "$ffffffff" gives -1.
        if (t.toLowerCase().containsOnly ("$0123456789abcdef"))
            return static_cast<int> (static_cast<juce::uint32> (t.substring (1).getHexValue32()));
        return value;
    }
    return value;
}

namespace
{
// The general template has no body, so only the types given their own version below can be used.
template <typename T>
T convert (const juce::var& v);
template <> int convert<int> (const juce::var& v) { return static_cast<int> (v); }
template <> float convert<float> (const juce::var& v) { return static_cast<float> (v); }
template <> double convert<double> (const juce::var& v) { return static_cast<double> (v); }
template <> juce::String convert<juce::String> (const juce::var& v) { return v.toString(); }
template <> juce::var convert<juce::var> (const juce::var& v) { return v; }
template <> bool convert<bool> (const juce::var& v) { return static_cast<bool> (v); }

template <typename T>
juce::var propertyOrCurrent (const T& value, const juce::var& object, const juce::Identifier& name)
{
    // A property that is present but void still counts as present, so an int read from it becomes
    // 0 instead of keeping its value.
    if (auto* dynamic = object.getDynamicObject(); dynamic != nullptr && dynamic->hasProperty (name))
        return dynamic->getProperty (name);
    return juce::var (value);
}

template <typename T>
void read (T& value, const juce::var& object, const juce::Identifier& name)
{
    // The fallback is resolved as well: a String holding ":c4" becomes "60" even when the object
    // lacks the property.
    value = convert<T> (resolveValue (propertyOrCurrent (value, object, name)));
}

template <typename T>
void readIndexed (T& value, const juce::var& object, const juce::Identifier& name, int index)
{
    auto v = propertyOrCurrent (value, object, name);
    if (auto* array = v.getArray())
    {
        if (array->isEmpty())
            return; // no element to take: the value stays as it was
        const int size = array->size();
        // The second remainder brings negative indexes into range: with 3 elements, index 4 takes
        // element 1 and index -1 takes element 2. A value that is not an array skips this and
        // serves for every index.
        v = array->getReference (((index % size) + size) % size);
    }
    value = convert<T> (resolveValue (v));
}
} // namespace

// These overloads fix the supported types, so the templates can stay private to this file. Without
// an index an array is not taken apart.
void readProperty (int& v, const juce::var& o, const juce::Identifier& n) { read (v, o, n); }
void readProperty (float& v, const juce::var& o, const juce::Identifier& n) { read (v, o, n); }
void readProperty (double& v, const juce::var& o, const juce::Identifier& n) { read (v, o, n); }
void readProperty (juce::String& v, const juce::var& o, const juce::Identifier& n) { read (v, o, n); }
void readProperty (juce::var& v, const juce::var& o, const juce::Identifier& n) { read (v, o, n); }
void readProperty (bool& v, const juce::var& o, const juce::Identifier& n) { read (v, o, n); }
void readProperty (int& v, const juce::var& o, const juce::Identifier& n, int i) { readIndexed (v, o, n, i); }
void readProperty (float& v, const juce::var& o, const juce::Identifier& n, int i) { readIndexed (v, o, n, i); }
void readProperty (double& v, const juce::var& o, const juce::Identifier& n, int i) { readIndexed (v, o, n, i); }
void readProperty (juce::String& v, const juce::var& o, const juce::Identifier& n, int i) { readIndexed (v, o, n, i); }
void readProperty (juce::var& v, const juce::var& o, const juce::Identifier& n, int i) { readIndexed (v, o, n, i); }
void readProperty (bool& v, const juce::var& o, const juce::Identifier& n, int i) { readIndexed (v, o, n, i); }

// For target [1, 2, 3] and source [9], mode 0 gives [9], mode 1 overlays by position and gives [9,
// 2, 3], and mode 2 appends and gives [1, 2, 3, 9]. Any other mode changes nothing.
void mergeArrays (juce::var& target, const juce::var& source, int arrayMode)
{
    auto* t = target.getArray();
    auto* s = source.getArray();
    if (t == nullptr || s == nullptr)
        return;
    switch (arrayMode)
    {
        case 0:
            // A deep copy, so later changes to the target do not reach the source. It also
            // replaces the array that t points to, so t must not be used afterwards.
            target = source.clone();
            break;
        case 1:
        {
            const int common = std::min (t->size(), s->size());
            for (int i = 0; i < common; ++i)
                t->set (i, s->getReference (i));
            for (int i = common; i < s->size(); ++i)
                t->add (s->getReference (i));
            break;
        }
        case 2:
            t->addArray (*s);
            break;
        default:
            break;
    }
}

// Merging {"b": {"d": 3}} into {"a": 1, "b": {"c": 2}} gives {"a": 1, "b": {"c": 2, "d": 3}}:
// names found only in the target stay.
void mergeObjects (juce::var& target, const juce::var& source, int arrayMode)
{
    auto* t = target.getDynamicObject();
    auto* s = source.getDynamicObject();
    if (t == nullptr || s == nullptr)
        return;
    for (const auto& property : s->getProperties())
    {
        if (t->hasProperty (property.name))
        {
            // Points into the target's own property set, so the merge changes the stored value in
            // place.
            auto* existing = t->getProperties().getVarPointer (property.name);
            mergeValues (*existing, property.value, arrayMode);
        }
        else
        {
            t->setProperty (property.name, property.value);
        }
    }
}

// An object accepts only another object, an array merges with an array or gains a single value at
// its end, and any other target is replaced. A void source changes nothing.
void mergeValues (juce::var& target, const juce::var& source, int arrayMode)
{
    if (source.isVoid())
        return;
    if (target.getDynamicObject() != nullptr)
        mergeObjects (target, source, arrayMode);
    else if (auto* array = target.getArray())
    {
        if (source.isArray())
            mergeArrays (target, source, arrayMode);
        else
            array->add (source);
    }
    else
        target = source;
}

// Collects numbers one by one: void with 3 gives 3, adding 5 gives [3, 5], adding 7 gives [3, 5,
// 7]. A target that is neither an array nor an int is replaced by k.
juce::var appendInt (juce::var target, int k)
{
    if (auto* array = target.getArray())
        array->add (k);
    else if (target.isInt())
        target = juce::Array<juce::var> { target, k };
    else
        target = k;
    return target;
}

namespace
{
// Booleans count as numbers, so approximatelyEqual() finds true equal to 1.
bool isNumeric (const juce::var& v) { return v.isBool() || v.isInt() || v.isInt64() || v.isDouble(); }
} // namespace

// The order of the tests matters, as each one relies on the earlier ones having taken their cases.
// The tolerance applies only to pairs of doubles, including those nested in arrays and objects.
bool approximatelyEqual (const juce::var& a, const juce::var& b, double tolerance)
{
    if (a.isVoid() && b.isVoid())
        return true;
    if (a.isUndefined() || b.isUndefined())
        return false;
    // Two texts must agree exactly, so "1" and "1.0" differ, although each equals the number 1
    // further down.
    if (a.isString() && b.isString())
        return a.toString() == b.toString();
    if (a.isDouble() && b.isDouble())
        return std::abs (static_cast<double> (a) - static_cast<double> (b)) < tolerance;
    if (isNumeric (a) && isNumeric (b))
        return static_cast<juce::int64> (a) == static_cast<juce::int64> (b);
    if ((isNumeric (a) || a.isString()) && (isNumeric (b) || b.isString()))
        return static_cast<double> (a) == static_cast<double> (b);
    auto simple = [] (const juce::var& v) { return v.isString() || v.isBinaryData() || v.isMethod(); };
    if (simple (a) && simple (b))
        return a == b;
    // A yes settles the matter, but a no does not: nested doubles may still lie within the
    // tolerance, so containers are compared piece by piece below.
    if (a == b)
        return true;
    if (auto* arrayA = a.getArray())
    {
        auto* arrayB = b.getArray();
        if (arrayB == nullptr || arrayA->size() != arrayB->size())
            return false;
        for (int i = 0; i < arrayA->size(); ++i)
            if (! approximatelyEqual (arrayA->getReference (i), arrayB->getReference (i), tolerance))
                return false;
        return true;
    }
    if (auto* objectA = a.getDynamicObject())
    {
        auto* objectB = b.getDynamicObject();
        if (objectB == nullptr || objectA->getProperties().size() != objectB->getProperties().size())
            return false;
        // Looked up by name, so the order of properties does not matter. A name missing in b reads
        // as void.
        for (const auto& property : objectA->getProperties())
            if (! approximatelyEqual (property.value, objectB->getProperty (property.name), tolerance))
                return false;
        return true;
    }
    return false;
}

namespace
{
// An empty array gives void and so reads as empty text, which matches an empty search text.
juce::var firstElement (const juce::Array<juce::var>& array) { return array.isEmpty() ? juce::var() : array.getFirst(); }
juce::var lastElement (const juce::Array<juce::var>& array) { return array.isEmpty() ? juce::var() : array.getLast(); }
} // namespace

bool matchesEqual (const juce::var& candidate, const juce::String& text)
{
    if (auto* array = candidate.getArray())
        return firstElement (*array).toString().equalsIgnoreCase (text);
    return candidate.toString().equalsIgnoreCase (text);
}

// For an array, the first element must be the whole text: ["Rock", "Pop"] starts with "rock" but
// not with "ro". matchesEnd() treats the last element the same way.
bool matchesStart (const juce::var& candidate, const juce::String& text)
{
    if (auto* array = candidate.getArray())
        return firstElement (*array).toString().equalsIgnoreCase (text);
    return candidate.toString().startsWithIgnoreCase (text);
}

bool matchesEnd (const juce::var& candidate, const juce::String& text)
{
    if (auto* array = candidate.getArray())
        return lastElement (*array).toString().equalsIgnoreCase (text);
    return candidate.toString().endsWithIgnoreCase (text);
}

// Any element may match, but only in full: ["Rock", "Pop"] contains "pop" but not "po", whereas
// the plain text "Pop" contains both.
bool matchesContains (const juce::var& candidate, const juce::String& text)
{
    if (auto* array = candidate.getArray())
    {
        for (const auto& element : *array)
            if (element.toString().equalsIgnoreCase (text))
                return true;
        return false;
    }
    return candidate.toString().containsIgnoreCase (text);
}

bool textToBool (const juce::String& text)
{
    const auto& t = text;
    for (const char* yes : { "true", "yes", "x" })
        if (t.equalsIgnoreCase (yes))
            return true;
    for (const char* no : { "false", "no", "o" })
        if (t.equalsIgnoreCase (no))
            return false;
    // Text that is none of these words is read as a number: "0.5" and "2" are true, while "0.4"
    // and an unknown word, which reads as 0, are false.
    return t.getDoubleValue() >= 0.5;
}
} // namespace Tandrel
