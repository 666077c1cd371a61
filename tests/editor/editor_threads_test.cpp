// Host automation from a second thread while the editor's thread opens,
// idles and closes the editor again and again: no view is touched off the
// editor's thread (the thread sanitizer run reports any race), nothing
// crashes, and the last values reach the views.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "editor/marl_edit.h"
#include "effect/vazoz_evi.h"
#include "platform/headless_window_system.h"
#include "tests/support/plugin_host.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"

namespace {

TEST(EditorThreads, AutomationFromTheAudioThreadWhileTheWindowOpensAndCloses) {
    toolkit::platform::ScopedHeadlessWindowSystem headless;
    testhost::RecordingHost host;
    auto* effect = new VazozEvi(testhost::RecordingHost::callback);
    auto* editor = dynamic_cast<MarlEdit*>(effect->getEditor());
    ASSERT_NE(editor, nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread audio([&] {
        // The host's audio thread playing automation of all thirteen parameters.
        for (int step = 0; !done.load(std::memory_order_relaxed); ++step) {
            for (int32_t index = 0; index < 13; ++index)
                effect->setParameter(index, float((step + index) % 11) / 10.0f);
            rounds.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int cycle = 0; cycle < 100; ++cycle) {
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100}), 0), 1);
        for (int i = 0; i < 3; ++i)
            effect->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        effect->dispatcher(effEditClose, 0, 0, nullptr, 0);
    }
    ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100}), 0), 1);
    while (rounds.load(std::memory_order_relaxed) < 50)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_GE(rounds.load(), 50) << "The automation should have run throughout.";

    // Once the automation has stopped, one idle brings every view up to date.
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    toolkit::CFrame* frame = editor->getFrame();
    for (int32_t view = 1; view <= 12; ++view) {
        auto* knob = dynamic_cast<toolkit::CControl*>(frame->getView(view));
        EXPECT_FLOAT_EQ(knob->getValue(), effect->getParameter(knob->getTag())) << "knob of " << knob->getTag();
    }
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0);
    delete effect;
}

}  // namespace
