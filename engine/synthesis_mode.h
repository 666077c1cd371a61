// How the engine builds its output spectrum. Classic rebuilds every output
// bin from one source bin per tap with a phase of its own; Clean moves each
// spectral peak, with the bins around it, to its shifted frequency as one
// piece with a continuous phase. Classic is the default. The numbers are
// stored in saved programs and must not change.
#pragma once

#include <cstdint>

enum class SynthesisMode : int32_t {
    classic = 0,
    clean = 1,
};

// True for the numbers that name a mode.
constexpr bool isSynthesisMode(int32_t value) noexcept { return value == 0 || value == 1; }
