/*
 * Keeps a JSON file of installed products and their paths, and deletes a product's files by what
 * that file records. Each operation loads the file afresh, so no document is held between calls;
 * an edit changes the loaded document in memory and writes it back whole. The state that load
 * returns decides what may follow: an unreadable file is left untouched, and a damaged one is
 * replaced only after its bytes have been kept. Deletion takes its paths from the manifest, passes
 * each existing target through mayDeletePath, and drops the product's entry last.
 */
#include <context/ProductsManifest.h>

#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedProperties.h>
#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/properties/SiblingTempFile.h>

#include <VECore/Filesystem/Filesystem.h>
#include <VECore/PrivilegedHelper/Client.h>
#include <platform/MountTable.h>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>
#include <optional>

namespace ProductsManifest
{
namespace
{
// The order matters twice: makeProductJson pairs these names by index with the texts of pathTexts,
// and getProductPaths returns the first three or all eleven. A new member needs the same place in
// pathTexts and a new count in getProductPaths.
const char* const pathMembers[] = { "Content", "Patches", "Presets", "Settings", "Documents", "AUComponent",
                                    "AAXComponent", "VST_64", "VST3_64", "VST_32", "VST3_32" };
// Not a subset of pathMembers: "VST" is looked up here although makeProductJson does not write it.
const char* const tovikMarkerMembers[] = { "VST", "VST_64", "VST3_64", "VST_32", "VST3_32" };
const juce::String placeholderName ("Empty");

/** The starting document, as text: the placeholder entry, with the comma after it that the JSON reader takes. */
const char* const startingDocument = "{\n"
                                     "  \"Products\": [\n"
                                     "    {\n"
                                     "      \"Name\": \"Empty\",\n"
                                     "      \"Paths\": {\n"
                                     "        \"Content\": \"\",\n"
                                     "        \"Patches\": \"\",\n"
                                     "        \"Presets\": \"\",\n"
                                     "        \"Settings\": \"\",\n"
                                     "        \"Documents\": \"\",\n"
                                     "        \"AUComponent\": \"\",\n"
                                     "        \"AAXComponent\": \"\",\n"
                                     "        \"VST_64\": \"\",\n"
                                     "        \"VST3_64\": \"\",\n"
                                     "        \"VST_32\": \"\",\n"
                                     "        \"VST3_32\": \"\"\n"
                                     "      }\n"
                                     "    },\n"
                                     "  ]\n"
                                     "}\n";

/** A JSON object; juce::var counts arrays as objects too. */
bool isJsonObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

// Held by addProduct and removeProduct from load to write; without it two threads could load the
// same document and the later write would lose the earlier change. Being a local static, it is
// built on first use.
std::recursive_mutex& manifestLock()
{
    static std::recursive_mutex lock;
    return lock;
}

juce::File manifestFile() { return kwcore::getProductsManifestFile(); }

/** The paths in file order. */
juce::StringArray pathTexts (const ProductPaths& paths)
{
    juce::StringArray texts;
    for (const auto* file : { &paths.content, &paths.patches, &paths.presets, &paths.settings, &paths.documents, &paths.auComponent,
                              &paths.aaxComponent, &paths.vst64, &paths.vst3_64, &paths.vst32, &paths.vst3_32 })
        texts.add (file->getFullPathName());
    return texts;
}

// The document may be used only in state ok. The bytes are filled for a damaged file too, because
// keepDamagedCopy needs them exactly as read.
struct Loaded
{
    enum State
    {
        missing,
        ok,
        damaged,   ///< not a JSON object
        unreadable ///< exists, but could not be read
    };
    State state = missing;
    juce::var document;
    std::string bytes;
};

// Tells a failed read (nullopt) from an empty file (an empty string); load treats the first as
// unreadable and the second as damaged.
std::optional<std::string> readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return std::nullopt;
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

Loaded load (const juce::File& file)
{
    Loaded loaded;
    // Tested apart from reading, since addProduct starts a new document for a missing file; an
    // existing file that merely failed to read must not be taken for one.
    if (! VECore::Filesystem::exists (file.getFullPathName()))
        return loaded;
    const auto bytes = readBytes (file);
    if (! bytes)
    {
        loaded.state = Loaded::unreadable;
        spdlog::error ("Unable to read {} - it is left as it is", file.getFullPathName().toStdString());
        return loaded;
    }
    loaded.bytes = *bytes;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (bytes->data(), static_cast<int> (bytes->size())), loaded.document);
    // A successful parse is not enough: a top-level array is valid JSON but has no members to look
    // up, so it counts as damaged.
    if (result.failed() || ! isJsonObject (loaded.document))
    {
        loaded.state = Loaded::damaged;
        spdlog::error ("{} is not a valid products manifest: {}", file.getFullPathName().toStdString(),
                       result.failed() ? result.getErrorMessage().toStdString() : std::string ("no JSON object"));
        return loaded;
    }
    loaded.state = Loaded::ok;
    return loaded;
}

// Existing CR LF pairs are reduced to LF first; replacing LF directly would turn them into CR CR
// LF. The parent folder is created before the file is replaced, so a first write works in a folder
// that does not exist yet.
bool writeText (const juce::File& file, const juce::String& text)
{
    // Every line end CR LF, whatever the writer used.
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    const auto utf8 = crlf.toStdString();
    juce::String error;
    if (! file.getParentDirectory().createDirectory().wasOk() || ! kwcore::replaceFileAtomically (file, utf8.data(), utf8.size(), error))
    {
        spdlog::error ("Unable to write {}: {}", file.getFullPathName().toStdString(), error.toStdString());
        return false;
    }
    return true;
}

bool writeDocument (const juce::File& file, const juce::var& document) { return writeText (file, juce::JSON::toString (document, false, 15)); }

/** Keeps a damaged file's bytes beside it, never over an older copy; false when it could not be kept. */
bool keepDamagedCopy (const juce::File& file, const std::string& bytes)
{
    // The names tried are the file's own with ".bad", then ".bad.1" up to ".bad.999". A taken name
    // is passed over unless it holds the same bytes, so meeting the same damage again adds no
    // further copy.
    for (int n = 0; n < 1000; ++n)
    {
        const juce::File copy (file.getFullPathName() + ".bad" + (n == 0 ? juce::String() : "." + juce::String (n)));
        if (VECore::Filesystem::exists (copy.getFullPathName()))
        {
            if (readBytes (copy) == bytes)
                return true; // kept already
            continue;
        }
        juce::String error;
        if (kwcore::replaceFileAtomically (copy, bytes.data(), bytes.size(), error))
        {
            spdlog::error ("The damaged products manifest was kept as {}", copy.getFullPathName().toStdString());
            return true;
        }
        spdlog::error ("Unable to keep the damaged products manifest: {}", error.toStdString());
        return false;
    }
    spdlog::error ("Unable to keep the damaged products manifest {}: too many copies", file.getFullPathName().toStdString());
    return false;
}

// Null when "Products" is absent or not an array. The pointer leads into the array that the
// document shares by reference, so changes made through it are changes to the document, even a
// const one, and it must not outlive the document.
juce::Array<juce::var>* productsOf (const juce::var& document) { return document["Products"].getArray(); }

// The type is checked because juce::var converts other values to text: a numeric Name of 5 would
// otherwise match "5". The comparison is case-sensitive.
bool isNamed (const juce::var& entry, const juce::String& name)
{
    const auto& value = entry["Name"];
    return value.isString() && value.toString() == name;
}

/** Index of the first entry named so or holding the placeholder; -1 when none. */
int findProduct (const juce::var& document, const juce::String& name)
{
    const auto* products = productsOf (document);
    if (products == nullptr)
        return -1;
    for (int i = 0; i < products->size(); ++i)
        if (isNamed (products->getReference (i), name) || isNamed (products->getReference (i), placeholderName))
            return i;
    return -1;
}

/** The entry with the earlier paths kept where the new ones are empty; the old entry when its paths are no
    object. */
juce::var mergeProductPaths (const juce::var& entry, const juce::String& name, const ProductPaths& paths)
{
    // For example, old Content "/a" and Presets "/p" merged with new Content "/b" and an empty
    // Presets give "/b" and "/p". An empty path therefore means "unchanged", and addProduct cannot
    // be used to clear one.
    const auto& oldPaths = entry["Paths"];
    if (! isJsonObject (oldPaths))
        return entry;
    auto merged = makeProductJson (name, paths);
    auto* mergedPaths = merged["Paths"].getDynamicObject();
    for (const auto* member : pathMembers)
        if (mergedPaths->getProperty (member).toString().isEmpty())
            mergedPaths->setProperty (member, oldPaths[member]);
    return merged;
}
} // namespace

