// Renders a fixed test sound through the built plug-in in one synthesis mode
// and writes the output samples as raw bytes: a fresh process of its own for
// the test that compares renders made in different processes.
//   engine_render_child classic|clean OUTPUT
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/engine/signals.h"
#include "tests/support/plugin_host.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "classic") != 0 && std::strcmp(argv[1], "clean") != 0)) {
        std::fprintf(stderr, "usage: engine_render_child classic|clean OUTPUT\n");
        return 2;
    }
    testhost::RecordingHost host;
    testhost::Instance plugin(host);
    void* data = nullptr;
    const auto size = static_cast<size_t>(plugin.dispatch(effGetChunk, 0, 0, &data));
    if (size != 92 || data == nullptr)
        return 1;
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    chunk[88] = std::strcmp(argv[1], "clean") == 0 ? 1 : 0;
    if (plugin.dispatch(effSetChunk, 0, static_cast<intptr_t>(size), chunk.data()) != 1)
        return 1;
    const int shifts[4] = {7, -5, 12, -3};
    for (int32_t tap = 0; tap < 4; ++tap)
        plugin.setParameter(tap, (static_cast<float>(shifts[tap]) + 12.5f) / 24.0f);
    plugin.dispatch(effMainsChanged, 0, 1);

    // Tones in every band over soft noise: many bins near their wrap points.
    constexpr size_t length = 3 * 44100;
    std::vector<float> input = signals::noise(length, 0.05, 11);
    for (double f : {233.0, 1870.0, 6100.0, 12500.0}) {
        const std::vector<float> tone = signals::sine(f, 0.15, length);
        for (size_t i = 0; i < length; ++i)
            input[i] += tone[i];
    }
    std::vector<float> output(length);
    for (size_t start = 0; start < length; start += 512)
        plugin.process(input.data() + start, output.data() + start,
                       static_cast<int32_t>(std::min<size_t>(512, length - start)));

    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr)
        return 1;
    const size_t written = std::fwrite(output.data(), sizeof(float), output.size(), file);
    return std::fclose(file) == 0 && written == output.size() ? 0 : 1;
}
