/*
 * Keeps the products loaded from the core together with two structures derived from them: the
 * lower-cased search texts and a hash index from map id to product positions. Both refer to
 * products by position, so refresh rebuilds them whenever it replaces the list. Filtering works on
 * positions, testing page and tags before the costlier text search, and copies products only at
 * the end. Status reports and look-ups by map id go through the index, while pausing and resuming
 * pass each library of a product to the core.
 */
#include <facade/ProductStateController.h>

#include <facade/KestrowInterface.h>

#include <VECore/Filesystem/Strings.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <locale.h>
#include <stdexcept>
#include <string_view>
#include <wctype.h>

namespace
{
// Raised by matches just before it calls editDistance; direct calls of editDistance are not
// counted.
std::atomic<std::uint64_t> distancesComputed { 0 };

/** The C.UTF-8 character classes, made once: towlower alone follows the process locale, which maps only ASCII
    in the "C" locale a program starts in. Null when the system lacks that locale. */
locale_t unicodeLocale()
{
    // A function-local static is initialised once even when threads race for it. The locale object
    // is kept until the process ends.
    static const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr));
    return locale;
}

// getFilteredProducts compares its sort text with these for equality, so a caller's text must
// agree to the character or the stored order stays.
const juce::String sortZtoA ("Alphabetically : Z - A");
const juce::String sortSizeUp ("Download Size : Small - Large");
const juce::String sortSizeDown ("Download Size : Large - Small");
const juce::String sortDateUp ("Release Date : Old - New");
const juce::String sortDateDown ("Release Date : New - Old");
} // namespace

ProductStateController::ProductStateController (std::shared_ptr<KestrowInterface> coreToUse) : core (std::move (coreToUse)) {}

void ProductStateController::refresh()
{
    // If the core throws here, the assignment has not happened and the old products still fit the
    // old texts and index.
    products = core->getOwnedProducts();

    searchTexts.clear();
    searchTexts.reserve (products.size());
    for (const auto& product : products)
        searchTexts.push_back (searchTextsOf (product));
    buildHolderIndex();
}

