// setSize asks the host first and always resizes the frame's window and buffer; position and area come from the
// window's ancestors.
#include <gtest/gtest.h>

#include "platform/headless_window_system.h"
#include "tests/support/test_views.h"

namespace {

using testviews::HostLog;
using testviews::TestEditor;
using testviews::TestEffect;
using toolkit::CArea;
using toolkit::CFrame;
using toolkit::CSpot;

// Fixture that opens a 200 by 100 editor inside a headless window system. Members are built in
// declaration order, so the headless system exists before the effect and editor are made. Members
// are destroyed in reverse order, so it is still there when TearDown deletes the effect.
class FrameGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the test views at this fixture's HostLog before opening, so every host call the
        // editor makes while opening or resizing is counted in host.
        testviews::currentHost = &host;
        // The integer is only a parent handle for the frame's window; the editor must open for any
        // test here to mean anything.
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(uintptr_t{0x500001}))) << "The editor should open.";
        frame = editor->getFrame();
        // Read right after open, so the last window the headless system made is the frame's own.
        window = system.lastWindow();
    }
    void TearDown() override {
        delete effect;  // deletes the editor, which closes its frame
        // Cleared after the delete, because the editor may still talk to the host while it closes.
        testviews::currentHost = nullptr;
    }

    toolkit::platform::ScopedHeadlessWindowSystem headless;
    toolkit::platform::HeadlessWindowSystem& system = headless.system;
    HostLog host;
    TestEffect* effect = new TestEffect;
    // 200 by 100 is the size the first test treats as current and the others resize away from.
    TestEditor* editor = new TestEditor(effect, 200, 100);
    CFrame* frame = nullptr;
    toolkit::platform::HeadlessWindow* window = nullptr;
};

// A request for the size the frame already has is refused before the host is consulted, so neither
// the host nor the window sees anything.
TEST_F(FrameGeometry, SetSizeWithTheCurrentSizeAnswersFalseAndChangesNothing) {
    EXPECT_FALSE(frame->setSize(200, 100)) << "The current size should be refused.";
    EXPECT_EQ(host.count(audioMasterCanDo), 0) << "The host should not be asked for the current size.";
    EXPECT_TRUE(window->resizes.empty()) << "The window should keep its size.";
}

// The host route and the frame's own: the outcome for the frame is the same.
struct SizeCase {
    const char* name;
    // What the host answers when asked whether it can size its window; 0 means no.
    intptr_t hostCanSize;
    // What the host answers to the size-window request itself; 0 is a refusal.
    intptr_t hostAccepts;
    // Size-window calls expected: 1 whenever the host says it can size, even if it then refuses,
    // and 0 when it cannot.
    int32_t expectedHostResizes;
};

class FrameSetSize : public FrameGeometry, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FrameSetSize, ResizesTheWindowAndMakesABufferOfTheNewSize) {
    const SizeCase& c = GetParam();
    host.canDoAnswer = c.hostCanSize;
    host.sizeWindowAnswer = c.hostAccepts;
    // Drawing once before the resize makes a 200 by 100 buffer exist, so the checks below prove it
    // is replaced at 300 by 150 rather than made for the first time.
    toolkit::CDrawContext* context = frame->createDrawContext();
    frame->draw(context);  // makes the offscreen buffer at the first size
    context->release();
    ASSERT_NE(frame->getOffscreen(), nullptr);

