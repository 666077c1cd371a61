// Knobs without a drag: the angle model both ways, the film-strip image
// choice and what it reads, wheel and arrow keys, control-click and the
// handle drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/headless_window_system.h"
#include "platform/key_code.h"
#include "tests/toolkit/control_probes.h"
#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/anim_knob.h"
#include "toolkit/draw_context.h"
#include "toolkit/knob.h"

namespace {

using toolkit::CAnimKnob;
using toolkit::CArea;
using toolkit::CDrawContext;
using toolkit::CKnob;
using toolkit::CSpot;
using toolkit_test::CallLog;
using toolkit_test::RecordingFrame;
using toolkit_test::RecordingListener;

// Converts the degrees the tests are written in to the radians that cos, sin and the angle setters
// take; 1.5 * kPi below is 270 degrees.
constexpr double kPi = 3.14159265358979323846;

// The point at `degrees` on a circle of `reach` around the centre of a
// knob of width `width` (knob coordinates, y down).
CSpot pointAt(double degrees, int32_t width = 48, double reach = 20.0) {
    // Half the width is the centre on both axes, since every knob here is square.
    const double r = width / 2.0;
    const double a = degrees * kPi / 180.0;
    // y is subtracted because knob rows grow downward, so degrees turn counter-clockwise as on
    // paper: pointAt(90) is (24, 4), 20 pixels straight above the centre of a 48-wide knob. lround
    // snaps to whole pixels, which the angles chosen below survive: 45 degrees becomes (38, 10),
    // still exactly diagonal.
    return CSpot(int32_t(std::lround(r + std::cos(a) * reach)), int32_t(std::lround(r - std::sin(a) * reach)));
}

// One pointer direction in degrees and the value the knob should read from it.
struct AngleCase {
    double degrees;
    float value;
};

// The default sweep starts at 225 degrees and runs 270 degrees clockwise, so a value is the
// clockwise distance from 225 over 270: 90 degrees gives 135 / 270 = 0.5, 0 degrees gives 225 /
// 270 = 5/6. The dead zone is the bottom quarter from 315 round to 225; points left of straight
// down (260, 265) read 0, points right of it (275, 280) read 1.
TEST(KnobAngles, ValueFromPointCoversTheSweepAndSplitsTheDeadZone) {
    CKnob knob(CArea(0, 0, 48, 48), nullptr, 0, nullptr);
    const AngleCase cases[] = {
        {90, 0.5f},  {225, 0.0f},     {315, 1.0f},   {260, 0.0f},     {280, 1.0f},    {265, 0.0f},
        {275, 1.0f}, {180, 1.0f / 6}, {0, 5.0f / 6}, {135, 1.0f / 3}, {45, 2.0f / 3},
    };
    for (const AngleCase& c : cases)
        EXPECT_NEAR(knob.valueFromPoint(pointAt(c.degrees)), c.value, 1e-5)
            << "The pointer at " << c.degrees << " degrees should give " << c.value << ".";
}

TEST(KnobAngles, ACounterClockwiseSweepMapsAndSplitsItsGapToo) {
    // From 270 degrees (straight down) counter-clockwise by 270 degrees, over
    // 0 and 90 to 180: the gap is the lower-left quarter, split at 225.
    CKnob knob(CArea(0, 0, 48, 48), nullptr, 0, nullptr);
    knob.setStartAngle(float(1.5 * kPi));
    // A positive range turns the sweep counter-clockwise: 0 degrees lies 90 past 270, so it reads
    // 90 / 270 = 1/3.
    knob.setRangeAngle(float(1.5 * kPi));
    // In the gap, 200 degrees is nearer the end at 180 and reads 1, and 250 is nearer the start at
    // 270 and reads 0.
    const AngleCase cases[] = {
        {270, 0.0f}, {0, 1.0f / 3}, {90, 2.0f / 3}, {180, 1.0f}, {200, 1.0f}, {250, 0.0f},
    };
    for (const AngleCase& c : cases)
        EXPECT_NEAR(knob.valueFromPoint(pointAt(c.degrees)), c.value, 1e-5)
            << "The pointer at " << c.degrees << " degrees should give " << c.value << ".";
}

TEST(KnobAngles, ValueToPointPutsTheHandleOnTheCircle) {
    // With no bitmap and inset 0 the handle reaches the full radius of 24, so 0.5, at 90 degrees,
    // lands on the top edge.
    CAnimKnob strip(CArea(0, 0, 48, 48), nullptr, 0, 39, 48, nullptr);
    strip.setValue(0.5f);
    EXPECT_EQ(strip.handlePoint(), CSpot(24, 0)) << "A film-strip knob (inset 0) at 0.5 should point straight up.";

    CKnob knob(CArea(10, 10, 58, 58), nullptr, 0, nullptr);  // inset 3: 21 pixels from the centre
    // Handle points are in knob coordinates, relative to the knob's top-left at (10, 10). For 0.0,
    // at 225 degrees, 21 * cos 45 is about 14.85, and 24 - 14.85 and 24 + 14.85 round to 9 and 39;
    // 1.0 mirrors it at 315 degrees, and 1/6, at 180 degrees, lands 21 pixels left of the centre
    // at (3, 24).
    const struct {
        float value;
        CSpot point;
    } cases[] = {{0.5f, CSpot(24, 3)}, {0.0f, CSpot(9, 39)}, {1.0f, CSpot(39, 39)}, {1.0f / 6, CSpot(3, 24)}};
    // The read back is allowed 0.01 of slack, room for the rounding of the point to whole pixels.
    for (const auto& c : cases) {
        knob.setValue(c.value);
        EXPECT_EQ(knob.handlePoint(), c.point) << "The handle point of " << c.value << ".";
        // And back: the handle point points at the same value.
        EXPECT_NEAR(knob.valueFromPoint(c.point), c.value, 0.01f) << "The point of " << c.value << " read back.";
    }
}

TEST(KnobAngles, AValueFarPastTheRangeOrNotANumberPointsAtAnEndOfTheSweep) {
    // A host may store any float; the handle must still land on the circle
    // (an angle that overflows would otherwise be converted to pixels).
    CKnob knob(CArea(10, 10, 58, 58), nullptr, 0, nullptr);
    // Values past the top, infinity among them, land on the 1.0 point (39, 39) of the previous
    // test; values past the bottom and NaN land on the 0.0 point (9, 39).
    const struct {
        float value;
        CSpot point;
    } cases[] = {{3.4e38f, CSpot(39, 39)}, {INFINITY, CSpot(39, 39)}, {-3.4e38f, CSpot(9, 39)}, {NAN, CSpot(9, 39)}};
    for (const auto& c : cases) {
        knob.setValue(c.value);
        EXPECT_EQ(knob.handlePoint(), c.point) << "The handle point of " << c.value << ".";
    }
}

TEST(KnobAngles, TheDerivedValuesFollowTheAnglesNotLaterBounds) {
    CKnob knob(CArea(0, 0, 40, 40), nullptr, 0, nullptr);
    // 3.9269907 is 225 degrees in radians and -4.712389 is 270 degrees clockwise, the sweep the
    // angle tests above rely on.
    EXPECT_FLOAT_EQ(knob.getStartAngle(), 3.9269907f);
    EXPECT_FLOAT_EQ(knob.getRangeAngle(), -4.712389f);
    EXPECT_FLOAT_EQ(knob.getRadius(), 20.0f) << "The radius should be half the width.";
    EXPECT_TRUE(knob.isFocusable()) << "A knob should take the keyboard focus.";
    EXPECT_TRUE(knob.isTypeOf("CKnob") && knob.isTypeOf("CControl") && !knob.isTypeOf("CAnimKnob"));

    // After the new maximum, setting the range angle again makes the knob read with the bounds 0
    // to 2, so straight up, the middle of the sweep, gives 1.0 rather than 0.5.
    knob.setMax(2.0f);
    knob.setRangeAngle(-4.712389f);
    EXPECT_NEAR(knob.valueFromPoint(pointAt(90, 40, 15)), 1.0f, 1e-5) << "A new range angle should use the new bounds.";
    // Cleared first, so the check below sees only the mark left by setStartAngle.
    knob.setDirty(false);
    knob.setStartAngle(3.9269907f);
    EXPECT_TRUE(knob.isDirty()) << "Changing an angle should mark the knob.";
}

// --- film strips -----------------------------------------------------------------

struct StripCase {
    int32_t images;
    int32_t imageHeight;
    float value;
    bool inverted;
    // The expected image index; imageTop should be this times imageHeight.
    int32_t image;
};

// The index is the value times (images - 1), truncated: with 37 images 0.5 gives 18, 0.999 gives
// 35.96 and so 35, and only 1.0 itself reaches the last image 36. Inverted, 0.25 counts from the
// other end, 0.75 * 36 = 27. Values outside 0 to 1, even 1e30, land on an end of the strip.
TEST(AnimKnob, TheValueChoosesAWholeImageOfTheStrip) {
    const StripCase cases[] = {
        {37, 50, 0.0f, false, 0},  {37, 50, 0.5f, false, 18},  {37, 50, 0.999f, false, 35}, {37, 50, 1.0f, false, 36},
        {39, 48, 0.0f, false, 0},  {39, 48, 0.5f, false, 19},  {39, 48, 0.999f, false, 37}, {39, 48, 1.0f, false, 38},
        {37, 50, 0.0f, true, 36},  {37, 50, 1.0f, true, 0},    {37, 50, 0.25f, true, 27},   {39, 48, -0.5f, false, 0},
        {39, 48, 1.5f, false, 38}, {39, 48, 1e30f, false, 38}, {39, 48, -0.5f, true, 0},    {39, 48, 2.0f, true, 0},
    };
    for (const StripCase& c : cases) {
        // Each case gets a knob exactly one image high and no bitmap, since imageTop needs only
        // the counts.
        CAnimKnob knob(CArea(0, 0, 48, c.imageHeight), nullptr, 0, c.images, c.imageHeight, nullptr);
        knob.setInverted(c.inverted);
        knob.setValue(c.value);
        EXPECT_EQ(knob.imageTop(), c.image * c.imageHeight)
            << c.images << " images of " << c.imageHeight << " rows at " << c.value << (c.inverted ? " inverted" : "")
            << " should show image " << c.image << ".";
    }
}

TEST(AnimKnob, DrawingCopiesTheChosenImageAndReadsNothingOutsideTheStrip) {
    // The band-limit knob's strip: 37 images of 50 rows in only 1848 rows,
    // shown by a knob 49 rows high; the last image has 48 rows.
    toolkit::CBitmap* strip = toolkit_test::makeStrip(46, 50, 37, 1848);
    // The surface is filled with a colour first so that boundsOfOther finds every pixel the
    // drawing touched.
    const uint32_t under = 0x000001;
    for (const float value : {0.0f, 0.5f, 0.999f, 1.0f, 1.25f}) {
        toolkit::platform::RasterSurface surface(80, 80);
        surface.fillAll(under);
        CDrawContext* context = new CDrawContext(nullptr, nullptr, &surface);
        // The knob spans rows 10 to 58, 49 rows, one fewer than an image, and columns 10 to 55.
        CAnimKnob knob(CArea(10, 10, 56, 59), nullptr, 0, 37, 50, strip);
        knob.setValue(value);
        knob.draw(context);
        context->release();

        // The same rule as above with 36 * 50 = 1800 rows of travel: 0.5 gives 900 / 50 = 18, and
        // 1.25 stops at the last image.
        const int32_t image = value >= 1.0f ? 36 : value == 0.999f ? 35 : int32_t(value * 1800) / 50;
        // The last image starts at row 1800 of 1848, so only 48 rows exist to copy; every other
        // image fills the knob's full 49.
        const int32_t rows = image == 36 ? 48 : 49;
        EXPECT_EQ(toolkit_test::firstMismatch(surface, CArea(10, 10, 56, 10 + rows), toolkit_test::bandColour(image)),
                  "")
            << "The knob at " << value << " should show image " << image << ".";
        // The painted bounds must equal the image's rows exactly: a row read from past the strip
        // and drawn below them would widen them.
        EXPECT_EQ(toolkit_test::boundsOfOther(surface, under), CArea(10, 10, 56, 10 + rows))
            << "Nothing past the strip's last row should be copied at " << value << ".";
        EXPECT_EQ(knob.getLastDrawnPoint(), knob.handlePoint()) << "Drawing should record the handle point.";
        // Drawing clears the dirty mark.
        EXPECT_FALSE(knob.isDirty());
    }
    strip->release();
}

TEST(AnimKnob, OnlyAMoveOfTheHandlePointMakesItDirty) {
    CAnimKnob knob(CArea(0, 0, 48, 48), nullptr, 0, 39, 48, nullptr);
    // A new knob has drawn nothing yet, so it starts dirty.
    EXPECT_TRUE(knob.isDirty()) << "A new film-strip knob should be dirty.";
    EXPECT_TRUE(knob.isTypeOf("CAnimKnob") && knob.isTypeOf("CKnob"));
    knob.setValue(0.5f);
    knob.draw(nullptr);  // no bitmap: nothing drawn, the point recorded
    EXPECT_EQ(knob.getLastDrawnPoint(), CSpot(24, 0));
    EXPECT_FALSE(knob.isDirty());
    // 0.501 turns the handle about 0.27 degrees, under a pixel at radius 24, so the point stays
    // (24, 0); 0.55 turns it 13.5 degrees, to about x = 29.6, a new point.
    knob.setValue(0.501f);
    EXPECT_FALSE(knob.isDirty()) << "A change that leaves the handle point should leave the knob clean.";
    knob.setValue(0.55f);
    EXPECT_TRUE(knob.isDirty()) << "A change that moves the handle point should make the knob dirty.";
    knob.draw(nullptr);
    // An explicit mark counts even when the handle point matches the last drawn one.
    knob.setDirty(true);
    EXPECT_TRUE(knob.isDirty()) << "A marked knob should be dirty even where it was drawn.";
}

// --- wheel, keys, control-click ----------------------------------------------------

struct InFrame {
    CallLog log;
    RecordingFrame* frame = new RecordingFrame(CArea(0, 0, 200, 100), &log);
    RecordingListener listener{&log};
    CKnob* knob = new CKnob(CArea(10, 10, 58, 58), &listener, 3, nullptr);
    // The headless system supplies the pointer state the knob reads, so a case can hold shift or
    // buttons by setting it there.
    toolkit::platform::ScopedHeadlessWindowSystem headless;