void ProductStateController::buildHolderIndex()
{
    // (map id, position) once per product, in stored order; a stable sort keeps the positions ascending.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    // A product may hold a map id more than once. Only the record that indexOfLibrary names adds a
    // pair, so the product is not offered the same report twice.
    for (std::size_t position = 0; position < products.size(); ++position)
        for (const auto& library : products[position].getLibraries())
            if (products[position].indexOfLibrary (library.library_version_id) == &library - products[position].getLibraries().data())
                pairs.emplace_back (library.library_version_id, static_cast<std::uint32_t> (position));
    // For example (7,0), (5,1), (7,2) becomes (5,1), (7,0), (7,2): equal ids now lie side by side,
    // with their positions still ascending.
    std::stable_sort (pairs.begin(), pairs.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    // The capacity is a power of two and the shift is 64 minus its exponent, so a shifted hash is
    // always a valid slot index. With 20 pairs the capacity grows 16, 32, 64 and the shift falls
    // 60, 59, 58. At least half the slots stay empty, which lets every probe end.
    std::size_t capacity = 16;
    holderShift = 60;
    while (capacity < 2 * pairs.size())
    {
        capacity *= 2;
        --holderShift;
    }
    holderSlots.assign (capacity, HolderSlot());
    holderPositions.clear();
    holderPositions.reserve (pairs.size());
    // Each round takes one run of equal ids; the inner loop advances i. The three pairs above give
    // holderPositions 1, 0, 2, with id 5 at first 0, count 1 and id 7 at first 1, count 2.
    for (std::size_t i = 0; i < pairs.size();)
    {
        const auto mapId = pairs[i].first;
        HolderSlot slot { mapId, static_cast<std::uint32_t> (holderPositions.size()), 0 };
        for (; i < pairs.size() && pairs[i].first == mapId; ++i, ++slot.count)
            holderPositions.push_back (pairs[i].second);
        // The product wraps modulo 2^64 and its top bits choose the slot. findHolders must use the
        // same formula and probe order, or stored ids would not be found.
        auto index = static_cast<std::size_t> ((mapId * 0x9e3779b97f4a7c15ull) >> holderShift);
        // A taken slot sends the entry to the next one. The mask wraps the end to the start: with
        // 16 slots, 15 + 1 becomes 0.
        while (holderSlots[index].count != 0)
            index = (index + 1) & (capacity - 1);
        holderSlots[index] = slot;
    }
}

const ProductStateController::HolderSlot* ProductStateController::findHolders (std::uint64_t mapId) const
{
    // Before the first refresh there is no table, and holderShift is still 64, a shift that is
    // undefined for a 64-bit value.
    if (holderSlots.empty())
        return nullptr;
    const auto mask = holderSlots.size() - 1;
    for (auto index = static_cast<std::size_t> ((mapId * 0x9e3779b97f4a7c15ull) >> holderShift);; index = (index + 1) & mask)
    {
        const auto& slot = holderSlots[index];
        // An insertion would have used this empty slot, and slots are not emptied one by one, so
        // the id cannot lie further along.
        if (slot.count == 0)
            return nullptr;
        if (slot.mapId == mapId)
            return &slot;
    }
}

std::vector<kwcore::OwnedLibrary> ProductStateController::getAllLibraries() const
{
    std::vector<kwcore::OwnedLibrary> libraries;
    for (const auto& product : products)
        libraries.insert (libraries.end(), product.getLibraries().begin(), product.getLibraries().end());
    return libraries;
}

std::string ProductStateController::toLowerUtf8 (const juce::String& text)
{
    const auto locale = unicodeLocale();
    if (locale == nullptr)
        return text.toLowerCase().toStdString();

    std::wstring lower;
    lower.reserve (static_cast<std::size_t> (text.length()));
    // The pointer steps by code point, not by byte, and each maps to exactly one character, so
    // lower-casing here leaves the number of characters unchanged.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        lower += static_cast<wchar_t> (towlower_l (static_cast<wint_t> (p.getAndAdvance()), locale));
    return VECore::Strings::wideToUtf8 (lower);
}

ProductStateController::SearchText ProductStateController::makeSearchText (const juce::String& text)
{
    SearchText made;
    made.lower = toLowerUtf8 (text);
    // Counts the bytes that do not have the form 10xxxxxx, the continuation bytes of UTF-8. An "é"
    // takes two bytes but counts once.
    made.characters = static_cast<std::size_t> (
        std::count_if (made.lower.begin(), made.lower.end(), [] (char c) { return (static_cast<unsigned char> (c) & 0xc0) != 0x80; }));
    return made;
}

ProductStateController::SearchTexts ProductStateController::searchTextsOf (const OwnedProduct& product)
{
    SearchTexts made;
    made.texts.push_back (makeSearchText (product.getName()));
    made.texts.push_back (makeSearchText (product.getProductKey()));
    for (const auto& library : product.getLibraries())
        made.texts.push_back (makeSearchText (library.title_without_version_number));
    return made;
}

std::size_t ProductStateController::editDistance (const std::string& a, const std::string& b)
{
    const auto n = a.size();
    const auto m = b.size();
    // Against an empty string, the distance is the other's length in bytes.
    if (n == 0)
        return m;
    if (m == 0)
        return n;

    // Three rows of the (n + 1) x (m + 1) table: the swap term looks two rows back.
    std::vector<std::size_t> twoBack (m + 1), previous (m + 1), current (m + 1);
    // Row 0: turning an empty prefix of a into the first j bytes of b takes j insertions.
    for (std::size_t j = 0; j <= m; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j)
        {
            // The cheapest of inserting a byte, deleting one, or replacing one, which is free when
            // the two bytes are equal.
            auto best = std::min ({ current[j - 1] + 1, previous[j] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u) });
            // The swap step. "xab" to "xba" costs 1, as twoBack[1] is 0 and both crosswise pairs
            // agree; "ab" to "ba" costs 2, because i and j only reach 2.
            if (i > 2 && j > 2)
                best = std::min (best, twoBack[j - 2] + 1 + (a[i - 1] != b[j - 2] ? 1u : 0u) + (a[i - 2] != b[j - 1] ? 1u : 0u));
            current[j] = best;
        }
        // Rotates the buffers without copying: the finished row becomes previous, the one before
        // it twoBack, and the oldest is overwritten next. After the last round the result is
        // therefore in previous.
        std::swap (twoBack, previous);
        std::swap (previous, current);
    }
    return previous[m];
}

std::uint64_t ProductStateController::getNumDistancesComputed() { return distancesComputed.load(); }