    EXPECT_TRUE(frame->setSize(300, 150)) << c.name;
    // The can-do query happens on every route, including the one where the host cannot size
    // windows.
    EXPECT_EQ(host.count(audioMasterCanDo), 1) << "The host should be asked whether it can size the window.";
    EXPECT_EQ(host.count(audioMasterSizeWindow), c.expectedHostResizes) << c.name;
    // Exactly one resize of the frame's window on every route: the host's answer never saves the
    // frame from resizing its own window.
    ASSERT_EQ(window->resizes.size(), 1u) << "The frame's own window should be resized: " << c.name;
    EXPECT_EQ(window->resizes[0], CSpot(300, 150)) << "The window should take the new size.";
    CArea size;
    frame->getViewSize(size);
    EXPECT_EQ(size, CArea(0, 0, 300, 150)) << "The frame should take the new size.";
    ASSERT_NE(frame->getOffscreen(), nullptr) << "The frame should have a buffer.";
    EXPECT_EQ(frame->getOffscreen()->getWidth(), 300) << "The buffer should be as wide as the new size.";
    EXPECT_EQ(frame->getOffscreen()->getHeight(), 150) << "The buffer should be as high as the new size.";
}

// For example, the second case answers 1 then 0: the host is asked once, refuses, and the frame
// still resizes its window and buffer to 300 by 150.
INSTANTIATE_TEST_SUITE_P(Routes, FrameSetSize,
                         ::testing::Values(SizeCase{"A host that sizes its window is asked to.", 1, 1, 1},
                                           SizeCase{"A host that refuses leaves the frame to size its own window.", 1,
                                                    0, 1},
                                           SizeCase{"A host that cannot size windows is not asked to.", 0, 0, 0}),
                         testviews::NameOfCase());

// With ancestors wrapper (5,6,215,116), editor window (30,40,630,540) and top level
// (100,50,900,750), the position is the wrapper's origin (5,6). The area is the wrapper offset by
// the editor window's origin: 5+30=35, 6+40=46, 215+30=245, 116+40=156. The top level's origin is
// not added.
TEST_F(FrameGeometry, ThePositionIsThatOfTheHostWindowWrappingTheFrame) {
    // Host windows above the frame's: a wrapper of nearly the same size at
    // (5, 6), then the host's editor window at (30, 40), then its top level.
    window->ancestors = {CArea(5, 6, 215, 116), CArea(30, 40, 630, 540), CArea(100, 50, 900, 750)};
    // Started at -1 so a call that wrote nothing would not pass as (0,0).
    int32_t x = -1, y = -1;
    ASSERT_TRUE(frame->getPosition(x, y)) << "An open frame should know its position.";
    EXPECT_EQ(CSpot(x, y), CSpot(5, 6))
        << "The position should be the wrapper's, the last window of about the frame's size.";

    CArea area;
    ASSERT_TRUE(frame->getWindowArea(area)) << "An open frame should know its window area.";
    EXPECT_EQ(area, CArea(35, 46, 245, 156)) << "The parent's area should be given in the coordinates three levels up.";

    // With one ancestor there is nothing above it to offset by, so area and position are that
    // window's own (8,9).
    window->ancestors = {CArea(8, 9, 208, 109)};
    ASSERT_TRUE(frame->getWindowArea(area));
    EXPECT_EQ(area, CArea(8, 9, 208, 109)) << "A top-level parent's area should be given in screen coordinates.";
    ASSERT_TRUE(frame->getPosition(x, y));
    EXPECT_EQ(CSpot(x, y), CSpot(8, 9)) << "A chain that ends at the top level should answer the top level.";
}

// The pointer's screen spot minus the window's screen origin: (345-300, 260-200) = (45,60).
TEST_F(FrameGeometry, ThePointerIsGivenInFrameCoordinates) {
    window->screenOrigin = CSpot(300, 200);
    system.pointer.screen = CSpot(345, 260);
    CSpot where;
    ASSERT_TRUE(frame->getCurrentLocation(where)) << "The pointer should be readable.";
    EXPECT_EQ(where, CSpot(45, 60)) << "The pointer should be relative to the frame's window.";
    // When the system cannot read the pointer the call answers false; where is not checked then.
    system.pointerAvailable = false;
    EXPECT_FALSE(frame->getCurrentLocation(where)) << "An unreadable pointer should be reported as such.";
}

}  // namespace
