#pragma once

/** The heap settings the program runs with, set once at start.

    glibc maps every block above 128 KB apart and gives freed memory at the top of a heap back to the system
    at once. A decoded 464-pixel product picture is 861 KB, so each picture the download workers check, and
    each the grid's tiles decode, was mapped, touched page by page and unmapped again, and every unmap stops
    all of the program's threads for a flush of their address translations: while a grid's pictures
    downloaded, showing the grid took up to twice as long. Blocks up to 8 MB now come from the heaps, which
    keep up to 32 MB free at their top.

    Threading: `apply` changes the whole process; the program calls it once, first thing at start. */
struct AllocatorSettings
{
    /** Largest block served from a heap; larger ones are mapped apart. */
    static constexpr int heapBlockLimit = 8 * 1024 * 1024;
    /** Free memory at a heap's top kept for later blocks before it goes back to the system. */
    static constexpr int keptFreeTop = 32 * 1024 * 1024;

    /** Sets both; false when the allocator refused either. */
    static bool apply();
};