// Runs the tests from cheap to costly, so the edit distance is computed only when no prefix or
// substring test has matched.
bool ProductStateController::matches (const SearchText& text, const SearchText& search)
{
    const std::string_view t (text.lower);
    const std::string_view s (search.lower);

    // The words, split at every space (consecutive spaces give empty words).
    for (std::size_t start = 0;;)
    {
        const auto end = std::min (t.find (' ', start), t.size());
        const auto word = t.substr (start, end - start);
        // An empty search is a prefix of the first word, so it matches every text, even an empty
        // one.
        if (word.substr (0, s.size()) == s)
            return true;
        if (search.characters >= 2 && word.find (s) != std::string_view::npos)
            return true;
        if (end == t.size())
            break;
        start = end + 1;
    }
    // Finds what the word tests cannot, a search that itself contains a space: "gs 2" lies in
    // "strings 2" but in neither word.
    if (search.characters >= 3 && t.find (s) != std::string_view::npos)
        return true;

    // The distance is never below the difference of the lengths, so a search far longer or shorter than the
    // text (a paste by mistake) costs nothing here.
    const auto threshold = text.characters / 2;
    // The lengths are unsigned, so the larger comes first. They are in bytes, while the threshold
    // is in characters. A text of 7 characters has threshold 3, so "stirngs" finds "strings" at
    // distance 1. With 0 or 1 characters the threshold is 0 and the next test always refuses.
    const auto lengthDifference = t.size() > s.size() ? t.size() - s.size() : s.size() - t.size();
    if (lengthDifference >= threshold)
        return false;
    ++distancesComputed;
    return editDistance (text.lower, search.lower) < threshold;
}

bool ProductStateController::matchesSearch (const juce::String& text, const juce::String& search)
{
    return matches (makeSearchText (text), makeSearchText (search));
}

bool ProductStateController::passesPageAndTags (bool tovikPage, const OwnedProduct& product, const std::vector<juce::String>& tags)
{
    const auto& libraries = product.getLibraries();
    // The emptiness test must come first, since front() on an empty vector is undefined. The
    // release date sort also relies on it.
    if (libraries.empty() || libraries.front().is_tovik != tovikPage)
        return false;
    // The tags are combined with "and", so "INSTALLED" together with "NOT INSTALLED" lets no
    // product through.
    for (const auto& tag : tags)
    {
        if (tag == "NOT INSTALLED")
        {
            if (product.isInstalled())
                return false;
        }
        else if (tag == "INSTALLED")
        {
            if (! product.isInstalled())
                return false;
        }
        else if (tag == "UPDATES")
        {
            if (! product.hasUpdate())
                return false;
        }
    }
    return true;
}

bool ProductStateController::passesFilter (bool tovikPage, const OwnedProduct& product, const std::vector<juce::String>& tags,
                                           const juce::String& searchText)
{
    if (! passesPageAndTags (tovikPage, product, tags))
        return false;
    if (searchText.isEmpty())
        return true;
    // Makes the texts afresh from the product passed in, so this works without a refresh;
    // getFilteredProducts uses the stored ones instead.
    const auto search = makeSearchText (searchText);
    const auto texts = searchTextsOf (product);
    return std::any_of (texts.texts.begin(), texts.texts.end(), [&search] (const SearchText& t) { return matches (t, search); });
}

