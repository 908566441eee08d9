// The user's libraries grouped into products, as the real core delivers them after a refresh.

#include "FacadeTestSupport.h"

#include <algorithm>
#include <random>

namespace
{
using kwtest::FacadeTest;
using kwtest::libraryJson;

// The version id doubles as the map id by which the tests recognise a record, and 500 is added to
// it for the second id. Library id and internal version are set on the finished JSON, because the
// sort tests vary them separately.
nlohmann::json record (uint64_t versionId, const std::string& group, const std::string& title, uint64_t libraryId, int internalVersion = 1,
                       bool installed = false)
{
    auto json = libraryJson (versionId, 500 + versionId, group, title, 2, 1000, installed);
    json["library_id"] = libraryId;
    json["internal_version_number"] = internalVersion;
    return json;
}

std::vector<std::string> productKeys (const std::vector<OwnedProduct>& products)
{
    std::vector<std::string> keys;
    for (const auto& product : products)
        keys.push_back (product.getProductKey().toStdString());
    return keys;
}

std::vector<uint64_t> versionIds (const OwnedProduct& product)
{
    std::vector<uint64_t> ids;
    for (const auto& library : product.getLibraries())
        ids.push_back (library.library_version_id);
    return ids;
}

TEST_F (FacadeTest, ProductsFollowTheirGroupsInCodePointOrderWithTheEmptyGroupFirst)
{
    signInWith ({ record (1, "b", "B", 1), record (2, "A", "Upper", 2), record (3, "a", "Lower", 3), record (4, "", "Loose", 4),
                  record (5, "A", "Another", 5, 1, true), record (6, "ab", "Longer", 6) });
    const auto products = facade().getOwnedProducts();
    // By code point "A" (65) comes before "a" (97), a prefix such as "a" before the longer "ab",
    // and the empty key before everything.
    EXPECT_EQ (productKeys (products), (std::vector<std::string> { "", "A", "a", "ab", "b" }));
    ASSERT_EQ (products.size(), 5u);
    EXPECT_EQ (versionIds (products[1]), (std::vector<uint64_t> { 5, 2 })) << "installed or not, one product per group";
    EXPECT_EQ (products[1].getName(), "Another") << "named after its first library";
    for (const auto& product : products)
        EXPECT_TRUE (product.isAlive()) << product.getProductKey();
}

TEST_F (FacadeTest, LibrariesOfAProductOrderByTitleThenIdThenNewestVersion)
{
    // Map ids run against the expected order, so libraries left in the order given would fail.
    // "strings 2" before "Strings 10" needs both rules of the title order: letter case is ignored,
    // and digits compare as a number, since character by character "1" would come before "2".
    signInWith ({ record (1, "G", "Strings 10", 7), record (2, "G", "strings 2", 9), record (3, "G", "Choir", 4, 3),
                  record (4, "G", "Choir", 4, 5), record (5, "G", "Choir", 2, 1) });
    const auto products = facade().getOwnedProducts();
    ASSERT_EQ (products.size(), 1u);
    // Choir (id 2), Choir (id 4, version 5), Choir (id 4, version 3), strings 2, Strings 10.
    EXPECT_EQ (versionIds (products[0]), (std::vector<uint64_t> { 5, 4, 3, 2, 1 }));
    EXPECT_EQ (products[0].getName(), "Choir");
    EXPECT_EQ (products[0].getProductKey(), "G");
}

TEST_F (FacadeTest, LibraryIdsCompareByValueAcrossTheWhole64BitRange)
{
    // Random ids, also past 2^31 and 2^63, where the difference of two ids does not fit 32 bits.
    std::mt19937_64 random (20240501);
    std::vector<nlohmann::json> libraries;
    std::vector<uint64_t> ids;
    for (uint64_t i = 1; i <= 1000; ++i)
    {
        // Every tenth id is shifted down to 31 bits, so small and huge ids meet in one list. Group
        // and title are the same throughout, which leaves the library id to decide the order.
        ids.push_back (i % 10 == 0 ? random() >> 33 : random());
        libraries.push_back (record (i, "One", "Same Title", ids.back()));
    }
    signInWith (libraries);

    const auto products = facade().getOwnedProducts();
    ASSERT_EQ (products.size(), 1u);
    std::vector<uint64_t> delivered;
    for (const auto& library : products[0].getLibraries())
        delivered.push_back (library.library_id);
    // Sorted as unsigned 64-bit values; a comparison that narrowed or signed the ids would deliver
    // another order.
    std::sort (ids.begin(), ids.end());
    EXPECT_EQ (delivered, ids);
}
} // namespace