// Each new DynamicObject is reference-counted and owned by the var it is put into, so nothing is
// deleted by hand. A path left as a default File is written as "".
juce::var makeProductJson (const juce::String& name, const ProductPaths& paths)
{
    auto* pathsObject = new juce::DynamicObject();
    const auto texts = pathTexts (paths);
    for (int i = 0; i < texts.size(); ++i)
        pathsObject->setProperty (pathMembers[i], texts[i]);
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("Name", name);
    entry->setProperty ("Paths", juce::var (pathsObject));
    return juce::var (entry);
}

bool exists() { return VECore::Filesystem::exists (manifestFile().getFullPathName()); }

void addProduct (const juce::String& name, const ProductPaths& paths)
{
    std::lock_guard guard (manifestLock());
    const auto file = manifestFile();
    auto loaded = load (file);
    if (loaded.state == Loaded::unreadable)
        return;
    // The damaged bytes are saved before the starting document replaces them; if that fails, the
    // product is not added and the file stays as it was.
    if (loaded.state == Loaded::damaged && ! keepDamagedCopy (file, loaded.bytes))
        return;
    if (loaded.state != Loaded::ok)
    {
        if (! writeText (file, startingDocument))
            return;
        // Loaded back from disk instead of assumed, so the code below works on the same parsed
        // form whether the file is new or old.
        loaded = load (file);
        if (loaded.state != Loaded::ok)
            return;
    }

    if (auto* products = productsOf (loaded.document))
    {
        const auto entry = makeProductJson (name, paths);
        // In a new file the search finds the "Empty" entry at index 0. Its paths are all empty, so
        // the merge yields just the new product, which takes the placeholder's place. Adding the
        // same name again updates that entry rather than appending a second.
        if (const auto index = findProduct (loaded.document, name); index >= 0)
            products->set (index, mergeProductPaths (products->getReference (index), name, paths));
        else
            products->add (entry);
    }
    writeDocument (file, loaded.document);
}

