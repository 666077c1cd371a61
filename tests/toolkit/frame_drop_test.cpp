// Drops onto the frame's window without a display: the drop target that the
// frame registers, the drag container it makes, and what reaches the views.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless_window_system.h"
#include "tests/support/test_views.h"
#include "toolkit/bitmap.h"
#include "toolkit/drag_container.h"
#include "toolkit/drop_target.h"

namespace {

using testviews::DragProbe;
using toolkit::CArea;
using toolkit::CDragContainer;
using toolkit::CFrame;
using toolkit::CSpot;
using toolkit::currentDrag;
using toolkit::platform::DragData;
using toolkit::platform::HeadlessWindow;
using toolkit::platform::kDropEffectMove;
using toolkit::platform::kDropEffectNone;
using Log = std::vector<std::string>;

// A handle passed to the frame as its host window; the headless system makes a window for it and
// the tests never read through it.
void* const kHostWindow = reinterpret_cast<void*>(uintptr_t{0x2a00001});
// Fields in the order of the count table: text, files, file count; this one offers three files and
// no text.
const DragData kThreeFiles{false, true, 3};

// The item count a drag container takes from what the drag offers.
struct CountCase {
    const char* name;
    bool hasData;
    DragData data;
    int32_t items;
};

// Text wins over files: with both offered the count is 1, not 5; a file count is used only when
// the files flag is set and there is no text, so the 7 in the fifth row is ignored.
const CountCase kCounts[] = {
    {"three files", true, {false, true, 3}, 3},
    {"text", true, {true, false, 0}, 1},
    {"text beside files", true, {true, true, 5}, 1},
    {"a file list that could not be read", true, {false, true, 0}, 0},
    {"neither text nor files", true, {false, false, 7}, 0},
    {"no data at all", false, {}, 0},
};

class DragContainerCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(DragContainerCount, CountsTextAsOneItemAndFilesOneByOne) {
    // A copy of the parameter, so that the address of c.data stays valid while the container is
    // built.
    CountCase c = GetParam();
    // Without data the container is given a null pointer, as in the last row.
    auto* drag = new CDragContainer(c.hasData ? &c.data : nullptr);
    EXPECT_EQ(drag->getCount(), c.items) << c.name;
    EXPECT_EQ(drag->getNbReference(), 1) << "A new drag container holds its creator's reference.";
    drag->release();
}

INSTANTIATE_TEST_SUITE_P(Offers, DragContainerCount, ::testing::ValuesIn(kCounts), testviews::NameOfCase());

class FrameDrop : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the frame is made, because the frame's window comes into being in the CFrame
        // constructor, as lastWindow shows right after it.
        system.exposeNewWindows = false;
        frame = new CFrame(CArea(0, 0, 200, 100), kHostWindow, nullptr);
        window = system.lastWindow();
        ASSERT_NE(window, nullptr);
        // pointAt adds this origin, so frame point (20, 30) becomes screen point (320, 230).
        window->screenOrigin = CSpot(300, 200);
        // A covers x 10 to 60 and B covers x 100 to 150, so x 20 hits A and x 120 hits B.
        a = new DragProbe("A", CArea(10, 10, 60, 60), &log);
        b = new DragProbe("B", CArea(100, 10, 150, 60), &log);
        frame->addView(a);
        frame->addView(b);
    }
    void TearDown() override {
        // A test that releases the frame itself sets it to null, so it is not released twice.
        if (frame)
            frame->release();
        EXPECT_EQ(currentDrag, nullptr) << "No drag should outlive the frame.";
    }
    // The pointer over a point of the frame.
    void pointAt(CSpot where) { system.pointer.screen = CSpot(300 + where.x, 200 + where.y); }

    // Declared first so it is built before the members that use it; system is a reference into it.
    toolkit::platform::ScopedHeadlessWindowSystem headless;
    toolkit::platform::HeadlessWindowSystem& system = headless.system;
    CFrame* frame = nullptr;
    HeadlessWindow* window = nullptr;
    DragProbe* a = nullptr;
    DragProbe* b = nullptr;
    // The probes append entries such as "A enter 3 20,30": view name, event, item count and frame
    // point.
    Log log;
};

