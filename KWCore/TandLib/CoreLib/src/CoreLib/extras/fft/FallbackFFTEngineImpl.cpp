/*
 * Carries a real transform on a full complex one: the forward direction widens the samples to
 * complex and keeps bins 0 to N/2, the inverse rebuilds the other bins by symmetry and keeps the
 * real parts. Both directions share the two buffers, each overwriting what the last call left.
 */
#include <CoreLib/extras/fft/FallbackFFTEngineImpl.h>

namespace Tandrel::FreqDomain::Fallback
{
// The members initialise in declaration order, so order must stay declared before fft, which is
// built from it.
FFTEngineImpl::FFTEngineImpl (int requestedOrder)
    : FFTEngineBase (1 << clampOrder (requestedOrder)),
      order (clampOrder (requestedOrder)),
      bufferLength (2 * size),
      fft (order),
      timeBuffer (static_cast<size_t> (size)),
      frequencyBuffer (static_cast<size_t> (size))
{
}

void FFTEngineImpl::forwardTransform (float* spectrum, const float* signal, float*)
{
    const int half = size / 2;
    for (int i = 0; i < size; ++i)
        timeBuffer[static_cast<size_t> (i)] = { signal[i], 0.0f };

    fft.perform (timeBuffer.data(), frequencyBuffer.data(), false);

    for (int j = 0; j <= half; ++j)
        spectrum[j] = frequencyBuffer[static_cast<size_t> (j)].real();
    // Bins 0 and N/2 of a real signal have no imaginary part, which leaves index N/2 free for the
    // Nyquist value.
    for (int j = 1; j < half; ++j)
        spectrum[half + j] = frequencyBuffer[static_cast<size_t> (j)].imag();
}

void FFTEngineImpl::inverseTransform (const float* spectrum, float* signal, float*)
{
    const int half = size / 2;
    // The full Hermitian spectrum: bins above N/2 are the conjugates of those below.
    frequencyBuffer[0] = { spectrum[0], 0.0f };
    frequencyBuffer[static_cast<size_t> (half)] = { spectrum[half], 0.0f };
    for (int j = 1; j < half; ++j)
    {
        const std::complex<float> bin { spectrum[j], spectrum[half + j] };
        frequencyBuffer[static_cast<size_t> (j)] = bin;
        // With N = 32, bin 3 is also written, conjugated, to bin 29.
        frequencyBuffer[static_cast<size_t> (size - j)] = std::conj (bin);
    }

    // JUCE's inverse divides by N.
    fft.perform (frequencyBuffer.data(), timeBuffer.data(), true);

    for (int i = 0; i < size; ++i)
        signal[i] = timeBuffer[static_cast<size_t> (i)].real();
}
} // namespace Tandrel::FreqDomain::Fallback
