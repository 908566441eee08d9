#pragma once

#include <cstdint>

namespace Tandrel
{
/** Hands out the float areas of a caller's block, one after the other, starting at the first 32-byte
    boundary after the object that heads the block. */
class BlockLayout
{
public:
    template <typename Header>
    explicit BlockLayout (Header* header) noexcept
        : next (alignUp (reinterpret_cast<uintptr_t> (header) + sizeof (Header)))
    {
    }

    float* take (int64_t floats) noexcept
    {
        auto* area = reinterpret_cast<float*> (next);
        next += static_cast<uintptr_t> (floats) * sizeof (float);
        return area;
    }

private:
    static uintptr_t alignUp (uintptr_t p) noexcept { return (p + 31u) & ~uintptr_t { 31u }; }

    uintptr_t next;
};
} // namespace Tandrel
