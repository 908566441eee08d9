/*
 * Builds sample containers in memory, byte by byte. makeMembers supplies the content,
 * makeContainer places the blocks in the order the layout asks for and then records their offsets
 * in the entry table, and putLE writes the head's and the entries' numbers.
 */
#include <VestraneFixtures.h>

#include <algorithm>
#include <cstring>

namespace kwtest
{
void putLE (std::string& bytes, std::size_t at, std::uint64_t value, int count)
{
    if (bytes.size() < at + static_cast<std::size_t> (count))
        bytes.resize (at + static_cast<std::size_t> (count), '\0');
    // The lowest byte goes first: value 0x0102 with count 4 gives 02 01 00 00. Bits above count
    // bytes are dropped.
    for (int i = 0; i < count; ++i, value >>= 8)
        bytes[at + static_cast<std::size_t> (i)] = static_cast<char> (value & 0xff);
}

std::vector<Member> makeMembers (int count)
{
    std::vector<Member> members;
    for (int i = 0; i < count; ++i)
    {
        Member m;
        for (int b = 0; b < 12; ++b)
            m.entryOwnBytes += static_cast<char> (0x10 + i * 3 + b);
        for (int b = 0; b < 40; ++b)
            m.header += static_cast<char> (0x80 + i + b);
        // Lengths differ as well as letters: member 0 has 5 times 'a', member 1 has 12 times 'b'.
        // A mixed-up size or offset thus shows.
        m.data = std::string (static_cast<std::size_t> (5 + 7 * i), static_cast<char> ('a' + i));
        members.push_back (m);
    }
    return members;
}

std::string makeContainer (const std::vector<Member>& members, Layout layout)
{
    const auto n = members.size();
    std::string bytes = "Vestrane";
    putLE (bytes, 8, 1, 4);
    putLE (bytes, 12, n, 4);
    // Reserves the entry table as zeros, because the offsets are known only once the blocks are
    // appended.
    bytes.resize (16 + 32 * n, '\0');

    std::vector<std::uint64_t> headerAt (n), dataAt (n);
    auto append = [&] (const std::string& block) { const auto at = bytes.size(); bytes += block; return at; };

    if (layout == Layout::packed)
    {
        // With two members the table ends at 80, so the 40-byte headers land at 80 and 120 and the
        // data at 160 and 165.
        for (std::size_t i = 0; i < n; ++i)
            headerAt[i] = append (members[i].header);
        for (std::size_t i = 0; i < n; ++i)
            dataAt[i] = append (members[i].data);
    }
    else if (layout == Layout::packedElsewhere)
    {
        for (std::size_t i = 0; i < n; ++i)
            dataAt[i] = append (members[i].data);
        for (std::size_t i = 0; i < n; ++i)
            headerAt[i] = append (members[i].header);
    }
    else
    {
        for (std::size_t i = n; i-- > 0;)
            dataAt[i] = append (members[i].data);
        if (layout == Layout::firstFourPacked)
        {
            for (std::size_t i = 0; i < std::min<std::size_t> (4, n); ++i)
                headerAt[i] = append (members[i].header);
            // The three extra bytes follow the header, so its offset needs no correction; they put
            // these headers 43 apart. With four members or fewer the loop does nothing.
            for (std::size_t i = n; i-- > 4;)
                headerAt[i] = append (members[i].header + "pad");
        }
        else
        {
            for (std::size_t i = n; i-- > 0;)
                headerAt[i] = append ("xx" + members[i].header);
            // append returned the offset of the "xx" filler; the header itself starts two bytes
            // later.
            for (std::size_t i = 0; i < n; ++i)
                headerAt[i] += 2;
        }
    }

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto entry = 16 + 32 * i;
        // The member's 12 own bytes are split around the data size: 8 at the entry's start, 4 at
        // offset 12.
        std::memcpy (&bytes[entry], members[i].entryOwnBytes.data(), 8);
        putLE (bytes, entry + 8, members[i].data.size(), 4);
        std::memcpy (&bytes[entry + 12], members[i].entryOwnBytes.data() + 8, 4);
        putLE (bytes, entry + 16, dataAt[i], 8);
        putLE (bytes, entry + 24, headerAt[i], 8);
    }
    return bytes;
}
} // namespace kwtest
