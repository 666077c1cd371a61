// The Clean synthesis of the pitch-shift engine. Per frame it finds the
// spectrum's peaks, gives each peak the bins up to half-way to its
// neighbouring peaks, measures the peak's true frequency from the change of
// its phase since the previous frame, picks the tap whose band holds that
// frequency, and moves the peak's bins as one piece by the tap's shift: by
// whole bins, then by the remaining fraction of a bin with a short
// interpolation kernel, rotated by a synthesis phase that each moved peak
// carries on from the peak that owned its bin in the previous frame. A steady
// tone thus comes out as a steady tone at the shifted frequency, at the level
// it has unshifted.
#pragma once

#include <cstdint>

#include "engine/pitch_kernels.h"
#include "engine/shared_transforms.h"

namespace pitch {

// Zero bins kept before and after a region while it is moved: at least the
// widest run of bins worked at once (8) plus the kernel's reach.
inline constexpr int32_t regionGuard = 16;

// Designs the kernel that moves a spectrum by `fraction` (0 to 1) of a bin:
// kernelTaps weights for the offsets -2 to 3 bins from a source bin, in the
// frame's own bin order (the sign that neighbouring bins of a Hann-windowed
// frame alternate with is folded in). The weights are chosen so that, for a
// steady tone, the four overlapping synthesis frames add up to exactly the
// unshifted gain with no ripple at the hop rate, and each frame stays as close
// to the exact fractional move as the taps allow.
void designShiftKernel(double fraction, float weights[kernelTaps]) noexcept;

// The stream state of the Clean synthesis.
struct CleanState {
    // Spectrum (bins 0 to 1024, interleaved) of the previous frame; its
    // phases give the peaks' frequencies.
    alignas(64) float previousSpectrum[2 * paddedBins];
    // The current frame's spectrum (scratch: the work buffer receives the
    // output).
    alignas(64) float currentSpectrum[2 * paddedBins];
    // Power of each bin of the current frame (scratch).
    alignas(64) float power[paddedBins];
    // Synthesis phase of the peak that owned each bin in the previous frame,
    // in [-pi, pi).
    alignas(64) double ownerPhase[paddedBins];
    // Per frame (scratch): which bins are peaks, the peaks' bins in order,
    // and for each peak the real and imaginary parts of its bin times the
    // conjugate of the previous frame's (in two arrays, so that no version of
    // the code fuses their products into multiply-adds), its new synthesis
    // phase, its move in whole bins (the least int32_t for a peak that moves
    // nothing), its kernel's step and the complex factor (real, imaginary) of
    // its region.
    alignas(64) int32_t peakFlags[paddedBins];
    alignas(64) int32_t peaks[paddedBins];
    alignas(64) double peakDot[paddedBins];
    alignas(64) double peakCross[paddedBins];
    alignas(64) double peakPhase[paddedBins];
    alignas(64) int32_t peakShift[paddedBins];
    alignas(64) int32_t peakStep[paddedBins];
    alignas(64) float peakRotation[2 * paddedBins];
    // One region at a time, between zeros (scratch; the first regionGuard
    // bins stay zero).
    alignas(64) float paddedRegion[2 * (regionGuard + paddedBins + regionGuard)];
};

// Keeps the spectrum in the work buffer (bins 0 to 1024, just transformed) as
// the previous frame's, for a frame that the Classic synthesis builds: a
// switch to Clean then starts from a true previous frame.
void keepSpectrum(const float* workBuffer, CleanState& state) noexcept;

// The synthesis phases start again at zero (when Clean takes over from
// Classic, whose phases are of another kind).
void restartPhases(CleanState& state) noexcept;

// Builds the output spectrum of one frame from the spectrum in the work
// buffer and writes it back there, negative frequencies cleared, ready for
// the inverse transform. Output bins carry twice the moved bins times the
// tap's volume, the same scale as the Classic synthesis. Allocates nothing.
// Compiled once per instruction set, like the Classic stages; all versions
// give identical results.
using CleanSynthesis = void (*)(const SharedTransforms& tables, const TapValues& taps, float binWidth,
                                CleanState& state, float* workBuffer) noexcept;

// The version for a set; a set that this processor cannot run gives the
// baseline version.
CleanSynthesis cleanSynthesisFor(InstructionSet set) noexcept;

}  // namespace pitch