TEST_F(FrameDrop, TheDropTargetIsRegisteredWithTheWindowAndRevokedBeforeItGoes) {
    auto* target = static_cast<toolkit::CDropTarget*>(window->getDropTarget());
    ASSERT_NE(target, nullptr) << "A frame with a window should register a drop target.";
    EXPECT_EQ(target->getReferenceCount(), 1u) << "The registration should hold the target's one reference.";
    // dropsAccepted records each accept or refuse call on the window in order.
    EXPECT_EQ(window->dropsAccepted, (std::vector<bool>{true}));

    // Each step: setDropActive's answer, then whether the window accepts drops.
    struct Step {
        bool active;
        bool answer;
        std::vector<bool> acceptedSoFar;
    };
    // Turning drops on while they are already on still revokes and registers again, so false then
    // true are added; turning off twice adds only one false.
    const Step steps[] = {
        {true, true, {true, false, true}},  // the old target goes before the new one comes
        {false, true, {true, false, true, false}},
        {false, true, {true, false, true, false}},  // off and staying off: nothing to do
        {true, true, {true, false, true, false, true}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(frame->setDropActive(step.active), step.answer);
        EXPECT_EQ(frame->isDropActive(), step.active);
        EXPECT_EQ(window->dropsAccepted, step.acceptedSoFar);
        EXPECT_EQ(window->getDropTarget() != nullptr, step.active) << "One target at most, and only while active.";
    }

    // A frame without a host window, so there is nothing to register a target with.
    auto* windowless = new CFrame(CArea(0, 0, 10, 10), nullptr, nullptr);
    EXPECT_TRUE(windowless->setDropActive(false)) << "Turning off drops that are off needs no window.";
    EXPECT_FALSE(windowless->setDropActive(true)) << "Drops need a window.";
    EXPECT_FALSE(windowless->isDropActive());
    windowless->release();
}

TEST_F(FrameDrop, TheDropTargetAnswersForItsTwoInterfacesOnly) {
    toolkit::platform::IDropTarget* target = window->getDropTarget();
    struct Case {
        const char* name;
        toolkit::platform::InterfaceId id;
        bool found;
    };
    const Case cases[] = {
        {"drop target", toolkit::platform::kDropTargetInterfaceId, true},
        {"base", toolkit::platform::kBaseInterfaceId, true},
        {"another", {0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, false},
    };
    for (const Case& c : cases) {
        // The pointer starts as a non-null marker so the test can see QueryInterface write null on
        // a miss.
        void* object = reinterpret_cast<void*>(uintptr_t{1});
        const int32_t result = target->QueryInterface(c.id, object);
        EXPECT_EQ(result, c.found ? toolkit::platform::kResultOk : toolkit::platform::kResultNoInterface) << c.name;
        EXPECT_EQ(object, c.found ? static_cast<void*>(target) : nullptr) << c.name;
        if (c.found) {
            // Release answers the count left: 1 means the query had raised it to 2 and the
            // registration still holds its one.
            EXPECT_EQ(target->Release(), 1u) << c.name << ": the answer should have added a reference.";
        }
    }
}

TEST_F(FrameDrop, ViewsGetThePointerFromThePointerNotFromTheWindowSystem) {
    pointAt(CSpot(20, 30));
    auto* target = window->getDropTarget();
    DragData data = kThreeFiles;
    int32_t effect = kDropEffectNone;
    // The point passed in, (5000, 5000), lies outside every view; the log shows (20, 30) taken
    // from the pointer.
    target->DragEnter(&data, 0, CSpot(5000, 5000), effect);
    EXPECT_EQ(effect, kDropEffectMove);
    pointAt(CSpot(25, 35));
    // Likewise (-1, -1) is ignored in favour of the pointer at (25, 35).
    target->DragOver(0, CSpot(-1, -1), effect);
    target->DragLeave();
    EXPECT_EQ(log, (Log{"A enter 3 20,30", "A move 25,35", "A leave"}));
}

TEST_F(FrameDrop, AnEnterWithoutDataMakesNothingAndRefuses) {
    // The effect starts as move, so the test can see it overwritten with none.
    int32_t effect = kDropEffectMove;
    window->getDropTarget()->DragEnter(nullptr, 0, CSpot(), effect);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(currentDrag, nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(FrameDrop, MovesLeavesAndDropsWithoutAnEnterDoNothing) {
    pointAt(CSpot(20, 30));
    EXPECT_EQ(window->playDragOver(), kDropEffectNone) << "A move without an enter should not be accepted.";
    window->playDragLeave();
    // The effect the window offers comes back unchanged when there is no drag.
    EXPECT_EQ(window->playDrop(), kDropEffectMove) << "A drop without an enter should leave the effect alone.";
    EXPECT_TRUE(log.empty()) << "No view should hear of drag events without an enter.";
    EXPECT_EQ(currentDrag, nullptr);
}

TEST_F(FrameDrop, ASecondEnterEndsTheDragThatNeverLeft) {
    pointAt(CSpot(20, 30));
    window->playDragEnter(kThreeFiles);
    // Text only, so the new container counts one item.
    window->playDragEnter(DragData{true, false, 0});
    EXPECT_NE(currentDrag, nullptr);
    EXPECT_EQ(currentDrag->getCount(), 1) << "The new drag should be the current one.";
    EXPECT_EQ(log, (Log{"A enter 3 20,30", "A leave", "A enter 1 20,30"}));
    // Ends the drag so the check in TearDown that no drag is left can pass.
    window->playDragLeave();
}

TEST_F(FrameDrop, AFrameReleasedDuringADragEndsTheDragFirst) {
    pointAt(CSpot(120, 30));
    window->playDragEnter(kThreeFiles);
    frame->release();
    // Null so TearDown does not release the frame a second time.
    frame = nullptr;
    EXPECT_EQ(log, (Log{"B enter 3 120,30", "B leave"}));
    EXPECT_EQ(currentDrag, nullptr);
}

// A tree of the toolkit's own views (containers, nested containers, views
// with and without bitmaps): none of them takes drops, so a drop anywhere
// answers false and changes nothing that is drawn.
TEST(FrameDropOnStandardViews, ADropAnswersFalseEverywhereAndLeavesEveryViewUnchanged) {
    toolkit::platform::ScopedHeadlessWindowSystem headless;
    auto* frame = new CFrame(CArea(0, 0, 240, 160), kHostWindow, nullptr);
    HeadlessWindow* window = headless.system.lastWindow();
    // The test's own reference, dropped further down once the frame and the picture have been
    // given the bitmap.
    auto* bitmap = new toolkit::CBitmap(128);
    frame->setBackground(bitmap);
    auto* panel = new toolkit::CViewContainer(CArea(20, 20, 200, 140));
    panel->setBackgroundColour(toolkit::CRgb{40, 80, 120, 255});
    auto* inner = new toolkit::CViewContainer(CArea(10, 10, 90, 90));
    inner->setBackgroundColour(toolkit::CRgb{200, 200, 0, 255});
    auto* picture = new toolkit::CView(CArea(5, 5, 60, 60));
    picture->setBackground(bitmap);
    auto* plain = new toolkit::CView(CArea(100, 20, 170, 100));
    frame->addView(panel);
    panel->addView(inner);
    inner->addView(picture);
    panel->addView(plain);
    bitmap->release();
    frame->idle();  // the first expose
    ASSERT_FALSE(frame->isDirty());
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x)
            before.push_back(window->screen.pixel(x, y));
    // 0x285078 is the panel's colour (40, 80, 120) as a pixel.
    ASSERT_NE(std::count(before.begin(), before.end(), 0x285078u), 0) << "The tree should have been drawn.";

    // The pointer visits a grid of points, every 9 pixels down and every 11 across, reaching into
    // every view of the tree.
    for (int32_t y = 0; y < 160; y += 9) {
        for (int32_t x = 0; x < 240; x += 11) {
            headless.system.pointer.screen = CSpot(x, y);
            EXPECT_EQ(window->playDragEnter(kThreeFiles), kDropEffectMove);
            EXPECT_EQ(window->playDragOver(), kDropEffectMove);
            // The enter and the move offer a move, but the drop answers none because no view takes
            // it.
            EXPECT_EQ(window->playDrop(), kDropEffectNone) << "No view should take a drop at " << x << "," << y;
            EXPECT_EQ(currentDrag, nullptr);
        }
    }
    EXPECT_FALSE(frame->isDirty()) << "No view should have changed.";
    // A second expose; it must draw exactly the same pixels as the first.
    frame->idle();
    std::vector<uint32_t> after;
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x)
            after.push_back(window->screen.pixel(x, y));
    EXPECT_TRUE(after == before) << "The window should show what it showed before the drops.";
    frame->release();
}

}  // namespace
