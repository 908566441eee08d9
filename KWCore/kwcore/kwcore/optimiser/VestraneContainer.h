#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kwcore::Tandrel
{
/** One 32-byte table entry of a sample container. Bytes 0-7 and 12-15 are not interpreted and copied as
    they are; the others hold the data size (int32 at 8), the data offset (int64 at 16) and the offset of the
    40-byte per-file header (int64 at 24), little-endian. */
struct VestraneContainerEntry
{
    static constexpr std::size_t size = 32;
    std::array<std::uint8_t, size> bytes {};

    std::int32_t dataSize() const;
    std::int64_t dataOffset() const;
    std::int64_t headerOffset() const;
    void setDataOffset (std::int64_t offset);
    void setHeaderOffset (std::int64_t offset);
};

/** The table of a sample container ("Vestrane" magic, format version, file count, the entries). The
    per-file headers and data blocks stay in the file: a rewrite copies them from there. */
struct VestraneContainer
{
    static constexpr std::int64_t headerSize = 16;
    static constexpr std::int64_t fileHeaderSize = 40;
    static constexpr std::int32_t maximumFileCount = 0x400000;

    std::int32_t version = 0;
    std::int32_t fileCount = 0;
    std::vector<VestraneContainerEntry> entries;
};

enum class VestraneReadFailure
{
    none,
    unreadable,
    corrupt
};

struct VestraneReadResult
{
    VestraneContainer container;
    VestraneReadFailure failure = VestraneReadFailure::none;
};

/** The result of optimising one container: code 0 packed now, 1 nothing to optimise, 2 unreadable,
    3 corrupt, 4 saving failed; the path is set for codes 2 to 4. */
struct VestraneOptimiseResult
{
    juce::String path;
    std::int32_t code = 0;
};

/** Reads a container's table. Unless tableOnly, also checks that every header and data block lies inside
    the file (a damaged or truncated container is corrupt). Failures are logged. */
VestraneReadResult readVestraneContainer (const juce::File& path, bool tableOnly);

/** Whether the first (up to four) per-file headers are not 40 bytes apart. */
bool needsOptimising (const VestraneContainer& container);

/** Rewrites every entry's offsets to the packed layout: headers right after the table, then the data blocks
    in table order. */
void packVestraneLayout (VestraneContainer& container);

/** The length of the container in packed layout. */
std::int64_t packedVestraneLength (const VestraneContainer& container);

/** Writes the container in packed layout into a temporary file beside it and puts that in its place. The
    headers and data blocks are copied from the file as the given (unpacked, checked) table describes them;
    memory use does not grow with the data. False when anything failed: the container then stays as it was. */
bool writeVestraneContainer (const juce::File& path, const VestraneContainer& container);

/** Checks a container and rewrites it in packed layout when needed. */
VestraneOptimiseResult optimiseVestrane (const juce::File& path);

/** Reads only the table and tells whether the container should be optimised. */
bool isVestraneOptimisationNeeded (const juce::File& path);
} // namespace kwcore::Tandrel
