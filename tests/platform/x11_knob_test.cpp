// A knob in a real X server turned by a real pointer: the press reaches the
// knob, the drag follows the server's pointer until the button goes up, the
// host hears one edit, and the knob answers the arrow keys afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "tests/support/test_views.h"
#include "tests/support/x11_test_host.h"
#include "toolkit/anim_knob.h"
#include "toolkit/bitmap.h"

namespace {

using testviews::HostLog;
using testviews::TestEditor;
using testviews::TestEffect;
using toolkit::CAnimKnob;
using toolkit::CArea;

constexpr int16_t kParentX = 120;
constexpr int16_t kParentY = 90;
constexpr int32_t kTag = 0;

class RecordingListener : public toolkit::CControlListener {
public:
    void valueChanged(toolkit::CDrawContext*, toolkit::CControl* control) override {
        values.push_back(control->getValue());
    }
    std::vector<float> values;
};

class X11Knob : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << "An X server should be reachable or startable (is Xvfb installed?).";
        savedMode = knobMode;
        testviews::currentHost = &hostLog;
        parent = host.makeWindow(kParentX, kParentY, 320, 200);
        editor = new TestEditor(&effect, 320, 200);  // the effect owns it
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(uintptr_t{parent}))) << "The editor should open.";
        editor->setKnobMode(2);
        toolkit::platform::RasterSurface pixels(48, 39 * 48);
        pixels.fillAll(0x808080);
        toolkit::CBitmap* strip = new toolkit::CBitmap(std::move(pixels));
        knob = new CAnimKnob(CArea(50, 50, 98, 98), &listener, kTag, 39, 48, strip);
        strip->release();
        knob->setValue(0.2f);
        editor->getFrame()->addView(knob);
    }
    void TearDown() override {
        host.releaseButton(1);
        if (editor)
            editor->close();
        testviews::currentHost = nullptr;
        knobMode = savedMode;
    }

    // Host idle calls until `done` holds or 3 s pass.
    bool idleUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            editor->idle();
            if (done())
                return true;
        }
        return false;
    }
    long count(int32_t opcode) const { return std::count(hostLog.opcodes.begin(), hostLog.opcodes.end(), opcode); }

    x11test::TestHost host;
    HostLog hostLog;
    TestEffect effect;
    TestEditor* editor = nullptr;
    RecordingListener listener;
    CAnimKnob* knob = nullptr;
    xcb_window_t parent = XCB_NONE;
    int32_t savedMode = 0;
};

TEST_F(X11Knob, ARealDragIsOneEditAndTheKnobKeepsTheFocus) {
    host.movePointer(kParentX + 60, kParentY + 70);
    // While the knob tracks the pointer, the editor's idle pass calls the
    // host's idle about every 100 ms: there the user's hand moves on, ten
    // pixels at a time, and lets the button go after 100 pixels.
    int32_t moves = 0;
    hostLog.onIdle = [&] {
        if (moves < 10) {
            ++moves;
            host.movePointer(int16_t(kParentX + 60 + 10 * moves), kParentY + 70);
        } else {
            host.releaseButton(1);
        }
    };
    host.pressButton(1);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(idleUntil([&] { return count(audioMasterEndEdit) > 0; })) << "The press should start a drag that ends.";
    const auto took = std::chrono::steady_clock::now() - started;
    hostLog.onIdle = nullptr;

    EXPECT_EQ(moves, 10) << "The drag should have lasted over every move of the pointer.";
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5) << "100 pixels right should add half the range.";
    EXPECT_EQ(count(audioMasterBeginEdit), 1) << "The host should hear one begin of the edit.";
    EXPECT_EQ(count(audioMasterEndEdit), 1) << "The host should hear one end of the edit.";
    EXPECT_EQ(hostLog.opcodes.front(), audioMasterBeginEdit) << "The begin should come before the idle calls.";
    EXPECT_EQ(hostLog.opcodes.back(), audioMasterEndEdit) << "The end should come after them.";
    EXPECT_GE(listener.values.size(), 10u) << "Each move should be heard.";
    EXPECT_NEAR(listener.values.back(), 0.7f, 1e-5) << "The last value heard should be the value reached.";
    EXPECT_LT(took, std::chrono::seconds(3)) << "About 100 ms per move.";
    EXPECT_EQ(editor->getFrame()->getFocusView(), knob) << "The knob should keep the focus after the drag.";

    VstKeyCode down{0, 14, 1};  // shift: a tenth of the increment
    EXPECT_TRUE(editor->onKeyDown(down)) << "The down arrow should be taken by the knob.";
    EXPECT_NEAR(knob->getValue(), 0.69f, 1e-5) << "Shift and down should take a hundredth off.";
    EXPECT_EQ(count(audioMasterBeginEdit), 2) << "The key should be an edit of its own.";
}

TEST_F(X11Knob, AClickReleasedBeforeItIsHandledEndsTheDragAtOnce) {
    host.movePointer(kParentX + 60, kParentY + 70);
    host.pressButton(1);
    host.releaseButton(1);
    // A loop that missed the release would never end; let the button go for
    // it after a second so that the test fails instead of hanging.
    int32_t idles = 0;
    hostLog.onIdle = [&] {
        if (++idles == 10) {
            host.pressButton(1);
            host.releaseButton(1);
        }
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(idleUntil([&] { return count(audioMasterEndEdit) > 0; })) << "The click should reach the knob.";
    EXPECT_LT(idles, 2) << "The drag should end after one pass.";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(count(audioMasterBeginEdit), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.2f) << "A click without a move should leave the value.";
    EXPECT_EQ(editor->getFrame()->getFocusView(), knob) << "The clicked knob should have the focus.";
}

}  // namespace
