#pragma once

#include <fftw3.h>

#include <mutex>

namespace Tandrel::FreqDomain
{
/** FFTW's planner is not thread-safe (executing a plan is): every plan in the process is made while this
    lock is held. */
std::mutex& fftwPlannerLock() noexcept;

/** The out-of-place single-precision real plans of one size, r2c (N floats -> N/2 + 1 complex bins) and
    c2r (back, unscaled), made with FFTW_MEASURE on 32-byte aligned arrays. Executing them on other arrays
    (fftwf_execute_dft_r2c / _c2r) needs arrays whose fftwf_alignment_of is 0, and distinct input and
    output. */
struct RealFftwPlans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

/** The plans for 2^order (5..16), made on the first request for that size and shared by every engine of
    the process for its whole life. Thread-safe. Throws std::bad_alloc when FFTW cannot plan. */
const RealFftwPlans& realFftwPlans (int order);
} // namespace Tandrel::FreqDomain