std::vector<OwnedProduct> ProductStateController::getFilteredProducts (bool tovikPage, const std::vector<juce::String>& tags,
                                                                       const juce::String& searchText, const juce::String& sortText) const
{
    const auto search = makeSearchText (searchText);
    std::vector<std::size_t> passing;
    for (std::size_t position = 0; position < products.size(); ++position)
    {
        if (! passesPageAndTags (tovikPage, products[position], tags))
            continue;
        // Valid because refresh fills searchTexts in the same order as products.
        const auto& texts = searchTexts[position].texts;
        if (searchText.isEmpty() || std::any_of (texts.begin(), texts.end(), [&search] (const SearchText& t) { return matches (t, search); }))
            passing.push_back (position);
    }

    // The positions are sorted, so each passing product is copied once, straight into its place.
    const auto sortBy = [this, &passing] (auto key, auto before)
    {
        // Each key is taken once per product rather than at every comparison. The decltype operand
        // is not evaluated, so front() does no harm when there are no products.
        std::vector<std::pair<decltype (key (products.front())), std::size_t>> keyed;
        keyed.reserve (passing.size());
        for (const auto position : passing)
            keyed.emplace_back (key (products[position]), position);
        // Only the keys are compared, so products with equal keys may come out in either order.
        std::sort (keyed.begin(), keyed.end(), [&before] (const auto& a, const auto& b) { return before (a.first, b.first); });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            passing[i] = keyed[i].second;
    };
    // Calling front() is allowed because passesPageAndTags has already turned away products
    // without libraries.
    const auto releaseDate = [] (const OwnedProduct& p) { return p.getLibraries().front().release_date; };
    const auto downloadSize = [] (const OwnedProduct& p) { return p.getDownloadSize(); };

    if (sortText == sortZtoA)
        sortBy ([] (const OwnedProduct& p) { return p.getName(); },
                [] (const juce::String& a, const juce::String& b) { return a.compare (b) > 0; });
    else if (sortText == sortSizeUp)
        sortBy (downloadSize, std::less<>());
    else if (sortText == sortSizeDown)
        sortBy (downloadSize, std::greater<>());
    else if (sortText == sortDateUp)
        sortBy (releaseDate, std::less<>());
    else if (sortText == sortDateDown)
        sortBy (releaseDate, std::greater<>());

    std::vector<OwnedProduct> filtered;
    filtered.reserve (passing.size());
    for (const auto position : passing)
        filtered.push_back (products[position]);
    return filtered;
}

kwcore::OwnedLibrary* ProductStateController::findLibrary (std::uint64_t mapId)
{
    auto* product = findProductOfLibrary (mapId);
    return product == nullptr ? nullptr : product->findLibrary (mapId);
}

OwnedProduct* ProductStateController::findProductOfLibrary (std::uint64_t mapId)
{
    const auto* slot = findHolders (mapId);
    // The positions of a slot are ascending, so its first entry is the earliest stored product. A
    // slot that was found has at least one.
    return slot == nullptr ? nullptr : &products[holderPositions[slot->first]];
}

bool ProductStateController::findLatestLibrary (std::uint64_t libraryId, kwcore::OwnedLibrary& out) const
{
    const kwcore::OwnedLibrary* latest = nullptr;
    // The index is keyed by map id, not library id, so every record is visited. The strict
    // comparison keeps the first of equals: versions 3, 5, 5 give the second record.
    for (const auto& product : products)
        for (const auto& library : product.getLibraries())
            if (library.library_id == libraryId && (latest == nullptr || library.internal_version_number > latest->internal_version_number))
                latest = &library;
    // Written even when nothing was found, so the caller's old record does not survive a failed
    // search.
    out = latest != nullptr ? *latest : kwcore::OwnedLibrary();
    return latest != nullptr;
}

ProductStatusChange ProductStateController::updateLibraryStatus (std::uint64_t mapId, const kwcore::LibraryDownloaderStatus& status)
{
    // Products without the map id would answer noChange; only the first change ends the offer.
    const auto* slot = findHolders (mapId);
    if (slot == nullptr)
        return ProductStatusChange::noChange;
    for (auto i = slot->first; i < slot->first + slot->count; ++i)
        if (const auto change = products[holderPositions[i]].updateLibraryStatus (core, mapId, status); change != ProductStatusChange::noChange)
            return change;
    return ProductStatusChange::noChange;
}

void ProductStateController::pauseProduct (const OwnedProduct& product)
{
    forEachLibrary (product, "pause", [this] (std::uint64_t mapId) { core->pauseLibraryDownload (mapId); });
}

void ProductStateController::resumeProduct (const OwnedProduct& product)
{
    forEachLibrary (product, "resume", [this] (std::uint64_t mapId) { core->resumeLibraryDownload (mapId); });
}

void ProductStateController::forEachLibrary (const OwnedProduct& product, const char* action,
                                             const std::function<void (std::uint64_t)>& call)
{
    // Called from click handlers: an exception left to the message loop would end the program.
    for (const auto& library : product.getLibraries())
    {
        // The try block is inside the loop, so one refused library does not keep the rest from
        // being paused or resumed.
        try
        {
            call (library.library_version_id);
        }
        catch (const std::exception& e)
        {
            spdlog::error ("Unable to {} {}: {}", action, library.library_version_id, e.what());
        }
    }
}
