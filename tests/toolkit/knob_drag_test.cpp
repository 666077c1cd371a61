// Knob drags driven by a scripted pointer: linear and circular dragging, the
// shift zoom, the dead-zone rule, one edit gesture per drag, the focus after
// it, and a loop that sleeps between polls and ends when the button is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/headless_window_system.h"
#include "platform/key_code.h"
#include "tests/toolkit/control_probes.h"
#include "toolkit/draw_context.h"
#include "toolkit/knob.h"

namespace {

using toolkit::CArea;
using toolkit::CDrawContext;
using toolkit::CKnob;
using toolkit::CSpot;
using toolkit::kAlt;
using toolkit::kLButton;
using toolkit::kShift;
using toolkit::platform::HeadlessWindowSystem;
using toolkit::platform::PointerState;
using toolkit_test::CallLog;
using toolkit_test::RecordingFrame;
using toolkit_test::RecordingListener;

constexpr int32_t kTag = 5;
constexpr double kPi = 3.14159265358979323846;
// The knob's top-left in the frame; the frame has no window, so frame and
// screen coordinates are the same.
constexpr int32_t kKnobLeft = 100;
constexpr int32_t kKnobTop = 100;
// How long each step of a path holds: several polls of the loop.
constexpr uint32_t kStepMs = 20;

// A pointer position and the buttons held there.
struct At {
    CSpot where;
    int32_t buttons;
};

// The frame point at `degrees` on a circle of 20 pixels around the knob's centre.
CSpot onCircle(double degrees) {
    const double a = degrees * kPi / 180.0;
    return CSpot(kKnobLeft + 24 + int32_t(std::lround(std::cos(a) * 20)),
                 kKnobTop + 24 - int32_t(std::lround(std::sin(a) * 20)));
}

// `steps` equal moves from `from` by (dx, dy) each, with `buttons` held.
std::vector<At> line(CSpot from, int32_t dx, int32_t dy, int32_t steps, int32_t buttons) {
    std::vector<At> path;
    for (int32_t i = 1; i <= steps; ++i)
        path.push_back(At{CSpot(from.x + dx * i, from.y + dy * i), buttons});
    return path;
}

class KnobDrag : public ::testing::Test {
protected:
    void SetUp() override {
        saveMode = knobMode;
        frame->addView(knob);  // the frame gives back both references when it goes
    }
    void TearDown() override {
        knobMode = saveMode;
        context->release();
        frame->release();
    }

    // Presses at `press` with `buttons`, the pointer then follows `path` (one
    // step every kStepMs) and finally lets the button go where it is.
    void drag(CSpot press, int32_t buttons, std::vector<At> path) {
        std::vector<HeadlessWindowSystem::PointerStep> steps;
        steps.push_back({0, PointerState{press, buttons}});
        uint32_t after = 0;
        for (const At& at : path)
            steps.push_back({after += kStepMs, PointerState{at.where, at.buttons}});
        const CSpot last = path.empty() ? press : path.back().where;
        steps.push_back({after + kStepMs, PointerState{last, 0}});
        system.followPath(std::move(steps));
        knob->onMouseDown(context, press, buttons);
    }
    // The log without the idle passes and the modifier clicks offered.
    CallLog gestures() const {
        CallLog out;
        std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                     [](const std::string& s) { return s != "idle" && s.rfind("modifier", 0) != 0; });
        return out;
    }
    void expectOneGesture(const char* what) {
        const CallLog g = gestures();
        ASSERT_FALSE(g.empty()) << what;
        EXPECT_EQ(g.front(), "begin 5") << "The drag should begin one edit first: " << what;
        EXPECT_EQ(g.back(), "end 5") << "The drag should end its edit last: " << what;
        EXPECT_EQ(std::count(g.begin(), g.end(), "begin 5"), 1) << "One begin per drag: " << what;
        EXPECT_EQ(std::count(g.begin(), g.end(), "end 5"), 1) << "One end per drag: " << what;
        EXPECT_TRUE(system.pathFinished()) << "The drag should last until the button is up: " << what;
        EXPECT_FALSE(system.spinDetected) << "The loop should sleep between polls: " << what;
    }

    toolkit::platform::ScopedHeadlessWindowSystem headless;
    HeadlessWindowSystem& system = headless.system;
    CallLog log;
    RecordingFrame* frame = new RecordingFrame(CArea(0, 0, 400, 300), &log);
    RecordingListener listener{&log};
    CKnob* knob = new CKnob(CArea(kKnobLeft, kKnobTop, kKnobLeft + 48, kKnobTop + 48), &listener, kTag, nullptr);
    toolkit::platform::RasterSurface surface{400, 300};
    CDrawContext* context = new CDrawContext(nullptr, frame, &surface);
    int32_t saveMode = 0;
};