    InFrame() {
        frame->addView(knob);  // the frame gives back both references when it goes
    }
    // The frame is released while the log and listener, as members, are still alive to record
    // anything it does on the way out.
    ~InFrame() { frame->release(); }
};

// The increment is 0.1 per notch and 0.01 with shift, scaled by the distance: two notches add 0.2,
// and 0.05 - 0.3 stops at 0.
TEST(KnobWheel, ANotchAddsTheIncrementATenthWithShiftClamped) {
    const struct {
        float start;
        float distance;
        int32_t buttons;
        float end;
    } cases[] = {
        {0.5f, 1.0f, 0, 0.6f},  {0.5f, -1.0f, 0, 0.4f},  {0.5f, 1.0f, toolkit::kShift, 0.51f},
        {0.95f, 1.0f, 0, 1.0f}, {0.05f, -3.0f, 0, 0.0f}, {0.5f, 2.0f, 0, 0.7f},
    };
    for (const auto& c : cases) {
        InFrame env;
        // Shift comes from the pointer state, not from an argument to onWheel.
        env.headless.system.pointer.buttons = c.buttons;
        env.knob->setValue(c.start);
        env.knob->setDirty(false);
        EXPECT_TRUE(env.knob->onWheel(nullptr, CSpot(20, 20), c.distance));
        EXPECT_NEAR(env.knob->getValue(), c.end, 1e-6)
            << "From " << c.start << " by " << c.distance << " notches (buttons " << c.buttons << ").";
        EXPECT_EQ(env.log, (CallLog{"begin 3", "changed 3", "end 3"})) << "The notch should be one reported gesture.";
    }
    InFrame env;
    env.knob->setValue(1.0f);
    env.knob->setDirty(false);
    // Already at 1.0, a further notch leaves the value, so no begin, change or end is sent.
    env.knob->onWheel(nullptr, CSpot(20, 20), 1.0f);
    EXPECT_TRUE(env.log.empty()) << "A notch against the end changes nothing and reports nothing.";
    env.knob->setMouseEnabled(false);
    EXPECT_FALSE(env.knob->onWheel(nullptr, CSpot(20, 20), -1.0f)) << "A disabled knob should not take the wheel.";
    EXPECT_FLOAT_EQ(env.knob->getValue(), 1.0f);
}

TEST(KnobKeys, ArrowsStepByTheIncrementAndOtherKeysAreNotTaken) {
    const struct {
        const char* name;
        uint8_t virt;
        uint8_t modifier;
        int32_t answer;
        // As the case names give them, virtual codes 11 to 14 are the arrows; up and right add,
        // left and down subtract. Modifier 1, shift, gives the 0.01 step, while modifier 4 leaves
        // the normal one. An answer of 1 means taken, -1 not taken.
        float end;
    } cases[] = {
        {"up", 12, 0, 1, 0.6f},       {"right", 13, 0, 1, 0.6f},     {"left", 11, 0, 1, 0.4f},
        {"down", 14, 0, 1, 0.4f},     {"shift up", 12, 1, 1, 0.51f}, {"shift down", 14, 1, 1, 0.49f},
        {"page up", 15, 0, -1, 0.5f}, {"tab", 2, 0, -1, 0.5f},       {"control up", 12, 4, 1, 0.6f},
    };
    for (const auto& c : cases) {
        InFrame env;
        env.knob->setValue(0.5f);
        env.knob->setDirty(false);
        VstKeyCode key{0, c.virt, c.modifier};
        EXPECT_EQ(env.knob->onKeyDown(key), c.answer) << "The answer to " << c.name << ".";
        EXPECT_NEAR(env.knob->getValue(), c.end, 1e-6) << "The value after " << c.name << ".";
        // Keys not taken must leave both the value and the log untouched.
        if (c.answer == 1)
            EXPECT_EQ(env.log, (CallLog{"begin 3", "changed 3", "end 3"})) << c.name << " should be one gesture.";
        else
            EXPECT_TRUE(env.log.empty()) << c.name << " should report nothing.";
    }
}

TEST(KnobClick, AControlClickResetsToTheDefaultWithoutADrag) {
    InFrame env;
    env.knob->setValue(0.9f);
    env.headless.system.pointer.buttons = toolkit::kLButton | toolkit::kControl;  // held: a drag would not end
    env.knob->onMouseDown(nullptr, CSpot(30, 30), toolkit::kLButton | toolkit::kControl);
    EXPECT_FLOAT_EQ(env.knob->getValue(), 0.5f) << "A control-click should give the default back.";
    EXPECT_EQ(env.log, (CallLog{"modifier 17", "begin 3", "changed 3", "end 3"}))
        << "The listener should be offered the click, then hear the reset; no idle pass means no drag.";
    // Zero reads show the drag loop was never entered; with the button held it would keep polling.
    EXPECT_EQ(env.headless.system.pointerReads, 0) << "The pointer should not be polled.";
}

TEST(KnobClick, TheListenerMayTakeAModifierClickAndOtherButtonsAreIgnored) {
    InFrame env;
    env.knob->setValue(0.9f);
    // A listener answer of 1 consumes the modifier click, so the knob neither resets nor begins an
    // edit.
    env.listener.modifierAnswer = 1;
    env.knob->onMouseDown(nullptr, CSpot(30, 30), toolkit::kLButton | toolkit::kControl);
    EXPECT_EQ(env.log, (CallLog{"modifier 17"})) << "The listener should take the control-click first.";
    env.log.clear();
    // A right-button press and a press with buttons -1, which makes the knob read the current
    // buttons, none held, both leave the value at 0.9.
    env.knob->onMouseDown(nullptr, CSpot(30, 30), toolkit::kRButton);
    env.knob->onMouseDown(nullptr, CSpot(30, 30), -1);  // the buttons read now: none held
    EXPECT_TRUE(env.log.empty()) << "Without the left button the knob should do nothing.";
    EXPECT_FLOAT_EQ(env.knob->getValue(), 0.9f);
}

// --- the handle ------------------------------------------------------------------

TEST(KnobHandle, TheLinesRunFromTheHandlePointToTheCentreOverTheirShadow) {
    toolkit::platform::RasterSurface surface(60, 60);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &surface);
    CKnob knob(CArea(4, 4, 52, 52), nullptr, 0, nullptr);
    knob.setHandleColour(toolkit::colourYellow);
    knob.setShadowColour(toolkit::colourBlue);
    knob.setValue(0.5f);  // handle point (24, 3): straight up
    knob.draw(context);
    context->release();
    // From the handle point (28, 7) on the surface to the centre (28, 28) is 21 rows with the end
    // left out; the handle line sits one row higher and the shadow one column to the left, which
    // gives the 21 pixels of each counted below.
    const uint32_t yellow = toolkit::colourYellow.toPixel();
    const uint32_t blue = toolkit::colourBlue.toPixel();
    // Handle: (28, 6) to (28, 27), end left out; shadow: (27, 7) to (27, 28).
    EXPECT_EQ(toolkit_test::firstMismatch(surface, CArea(28, 6, 29, 27), yellow), "") << "The handle line.";
    EXPECT_EQ(toolkit_test::firstMismatch(surface, CArea(27, 7, 28, 28), blue), "") << "The shadow line.";
    EXPECT_EQ(toolkit_test::countColour(surface, surface.bounds(), yellow), 21);
    EXPECT_EQ(toolkit_test::countColour(surface, surface.bounds(), blue), 21);
    // Drawing clears the dirty mark here too.
    EXPECT_FALSE(knob.isDirty());
}

