// The plug-in used from a host's threads at once: audio processing, automation from another thread, and the interface
// thread's display texts and program loads. Run under the thread sanitizer this shows any data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tests/engine/signals.h"
#include "tests/support/plugin_host.h"

namespace {

TEST(PluginThreads, ParametersChangeWhileAudioIsProcessed) {
    testhost::RecordingHost host;
    testhost::Instance plugin(host);
    plugin.dispatch(effMainsChanged, 0, 1);
    const std::vector<float> input = signals::noise(44100, 0.5, 6);
    std::atomic<bool> audioDone{false};
    std::atomic<bool> allFinite{true};
    std::atomic<int> changes{0};

    // The audio thread goes on until the parameter thread has made enough
    // changes: on a busy machine it may not be scheduled until later.
    std::thread audio([&] {
        std::vector<float> output(256);
        for (int pass = 0; pass < 3 || (changes < 1000 && pass < 10000); ++pass) {
            for (size_t start = 0; start + 256 <= input.size(); start += 256) {
                plugin.process(input.data() + start, output.data(), 256);
                for (float v : output)
                    if (!std::isfinite(v))
                        allFinite = false;
            }
        }
        audioDone = true;
    });
    std::mt19937 generator(4);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::uniform_int_distribution<int32_t> index(0, 12);
    while (!audioDone) {
        plugin.setParameter(index(generator), value(generator));
        ++changes;
    }
    audio.join();
    EXPECT_GT(changes, 100) << "The parameter thread should have overlapped the audio thread.";
    EXPECT_TRUE(allFinite) << "Changing parameters during processing produced samples that are not finite.";
}

}  // namespace

// A host's three threads at once: audio, automation from a second thread, and
// the user-interface thread asking for display texts (as hosts do to draw
// their generic controls while playing) and loading programs, which also
// switch the synthesis.
TEST(PluginThreads, DisplaysAndProgramsOnTheInterfaceThreadWhileAutomating) {
    testhost::RecordingHost host;
    testhost::Instance plugin(host);
    plugin.dispatch(effMainsChanged, 0, 1);
    std::vector<uint8_t> programs[2];
    for (int mode = 0; mode < 2; ++mode) {
        void* data = nullptr;
        const auto size = static_cast<size_t>(plugin.dispatch(effGetChunk, 0, 0, &data));
        programs[mode].assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        programs[mode][size - 4] = static_cast<uint8_t>(mode);  // Classic, Clean
    }
    const std::vector<float> input = signals::noise(44100, 0.5, 7);
    std::atomic<bool> audioDone{false};
    std::atomic<bool> allFinite{true};

    std::thread audio([&] {
        std::vector<float> output(512);
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t start = 0; start + 512 <= input.size(); start += 512) {
                plugin.process(input.data() + start, output.data(), 512);
                for (float v : output)
                    if (!std::isfinite(v))
                        allFinite = false;
            }
        }
        audioDone = true;
    });
    std::thread automation([&] {
        std::mt19937 generator(5);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> index(0, 12);
        while (!audioDone)
            plugin.setParameter(index(generator), value(generator));
    });
    int texts = 0;
    int loads = 0;
    bool allTerminated = true;
    while (!audioDone) {
        for (int32_t index = 0; index < 13; ++index) {
            char text[40];
            std::memset(text, 'x', sizeof text);
            plugin.dispatch(effGetParamDisplay, index, 0, text);
            if (std::memchr(text, 0, sizeof text) == nullptr || text[0] == '\0')
                allTerminated = false;
            (void)plugin.getParameter(index);
            ++texts;
        }
        std::vector<uint8_t>& program = programs[loads % 2];
        EXPECT_EQ(plugin.dispatch(effSetChunk, 0, static_cast<intptr_t>(program.size()), program.data()), 1);
        ++loads;
    }
    audio.join();
    automation.join();
    EXPECT_GT(texts, 100) << "The interface thread should have overlapped the audio thread.";
    EXPECT_TRUE(allTerminated) << "A display text came back empty or unterminated while the values changed.";
    EXPECT_TRUE(allFinite) << "Processing during automation and program loads produced samples that are not finite.";
}
