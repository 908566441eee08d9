#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace Tandrel::FreqDomain
{
/** An owned, zeroed block of floats whose start is 32-byte aligned (enough for every vector width FFTW
    and the compiler use here). Allocation failure throws std::bad_alloc, so a block is never left empty
    for a later transform to write through. Not copyable; movable. */
class AlignedFloats
{
public:
    static constexpr std::align_val_t alignment { 32 };

    AlignedFloats() noexcept = default;
    explicit AlignedFloats (size_t count)
        : data (static_cast<float*> (::operator new (bytesFor (count), alignment))), count (count)
    {
        std::memset (data, 0, bytesFor (count));
    }
    ~AlignedFloats() { release(); }

    AlignedFloats (AlignedFloats&& other) noexcept : data (other.data), count (other.count)
    {
        other.data = nullptr;
        other.count = 0;
    }
    AlignedFloats& operator= (AlignedFloats&& other) noexcept
    {
        if (this != &other)
        {
            release();
            data = other.data;
            count = other.count;
            other.data = nullptr;
            other.count = 0;
        }
        return *this;
    }
    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;

    float* get() const noexcept { return data; }
    size_t size() const noexcept { return count; }
    float& operator[] (size_t i) const noexcept { return data[i]; }

private:
    static size_t bytesFor (size_t n) noexcept { return n == 0 ? sizeof (float) : n * sizeof (float); }
    void release() noexcept
    {
        if (data != nullptr)
            ::operator delete (data, alignment);
        data = nullptr;
    }

    float* data = nullptr;
    size_t count = 0;
};
} // namespace Tandrel::FreqDomain
