// Arbitrary bytes handed to setChunk, as a damaged or foreign project file
// would. A refused chunk changes nothing; an accepted one is restored exactly
// (the chunk the effect then hands out is the same block, a version 1 block
// coming back as version 2 with Classic); either way the effect then
// processes audio with what it holds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

using fuzzing::Plugin;

uint32_t read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// What the effect must hand out after accepting `chunk`.
std::vector<uint8_t> expectedAfter(const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> expected(chunk.begin(), chunk.begin() + kStateChunkVersion1Size);
    expected[4] = static_cast<uint8_t>(kStateChunkVersion);
    expected[5] = expected[6] = expected[7] = 0;
    if (read32(chunk.data() + 4) == 1) {
        expected.resize(kStateChunkSize, 0);  // Classic
    } else {
        expected.insert(expected.end(), chunk.begin() + kStateChunkModeOffset, chunk.end());
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The bytes in a buffer of exactly their size, so that reading one past
    // the end is caught.
    std::vector<uint8_t> chunk(data, data + size);
    for (bool preset : {false, true}) {
        Plugin plugin;
        const std::vector<uint8_t> before = plugin.chunk();
        const intptr_t answer =
            plugin.dispatch(effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(size), size ? chunk.data() : nullptr);
        const std::vector<uint8_t> after = plugin.chunk();
        if (answer == 0) {
            if (after != before)
                fuzzing::fail("a refused chunk changed the settings");
        } else if (answer != 1) {
            fuzzing::fail("setChunk answered neither 0 nor 1");
        } else if (after != expectedAfter(chunk)) {
            fuzzing::fail("an accepted chunk did not come back as it was given");
        }
        std::vector<float> audio(600);  // one frame
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] = static_cast<float>(i % 64) / 64.0f - 0.5f;
        plugin.dispatch(effMainsChanged, 0, 1);
        plugin.process(audio.data(), audio.data(), static_cast<int32_t>(audio.size()));
    }
    return 0;
}
