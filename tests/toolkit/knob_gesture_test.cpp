// One knob turn on the road to the host: a button press on the editor's
// window, a drag along a pointer path, one begin and one end of the edit at
// the host with the automated values between them, the idle pass keeping the
// host and the window alive, and the arrow keys afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless_window_system.h"
#include "tests/support/test_views.h"
#include "toolkit/anim_knob.h"
#include "toolkit/bitmap.h"

namespace {

using testviews::HostLog;
using testviews::TestEditor;
using testviews::TestEffect;
using toolkit::CAnimKnob;
using toolkit::CArea;
using toolkit::CSpot;
using toolkit::platform::HeadlessWindow;
using toolkit::platform::HeadlessWindowSystem;
using toolkit::platform::PointerState;
using toolkit::platform::WindowEvent;

void* const kHostWindow = reinterpret_cast<void*>(uintptr_t{0x2a00002});
constexpr int32_t kTag = 0;
const CArea kKnobArea(50, 50, 98, 98);

// The editor's side of the road: a user change becomes an automated
// parameter change of the effect, which tells the host.
class AutomatingListener : public toolkit::CControlListener {
public:
    explicit AutomatingListener(AudioEffect* effect_) : effect(effect_) {}
    void valueChanged(toolkit::CDrawContext*, toolkit::CControl* control) override {
        values.push_back(control->getValue());
        effect->setParameterAutomated(control->getTag(), control->getValue());
    }
    AudioEffect* effect;
    std::vector<float> values;
};

// A strip of 39 images of 48 rows, image i in the colour 0x010000 * (i + 1) + 0x40.
toolkit::CBitmap* makeStrip() {
    toolkit::platform::RasterSurface pixels(48, 39 * 48);
    for (int32_t y = 0; y < pixels.height(); ++y)
        for (int32_t x = 0; x < 48; ++x)
            pixels.setPixel(x, y, 0x010000u * uint32_t(y / 48 + 1) + 0x40u);
    return new toolkit::CBitmap(std::move(pixels));
}

class KnobGesture : public ::testing::Test {
protected:
    void SetUp() override {
        savedMode = knobMode;
        testviews::currentHost = &host;
        ASSERT_TRUE(editor.open(kHostWindow));
        window = system.lastWindow();
        editor.setKnobMode(2);
        toolkit::CBitmap* strip = makeStrip();
        knob = new CAnimKnob(kKnobArea, &listener, kTag, 39, 48, strip);
        strip->release();
        knob->setValue(0.2f);
        editor.getFrame()->addView(knob);
        editor.idle();  // the first expose paints the window
    }
    void TearDown() override {
        editor.close();
        testviews::currentHost = nullptr;
        knobMode = savedMode;
    }

    int32_t imageOnScreen() const { return int32_t(window->screen.pixel(70, 70) >> 16) - 1; }
    std::vector<int32_t> opcodes() const { return host.opcodes; }
    std::ptrdiff_t count(int32_t opcode) const { return std::count(host.opcodes.begin(), host.opcodes.end(), opcode); }
    std::ptrdiff_t position(int32_t opcode) const {
        return std::find(host.opcodes.begin(), host.opcodes.end(), opcode) - host.opcodes.begin();
    }

