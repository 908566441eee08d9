// The product record: its libraries, name and key, and an alive flag of each object's own.

#include <facade/OwnedProduct.h>

#include <gtest/gtest.h>

namespace
{
// Sets just the two fields the product draws on: the first library's title becomes its name and
// the display group its key. The rest keeps its defaults.
kwcore::OwnedLibrary library (const char* title, const char* group)
{
    kwcore::OwnedLibrary record;
    record.title_without_version_number = title;
    record.display_group = group;
    return record;
}

TEST (OwnedProduct, TakesItsNameAndKeyFromTheFirstLibraryOfANonEmptyList)
{
    OwnedProduct product;
    EXPECT_TRUE (product.getLibraries().empty());
    EXPECT_EQ (product.getName(), "");
    EXPECT_EQ (product.getProductKey(), "");

    product.setLibraries ({ library ("Strings", "Orchestra"), library ("Brass", "Winds") });
    EXPECT_EQ (product.getLibraries().size(), 2u);
    EXPECT_EQ (product.getName(), "Strings");
    EXPECT_EQ (product.getProductKey(), "Orchestra");

    product.setLibraries ({});
    EXPECT_TRUE (product.getLibraries().empty());
    EXPECT_EQ (product.getName(), "Strings") << "an empty list leaves the name and key";
    EXPECT_EQ (product.getProductKey(), "Orchestra");
}

TEST (OwnedProduct, EachObjectHasAnAliveFlagOfItsOwn)
{
    OwnedProduct original;
    original.setLibraries ({ library ("Strings", "Orchestra") });

    // A strong reference taken from the weak one the product hands out. It keeps the flag readable
    // after the copy is destroyed; with the weak reference alone there might be nothing left to
    // load below.
    std::shared_ptr<const std::atomic<bool>> heldByAJob;
    {
        OwnedProduct copy (original);
        EXPECT_EQ (copy.getName(), "Strings");
        heldByAJob = copy.getAliveFlag().lock();
        ASSERT_NE (heldByAJob, nullptr);
        EXPECT_TRUE (heldByAJob->load());

        // Assignment brings over libraries, name and key but not the flag. A shared flag would
        // turn false for both objects as soon as either one was destroyed.
        OwnedProduct assigned;
        assigned = copy;
        EXPECT_EQ (assigned.getProductKey(), "Orchestra");
        EXPECT_NE (assigned.getAliveFlag().lock(), heldByAJob) << "assignment keeps the object's own flag";
    }
    EXPECT_FALSE (heldByAJob->load()) << "the copy is gone";
    EXPECT_TRUE (original.isAlive()) << "the product it was copied from lives on";
}
} // namespace
