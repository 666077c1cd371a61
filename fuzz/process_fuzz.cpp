// Block processing with random block lengths (also longer than the block
// size the host announced), random samples (NaN, infinities, denormals and
// huge values among them), in place or into a separate buffer, in both
// syntheses, at any sample rate the host may claim, with the settings moved
// between blocks.
//
// Checks beyond the sanitizers: no output sample is written outside its
// block, and while every input sample is finite and at most 1000 in size and
// the settings are those a host's controls give (values 0 to 1), every output
// sample is finite.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

using fuzzing::Input;
using fuzzing::Plugin;

constexpr float kGuard = 12345.0f;  // the value around each block

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    Plugin plugin;
    if (in.byte() & 1)
        plugin.setMode(SynthesisMode::clean);
    static constexpr float rates[] = {44100.0f, 48000.0f, 96000.0f, 8000.0f, 0.0f,   -44100.0f,
                                      NAN,      INFINITY, 1.0f,     1e-40f,  3.4e38f};
    constexpr int rateCount = sizeof rates / sizeof rates[0];
    const uint8_t rateKind = in.byte();
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rateKind < 200 ? rates[rateKind % rateCount] : in.raw<float>());
    plugin.dispatch(effSetBlockSize, 0, 64);
    if (in.byte() < 230)  // now and then the host forgets to switch on
        plugin.dispatch(effMainsChanged, 0, 1);

    bool tame = true;  // inputs and settings within what the output check assumes
    for (int block = 0; block < 48 && !in.empty(); ++block) {
        const uint8_t action = in.byte();
        if (action < 40) {
            const int32_t index = static_cast<int32_t>(in.byte() % kParameterCount);
            const float value = in.value();
            plugin.record->setParameter(plugin.record, index, value);
            if (!(value >= 0.0f && value <= 1.0f))
                tame = false;
            continue;
        }
        if (action < 44) {
            plugin.dispatch(effMainsChanged, 0, in.byte() & 1);
            continue;
        }
        const uint8_t lengthKind = in.byte();
        const int32_t frames = lengthKind < 240 ? lengthKind * 9 : in.raw<uint16_t>() % 9000;
        const bool inPlace = in.byte() & 1;
        const std::size_t n = static_cast<std::size_t>(frames);
        // One guard sample on each side of each block.
        std::vector<float> input(n + 2, kGuard), output(n + 2, kGuard);
        for (std::size_t i = 1; i <= n; ++i) {
            const uint8_t kind = in.byte();
            float sample;
            if (kind < 192) {
                sample = (static_cast<float>(kind) - 96.0f) / 96.0f;
            } else {
                sample = in.raw<float>();
                if (std::isfinite(sample) && std::fabs(sample) > 1000.0f)
                    tame = false;
            }
            input[i] = sample;
        }
        float* target = inPlace ? input.data() : output.data();
        plugin.process(input.data() + 1, target + 1, frames);
        const std::vector<float>& written = inPlace ? input : output;
        if (written[0] != kGuard || written[n + 1] != kGuard)
            fuzzing::fail("processing wrote outside its block");
        if (tame)
            for (std::size_t i = 1; i <= n; ++i)
                if (!std::isfinite(written[i]))
                    fuzzing::fail("plain input and settings gave a sample that is not finite");
    }
    return 0;
}
