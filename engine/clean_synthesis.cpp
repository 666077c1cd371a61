#include "engine/clean_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/cosine_sine.h"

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

// The synthesis body is inlined into one wrapper per instruction set, which
// compiles it for that set; everything it calls is inlined with it.
#define CLEAN_BODY [[gnu::always_inline]] inline

namespace {

constexpr double roundingShift = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer

// floor(x) for |x| < 2^51, from the rounding of the addition (vectorises
// where the library floor is a call).
CLEAN_BODY double floorOf(double x) noexcept {
    const double nearest = (x + roundingShift) - roundingShift;
    return nearest > x ? nearest - 1.0 : nearest;
}

// Brings a phase into [-pi, pi).
CLEAN_BODY double wrap(double phase) noexcept { return phase - twoPi * floorOf((phase + pi) / twoPi); }

// atan2(y, x) in (-pi, pi] to within 1e-14. The ratio of the smaller to the
// larger of |x| and |y| is an angle a in [0, pi/4]; the nearest of 0, pi/8
// and pi/4 is taken out with the tangent subtraction formula, which leaves an
// angle of at most pi/16, whose series to t^17 is accurate to 3e-15. Both
// zero gives 0.
CLEAN_BODY double arcTangent(double y, double x) noexcept {
    constexpr double tanSixteenth = 0.198912367379658;  // tan(pi/16)
    constexpr double tanThreeSixteenths = 0.6681786379192989;
    constexpr double tanEighth = 0.41421356237309504880;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool steep = ay > ax;
    const double larger = steep ? ay : ax;
    const double smaller = steep ? ax : ay;
    const double ratio = larger > 0.0 ? smaller / larger : 0.0;
    const bool nearEighth = ratio > tanSixteenth;
    const bool nearQuarter = ratio > tanThreeSixteenths;
    const double centre = nearQuarter ? 1.0 : (nearEighth ? tanEighth : 0.0);
    const double base = nearQuarter ? pi / 4.0 : (nearEighth ? pi / 8.0 : 0.0);
    const double t = (ratio - centre) / (1.0 + ratio * centre);
    const double z = t * t;
    const double series =
        1.0 +
        z * (-1.0 / 3.0 +
             z * (1.0 / 5.0 +
                  z * (-1.0 / 7.0 +
                       z * (1.0 / 9.0 + z * (-1.0 / 11.0 + z * (1.0 / 13.0 + z * (-1.0 / 15.0 + z * (1.0 / 17.0))))))));
    double angle = base + t * series;
    angle = steep ? pi / 2.0 - angle : angle;
    angle = x < 0.0 ? pi - angle : angle;
    return y < 0.0 ? -angle : angle;
}

// A run of `width` consecutive complex bins (real, imaginary, real, ...) as
// one vector; its operations act lane by lane, so every width computes each
// bin alike.
template <int32_t width>
struct RunTypes;
template <>
struct RunTypes<2> {
    typedef float Floats __attribute__((vector_size(16)));
    typedef int32_t Indices __attribute__((vector_size(16)));
};
template <>
struct RunTypes<4> {
    typedef float Floats __attribute__((vector_size(32)));
    typedef int32_t Indices __attribute__((vector_size(32)));
};
template <>
struct RunTypes<8> {
    typedef float Floats __attribute__((vector_size(64)));
    typedef int32_t Indices __attribute__((vector_size(64)));
};

template <int32_t width>
struct Run {
    using Floats = typename RunTypes<width>::Floats;
    using Indices = typename RunTypes<width>::Indices;

