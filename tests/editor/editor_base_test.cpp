// The editor base: registration with the effect, keys and knob mode through the dispatcher, edit gestures, wheel and
// the throttled idle pass.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless_window_system.h"
#include "tests/support/test_views.h"

namespace {

using testviews::ColourView;
using testviews::HostLog;
using testviews::TestEditor;
using testviews::TestEffect;
using toolkit::CArea;
using toolkit::CSpot;
using toolkit::platform::HeadlessWindow;
using toolkit::platform::WindowEvent;

// Turns a number into the opaque parent handle that an editor is opened in, so each editor can get
// its own parent.
void* hostWindow(uintptr_t id) { return reinterpret_cast<void*>(id); }

class EditorBase : public ::testing::Test {
protected:
    // The test effects report their host calls to the log set here. New windows get no automatic
    // paint, so openEditor posts its own.
    void SetUp() override {
        testviews::currentHost = &host;
        system.exposeNewWindows = false;
    }
    // Deleting an effect also deletes its editor. The knob mode is reset because every frame of
    // the process shares it, and it would otherwise carry into the next test.
    void TearDown() override {
        for (TestEffect* e : effects)
            delete e;
        testviews::currentHost = nullptr;
        knobMode = 0;
    }

    // A new effect with an open editor whose frame shows one view, painted once.
    TestEditor* openEditor(uintptr_t parent, ColourView** viewOut = nullptr) {
        // Kept in effects so that TearDown deletes it together with its editor.
        auto* effect = new TestEffect;
        effects.push_back(effect);
        auto* editor = new TestEditor(effect, 200, 100);
        // The parent handle goes in the open call's pointer argument.
        EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, hostWindow(parent), 0), 1) << "The editor should open.";
        auto* view = new ColourView(CArea(20, 20, 80, 80), toolkit::colourRed);
        editor->getFrame()->addView(view);
        // One expose over the whole 200 x 100 frame, handled by idle, gives the view its first
        // draw. Tests then count draws from that known start.
        WindowEvent paint;
        paint.kind = WindowEvent::expose;
        paint.area = CArea(0, 0, 200, 100);
        system.post(system.lastWindow(), paint);
        editor->getFrame()->idle();
        if (viewOut)
            *viewOut = view;
        return editor;
    }
    // Always passes a null pointer argument; opt defaults to 0.
    intptr_t dispatch(TestEditor* editor, int32_t opcode, int32_t index, intptr_t value, float opt = 0) {
        return editor->getEffect()->dispatcher(opcode, index, value, nullptr, opt);
    }

    toolkit::platform::ScopedHeadlessWindowSystem headless;
    toolkit::platform::HeadlessWindowSystem& system = headless.system;
    HostLog host;
    std::vector<TestEffect*> effects;
};

TEST_F(EditorBase, ConstructionRegistersTheEditorWithTheEffect) {
    auto* effect = new TestEffect;
    effects.push_back(effect);
    ASSERT_EQ(effect->record().flags & effFlagsHasEditor, 0) << "A bare effect should not claim an editor.";
    // Construction alone sets the editor flag and gives the editor to the effect, without any open
    // call.
    auto* editor = new TestEditor(effect);
    EXPECT_NE(effect->record().flags & effFlagsHasEditor, 0) << "The record should say that there is an editor.";
    EXPECT_EQ(effect->getEditor(), editor) << "The effect should hold the editor.";
    ERect* rect = nullptr;
    // The call writes the rectangle's address into rect. An editor made without a size reports 640
    // x 400.
    EXPECT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0), 1) << "The editor should report its rectangle.";
    ASSERT_NE(rect, nullptr) << "The rectangle's address should come back.";
    EXPECT_EQ(rect->right, 640) << "The rectangle should hold the editor's width.";
    EXPECT_EQ(rect->bottom, 400) << "The rectangle should hold the editor's height.";
    EXPECT_FALSE(editor->isOpen()) << "A new editor should be closed.";
}

