#pragma once

#include <CoreLib/streams/JSEngineFactory.h>
#include <CoreLib/streams/StreamLibraryServer.h>
#include <SvgViews/core/DrawableCache.h>
#include <SvgViews/core/WideText.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tandrel
{
class SVGClass;
class ScriptEngine;

/** The hub of the view framework. It keeps the registries of control classes (a keyword and a factory
    each), of genres (named pieces of SVG artwork, each bound to a class), of colour replacements and of
    script objects; it reads the view documents and registers the genres they define, and builds live
    controls from genre names or from instance elements of a document. It also serves the compiled-in
    resources as streams, makes the script engines of bindings, and owns the drawable cache.

    An element's id carries its name and typed properties ("loginButton::genre:PrimaryButton::value:true");
    the grammar's operations below are static and depend only on their arguments.

    Lifecycle: one manager for the whole application, created with the resource prefix. The application
    registers its classes, then adds its documents; afterwards the registries are only read. Every control
    keeps a non-owning reference to the manager, so the manager outlives all views.

    Threading: message thread only, except the static grammar and layer operations on elements (any thread),
    and openStream and createEngine, which only read tables that no longer change after start-up; the
    streams they hand out read constant memory and may be used on any thread.
    @see SVGClass, SVGControl, DrawableCache */
class SVGManager : public JSEngineFactory, public StreamLibraryServer
{
public:
    /** Builds a control from the manager, the genre's artwork (null for built-in genres) and the instance
        element (may be null). The caller owns the result. */
    using ClassFactory = std::function<SVGClass* (const SVGManager&, const std::shared_ptr<juce::XmlElement>&,
                                                  const juce::XmlElement*)>;

    /** A registered genre: the manager's own copy of its artwork (null for built-in genres) and the keyword
        of its class. Controls may share the artwork beyond the genre's replacement. */
    struct Genre
    {
        std::shared_ptr<juce::XmlElement> xml;
        juce::String className;
    };

    /** Which named layers extractLayers keeps. Style elements are always kept. */
    enum class LayerMode
    {
        include,
        exclude
    };

    class DelayedLambda;

    explicit SVGManager (const juce::String& resourcePrefix);
    ~SVGManager() override;

    //==================================================================================================
    // Classes and genres

    /** Enters ControlClass::keyword with a factory that makes a new ControlClass; a keyword registered
        again replaces the earlier factory. */
    template <typename ControlClass>
    void registerClass()
    {
        registerClass (ControlClass::keyword, makeFactory<ControlClass>());
    }
    void registerClass (const juce::String& keyword, ClassFactory factory);

    /** registerClass, then the genre named by the keyword, with no artwork, so that "genre:<keyword>" works
        without a document. */
    template <typename ControlClass>
    void registerBuiltInGenre()
    {
        registerBuiltInGenre (ControlClass::keyword, makeFactory<ControlClass>());
    }
    void registerBuiltInGenre (const juce::String& keyword, ClassFactory factory);

    /** The framework's twelve classes and their genres, in the order Label, ImageView, Html, FlexBox,
        DragAndDropFlexBox, CachedFlexBox, ListBox, DynamicGenre, PageSwitcher, CodeEditor,
        AutoArrangerLayout, OcellanLogoAnim. */
    void registerBuiltInClasses();

    /** Empties the genres, then registerBuiltInClasses. The class factories stay. */
    void resetRegistries();
    void clearClasses();

    bool hasGenre (const juce::String& name) const;
    juce::StringArray getGenreNames() const;
    bool hasClass (const juce::String& keyword) const;

    //==================================================================================================
    // Documents

    /** Parses the SVG text and registers the genres it defines; the number registered (0 for text that is
        not XML or whose root is not "svg"). A root id naming a registered class makes the whole document one
        genre; any other document is a collection of group genres. A genre name registered again replaces
        the earlier genre, so the document added last wins. */
    int addDocument (const juce::String& svgText);
    int registerDocument (const juce::XmlElement* root);
    int registerChildGenres (const juce::XmlElement& element);
    bool registerGenre (const juce::XmlElement& element, const juce::String& id);

    /** Offers the elements that registerDocument would register, in its order: the root when it is "svg",
        then, when the offer of the root was refused, the "g" groups of the collection walk (a group whose id
        has "::" is offered and not searched; one without is searched). offer gives true when it takes the
        element. */
    using GenreOffer = std::function<bool (const juce::XmlElement& element, const juce::String& id)>;
    static void walkDocumentGenres (const juce::XmlElement& root, const GenreOffer& offer);

    //==================================================================================================
    // Creating controls; each result is a new component that the caller owns, or null

    /** Null for an empty or unknown genre, or one whose class is not registered. The new control's tree then
        receives every extra property (when the tree is valid) with every listener notified, the control
        included; "absoluteURL", "tree" and "control" are never copied. */
    juce::Component* createFromGenre (const juce::String& genreName, const juce::XmlElement* instance,
                                      const juce::ValueTree& extraProperties) const;
    /** createFromGenre, then the component ID becomes the name when it is not empty. */
    juce::Component* createNamed (const juce::String& genreName, const juce::XmlElement* instance,
                                  const juce::ValueTree& extraProperties, const juce::String& name) const;
    /** The control of the instance element's genre, with the element's properties and name. */
    juce::Component* createFromElement (const juce::XmlElement& instance) const;
    /** With an element: as createFromElement, with text as the genre. Without one: text is a genre name, or
        "name::...:genre" (the name before the first "::", the genre after the last ':'). */
    juce::Component* create (const juce::String& text, const juce::XmlElement* instance = nullptr) const;

    //==================================================================================================
    // Script engines and streams

    /** A new engine (the caller owns it) with every script object registered under its name. */
    ScriptEngine* createEngine() override;
    ScriptEngine* createEngine() const;

    /** Stores a script object under the name, or removes the name when the object is null. */
    void setScriptObject (const juce::String& name, juce::DynamicObject* object);

    /** A stream over the compiled-in resource named by the url's last part ("." read as "_"), reading the
        bytes in place; null when there is no such resource. The stream may outlive the manager. */
    std::shared_ptr<juce::InputStream> openStream (const juce::String& url) override;
    std::shared_ptr<juce::InputStream> openStream (const juce::String& url) const;

    //==================================================================================================
    // Element ids (grammar)

    /** Sets each property of the id on the tree in token order (no undo manager), notifying every listener
        but listenerToExclude, and returns the decoded name. */
    static juce::String parseId (const juce::String& id, juce::ValueTree& tree,
                                 juce::ValueTree::Listener* listenerToExclude);
    /** Decodes, trims and types one value: int, int64, double, bool or text. */
    static juce::var parseValue (const WideText& text);
    /** The value part of a token cut at every separator, as a delimited stream reader reads items. */
    static std::vector<WideText> splitValues (const WideText& text, char16_t separator = u':');
    /** The text before the first separator, removed with the separator from the input; without a
        separator the whole text, and the input stays as it was. */
    static WideText popToken (WideText& text, const WideText& separator);
    /** "_xHH_" and "_xHHHH_" escapes become one 16-bit character each, every other '_' a space. */
    static WideText decodeIllustratorName (const WideText& text);
    static juce::String decodeIllustratorName (const juce::String& text);
    /** The colour of a colour text, with the manager's colour replacements applied. */
    juce::Colour parseColour (const juce::String& text) const;
    /** The texts "true" and "false" (exact), else the integer value is not 0. */
    static bool varToBool (const juce::var& value);
    static float varToFloatClamped (const juce::var& value, float lower, float upper);
    /** The names (or raw ids) of the element and its descendants, in document order, whose ids have a
        "genre" (respectively "class") property. */
    static juce::StringArray collectGenreNames (const juce::XmlElement& element, bool parsedNames);
    static juce::StringArray collectClassIds (const juce::XmlElement& element, bool parsedNames);
    /** Parses the component's ID as an id into the tree and sets the component ID to the parsed name. */
    static void applyIdToComponent (juce::Component& component, juce::ValueTree& tree,
                                    juce::ValueTree::Listener* listenerToExclude);

    //==================================================================================================
    // Layers and drawables; every element or drawable returned is new and owned by the caller

    /** A copy of the element keeping (include) or dropping (exclude) the named layers. Include mode keeps
        each named layer whole with its ancestors as shells; exclude mode removes named elements from the
        first two levels below the root only. Style elements are always kept. A root that is not "svg" comes
        back whole with keepWholeGroup, else wrapped in a new "svg" root and filtered. */
    static std::unique_ptr<juce::XmlElement> extractLayers (const juce::XmlElement& element, LayerMode mode,
                                                            const juce::StringArray& names, bool keepWholeGroup,
                                                            bool decodeNames);
    /** The first element in document order named like the layer; its raw id goes to rawId. */
    static const juce::XmlElement* findLayerElement (const juce::XmlElement& element, const juce::String& layerName,
                                                     bool decodeNames, juce::String* rawId = nullptr);
    static juce::XmlElement* findLayerElement (juce::XmlElement& element, const juce::String& layerName,
                                               bool decodeNames, juce::String* rawId = nullptr);
    /** The drawable of the genre artwork with only the named layer (and its ancestors and styles); null
        when there is no such layer. */
    std::unique_ptr<juce::Drawable> createLayerDrawable (const juce::XmlElement& genre,
                                                         const juce::String& layerName) const;
    /** The drawable of createLayerDrawable, shared through the drawable cache by the layer's content, so
        that controls which only draw or measure it keep one between them; null when there is no such layer.
        The result must not be changed: hold it in a SharedDrawable, which copies it first. */
    ReferenceCountedDrawablePointer::Ptr getSharedLayerDrawable (const juce::XmlElement& genre,
                                                                 const juce::String& layerName) const;
    /** The holder receives the document cut down to the layer; false and an empty holder when the layer
        does not exist. */
    static bool loadLayer (std::shared_ptr<juce::XmlElement>& holder, const juce::XmlElement& document,
                           const juce::String& layerName, juce::String* rawId = nullptr);
    static bool loadLayer (std::unique_ptr<juce::XmlElement>& holder, const juce::XmlElement& document,
                           const juce::String& layerName, juce::String* rawId = nullptr);
    /** The element takes the id of its first child whose id starts with name + ":"; with no such child it
        keeps its own id. */
    static void takeChildId (juce::XmlElement& element, const juce::String& name);
    /** The drawable of an "svg" element (null otherwise) with the colour replacements applied; viewBox
        receives the root's view box as the SVG reader reads it. */
    std::unique_ptr<juce::Drawable> createDrawable (const juce::XmlElement& element,
                                                    juce::Rectangle<float>* viewBox = nullptr) const;
    /** Every visible fill and stroke of the paths below the component becomes the colour; an opaque colour
        keeps each one's own alpha. */
    static void recolourDrawable (juce::Colour colour, juce::Component* component);
    /** Solid fills and strokes of exactly colourToReplace below the component become the replacement;
        nothing for a colour to replace of ARGB 0. */
    static void replaceDrawableColour (juce::Colour colourToReplace, juce::Colour replacement,
                                       juce::Component* component);
    static bool isBaseComponent (const juce::Component* component);
    /** The component's position relative to its nearest SVGBaseComponent (or the top). */
    static juce::Point<int> getPositionInBase (const juce::Component* component);
    /** True when the component or an ancestor below the nearest SVGBaseComponent is a control whose
        "enable" is false. */
    static bool isDisabledInHierarchy (const juce::Component* component);
    static void replaceTextInTree (juce::XmlElement& element, const juce::String& text,
                                   const juce::String& replacement);
    static juce::String findUnderscoreId (const juce::XmlElement& element);
    static juce::StringArray collectUnderscoreIds (const juce::XmlElement& element);

    //==================================================================================================
    // Colours

    /** Fills the replacement table from the prefix's "KeyColours_json" and "ProductColours_json"
        resources; with either missing or not a JSON object the table stays empty. */
    void loadColourReplacements();
    /** The compiled-in JSON resource of the name as parsed (void when it is missing, empty or not JSON). */
    static juce::var loadColourTable (const juce::String& resourceName);
    /** The identifiers looked up in both colour tables, in order. */
    static const juce::Array<juce::Identifier>& colourKeys();
    /** The replacement pairs in the table's order. */
    std::vector<std::pair<juce::Colour, juce::Colour>> getColourReplacements() const;

    DrawableCache& getDrawableCache() const noexcept { return *drawableCache; }
    const juce::String& getResourcePrefix() const noexcept { return resourcePrefix; }

private:
    template <typename ControlClass>
    static ClassFactory makeFactory()
    {
        return [] (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& xml,
                   const juce::XmlElement* instance) -> SVGClass* { return new ControlClass (m, xml, instance); };
    }

    static void walkChildGenres (const juce::XmlElement& element, const GenreOffer& offer);
    juce::Colour applyReplacements (juce::Colour parsed, bool namedColour) const;

    struct ColourHash
    {
        int generateHash (juce::Colour c, int upperLimit) const noexcept
        {
            return static_cast<int> (c.getARGB() % static_cast<juce::uint32> (upperLimit));
        }
    };

    // Released in reverse order: the drawable cache first, the prefix last.
    juce::String resourcePrefix;
    juce::HashMap<juce::Colour, juce::Colour, ColourHash> colourReplacements { 101 };
    juce::HashMap<juce::String, ClassFactory> classFactories { 101 };
    juce::HashMap<juce::String, Genre> genres { 101 };
    juce::HashMap<juce::String, juce::DynamicObject::Ptr> scriptObjects { 101 };
    std::unique_ptr<DrawableCache> drawableCache;

    JUCE_DECLARE_NON_COPYABLE (SVGManager)
};

/** A one-shot timer: when it fires it copies its function, deletes itself, then calls the copy once. It is
    made with new and owns itself: new SVGManager::DelayedLambda (f, ms) starts at once; without a delay the
    creator starts it: (new SVGManager::DelayedLambda (f))->startTimer (ms). A function that must not outlive
    its objects holds safe pointers to them.
    Message thread only. */
class SVGManager::DelayedLambda : public juce::Timer
{
public:
    /** The longest delay; a longer one is cut to it. */
    static constexpr int maximumDelayMs = 10001;

    explicit DelayedLambda (std::function<void()> functionToCall) : function (std::move (functionToCall)) { ++waiting; }
    /** Never runs before the delay has passed: JUCE's timer thread counts the time it slept before a timer
        started against that timer too, so a bare timer may fire early. */
    DelayedLambda (std::function<void()> functionToCall, int milliseconds);
    ~DelayedLambda() override;

    DelayedLambda (const DelayedLambda&) = delete;
    DelayedLambda& operator= (const DelayedLambda&) = delete;

    void timerCallback() override;

    /** How many exist, started or not: each deletes itself once it has run. */
    static int numberWaiting();

private:
    static int waiting;
    std::function<void()> function;
    double due = 0.0;
};
} // namespace Tandrel
