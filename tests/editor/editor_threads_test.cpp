// Host automation and changes of the synthesis from a second thread while the
// editor's thread opens, idles and closes the editor again and again: no view
// is touched off the editor's thread (the thread sanitizer run reports any
// race), nothing crashes, and the last values reach the views.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "editor/lcd.h"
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
        // The host's audio thread playing automation of all thirteen
        // parameters, and a host restoring programs of either synthesis.
        for (int step = 0; !done.load(std::memory_order_relaxed); ++step) {
            for (int32_t index = 0; index < 13; ++index)
                effect->setParameter(index, float((step + index) % 11) / 10.0f);
            effect->setSynthesisMode(step % 2 == 0 ? SynthesisMode::clean : SynthesisMode::classic);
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

    // Once the automation has stopped, one idle brings the views up to date:
    // every shift and volume knob and display, and every band limit in Hz.
    // (A band-limit knob is not moved when only its neighbour changes, so its
    // normalised value may lag behind the effect's.)
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    toolkit::CFrame* frame = editor->getFrame();
    auto control = [frame](int32_t view) { return dynamic_cast<toolkit::CControl*>(frame->getView(view)); };
    for (int32_t view = 5; view <= 12; ++view) {
        toolkit::CControl* knob = control(view);
        EXPECT_FLOAT_EQ(knob->getValue(), effect->getParameter(knob->getTag())) << "knob of " << knob->getTag();
        EXPECT_FLOAT_EQ(control(14 + knob->getTag())->getValue(), effect->getParameter(knob->getTag()))
            << "display of " << knob->getTag();
    }
    for (int32_t tap = 0; tap < 4; ++tap) {
        const float hz = control(22 + tap)->getValue();
        EXPECT_FLOAT_EQ(editor->getBandDisplay()->limitHz[tap], hz) << "band display limit " << tap;
        char text[16];
        effect->getParameterDisplay(8 + tap, text);
        EXPECT_EQ(std::to_string(int(hz)) + " Hz", text) << "display of limit " << tap;
    }
    EXPECT_FLOAT_EQ(control(26)->getValue(), effect->getSynthesisMode() == SynthesisMode::clean ? 1.0f : 0.0f)
        << "The synthesis button should show the last synthesis.";
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0);
    delete effect;
}

}  // namespace
