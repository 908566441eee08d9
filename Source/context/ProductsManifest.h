#pragma once

#include <kwcore/library/OwnedLibrary.h>

#include <juce_core/juce_core.h>

/** The registry of "Products.manifest" in the settings folder: a JSON file that tells the vendor's plug-ins
    where each product's content and plug-in files lie ({"Products": [{"Name": ..., "Paths": {eleven paths}}]}).

    The placeholder entry "Empty" of a new file matches any name in the entry lookup, so the first product
    registered takes its place. The file is written whole, CR LF, to a temporary file renamed into place, and
    every read-change-write holds one process-wide lock.

    A file that exists but does not read as a JSON object is damaged: adding a product keeps it as
    "Products.manifest.bad" (or the next free ".bad.<n>", never replacing an older copy) and starts the file
    afresh; every other operation treats it as empty and leaves it alone. A file that cannot be read is never
    written. Either way one error line is logged.

    Threads: meant for the message thread; safe from any. */
namespace ProductsManifest
{
/** The paths given when a product is registered; an empty File means "not given". */
struct ProductPaths
{
    juce::File content, patches, presets, documents, settings, auComponent, aaxComponent, vst64, vst3_64, vst32, vst3_32;
};

/** The manifest file exists. */
bool exists();

/** Adds the product's entry, or replaces the entry the lookup finds by one that keeps its earlier paths where
    the new ones are empty. */
void addProduct (const juce::String& name, const ProductPaths& paths);

/** Removes the first entry the lookup finds and writes the file back. */
void removeProduct (const juce::String& name);

/** The file exists, has a "Products" list and the lookup finds an entry (the placeholder matches any name). */
bool hasProduct (const juce::String& name);

/** For each entry named exactly so, in order: its "Content", "Patches" and "Presets", and with `all` also
    "Settings", "Documents", "AUComponent", "AAXComponent", "VST_64", "VST3_64", "VST_32" and "VST3_32". */
juce::StringArray getProductPaths (const juce::String& name, bool all);

/** The entries with a plug-in path ("VST", "VST_64", "VST3_64", "VST_32" or "VST3_32") containing "TOVIK". */
int countTovikProducts();

/** Deletes the folders registered under the library's title. A Tovik product that shares its folders with
    other Tovik products loses only its samples, patches and presets folders and stays registered (false).
    Otherwise, when every deletion succeeded, the entry and the library's key in the shared properties file
    are removed too (true). A path is deleted only when mayDeletePath allows it; a refused path counts as a
    failed deletion ("Refusing to delete - <path>"). */
bool deleteProductFolders (const kwcore::OwnedLibrary& library, const juce::String& contentRoot);

/** Whether deleteProductFolders may delete the path: it must be absolute, and (after "." and ".." are
    resolved, and every link above its last component) be none of "/", a mount point, the home folder or one
    of its ancestors, the settings folder or one of its ancestors, or contentRoot itself. */
bool mayDeletePath (const juce::String& path, const juce::String& contentRoot);

/** The entry for a product: {"Name", "Paths": the eleven members in file order, each the full path or ""}. */
juce::var makeProductJson (const juce::String& name, const ProductPaths& paths);
} // namespace ProductsManifest