    toolkit::platform::ScopedHeadlessWindowSystem headless;
    HeadlessWindowSystem& system = headless.system;
    HostLog host;
    TestEffect effect;
    TestEditor& editor = *new TestEditor(&effect);  // the effect owns its editor and deletes it
    AutomatingListener listener{&effect};
    HeadlessWindow* window = nullptr;
    CAnimKnob* knob = nullptr;
    int32_t savedMode = 0;
};

TEST_F(KnobGesture, ADragReachesTheHostAsOneEditWithItsValuesBetween) {
    ASSERT_EQ(imageOnScreen(), int32_t(1824 * 0.2f) / 48) << "The knob should be painted at its value first.";
    host.opcodes.clear();

    // The press at (60, 70); then 10 pixels right every 50 ms, 100 in all.
    std::vector<HeadlessWindowSystem::PointerStep> path{{0, PointerState{CSpot(60, 70), toolkit::kLButton}}};
    for (int32_t i = 1; i <= 10; ++i)
        path.push_back({uint32_t(50 * i), PointerState{CSpot(60 + 10 * i, 70), toolkit::kLButton}});
    path.push_back({600, PointerState{CSpot(160, 70), 0}});
    system.followPath(path);
    WindowEvent press;
    press.kind = WindowEvent::buttonPress;
    press.where = CSpot(60, 70);
    press.buttons = toolkit::kLButton;
    system.post(window, press);
    const uint32_t start = system.now;
    editor.idle();  // the press is handled here, and the drag runs inside it

    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5) << "100 pixels right should add half the range.";
    EXPECT_GE(system.now - start, 600u) << "The drag should last until the button went up.";
    EXPECT_FALSE(system.spinDetected) << "The drag loop should sleep between polls.";
    EXPECT_EQ(count(audioMasterBeginEdit), 1) << "The host should hear one begin of the edit.";
    EXPECT_EQ(count(audioMasterEndEdit), 1) << "The host should hear one end of the edit.";
    EXPECT_EQ(position(audioMasterBeginEdit), 0) << "The begin should come first.";
    EXPECT_EQ(size_t(position(audioMasterEndEdit)), host.opcodes.size() - 1) << "The end should come last.";
    EXPECT_GE(count(audioMasterIdle), 3) << "The idle pass should keep the host alive about every 100 ms.";
    EXPECT_GE(count(audioMasterAutomate), 10) << "Every step should reach the host as an automated change.";
    for (size_t i = 0; i < host.opcodes.size(); ++i) {
        if (host.opcodes[i] == audioMasterBeginEdit || host.opcodes[i] == audioMasterEndEdit ||
            host.opcodes[i] == audioMasterAutomate) {
            EXPECT_EQ(host.indices[i], kTag) << "Every edit call should name the knob's parameter.";
        }
    }
    EXPECT_NEAR(listener.values.back(), 0.7f, 1e-5) << "The last value heard should be the value reached.";
    EXPECT_TRUE(std::is_sorted(listener.values.begin(), listener.values.end())) << "A drag to the right only rises.";
    EXPECT_GE(listener.values.size(), 10u) << "Each step should be heard.";

    editor.idle();
    EXPECT_EQ(imageOnScreen(), int32_t(1824 * 0.7f) / 48) << "The knob should show its new image on the screen.";

    // The knob kept the focus: the arrow keys reach it through the editor.
    host.opcodes.clear();
    host.indices.clear();
    VstKeyCode up{0, 12, 0};
    EXPECT_TRUE(editor.onKeyDown(up)) << "The up arrow should be taken by the knob.";
    EXPECT_NEAR(knob->getValue(), 0.8f, 1e-5) << "The up arrow should add the wheel increment.";
    EXPECT_EQ(host.opcodes, (std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}))
        << "The key should be one edit at the host.";
    VstKeyCode pageUp{0, 15, 0};
    EXPECT_FALSE(editor.onKeyDown(pageUp)) << "Page up should not be taken.";
}

TEST_F(KnobGesture, AClickReleasedBeforeItIsHandledStillMakesOneShortEdit) {
    host.opcodes.clear();
    system.pointer = PointerState{CSpot(60, 70), 0};  // the button is up again by the time the press is handled
    WindowEvent press;
    press.kind = WindowEvent::buttonPress;
    press.where = CSpot(60, 70);
    press.buttons = toolkit::kLButton;
    system.post(window, press);
    editor.idle();
    EXPECT_EQ(count(audioMasterBeginEdit), 1);
    EXPECT_EQ(count(audioMasterEndEdit), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.2f) << "A click without a move should leave the value.";
    EXPECT_EQ(editor.getFrame()->getFocusView(), knob) << "The clicked knob should have the focus.";
}

}  // namespace