// Linear dragging (knob mode 2): right and up increase, 200 pixels for the
// range, 300 with shift.
struct LinearCase {
    const char* name;
    float start;
    std::vector<At> path;
    float end;
    float largestStep;  // no value heard may differ more from the one before
};

TEST_F(KnobDrag, LinearDragsFollowTheScreenAxes) {
    const CSpot p(120, 120);
    std::vector<At> shiftHalfway = line(p, 10, 0, 5, kLButton);
    for (const At& at : line(CSpot(170, 120), 10, 0, 5, kLButton | kShift))
        shiftHalfway.push_back(at);
    // Shift held from 180 on: the move on which the buttons change still
    // counts at the old rate, the moves after it at the new one, and the
    // value goes on from where it was.
    const LinearCase cases[] = {
        {"100 pixels right", 0.2f, line(p, 10, 0, 10, kLButton), 0.7f, 0.05f},
        {"100 pixels right with shift", 0.2f, line(p, 10, 0, 10, kLButton | kShift), 0.2f + 100.0f / 300.0f,
         10.0f / 300.0f},
        {"50 right, then 50 with shift", 0.2f, shiftHalfway, 0.2f + 60.0f / 200.0f + 40.0f / 300.0f, 0.05f},
        {"100 right and 100 down", 0.2f, line(p, 10, 10, 10, kLButton), 0.2f, 0.0f},
        {"40 up", 0.2f, line(p, 0, -10, 4, kLButton), 0.4f, 0.05f},
        {"far right stops at the end", 0.5f, line(p, 30, 0, 10, kLButton), 1.0f, 0.15f},
        {"far left stops at the start", 0.5f, line(p, -30, 0, 10, kLButton), 0.0f, 0.15f},
    };
    for (const LinearCase& c : cases) {
        log.clear();
        listener.values.clear();
        knobMode = 2;
        knob->setValue(c.start);
        knob->setDirty(false);
        drag(p, c.path.front().buttons, c.path);
        EXPECT_NEAR(knob->getValue(), c.end, 1e-5) << c.name;
        expectOneGesture(c.name);
        // No jumps: each value heard is at most one step's worth from the one before.
        float before = c.start;
        for (float heard : listener.values) {
            EXPECT_LE(std::fabs(heard - before), c.largestStep + 1e-5f) << "The value should not jump: " << c.name;
            before = heard;
        }
    }
}

TEST_F(KnobDrag, TheListenerHearsEveryChangeAndTheKnobKeepsTheFocusForTheArrowKeys) {
    knobMode = 2;
    knob->setValue(0.2f);
    knob->setDirty(false);
    drag(CSpot(120, 120), kLButton, line(CSpot(120, 120), 10, 0, 10, kLButton));
    // Taking the focus marks the knob, so the press itself is heard too.
    ASSERT_EQ(listener.values.size(), 11u) << "The press and each of the ten steps should reach the listener.";
    for (size_t i = 0; i <= 10; ++i)
        EXPECT_NEAR(listener.values[i], 0.2f + 0.05f * float(i), 1e-5) << "Step " << i << " should be heard.";
    EXPECT_TRUE(std::all_of(listener.focusAtChange.begin(), listener.focusAtChange.end(), [](bool f) { return f; }))
        << "The knob should hold the focus while it reports.";
    EXPECT_EQ(frame->getFocusView(), knob) << "The knob should keep the focus after the drag.";

    log.clear();
    VstKeyCode up{0, 12, 0};
    EXPECT_EQ(frame->onKeyDown(up), 1) << "The up arrow should be taken by the focused knob.";
    EXPECT_NEAR(knob->getValue(), 0.8f, 1e-5) << "The up arrow should add the increment.";
    EXPECT_EQ(log, (CallLog{"begin 5", "changed 5", "end 5"})) << "The key should be one reported edit.";
}

// Alt gives the other way of dragging than the knob mode's: the pointer goes
// from the top of the knob to its right-hand side, which a circular drag
// reads as 5/6 and a linear one as no move at all.
struct ModeCase {
    const char* name;
    int32_t mode;
    int32_t modifiers;
    float end;
};