void removeProduct (const juce::String& name)
{
    std::lock_guard guard (manifestLock());
    const auto file = manifestFile();
    const auto loaded = load (file);
    if (loaded.state != Loaded::ok)
        return;
    // An index of 0 or more is found only when the products array exists, so the pointer needs no
    // check of its own.
    if (const auto index = findProduct (loaded.document, name); index >= 0)
        productsOf (loaded.document)->remove (index);
    writeDocument (file, loaded.document);
}

bool hasProduct (const juce::String& name)
{
    const auto loaded = load (manifestFile());
    return loaded.state == Loaded::ok && findProduct (loaded.document, name) >= 0;
}

// Paths come in the order of pathMembers, and several entries of the same name each add theirs. A
// missing or empty member still adds "", so callers have to skip empty texts. Without a usable
// manifest the result is empty.
juce::StringArray getProductPaths (const juce::String& name, bool all)
{
    juce::StringArray result;
    const auto loaded = load (manifestFile());
    const auto* products = loaded.state == Loaded::ok ? productsOf (loaded.document) : nullptr;
    if (products == nullptr)
        return result;
    for (const auto& entry : *products)
    {
        const auto& paths = entry["Paths"];
        if (! isNamed (entry, name) || ! isJsonObject (paths))
            continue;
        for (int i = 0; i < (all ? 11 : 3); ++i)
            result.add (paths[pathMembers[i]].toString());
    }
    return result;
}

int countTovikProducts()
{
    const auto loaded = load (manifestFile());
    const auto* products = loaded.state == Loaded::ok ? productsOf (loaded.document) : nullptr;
    if (products == nullptr)
        return 0;
    int count = 0;
    for (const auto& entry : *products)
    {
        const auto& paths = entry["Paths"];
        if (! isJsonObject (paths))
            continue;
        // One match is enough: the break keeps a product with both a VST_64 and a VST3_64 path
        // from being counted twice. The search is case-sensitive.
        for (const auto* member : tovikMarkerMembers)
            if (paths[member].isString() && paths[member].toString().contains ("TOVIK"))
            {
                ++count;
                break;
            }
    }
    return count;
}

namespace
{
/** The path with "." and ".." resolved and every link above its last component followed. */
std::filesystem::path resolved (const std::filesystem::path& path)
{
    std::error_code error;
    auto normal = path.lexically_normal();
    // The last component is put back unresolved, so a link is judged by its own place and not by
    // what it points to. With /data a link to /mnt/d, /data/x/../Kit becomes /mnt/d/Kit.
    if (normal.has_filename() && normal.has_parent_path())
        return std::filesystem::weakly_canonical (normal.parent_path(), error) / normal.filename();
    auto canonical = std::filesystem::weakly_canonical (normal, error);
    return error ? normal : canonical;
}

/** a equals b, or a is a folder above b. */
bool isAtOrAbove (const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Compares whole components, not text: /home/us is not above /home/user, though its text is a
    // prefix. /home is above /home/user, while /home/user/Music is not, because b runs out first.
    auto aPart = a.begin();
    auto bPart = b.begin();
    for (; aPart != a.end(); ++aPart, ++bPart)
    {
        if (aPart->empty() && std::next (aPart) == a.end())
            break; // a trailing separator
        if (bPart == b.end() || *aPart != *bPart)
            return false;
    }
    return true;
}

std::filesystem::path pathOf (const juce::String& text) { return resolved (std::filesystem::path (text.toStdString())); }
} // namespace