    [[gnu::always_inline]] static Floats load(const float* bins) noexcept {
        Floats v;
        std::memcpy(&v, bins, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(float* bins, Floats v) noexcept { std::memcpy(bins, &v, sizeof v); }
    [[gnu::always_inline]] static Floats broadcast(float x) noexcept {
        Floats v;
        for (int32_t l = 0; l < 2 * width; ++l)
            v[l] = x;
        return v;
    }
    // Each bin times the complex number (re, im).
    [[gnu::always_inline]] static Floats rotate(Floats v, float re, float im) noexcept {
        Floats signedIm;
        for (int32_t l = 0; l < 2 * width; ++l)
            signedIm[l] = (l & 1) != 0 ? im : -im;
        return v * broadcast(re) + swapPairs(v) * signedIm;
    }
    // Real and imaginary part of each bin swapped. (clang, used for the fuzz
    // build, has no shuffle by a mask vector; the lanes move the same way.)
    [[gnu::always_inline]] static Floats swapPairs(Floats v) noexcept {
#if defined(__clang__)
        Floats swapped;
        for (int32_t l = 0; l < 2 * width; ++l)
            swapped[l] = v[l ^ 1];
        return swapped;
#else
        Indices swap;
        for (int32_t l = 0; l < 2 * width; ++l)
            swap[l] = l ^ 1;
        return __builtin_shuffle(v, swap);
#endif
    }
};

// Adds region [first, last] of `spectrum`, moved up by `shift` whole bins and
// then by the kernel's fraction, times the complex factor (re, im), to the
// output bins 0 to 1024 of `output`. Output bin t takes the kernel-weighted
// sum of the region's bins t - shift + 2 - j (j = 0 to 5) that exist, times
// (re, im). The region is copied between zeros into `padded`, whose first
// regionGuard bins are always zero, so every output bin is the same
// sequence of vector operations; the output is worked in runs aligned to the
// run width, which may reach up to width - 1 bins past bin 1024 (the caller
// clears them).
template <int32_t width>
CLEAN_BODY void addMovedRegion(const float* spectrum, int32_t first, int32_t last, int32_t shift, const float* kernel,
                               float re, float im, float* padded, float* output) noexcept {
    using R = Run<width>;
    const int32_t base = first + shift + firstOffset;  // output bin of padded bin 0 with j = 0
    const int32_t low = std::max(base, 0);
    const int32_t high = std::min(base + (last - first) + kernelTaps - 1, binCount - 1);
    if (low > high)
        return;
    float* const region = padded + 2 * regionGuard;
    const int32_t length = last - first + 1;
    for (int32_t k = 0; k < length; k += width)
        R::store(region + 2 * k, R::load(spectrum + 2 * (first + k)));
    for (int32_t k = length; k < length + width + kernelTaps; k += width)
        R::store(region + 2 * k, typename R::Floats{});
    typename R::Floats weights[kernelTaps];
    for (int32_t j = 0; j < kernelTaps; ++j)
        weights[j] = R::broadcast(kernel[j]);
    for (int32_t t = low - low % width; t <= high; t += width) {
        const float* source = region + 2 * (t - base);
        typename R::Floats sum = R::load(source) * weights[0];
        for (int32_t j = 1; j < kernelTaps; ++j)
            sum += R::load(source - 2 * j) * weights[j];
        R::store(output + 2 * t, R::load(output + 2 * t) + R::rotate(sum, re, im));
    }
}

template <int32_t runWidth>
CLEAN_BODY void synthesiseCleanBody(const SharedTransforms& tables, const TapValues& taps, float binWidth,
                                    CleanState& state, float* workBuffer) noexcept {
    float* const current = state.currentSpectrum;
    const float* const previous = state.previousSpectrum;
    std::memcpy(current, workBuffer, sizeof(float) * 2 * binCount);
    std::fill(workBuffer, workBuffer + 2 * frameSize, 0.0f);

    // Power of every bin (0 in the padding), and the loudest, lane by lane
    // (a maximum is the same in any order).
    float* const power = state.power;
#pragma omp simd
    for (int32_t k = 0; k < binCount; ++k)
        power[k] = current[2 * k] * current[2 * k] + current[2 * k + 1] * current[2 * k + 1];
    std::fill(power + binCount, power + paddedBins, 0.0f);
    constexpr int32_t lanes = 16;
    float loudestLane[lanes] = {};
    for (int32_t k = 0; k < paddedBins; k += lanes) {
#pragma omp simd
        for (int32_t l = 0; l < lanes; ++l)
            loudestLane[l] = loudestLane[l] < power[k + l] ? power[k + l] : loudestLane[l];
    }
    float loudest = 0.0f;
    for (float p : loudestLane)
        loudest = std::max(loudest, p);

    // Peaks stand above their left neighbour, not below their right one, and
    // less than 60 dB below the loudest bin. A real frame's spectrum mirrors
    // at 0 and at the top bin, so those bins' outer neighbours are their
    // inner ones. The peaks' bins are listed in order.
    const float threshold = loudest * 1e-6f;
    int32_t* const isPeak = state.peakFlags;
    isPeak[0] = (power[0] > threshold) & (power[0] > power[1]);
#pragma omp simd
    for (int32_t k = 1; k < binCount - 1; ++k)
        isPeak[k] = (power[k] > threshold) & (power[k] > power[k - 1]) & (power[k] >= power[k + 1]);
    isPeak[binCount - 1] = (power[binCount - 1] > threshold) & (power[binCount - 1] > power[binCount - 2]);
    int32_t* const peaks = state.peaks;
    int32_t peakCount = 0;
    for (int32_t k = 0; k < binCount; ++k) {
        peaks[peakCount] = k;
        peakCount += isPeak[k];
    }

    // The cross products of each peak's bin with the same bin of the
    // previous frame, whose angle is the bin's phase change, and the phase
    // of the peak that owned the bin (gathered into lists that the next loop
    // reads in order).
    for (int32_t i = 0; i < peakCount; ++i) {
        const int32_t k = peaks[i];
        const double re = current[2 * k];
        const double im = current[2 * k + 1];
        const double previousRe = previous[2 * k];
        const double previousIm = previous[2 * k + 1];
        state.peakDot[i] = re * previousRe + im * previousIm;
        state.peakCross[i] = im * previousRe - re * previousIm;
        state.peakPhase[i] = state.ownerPhase[k];
    }

    // Each peak on its own: true frequency from the phase change since the
    // previous frame, less the advance of a tone on the bin's centre (k
    // quarter turns); the tap whose band holds it; the move in bins and the
    // synthesis phase, carried on from the peak that owned the bin in the
    // previous frame; the complex factor that rotates and scales the region.
    const double width = binWidth;
    const double limit0 = taps.bandLimits[0];
    const double limit1 = taps.bandLimits[1];
    const double limit2 = taps.bandLimits[2];
    const double limit3 = taps.bandLimits[3];
    // (Selections are made among doubles: the loop vectorises only when a
    // selection has the width of the comparison that drives it.)
    double factors[4];
    double volumes[4];
    for (int32_t tap = 0; tap < 4; ++tap) {
        factors[tap] = taps.factors[tap];
        volumes[tap] = taps.volumes[tap];
    }
#pragma omp simd
    for (int32_t i = 0; i < peakCount; ++i) {
        const int32_t k = peaks[i];
        const double change = arcTangent(state.peakCross[i], state.peakDot[i]);
        const double deviation = wrap(change - (k & 3) * halfPi);
        const double bins = k + deviation / halfPi;
        // Tap 1 takes 0 <= f <= b0, tap n takes b(n-2) < f <= b(n-1); a
        // frequency that is not a number is in no band.
        const double f = bins * width;
        const bool in0 = (f >= 0.0) & (f <= limit0);
        const bool in1 = (f > limit0) & (f <= limit1);
        const bool in2 = (f > limit1) & (f <= limit2);
        const bool in3 = (f > limit2) & (f <= limit3);
        const double factor = in0 ? factors[0] : (in1 ? factors[1] : (in2 ? factors[2] : factors[3]));
        const double volume = in0 ? volumes[0] : (in1 ? volumes[1] : (in2 ? volumes[2] : volumes[3]));
        const double move = (factor - 1.0) * bins;
        // Only a finite move within the frame moves anything.
        const bool moves = (in0 | in1 | in2 | in3) & (std::fabs(move) < frameSize);
        const double m = moves ? move : 0.0;
        // The moved tone turns (bins + move) quarter turns per hop where the
        // analysed one turns `bins`: its phase gains `move` quarter turns on
        // the analysed one every hop.
        const double ownPhase = state.peakPhase[i];
        const double phase = moves ? wrap(ownPhase + (m - 4.0 * floorOf(m * 0.25)) * halfPi) : ownPhase;
        const double whole = floorOf(m);
        const auto shift = static_cast<int32_t>(whole);
        double cosine;
        double sine;
        cosineAndSineNearZero(phase, cosine, sine);
        // A move by an odd number of bins flips the alternating sign.
        const double gain = ((shift & 1) != 0 ? -2.0 : 2.0) * volume;
        state.peakPhase[i] = phase;
        state.peakShift[i] = moves ? shift : std::numeric_limits<int32_t>::min();
        state.peakStep[i] = static_cast<int32_t>((m - whole) * kernelSteps + 0.5);
        state.peakRotation[2 * i] = static_cast<float>(gain * cosine);
        state.peakRotation[2 * i + 1] = static_cast<float>(gain * sine);
    }

    // Each peak's region, up to half-way to its neighbours, moved into the
    // output; its bins remember the peak's synthesis phase.
    int32_t regionStart = 0;
    for (int32_t i = 0; i < peakCount; ++i) {
        const int32_t regionEnd = i + 1 < peakCount ? (peaks[i] + peaks[i + 1]) / 2 : binCount - 1;
        if (state.peakShift[i] != std::numeric_limits<int32_t>::min())
            addMovedRegion<runWidth>(current, regionStart, regionEnd, state.peakShift[i],
                                     tables.shiftKernels[state.peakStep[i]], state.peakRotation[2 * i],
                                     state.peakRotation[2 * i + 1], state.paddedRegion, workBuffer);
        const double phase = state.peakPhase[i];
        for (int32_t k = regionStart; k <= regionEnd; ++k)
            state.ownerPhase[k] = phase;
        regionStart = regionEnd + 1;
    }
    // The runs that reached past bin 1024 wrote into the negative frequencies.
    std::fill(workBuffer + 2 * binCount, workBuffer + 2 * (binCount + regionGuard), 0.0f);
    std::memcpy(state.previousSpectrum, current, sizeof(float) * 2 * binCount);
}

// One version per instruction set, each with the run width of its vectors
// (2 bins in 16 bytes, 4 in 32, 8 in 64).
#define CLEAN_SYNTHESIS_FOR(name, target, runWidth)                                                                    \
    target void name##SynthesiseClean(const SharedTransforms& tables, const TapValues& taps, float binWidth,           \
                                      CleanState& state, float* workBuffer) noexcept {                                 \
        synthesiseCleanBody<runWidth>(tables, taps, binWidth, state, workBuffer);                                      \
    }

CLEAN_SYNTHESIS_FOR(baseline, , 2)
#if PITCH_HAVE_WIDE_STAGES
CLEAN_SYNTHESIS_FOR(avx2, __attribute__((target("avx2"))), 4)
CLEAN_SYNTHESIS_FOR(avx512, __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"))), 8)
#endif

}  // namespace

CleanSynthesis cleanSynthesisFor(InstructionSet set) noexcept {
#if PITCH_HAVE_WIDE_STAGES
    if (supports(set)) {
        if (set == InstructionSet::avx512)
            return avx512SynthesiseClean;
        if (set == InstructionSet::avx2)
            return avx2SynthesiseClean;
    }
#else
    (void)set;
#endif
    return baselineSynthesiseClean;
}

}  // namespace pitch
