#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** Sample containers made from the format's table, for the optimiser's tests: a 16-byte head ("Vestrane",
    format version, file count), one 32-byte entry per file, then the per-file headers and data blocks. */
namespace kwtest
{
/** Writes the low count bytes of value little-endian at offset at, growing the text when needed. */
void putLE (std::string& bytes, std::size_t at, std::uint64_t value, int count);

/** The content of one packed file: entry's own bytes, its 40-byte header and its data. */
struct Member
{
    std::string entryOwnBytes; // 12 bytes: 0-7 and 12-15 of the entry
    std::string header;        // 40 bytes
    std::string data;
};

/** count members, each with bytes of its own. */
std::vector<Member> makeMembers (int count);

enum class Layout
{
    packed,
    scattered,         ///< data first (reversed), then the headers in reverse order
    firstFourPacked,   ///< the first four headers 40 apart, the rest scattered
    packedElsewhere    ///< headers 40 apart but after the data
};

/** A container built from the format table, with the members in the given layout. */
std::string makeContainer (const std::vector<Member>& members, Layout layout);
} // namespace kwtest
