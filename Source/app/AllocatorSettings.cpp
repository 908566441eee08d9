/*
 * Passes both limits to mallopt, trying the second even if the first fails.
 */
#include <app/AllocatorSettings.h>

#include <malloc.h>

bool AllocatorSettings::apply()
{
    const bool mapped = ::mallopt (M_MMAP_THRESHOLD, heapBlockLimit) == 1;
    const bool trimmed = ::mallopt (M_TRIM_THRESHOLD, keptFreeTop) == 1;
    return mapped && trimmed;
}
