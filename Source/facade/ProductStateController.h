#pragma once

#include <facade/OwnedProduct.h>

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KestrowInterface;

/** The interface's one store of the user's products: reloaded from the core on request, kept current by the
    library status reports, and asked by the pages for filtered and sorted selections, single library records
    and pausing or resuming a product.

    Products change only through refresh (which replaces them all; pointers handed out before become invalid)
    and updateLibraryStatus. An index from map id to the products holding it is built at every refresh, so a
    status report or a look-up touches only the products that hold the library. The lower-cased name, key and
    titles that the search compares are also made once per refresh.

    Threads: message thread only.

    @see OwnedProduct, KestrowInterface::getOwnedProducts */
class ProductStateController
{
public:
    explicit ProductStateController (std::shared_ptr<KestrowInterface> core);

    ProductStateController (const ProductStateController&) = delete;
    ProductStateController& operator= (const ProductStateController&) = delete;

    /** Replaces the products by the core's current ones; the old products are destroyed. */
    void refresh();

    const std::vector<OwnedProduct>& getProducts() const { return products; }
    /** Every library record, product by product in stored order. */
    std::vector<kwcore::OwnedLibrary> getAllLibraries() const;

    /** Copies of the products that pass passesFilter, in stored order, then sorted by one of the sort texts
        ("Alphabetically : Z - A", "Download Size : Small - Large", "Download Size : Large - Small",
        "Release Date : Old - New", "Release Date : New - Old"); any other text keeps the stored order. The
        sort is not stable. */
    std::vector<OwnedProduct> getFilteredProducts (bool tovikPage, const std::vector<juce::String>& tags,
                                                   const juce::String& searchText, const juce::String& sortText) const;

    /** The product's first library is (on the Tovik page) or is not (elsewhere) a Tovik library; it satisfies
        every tag ("NOT INSTALLED", "INSTALLED", "UPDATES"; others are ignored); and, for a search, its name,
        key or one of its library titles matches. An empty product never passes. */
    static bool passesFilter (bool tovikPage, const OwnedProduct& product, const std::vector<juce::String>& tags,
                              const juce::String& searchText);

    /** The first stored record with that map id; null when none. Points into the stored products. */
    kwcore::OwnedLibrary* findLibrary (std::uint64_t mapId);
    /** The first stored product holding a record with that map id; null when none. */
    OwnedProduct* findProductOfLibrary (std::uint64_t mapId);
    /** The record of that library with the highest internal version number (the first of equals); false and
        an empty record in `out` when no record has that library id. */
    bool findLatestLibrary (std::uint64_t libraryId, kwcore::OwnedLibrary& out) const;

    /** Offers the report to the products holding the map id, in stored order, until one reports a change;
        that result, or noChange. */
    ProductStatusChange updateLibraryStatus (std::uint64_t mapId, const kwcore::LibraryDownloaderStatus& status);

    /** Pauses (resumes) every library of the product, in order, whatever its state. A library the core refuses
        is logged and passed over. */
    void pauseProduct (const OwnedProduct& product);
    void resumeProduct (const OwnedProduct& product);

    /** The text matches the search: one of its words (split at spaces) starts with it, or contains it once it
        is two characters long; the whole text is within the edit distance of half its length in characters
        (rounded down); or, once it is three characters long, it lies anywhere in the text. Both are compared
        lower-cased by the Unicode simple mapping, whatever the process locale. */
    static bool matchesSearch (const juce::String& text, const juce::String& search);

    /** The edit distance of two byte strings, where swapping two neighbours costs 1 from the third byte of
        both on. */
    static std::size_t editDistance (const std::string& a, const std::string& b);

    /** How many edit distances the search has computed in this process; for tests. */
    static std::uint64_t getNumDistancesComputed();

    /** A text lower-cased by the Unicode simple mapping, as UTF-8. */
    static std::string toLowerUtf8 (const juce::String& text);

private:
    /** One text as the search compares it: lower-cased UTF-8 and its length in characters. */
    struct SearchText
    {
        std::string lower;
        std::size_t characters = 0;
    };

    /** The texts of one product that a search looks at, in the order it looks. */
    struct SearchTexts
    {
        std::vector<SearchText> texts;
    };

    static SearchText makeSearchText (const juce::String& text);
    static bool matches (const SearchText& text, const SearchText& search);
    static bool passesPageAndTags (bool tovikPage, const OwnedProduct& product, const std::vector<juce::String>& tags);
    static SearchTexts searchTextsOf (const OwnedProduct& product);
    /** Calls `call` with each library's map id; a refusal is logged as "Unable to <action> <id>: <reason>". */
    static void forEachLibrary (const OwnedProduct& product, const char* action, const std::function<void (std::uint64_t)>& call);

    /** One map id in the holder index: its holders are holderPositions[first .. first + count). */
    struct HolderSlot
    {
        std::uint64_t mapId = 0;
        std::uint32_t first = 0;
        std::uint32_t count = 0; ///< 0: an empty slot
    };

    void buildHolderIndex();
    /** The slot of the map id, or null when no product holds it. */
    const HolderSlot* findHolders (std::uint64_t mapId) const;

    std::shared_ptr<KestrowInterface> core;
    std::vector<OwnedProduct> products;
    std::vector<SearchTexts> searchTexts; ///< per product, same positions
    // Map id -> the positions of the products holding it, ascending: an open-addressing table over one flat
    // array, since every status report looks a map id up (a node-based map costs a cache miss per step).
    std::vector<HolderSlot> holderSlots;
    std::vector<std::uint32_t> holderPositions;
    int holderShift = 64;
};