TEST(KnobHandle, AHandleImageIsCentredOnTheHandlePointAndSetsTheInset) {
    // The image is 9 pixels wide and 7 high, the size the bounds below expect; 9 / 2 + 2.5 = 7
    // gives the inset.
    toolkit::CBitmap* handle = toolkit_test::makeStrip(9, 7, 1);
    CKnob knob(CArea(4, 4, 52, 52), nullptr, 0, nullptr);
    knob.setHandleBitmap(handle);
    knob.setHandleBitmap(handle);  // the same image again must stay alive
    handle->release();
    EXPECT_EQ(knob.getInset(), 7) << "The inset should be half the image's width plus 2.5, truncated.";
    knob.setValue(0.5f);
    const CSpot p = knob.handlePoint();
    // The reach is the radius less the inset, 24 - 7 = 17, so straight up lands at y = 24 - 17 =
    // 7.
    EXPECT_EQ(p, CSpot(24, 7));
    toolkit::platform::RasterSurface surface(60, 60);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &surface);
    knob.draw(context);
    context->release();
    // The image's top-left is the handle point on the surface, (28, 11), less half its width and
    // height truncated, 4 and 3: the image covers (24, 8) to (33, 15).
    EXPECT_EQ(toolkit_test::boundsOfOther(surface, 0), CArea(4 + 24 - 4, 4 + 7 - 3, 4 + 24 - 4 + 9, 4 + 7 - 3 + 7))
        << "The image should be centred on the handle point.";
}

}  // namespace
