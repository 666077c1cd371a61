#include "engine/clean_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pitch {

namespace {

constexpr double halfPi = pi / 2.0;
constexpr int32_t firstOffset = -2;  // the kernel reaches from 2 bins below to 3 above

// Sum of e^(-2 pi i nu m / N) over m = -(N/2 - 1) to N/2 - 1: the transform of
// a frame of ones centred on the frame's middle sample. Real, since the range
// is symmetric.
double centredOnesTransform(double nu) noexcept {
    const double denominator = std::sin(pi * nu / frameSize);
    if (std::fabs(denominator) < 1e-15)
        return frameSize - 1;
    return std::sin(pi * nu * (frameSize - 1) / frameSize) / denominator;
}

// Transform of the squared Hann window centred on the frame's middle, at nu
// bins: 0.375 + 0.5 cos + 0.125 cos 2, each cosine split into two
// exponentials. (The squared window is what a tone meets twice, at analysis
// and at overlap-add.)
double squaredWindowTransform(double nu) noexcept {
    return 0.375 * centredOnesTransform(nu) + 0.25 * (centredOnesTransform(nu - 1.0) + centredOnesTransform(nu + 1.0)) +
           0.0625 * (centredOnesTransform(nu - 2.0) + centredOnesTransform(nu + 2.0));
}

// Solves a x = b for a small dense system by elimination with partial
// pivoting; a and b are overwritten.
template <int32_t n>
void solve(double (&a)[n][n], double (&b)[n], double (&x)[n]) noexcept {
    for (int32_t column = 0; column < n; ++column) {
        int32_t pivot = column;
        for (int32_t row = column + 1; row < n; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
                pivot = row;
        if (pivot != column) {
            std::swap(a[pivot], a[column]);
            std::swap(b[pivot], b[column]);
        }
        for (int32_t row = column + 1; row < n; ++row) {
            const double factor = a[row][column] / a[column][column];
            for (int32_t k = column; k < n; ++k)
                a[row][k] -= factor * a[column][k];
            b[row] -= factor * b[column];
        }
    }
    for (int32_t row = n - 1; row >= 0; --row) {
        double sum = b[row];
        for (int32_t k = row + 1; k < n; ++k)
            sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
}

// Brings a phase into [-pi, pi).
double wrap(double phase) noexcept { return phase - twoPi * std::floor((phase + pi) / twoPi); }

}  // namespace

void designShiftKernel(double fraction, float weights[kernelTaps]) noexcept {
    // A kernel with weights K_o for the offsets o multiplies each frame, seen
    // from its middle sample m, by E(m) = sum K_o e^(2 pi i (o - fraction) m/N)
    // relative to the exact move. A steady tone then sums, over the frames,
    // squared window times E; that sum is constant (no ripple at the hop
    // rate) when the transform of squared window times E vanishes at every
    // multiple of 4 bins but 0, and has the unshifted gain when its value at
    // 0 is that of the squared window alone. Within those conditions the
    // weights keep E closest to 1 where the squared window weighs the frame.
    constexpr int32_t gains = 5;  // at 0, +-4 and +-8 bins (beyond, the transform is negligible)
    constexpr int32_t n = kernelTaps + gains;
    constexpr double gainBins[gains] = {0.0, 4.0, -4.0, 8.0, -8.0};
    double a[n][n] = {};
    double b[n] = {};
    for (int32_t j = 0; j < kernelTaps; ++j) {
        const double position = (j + firstOffset) - fraction;
        for (int32_t l = 0; l < kernelTaps; ++l)
            a[j][l] = 2.0 * squaredWindowTransform(static_cast<double>(j - l));
        b[j] = 2.0 * squaredWindowTransform(position);
        for (int32_t c = 0; c < gains; ++c) {
            const double value = squaredWindowTransform(gainBins[c] - position);
            a[j][kernelTaps + c] = value;
            a[kernelTaps + c][j] = value;
        }
    }
    b[kernelTaps] = squaredWindowTransform(0.0);
    double x[n] = {};
    solve(a, b, x);
    for (int32_t j = 0; j < kernelTaps; ++j) {
        // Neighbouring bins of a Hann-windowed tone alternate in sign; the
        // kernel works on the alternation removed and puts it back.
        const double sign = ((j + firstOffset) & 1) != 0 ? -1.0 : 1.0;
        weights[j] = static_cast<float>(sign * x[j]);
    }
}

void keepSpectrum(const float* workBuffer, CleanState& state) noexcept {
    std::memcpy(state.previousSpectrum, workBuffer, sizeof(float) * 2 * binCount);
}

void restartPhases(CleanState& state) noexcept { std::fill(state.ownerPhase, state.ownerPhase + paddedBins, 0.0); }

namespace {

// Adds region [first, last] of `spectrum`, moved up by `shift` whole bins and
// then by the kernel's fraction, times the complex factor (re, im), to the
// output bins 0 to 1024 of `output`.
void addMovedRegion(const float* spectrum, int32_t first, int32_t last, int32_t shift, const float* kernel, float re,
                    float im, float* output) noexcept {
    float wr[kernelTaps];
    float wi[kernelTaps];
    for (int32_t j = 0; j < kernelTaps; ++j) {
        wr[j] = kernel[j] * re;
        wi[j] = kernel[j] * im;
    }
    const int32_t lowest = first + shift + firstOffset;
    const int32_t highest = last + shift + firstOffset + kernelTaps - 1;
    if (lowest >= 0 && highest < binCount) {
        // The whole moved region lies within the output (nearly always):
        // every source bin adds to its six targets.
        float* target = output + 2 * lowest;
        for (int32_t k = first; k <= last; ++k, target += 2) {
            const float xr = spectrum[2 * k];
            const float xi = spectrum[2 * k + 1];
            for (int32_t j = 0; j < kernelTaps; ++j) {
                target[2 * j] += wr[j] * xr - wi[j] * xi;
                target[2 * j + 1] += wr[j] * xi + wi[j] * xr;
            }
        }
        return;
    }
    for (int32_t j = 0; j < kernelTaps; ++j) {
        const int32_t offset = shift + j + firstOffset;
        const int32_t from = std::max(first, -offset);
        const int32_t to = std::min(last, binCount - 1 - offset);
        const float* source = spectrum + 2 * from;
        float* target = output + 2 * (from + offset);
        for (int32_t k = 0; k <= to - from; ++k) {
            const float xr = source[2 * k];
            const float xi = source[2 * k + 1];
            target[2 * k] += wr[j] * xr - wi[j] * xi;
            target[2 * k + 1] += wr[j] * xi + wi[j] * xr;
        }
    }
}

// The tap whose band holds frequency f (Hz), or -1: tap 1 takes 0 <= f <= b0,
// tap n takes b(n-2) < f <= b(n-1). A frequency that is not a number is in no
// band.
int32_t tapOf(double f, const TapValues& taps) noexcept {
    if (f >= 0.0 && f <= taps.bandLimits[0])
        return 0;
    for (int32_t tap = 1; tap < 4; ++tap)
        if (f > taps.bandLimits[tap - 1] && f <= taps.bandLimits[tap])
            return tap;
    return -1;
}

}  // namespace

void synthesiseClean(const SharedTransforms& tables, const TapValues& taps, float binWidth, CleanState& state,
                     float* workBuffer) noexcept {
    float* const current = state.currentSpectrum;
    const float* const previous = state.previousSpectrum;
    std::memcpy(current, workBuffer, sizeof(float) * 2 * binCount);
    std::fill(workBuffer, workBuffer + 2 * frameSize, 0.0f);

    float loudest = 0.0f;
    for (int32_t k = 0; k < binCount; ++k) {
        const float re = current[2 * k];
        const float im = current[2 * k + 1];
        state.power[k] = re * re + im * im;
        loudest = std::max(loudest, state.power[k]);
    }
    // Peaks stand above their left neighbour, not below their right one, and
    // less than 60 dB below the loudest bin. A real frame's spectrum mirrors
    // at 0 and at the top bin, so those bins' outer neighbours are their
    // inner ones.
    const float threshold = loudest * 1e-6f;
    const float* power = state.power;
    auto isPeak = [power, threshold](int32_t k) noexcept {
        const float left = power[k == 0 ? 1 : k - 1];
        const float right = power[k == binCount - 1 ? k - 1 : k + 1];
        return power[k] > threshold && power[k] > left && power[k] >= right;
    };

    const double width = binWidth;
    int32_t peak = 0;
    while (peak < binCount && !isPeak(peak))
        ++peak;
    int32_t regionStart = 0;
    while (peak < binCount) {
        int32_t next = peak + 1;
        while (next < binCount && !isPeak(next))
            ++next;
        // The peak owns the bins up to half-way to its neighbours.
        const int32_t regionEnd = next < binCount ? (peak + next) / 2 : binCount - 1;

        // True frequency from the phase change since the previous frame,
        // less the advance of a tone on the bin's centre (k quarter turns).
        const double re = current[2 * peak];
        const double im = current[2 * peak + 1];
        const double previousRe = previous[2 * peak];
        const double previousIm = previous[2 * peak + 1];
        const double change = std::atan2(im * previousRe - re * previousIm, re * previousRe + im * previousIm);
        const double deviation = wrap(change - (peak & 3) * halfPi);
        const double bins = peak + deviation / halfPi;
        const int32_t tap = tapOf(bins * width, taps);
        double phase = state.ownerPhase[peak];
        if (tap >= 0) {
            const double move = (static_cast<double>(taps.factors[tap]) - 1.0) * bins;
            if (std::isfinite(move) && std::fabs(move) < frameSize) {
                // The moved tone turns (bins + move) quarter turns per hop
                // where the analysed one turns `bins`: its phase gains `move`
                // quarter turns on the analysed one every hop.
                phase = wrap(phase + (move - 4.0 * std::floor(move * 0.25)) * halfPi);
                const double whole = std::floor(move);
                const auto shift = static_cast<int32_t>(whole);
                const auto step = static_cast<int32_t>((move - whole) * kernelSteps + 0.5);
                // A move by an odd number of bins flips the alternating sign.
                const double turn = phase + ((shift & 1) != 0 ? pi : 0.0);
                const double gain = 2.0 * static_cast<double>(taps.volumes[tap]);
                addMovedRegion(current, regionStart, regionEnd, shift, tables.shiftKernels[step],
                               static_cast<float>(gain * std::cos(turn)), static_cast<float>(gain * std::sin(turn)),
                               workBuffer);
            }
        }
        std::fill(state.ownerPhase + regionStart, state.ownerPhase + regionEnd + 1, phase);
        regionStart = regionEnd + 1;
        peak = next;
    }
    std::memcpy(state.previousSpectrum, current, sizeof(float) * 2 * binCount);
}

}  // namespace pitch