TEST_F(KnobDrag, TheKnobModeAndAltChooseCircularOrLinear) {
    const ModeCase cases[] = {
        {"mode 0 is circular", 0, 0, 5.0f / 6.0f},
        {"mode 1 is circular", 1, 0, 5.0f / 6.0f},
        {"mode 2 is linear", 2, 0, 0.2f},
        {"mode 0 with alt is linear", 0, kAlt, 0.2f},
        {"mode 1 with alt is linear", 1, kAlt, 0.2f},
        {"mode 2 with alt is circular", 2, kAlt, 5.0f / 6.0f},
    };
    for (const ModeCase& c : cases) {
        log.clear();
        knobMode = c.mode;
        knob->setValue(0.2f);
        const int32_t held = kLButton | c.modifiers;
        drag(onCircle(90), held, {At{onCircle(60), held}, At{onCircle(30), held}, At{onCircle(0), held}});
        EXPECT_NEAR(knob->getValue(), c.end, 1e-5) << c.name;
        expectOneGesture(c.name);
    }
}

// Circular dragging across the gap at the bottom: the value stays at the end
// the pointer left from, until the pointer comes back near it.
struct GapCase {
    const char* name;
    std::vector<double> degrees;
    float end;
};

TEST_F(KnobDrag, ACircularDragAcrossTheGapSticksAtTheEndItLeft) {
    const GapCase cases[] = {
        {"clockwise into the gap and beyond", {45, 0, 330, 300, 280, 265, 240, 200}, 1.0f},
        {"counter-clockwise into the gap and beyond", {135, 180, 210, 240, 260, 275, 300, 340}, 0.0f},
        {"clockwise across and back", {0, 300, 265, 240, 265, 300, 330}, 1.0f - 15.0f / 270.0f},
    };
    for (const GapCase& c : cases) {
        knobMode = 0;
        knob->setValue(0.5f);
        listener.values.clear();
        std::vector<At> path;
        for (double d : c.degrees)
            path.push_back(At{onCircle(d), kLButton});
        drag(onCircle(90), kLButton, path);
        EXPECT_NEAR(knob->getValue(), c.end, 3e-3) << "(points on the circle are whole pixels) " << c.name;
        float before = 0.5f;
        for (float heard : listener.values) {
            EXPECT_LT(std::fabs(heard - before), 0.5f) << "The value should never jump across the range: " << c.name;
            before = heard;
        }
    }
}

TEST_F(KnobDrag, AReleaseBeforeThePressIsHandledEndsTheLoopAfterOnePass) {
    knobMode = 2;
    knob->setValue(0.3f);
    knob->setDirty(false);
    system.pointer = PointerState{CSpot(120, 120), 0};  // the button is already up
    const int32_t readsBefore = system.pointerReads;
    knob->onMouseDown(context, CSpot(120, 120), kLButton);  // the press's own mask still holds the button
    // Taking the focus marks the knob, so the one pass reports the value.
    EXPECT_EQ(log, (CallLog{"begin 5", "changed 5", "idle", "end 5"})) << "One pass in one gesture.";
    EXPECT_LE(system.pointerReads - readsBefore, 2) << "The pointer should be read once for buttons, once for place.";
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
}

TEST_F(KnobDrag, TheLoopSleepsBetweenPollsButNotTwiceWhenTheIdlePassWaited) {
    knobMode = 2;
    drag(CSpot(120, 120), kLButton, line(CSpot(120, 120), 10, 0, 5, kLButton));
    const auto idles = std::count(log.begin(), log.end(), "idle");
    EXPECT_EQ(static_cast<std::ptrdiff_t>(system.sleeps.size()), idles)
        << "Without a waiting idle pass the knob should pause.";
    EXPECT_LE(system.mostReadsBetweenSleeps, 2) << "No more than one poll between two pauses.";
    EXPECT_TRUE(std::all_of(system.sleeps.begin(), system.sleeps.end(), [](uint32_t ms) { return ms == 4; }));

    // An idle pass that waits itself (the editor's throttled pass) is enough.
    frame->duringIdle = [this] { system.sleep(4); };
    system.sleeps.clear();
    log.clear();
    drag(CSpot(120, 120), kLButton, line(CSpot(120, 120), 10, 0, 5, kLButton));
    EXPECT_EQ(static_cast<std::ptrdiff_t>(system.sleeps.size()), std::count(log.begin(), log.end(), "idle"))
        << "The knob should not add a pause of its own after an idle pass that waited.";
    EXPECT_FALSE(system.spinDetected);
}

}  // namespace
