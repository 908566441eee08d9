// Fuzz target: a Products.manifest of any content (the file is the user's to edit) read and changed by the
// registry: the look-ups, removing and adding a product. Checks that nothing crashes or leaks, that adding
// leaves every manifest with a product list holding the product.
#include <FuzzSupport.h>

#include <context/ProductsManifest.h>

#include <kwcore/properties/SettingsFolderFiles.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A private home folder for the whole run, removed when the run ends.
    static const bool homeSet = []
    {
        const auto home = kwfuzz::scratch() / "home";
        std::filesystem::create_directories (home);
        ::setenv ("HOME", home.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        return true;
    }();
    (void) homeSet;

    const auto file = kwcore::getProductsManifestFile();
    file.getParentDirectory().deleteRecursively();
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        return 0;

    ProductsManifest::hasProduct ("Strings");
    ProductsManifest::getProductPaths ("Strings", true);
    ProductsManifest::countTovikProducts();
    ProductsManifest::removeProduct ("Strings");

    ProductsManifest::ProductPaths paths;
    paths.content = juce::File ("/content/Strings");
    ProductsManifest::addProduct ("Strings", paths);
    // A JSON object without a product list is kept as it is; any other manifest now holds the product.
    if (! ProductsManifest::hasProduct ("Strings") && juce::JSON::parse (file.loadFileAsString())["Products"].isArray())
        __builtin_trap();
    return 0;
}
