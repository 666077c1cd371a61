// A host's three threads with the editor shown: audio on one, automation on
// another, and the editor's thread opening the editor in a real window,
// idling it, asking for display texts and closing it again, over and over.
// Run under the thread sanitizer this shows any data race between the views
// and the other two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tests/engine/signals.h"
#include "tests/support/plugin_host.h"
#include "tests/support/x11_test_host.h"

namespace {

TEST(PluginEditorThreads, EditorOpensIdlesAndClosesWhileAudioAndAutomationRun) {
    x11test::TestHost server;
    if (!server.ok())
        GTEST_SKIP() << "No private X server could be started.";
    const xcb_window_t window = server.makeWindow(0, 0, 700, 450);
    server.sync();
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window));

    testhost::RecordingHost host;
    testhost::Instance plugin(host);
    plugin.dispatch(effMainsChanged, 0, 1);
    const std::vector<float> input = signals::noise(44100, 0.5, 9);
    std::atomic<bool> editorDone{false};
    std::atomic<bool> allFinite{true};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        std::vector<float> output(256);
        size_t start = 0;
        while (!editorDone) {
            plugin.process(input.data() + start, output.data(), 256);
            for (float v : output)
                if (!std::isfinite(v))
                    allFinite = false;
            start = start + 512 <= input.size() ? start + 256 : 0;
            ++blocks;
        }
    });
    std::thread automation([&] {
        std::mt19937 generator(6);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> index(0, 12);
        while (!editorDone)
            plugin.setParameter(index(generator), value(generator));
    });
    constexpr int kCycles = 20;
    int opens = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (plugin.dispatch(effEditOpen, 0, 0, parent) == 1)
            ++opens;
        for (int i = 0; i < 3; ++i) {
            plugin.dispatch(effEditIdle);
            char text[40];
            plugin.dispatch(effGetParamDisplay, i * 4, 0, text);
        }
        plugin.dispatch(effEditClose);
    }
    editorDone = true;
    audio.join();
    automation.join();
    EXPECT_EQ(opens, kCycles) << "An open in a real window failed.";
    EXPECT_GT(blocks.load(), kCycles) << "The audio thread should have run throughout.";
    EXPECT_TRUE(allFinite);
}

}  // namespace