TEST_F(EditorBase, KnobModeFromTheHostReachesTheFramesOfEveryEditor) {
    TestEditor* first = openEditor(0x100);
    TestEditor* second = openEditor(0x200);
    // The mode is set through the first editor's dispatcher and read back from the second editor's
    // frame.
    EXPECT_EQ(dispatch(first, effSetEditKnobMode, 0, 2), 1) << "Setting the knob mode should answer 1.";
    EXPECT_EQ(first->getFrame()->getKnobMode(), 2) << "The editor's own frame should answer the new mode.";
    EXPECT_EQ(second->getFrame()->getKnobMode(), 2) << "Every frame of the process should answer the new mode.";
}

// What the dispatcher answers for a key, by what the frame made of it.
struct KeyCase {
    const char* name;
    bool open;
    // viewAnswer is what the focus view returns for the key, and expected is what the dispatcher
    // should return.
    int32_t viewAnswer;
    intptr_t expected;
};

class EditorKeys : public EditorBase, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, TheDispatcherAnswersWhetherTheFrameUsedTheKey) {
    const KeyCase& c = GetParam();
    ColourView* view = nullptr;
    TestEditor* editor = openEditor(0x100, &view);
    // The view must be focusable before the frame takes it as focus view.
    view->setFocusable(true);
    editor->getFrame()->setFocusView(view);
    view->keyAnswer = c.viewAnswer;
    if (!c.open)
        editor->close();
    // Key down and key up get the same answer in every case.
    EXPECT_EQ(dispatch(editor, effEditKeyDown, 'q', 0), c.expected) << c.name;
    EXPECT_EQ(dispatch(editor, effEditKeyUp, 'q', 0), c.expected) << c.name;
    if (c.open) {
        // Only the key down is recorded: after both calls keysDown holds a single entry.
        ASSERT_EQ(view->keysDown.size(), 1u) << "The key should reach the focus view.";
        EXPECT_EQ(view->keysDown[0], 'q') << "The key's character should arrive unchanged.";
    }
}

// NameOfCase builds each test's name from its case.
INSTANTIATE_TEST_SUITE_P(Answers, EditorKeys,
                         ::testing::Values(KeyCase{"A key the frame used answers 1.", true, 1, 1},
                                           KeyCase{"A key the frame answered -1 for answers 0.", true, -1, 0},
                                           KeyCase{"A closed editor answers 0.", false, 1, 0}),
                         testviews::NameOfCase());

TEST_F(EditorBase, EditGesturesReachTheHostThroughFrameEditorAndEffect) {
    TestEditor* editor = openEditor(0x100);
    editor->getFrame()->beginEdit(7);
    editor->getFrame()->endEdit(7);
    // ASSERT, because the counts below build on these first two calls.
    ASSERT_EQ(host.count(audioMasterBeginEdit), 1) << "A gesture's start should reach the host.";
    ASSERT_EQ(host.count(audioMasterEndEdit), 1) << "A gesture's end should reach the host.";
    // With the host answering 0, the editor's beginEdit returns false. This is the second begin
    // the host sees.
    host.editAnswer = 0;
    EXPECT_FALSE(editor->beginEdit(7)) << "The host's refusal should come back unchanged.";

    // A frame made with no parent window and no editor.
    auto* lone = new toolkit::CFrame(CArea(0, 0, 10, 10), nullptr, nullptr);
    lone->beginEdit(1);
    lone->endEdit(1);
    // The count stays 2, from the frame's begin and the editor's own begin above; the lone frame
    // adds none.
    EXPECT_EQ(host.count(audioMasterBeginEdit), 2) << "A frame without an editor should not reach any host.";
    EXPECT_EQ(lone->getTicks(), 0u) << "A frame without an editor should answer 0 ticks.";
    // Sets the headless system's clock, which a frame with an editor reports as its ticks.
    system.now = 123456;
    EXPECT_EQ(editor->getFrame()->getTicks(), 123456u) << "A frame with an editor should answer the clock.";
    lone->release();
}

