/*
 * Implements copying, destruction and filling of a product, keeping each object's alive flag its
 * own.
 */
#include <facade/OwnedProduct.h>

OwnedProduct::OwnedProduct() = default;

// The list omits alive, so its default initialiser makes a new flag; sharing the pointer would let
// one copy's destruction mark the other dead.
OwnedProduct::OwnedProduct (const OwnedProduct& other)
    : libraries (other.libraries), name (other.name), productKey (other.productKey), optimiseResult (other.optimiseResult),
      optimiseCheckPending (other.optimiseCheckPending)
{
}

OwnedProduct& OwnedProduct::operator= (const OwnedProduct& other)
{
    // The flag stays this object's own: it tells about this object, not about the one copied from.
    libraries = other.libraries;
    name = other.name;
    productKey = other.productKey;
    optimiseResult = other.optimiseResult;
    optimiseCheckPending = other.optimiseCheckPending;
    return *this;
}

OwnedProduct::~OwnedProduct() { *alive = false; }

void OwnedProduct::setLibraries (const std::vector<kwcore::OwnedLibrary>& newLibraries)
{
    libraries = newLibraries;
    // An empty list leaves the previous name and key in place.
    if (libraries.empty())
        return;
    name = libraries.front().title_without_version_number;
    productKey = libraries.front().display_group;
}
