// What the fuzz targets share: a reader that draws typed values from the
// fuzzer's bytes (zeros once they run out, so every input is a complete run),
// a quiet host, and instances made and closed as a host does, through the
// entry's factory and the record.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/vazoz_evi.h"
#include "shell/vst_interface.h"

namespace fuzzing {

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : bytes(data), left(size) {}

    bool empty() const { return left == 0; }
    std::size_t remaining() const { return left; }

    uint8_t byte() {
        if (left == 0)
            return 0;
        --left;
        return *bytes++;
    }
    template <typename T>
    T raw() {
        uint8_t buffer[sizeof(T)] = {};
        take(buffer, sizeof buffer);
        return std::bit_cast<T>(buffer);
    }
    // Copies up to `count` bytes into `out` and zero-fills the rest.
    void take(void* out, std::size_t count) {
        const std::size_t n = count < left ? count : left;
        std::memcpy(out, bytes, n);
        std::memset(static_cast<uint8_t*>(out) + n, 0, count - n);
        bytes += n;
        left -= n;
    }
    // An integer that is usually small, sometimes anything.
    int32_t smallOrAny(int32_t small) {
        const uint8_t kind = byte();
        if (kind < 200)
            return static_cast<int32_t>(kind % static_cast<uint32_t>(small));
        return raw<int32_t>();
    }
    // A float that is usually a plain value in [0, 1], often one of the values
    // hosts and files get wrong, and sometimes any bit pattern.
    float value() {
        static constexpr float special[] = {
            0.0f,
            -0.0f,
            1.0f,
            0.5f,
            -1.0f,
            2.0f,
            1e-42f,  // denormal
            std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            std::numeric_limits<float>::lowest(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(),
            -std::numeric_limits<float>::signaling_NaN(),
            1e30f,
            -1e30f,
            2147483648.0f,
            -2147483904.0f,
            16777217.0f,
        };
        const uint8_t kind = byte();
        if (kind < 128)
            return static_cast<float>(byte()) / 255.0f;
        if (kind < 224)
            return special[kind % (sizeof special / sizeof special[0])];
        return raw<float>();
    }

private:
    const uint8_t* bytes;
    std::size_t left;
};

// Stops the run with the fuzzer's crash report and the input saved.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// One instance as a host holds it: through its record only. Closing it
// through the dispatcher makes a new one in its place, as a host that goes on
// working would.
class Plugin {
public:
    Plugin() { open(); }
    ~Plugin() {
        if (record != nullptr)
            record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        const intptr_t answer = record->dispatcher(record, opcode, index, value, ptr, opt);
        if (opcode == effClose) {
            if (answer != 1)
                fail("effClose did not answer 1");
            open();
        }
        return answer;
    }
    void process(float* input, float* output, int32_t frames) {
        float* inputs[1] = {input};
        float* outputs[1] = {output};
        record->processReplacing(record, inputs, outputs, frames);
    }
    // The chunk as the effect hands it out, copied.
    std::vector<uint8_t> chunk() {
        void* data = nullptr;
        const intptr_t size = dispatch(effGetChunk, 0, 0, &data);
        if (size <= 0 || data == nullptr)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // Effect and settings as a saved project keeps them, with the mode.
    void setMode(SynthesisMode mode) {
        std::vector<uint8_t> block = chunk();
        const auto value = static_cast<uint32_t>(mode);
        for (int i = 0; i < 4; ++i)
            block[kStateChunkModeOffset + i] = static_cast<uint8_t>(value >> (8 * i));
        if (dispatch(effSetChunk, 0, static_cast<intptr_t>(block.size()), block.data()) != 1)
            std::abort();
    }

    AEffect* record = nullptr;

private:
    void open() {
        AudioEffect* effect = createEffectInstance(&quietHost);
        if (effect == nullptr)
            fail("no instance");
        record = effect->getEffectRecord();
    }
};

}  // namespace fuzzing