TEST_F(EditorBase, AWheelTurnReachesTheViewUnderThePointer) {
    ColourView* view = nullptr;
    TestEditor* editor = openEditor(0x100, &view);
    HeadlessWindow* window = system.lastWindow();
    // The pointer at screen (430, 340) lies at (30, 40) in a window whose origin is (400, 300).
    // That is inside the view's 20 to 80 square.
    window->screenOrigin = CSpot(400, 300);
    system.pointer.screen = CSpot(430, 340);
    EXPECT_TRUE(editor->onWheel(1.0f)) << "A view under the pointer should take the wheel.";
    ASSERT_EQ(view->wheels.size(), 1u) << "The view should get one turn.";
    EXPECT_FLOAT_EQ(view->wheels[0], 1.0f) << "The distance should arrive unchanged.";
    EXPECT_EQ(view->wheelSpots[0], CSpot(30, 40)) << "The turn should arrive at the pointer, in frame coordinates.";

    // (405, 305) maps to (5, 5), which is outside the view.
    system.pointer.screen = CSpot(405, 305);
    EXPECT_FALSE(editor->onWheel(1.0f)) << "A turn over no view should not be used.";
    editor->close();
    EXPECT_FALSE(editor->onWheel(1.0f)) << "A closed editor should not use the wheel.";
}

// The throttled idle pass: when a call runs, waits or does nothing.
struct ThrottleCase {
    const char* name;
    uint32_t start;         // the clock when the editor is made and the first pass runs
    uint32_t gap;           // how long after that first pass the call comes
    bool sleeps;            // whether the call sleeps 4 ms first
    bool runs;              // whether it runs a pass
    uint32_t nextDueAfter;  // when the next pass is due, counted from `start`
};

class EditorThrottle : public EditorBase, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(EditorThrottle, ACallRunsWaitsOrSkipsByHowEarlyItIs) {
    const ThrottleCase& c = GetParam();
    system.now = c.start;
    ColourView* view = nullptr;
    TestEditor* editor = openEditor(0x100, &view);
    // The first call, with no pass before it, runs at once.
    editor->throttledIdle();
    ASSERT_EQ(host.count(audioMasterIdle), 1) << "The first call should run a pass.";
    ASSERT_TRUE(system.sleeps.empty()) << "The first call should not sleep.";
    ASSERT_EQ(editor->getNextIdleTicks(), c.start + 100u) << "The next pass should be due 100 ms later.";

    // Clears the sleeps so that only the second call's sleeps are checked.
    system.sleeps.clear();
    system.now = c.start + c.gap;
    // Marked dirty, so a pass shows up as one more draw.
    view->setDirty(true);
    const int32_t draws = view->draws;
    editor->throttledIdle();
    EXPECT_EQ(system.sleeps, c.sleeps ? std::vector<uint32_t>{4} : std::vector<uint32_t>{}) << c.name;
    EXPECT_EQ(host.count(audioMasterIdle), c.runs ? 2 : 1) << c.name;
    EXPECT_EQ(view->draws, c.runs ? draws + 1 : draws) << "A pass should redraw the dirty view: " << c.name;
    EXPECT_EQ(editor->getNextIdleTicks(), c.start + c.nextDueAfter) << c.name;
}

// A call that comes early sleeps 4 ms and counts as 4 ms later. It runs only if it is then no more
// than 50 ms early, and each pass makes the next one due 100 ms after its adjusted time. At 46 ms
// the adjusted time is 50, exactly 50 early, so it runs and the next pass is due at 150. At 45 ms
// the adjusted time is 49, 51 early, and nothing changes. The wrap cases start close enough below
// 2^32 that the due time wraps past zero.
INSTANTIATE_TEST_SUITE_P(
    Timing, EditorThrottle,
    ::testing::Values(
        ThrottleCase{"10 ms after a pass: sleeps and does nothing.", 5000, 10, true, false, 100},
        ThrottleCase{"45 ms after: still more than 50 ms early after the sleep.", 5000, 45, true, false, 100},
        ThrottleCase{"46 ms after: 50 ms early after the sleep, runs.", 5000, 46, true, true, 150},
        ThrottleCase{"60 ms after: runs late; the next is due 100 ms after the adjusted time.", 5000, 60, true, true,
                     164},
        ThrottleCase{"100 ms after: on time, runs without sleeping.", 5000, 100, false, true, 200},
        ThrottleCase{"Across the clock's wrap, 10 ms after a pass still waits.", 0xFFFFFFF0u, 10, true, false, 100},
        ThrottleCase{"Across the clock's wrap, 100 ms after a pass runs.", 0xFFFFFFC0u, 100, false, true, 200}),
    testviews::NameOfCase());

