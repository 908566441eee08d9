#include <CoreLib/extras/fft/FftwPlans.h>

#include <array>
#include <new>

namespace Tandrel::FreqDomain
{
std::mutex& fftwPlannerLock() noexcept
{
    static std::mutex lock;
    return lock;
}

const RealFftwPlans& realFftwPlans (int order)
{
    // Kept to the end of the process: engines may be destroyed during static destruction, after any
    // owner of the plans would be.
    static std::array<RealFftwPlans, 17> plans {};

    const std::lock_guard<std::mutex> guard (fftwPlannerLock());
    auto& entry = plans.at (static_cast<size_t> (order));
    if (entry.forward != nullptr)
        return entry;

    const int n = 1 << order;
    // Planning with FFTW_MEASURE overwrites the arrays, so it gets its own.
    auto* real = static_cast<float*> (fftwf_malloc (sizeof (float) * static_cast<size_t> (n)));
    auto* bins = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * static_cast<size_t> (n / 2 + 1)));
    RealFftwPlans made;
    if (real != nullptr && bins != nullptr)
    {
        made.forward = fftwf_plan_dft_r2c_1d (n, real, bins, FFTW_MEASURE);
        made.inverse = fftwf_plan_dft_c2r_1d (n, bins, real, FFTW_MEASURE);
    }
    fftwf_free (real);
    fftwf_free (bins);

    if (made.forward == nullptr || made.inverse == nullptr)
    {
        if (made.forward != nullptr)
            fftwf_destroy_plan (made.forward);
        if (made.inverse != nullptr)
            fftwf_destroy_plan (made.inverse);
        throw std::bad_alloc();
    }
    entry = made;
    return entry;
}
} // namespace Tandrel::FreqDomain
