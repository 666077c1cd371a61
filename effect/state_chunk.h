// The saved state of the effect: a small versioned binary block with the
// thirteen settings exactly as stored and the program name. Hosts keep it in
// project files and hand it back later, so reading it treats it as untrusted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/synthesis_mode.h"
#include "engine/tap_settings.h"

struct StoredSettings {
    std::array<float, kTapCount> semitones{};
    std::array<float, kTapCount> volumes{};
    std::array<int32_t, kTapCount> bandLimits{};
    int32_t discrete = 0;
    std::array<char, 25> programName{};  // 24 characters and a terminating zero
    SynthesisMode mode = SynthesisMode::classic;
};

// Layout, all little-endian: tag "LvxS" (4), version (4), four shifts (float),
// four volumes (float), four limits (int32, Hz), the switch (int32), the
// program name (28 bytes: up to 24 characters, zero-filled), and from version
// 2 on the synthesis mode (int32). Version 1 blocks, saved before the mode
// existed, are still read; they mean Classic.
constexpr uint32_t kStateChunkTag = 0x4C767853u;  // 'L' 'v' 'x' 'S'
constexpr uint32_t kStateChunkVersion = 2;
constexpr std::size_t kStateChunkVersion1Size = 4 + 4 + 16 + 16 + 16 + 4 + 28;
constexpr std::size_t kStateChunkSize = kStateChunkVersion1Size + 4;
constexpr std::size_t kStateChunkModeOffset = kStateChunkVersion1Size;

using StateChunk = std::array<uint8_t, kStateChunkSize>;

// Always the current version.
StateChunk encodeStateChunk(const StoredSettings& settings);

// Checks size against version, tag and every value (finite shifts and
// volumes, limits within 0 to 20000, a terminated name, a known mode); false
// leaves `out` untouched.
bool decodeStateChunk(const void* data, std::size_t size, StoredSettings& out);