TEST_F(EditorBase, AThrottledPassLetsOnePendingPaintOfAnyWindowHappen) {
    TestEditor* tracking = openEditor(0x100);
    ColourView* secondView = nullptr;
    ColourView* thirdView = nullptr;
    openEditor(0x200, &secondView);
    HeadlessWindow* second = system.lastWindow();
    openEditor(0x300, &thirdView);
    HeadlessWindow* third = system.lastWindow();
    WindowEvent paint;
    paint.kind = WindowEvent::expose;
    paint.area = CArea(0, 0, 200, 100);
    // Paints are posted to the second and third windows, in that order. The pass runs from the
    // first editor, whose window has no pending paint.
    system.post(second, paint);
    system.post(third, paint);
    const int32_t secondDraws = secondView->draws;
    const int32_t thirdDraws = thirdView->draws;

    tracking->throttledIdle();
    EXPECT_EQ(secondView->draws, secondDraws + 1) << "The oldest window's pending paint should happen.";
    EXPECT_EQ(thirdView->draws, thirdDraws) << "Only one pending paint should happen per pass.";
    EXPECT_EQ(third->queuedEvents(), 1u) << "The other paint should still wait.";
    EXPECT_EQ(host.count(audioMasterIdle), 1) << "The host should get its idle call.";
}

TEST_F(EditorBase, TheHostsIdleCallFromInsideThePassCausesNoNestedRedraw) {
    ColourView* view = nullptr;
    TestEditor* editor = openEditor(0x100, &view);
    bool guardedInside = false;
    int32_t drawsInside = -1;
    // Runs when the pass calls the host's idle, and from there asks the effect for an editor idle,
    // as a host may do.
    host.onIdle = [&] {
        guardedInside = editor->getInHostIdle();
        view->setDirty(true);
        const int32_t before = view->draws;
        editor->getEffect()->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        drawsInside = view->draws - before;
    };
    editor->throttledIdle();
    EXPECT_TRUE(guardedInside) << "The pass should be marked as waiting for the host.";
    EXPECT_EQ(drawsInside, 0) << "An idle call from inside the host's idle should not redraw.";
    EXPECT_FALSE(editor->getInHostIdle()) << "The mark should be gone after the pass.";
    host.onIdle = nullptr;
    editor->getEffect()->dispatcher(effEditIdle, 0, 0, nullptr, 0);
    // Once the pass is over, the same idle call draws the dirty view, which leaves it clean.
    EXPECT_FALSE(view->isDirty()) << "The next idle call should redraw what changed.";
}

TEST_F(EditorBase, DestroyingTheEditorReleasesAFrameThatWasLeftOpen) {
    // An editor that makes its frame directly, without being opened or closed.
    struct ForgetfulEditor : AEffGUIEditor {
        using AEffGUIEditor::AEffGUIEditor;
        void makeFrame() { frame = new toolkit::CFrame(CArea(0, 0, 50, 50), hostWindow(0x100), this); }
    };
    auto* effect = new TestEffect;
    effects.push_back(effect);
    auto* editor = new ForgetfulEditor(effect);
    editor->makeFrame();
    ASSERT_EQ(system.windowCount(), 1u);
    delete effect;  // and with it the editor
    // Cleared so that TearDown does not delete the effect a second time.
    effects.clear();
    EXPECT_EQ(system.windowCount(), 0u) << "The frame's window should go with the editor.";
    // connectionsClosed counts the connections the headless system has closed.
    EXPECT_EQ(system.connectionsClosed, 1) << "The connection should be closed.";
}

}  // namespace