// Answers whether a path read from the manifest may be removed with everything in it. The tests go
// from cheap to costly, and each can only refuse; both sides are resolved before comparison, so
// another spelling of a protected folder is recognised too.
bool mayDeletePath (const juce::String& path, const juce::String& contentRoot)
{
    if (path.isEmpty() || ! std::filesystem::path (path.toStdString()).is_absolute())
        return false;
    const auto target = pathOf (path);
    if (target == target.root_path())
        return false;
    const auto mounts = plat::MountTable::read ("/proc/self/mountinfo");
    // Only the mount point itself is refused here: with a volume at /media/samples, that folder is
    // rejected and /media/samples/Kit goes on to the next tests.
    for (const auto& mount : mounts.entries())
        if (target == resolved (mount.mountPoint))
            return false;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // Removing a folder above the home or settings folder would take that folder with it, hence
    // the test upwards. Folders below them pass.
    for (const auto& protectedFolder : { home, kwcore::getSettingsFolder().getFullPathName() })
        if (protectedFolder.isNotEmpty() && isAtOrAbove (target, pathOf (protectedFolder)))
            return false;
    // The content root is refused because it is the common parent of the libraries' installation
    // folders; those folders themselves pass. An empty root skips the test.
    return ! (contentRoot.isNotEmpty() && target == pathOf (contentRoot));
}

// Returns true only when every recorded path was removed or already gone and the entry and
// settings were then dropped. After a failure the entry stays, so a later call can still find the
// paths.
bool deleteProductFolders (const kwcore::OwnedLibrary& library, const juce::String& contentRoot)
{
    bool full = true;
    if (library.is_tovik)
    {
        const auto samples = juce::File (contentRoot).getChildFile (library.installation_folder).getChildFile ("Samples");
        const auto sharedFolders = samples.findChildFiles (juce::File::findDirectories, false, "*");
        // The count includes this library if it is recorded, so more than 1 means another one
        // remains. The names of the sample folders are not examined, just their number.
        if (countTovikProducts() > 1 || sharedFolders.size() > 1)
            full = false; // other Tovik products share the folders
    }

    const auto name = library.title_without_version_number;
    // When the folders are shared, only Content, Patches and Presets are fetched and deleted; the
    // method then returns false and leaves the entry and the settings in place.
    const auto paths = getProductPaths (name, full);
    bool failed = false;
    for (const auto& path : paths)
    {
        if (path.isEmpty())
            continue;
        auto target = path;
        if (! VECore::Filesystem::exists (target))
        {
            const juce::File missing (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
            // Looks beside the missing path for a file whose full path contains it: with /p/Kit
            // absent, /p/Kit.so would be taken. Folders are not considered, and the first match
            // ends the search.
            for (const auto& candidate : missing.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
                if (candidate.getFullPathName().contains (missing.getFullPathName()))
                {
                    target = candidate.getFullPathName();
                    break;
                }
        }
        // A path that is gone is logged but is no failure, so a product whose files were removed
        // by other means can still leave the manifest.
        if (! VECore::Filesystem::exists (target))
        {
            spdlog::error ("File not found - {}", target.toStdString());
            continue;
        }
        // Tests the target rather than the recorded path, since the search above may have replaced
        // it. It has to come before both ways of deleting, the second of which runs with the
        // helper's rights.
        if (! mayDeletePath (target, contentRoot))
        {
            spdlog::error ("Refusing to delete - {}", target.toStdString());
            failed = true;
            continue;
        }
        if (VECore::Filesystem::removeAll (target))
            continue;
        // The helper is a second try, made only after the ordinary removal failed; a null client
        // counts as a failure of this path, and the loop goes on with the others.
        if (auto helper = VECore::PrivilegedHelper::makeClient(); helper != nullptr && helper->removeAll (VECore::Filesystem::Path (target)))
            continue;
        spdlog::error ("Failed to delete - {}", target.toStdString());
        failed = true;
    }

    if (failed || ! full)
        return false;

    // The paths were read from this entry, so it is removed only after they have been dealt with.
    removeProduct (name);
    const auto propertiesFile = kwcore::getSharedPropertiesFile (false);
    const auto key = library.tandrel_settings_key;
    spdlog::info ("registering settings with key {} in {}", key.toStdString(), propertiesFile.getFullPathName().toStdString());
    spdlog::info ("loading existing settings");
    kwcore::updateSharedPropertiesFile (propertiesFile, [&key] (kwcore::SharedProperties& table)
    {
        spdlog::info ("removing settings for {}", key.toStdString());
        kwcore::removeSharedPropertiesKey (table, key);
    });
    return true;
}
} // namespace ProductsManifest
