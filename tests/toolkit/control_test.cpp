// The control base (dirty rule, bounds, control-click to the default, edit
// gestures through the frame) and the on/off button (images and clicks).
#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/control_probes.h"
#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/draw_context.h"
#include "toolkit/on_off_button.h"

namespace {

using toolkit::CArea;
using toolkit::CControl;
using toolkit::CDrawContext;
using toolkit::COnOffButton;
using toolkit::CSpot;
using toolkit_test::CallLog;
using toolkit_test::RecordingFrame;
using toolkit_test::RecordingListener;

// The tag shows up in the log entries, as "begin 7", "changed 7" and "end 7".
constexpr int32_t kTag = 7;

// A control in a frame that records the frame's calls, with a listener.
struct InFrame {
    // The frame and the listener write to this one log, so its order shows how frame calls and
    // listener calls interleave.
    CallLog log;
    RecordingFrame* frame = new RecordingFrame(CArea(0, 0, 200, 100), &log);
    RecordingListener listener{&log};

    // Releasing the frame also gives back the controls added through add, which is why those tests
    // never release them.
    ~InFrame() { frame->release(); }
    template <typename Control>
    Control* add(Control* control) {
        frame->addView(control);  // the frame gives back both references when it goes
        return control;
    }
};

TEST(Control, TheDirtyRuleFollowsTheValueSinceTheLastDrawing) {
    CControl control(CArea(0, 0, 10, 10), nullptr, 0);
    EXPECT_TRUE(control.isDirty()) << "A new control should be dirty.";
    // A new control's old value is -1, which makes it dirty before its first drawing.
    EXPECT_FLOAT_EQ(control.getOldValue(), -1.0f) << "A new control's old value should be -1.";

    control.setDirty(false);
    EXPECT_FALSE(control.isDirty()) << "A control marked clean should be clean.";
    // A new control holds 0, so setting 0 leaves it clean.
    control.setValue(0.0f);
    EXPECT_FALSE(control.isDirty()) << "Setting the value it has should leave the control clean.";
    control.setValue(1.5f);
    EXPECT_TRUE(control.isDirty()) << "A new value should make the control dirty without any marking.";
    EXPECT_FLOAT_EQ(control.getValue(), 1.5f) << "setValue should not clamp.";
    // bounceValue clamps to the range from 0 to 1: 1.5 becomes 1.0 and -0.5 becomes 0.0.
    control.bounceValue();
    EXPECT_FLOAT_EQ(control.getValue(), 1.0f) << "bounceValue should bring the value down to the maximum.";
    control.setValue(-0.5f);
    control.bounceValue();
    EXPECT_FLOAT_EQ(control.getValue(), 0.0f) << "bounceValue should bring the value up to the minimum.";

    control.setValue(-1.0f);
    // Marking dirty needs an old value that differs from the value; for a control holding -1 the
    // test pins that old value to 0.
    control.setDirty(true);
    EXPECT_FLOAT_EQ(control.getOldValue(), 0.0f) << "Marking a control that holds -1 should make its old value 0.";
    EXPECT_TRUE(control.isDirty()) << "A control that holds -1 should still be dirty when marked.";

    control.setBackOffset(CSpot(3, 4));
    EXPECT_EQ(control.getBackOffset(), CSpot(3, 4));
    CControl placed(CArea(30, 40, 50, 60), nullptr, 0);
    // The control's top-left (30, 40) becomes its back offset.
    placed.copyBackOffset();
    EXPECT_EQ(placed.getBackOffset(), CSpot(30, 40)) << "copyBackOffset should take the control's top-left.";
    // isTypeOf matches the class's own name and its base CView, but not a subclass's name.
    EXPECT_TRUE(placed.isTypeOf("CControl") && placed.isTypeOf("CView") && !placed.isTypeOf("CKnob"));
}

// Control-click: exactly the left button with control.
struct DefaultCase {
    const char* name;
    // A mask of button and modifier bits: 17 is the left button (1) with control (16); the
    // modifier logs further down show shift as 8 and alt as 32.
    int32_t buttons;
    bool resets;
};

class ControlDefault : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(ControlDefault, OnlyTheLeftButtonWithControlAloneResetsAndReports) {
    const DefaultCase& c = GetParam();
    InFrame env;
    CControl* control = env.add(new CControl(CArea(10, 10, 30, 30), &env.listener, kTag));
    // Starting at 0.9 and clean makes the reset to the default 0.5 a real change.
    control->setValue(0.9f);
    control->setDirty(false);
    // The return tells whether the click was taken as a reset.
    EXPECT_EQ(control->checkDefaultValue(nullptr, c.buttons), c.resets) << c.name;
    if (c.resets) {
        EXPECT_FLOAT_EQ(control->getValue(), 0.5f) << "The default value should be back: " << c.name;
        // The reset is wrapped in one begin and end pair around the listener's call.
        EXPECT_EQ(env.log, (CallLog{"begin 7", "changed 7", "end 7"}))
            << "The reset should be one reported edit gesture: " << c.name;
        EXPECT_EQ(env.frame->getFocusView(), control) << "The reset control should take the focus.";
    } else {
        EXPECT_FLOAT_EQ(control->getValue(), 0.9f) << "The value should stay: " << c.name;
        EXPECT_TRUE(env.log.empty()) << "Nothing should be reported: " << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ControlDefault,
                         ::testing::Values(DefaultCase{"Control click", 17, true},
                                           DefaultCase{"Control shift click", 25, false},
                                           DefaultCase{"Control alt click", 49, false},
                                           DefaultCase{"Plain click", 1, false},
                                           DefaultCase{"Control with the right button", 20, false}),
                         toolkit_test::CaseName());

TEST(Control, ResettingAControlAtItsDefaultReportsNothingButIsStillOneGesture) {
    InFrame env;
    CControl* control = env.add(new CControl(CArea(10, 10, 30, 30), &env.listener, kTag));
    control->setValue(0.5f);
    control->setDirty(false);
    EXPECT_TRUE(control->checkDefaultValue(nullptr, 17));
    // Even with nothing to report, the begin and end calls still go through the frame.
    EXPECT_EQ(env.log, (CallLog{"begin 7", "end 7"})) << "An unchanged value should not reach the listener.";
}

TEST(Control, EditGesturesOutsideAFrameDoNothing) {
    RecordingListener listener(nullptr);
    CControl control(CArea(0, 0, 10, 10), nullptr, kTag);
    control.beginEdit();
    control.endEdit();
    // With no frame these calls have nowhere to go and must not fail.
    control.pumpIdle();
    // A control-click still resets a control that has no frame and no listener to the default of
    // 0.5.
    EXPECT_TRUE(control.checkDefaultValue(nullptr, 17)) << "A control-click should still reset a lone control.";
    EXPECT_FLOAT_EQ(control.getValue(), 0.5f);
}

// --- the on/off button -----------------------------------------------------------

constexpr uint32_t kOff = 0x204060;
constexpr uint32_t kOn = 0x40C020;
constexpr uint32_t kWhite = 0xFFFFFF;
// The surface colour under the button; any pixel that still shows it was not drawn.
constexpr uint32_t kUnder = 0x101010;

// A 24 x 36 strip: the off image (18 rows) above the on image (18 rows); the
// left column of each is white, the transparent colour.
toolkit::CBitmap* makeButtonStrip() {
    toolkit::platform::RasterSurface pixels(24, 36);
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 0; x < 24; ++x)
            pixels.setPixel(x, y, x == 0 ? kWhite : y < 18 ? kOff : kOn);
    return new toolkit::CBitmap(std::move(pixels));
}

struct ButtonImageCase {
    const char* name;
    float value;
    bool transparent;
    // The colour expected in every column of the button except the white one.
    uint32_t shown;
};

class ButtonImage : public ::testing::TestWithParam<ButtonImageCase> {};

TEST_P(ButtonImage, TheValueChoosesTheHalfOfTheStrip) {
    const ButtonImageCase& c = GetParam();
    toolkit::platform::RasterSurface surface(60, 40);
    surface.fillAll(kUnder);
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &surface);
    toolkit::CBitmap* strip = makeButtonStrip();
    // The 24 x 18 area holds exactly one image of the strip.
    COnOffButton button(CArea(10, 10, 34, 28), nullptr, 0, strip, COnOffButton::notifyAfterRedraw);
    // The test gives back its own reference as soon as the strip has been handed to the button.
    strip->release();
    // In these cases only 0 shows the off image; 0.5 and -0.25 both show the on image.
    button.setValue(c.value);
    button.setTransparency(c.transparent);
    button.draw(context);
    context->release();

    EXPECT_EQ(toolkit_test::firstMismatch(surface, CArea(11, 10, 34, 28), c.shown), "") << c.name;
    // Column 10 holds the white column of the image.
    EXPECT_EQ(toolkit_test::firstMismatch(surface, CArea(10, 10, 11, 28), c.transparent ? kUnder : kWhite), "")
        << "The white column should be copied, or left out when transparent: " << c.name;
    EXPECT_EQ(toolkit_test::boundsOfOther(surface, kUnder),
              c.transparent ? CArea(11, 10, 34, 28) : CArea(10, 10, 34, 28))
        << "Nothing outside the button should be drawn: " << c.name;
    // Drawing leaves the button clean, so a redraw is needed only after another value change.
    EXPECT_FALSE(button.isDirty()) << "Drawing should leave the button clean: " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Values, ButtonImage,
                         ::testing::Values(ButtonImageCase{"Off", 0.0f, false, kOff},
                                           ButtonImageCase{"On", 1.0f, false, kOn},
                                           ButtonImageCase{"Half", 0.5f, false, kOn},
                                           ButtonImageCase{"Negative", -0.25f, false, kOn},
                                           ButtonImageCase{"OnTransparent", 1.0f, true, kOn}),
                         toolkit_test::CaseName());

struct ClickCase {
    const char* name;
    float before;
    float after;
};

class ButtonClick : public ::testing::TestWithParam<ClickCase> {};

// The value is truncated to an integer and then flipped: 0.5 and 0.999 truncate to 0 and become 1,
// while 2 and -1 are non-zero and become 0.
TEST_P(ButtonClick, AClickTogglesByTruncation) {
    const ClickCase& c = GetParam();
    InFrame env;
    COnOffButton* button = env.add(new COnOffButton(CArea(10, 10, 34, 28), nullptr, kTag, nullptr));
    button->setValue(c.before);
    // A left click inside the button's area (10, 10, 34, 28).
    button->onMouseDown(nullptr, CSpot(12, 12), toolkit::kLButton);
    EXPECT_FLOAT_EQ(button->getValue(), c.after) << c.name;
    // Without a listener there is no begin, changed or end, only the idle pass.
    EXPECT_EQ(env.log, (CallLog{"idle"})) << "Without a listener the button should only pump the idle pass.";
}

INSTANTIATE_TEST_SUITE_P(Values, ButtonClick,
                         ::testing::Values(ClickCase{"Off", 0.0f, 1.0f}, ClickCase{"On", 1.0f, 0.0f},
                                           ClickCase{"Half", 0.5f, 1.0f}, ClickCase{"AlmostOne", 0.999f, 1.0f},
                                           ClickCase{"Two", 2.0f, 0.0f}, ClickCase{"MinusOne", -1.0f, 0.0f}),
                         toolkit_test::CaseName());

TEST(OnOffButton, TheStyleOrdersTheListenerAroundTheRedraw) {
    for (const auto& [style, expected] :
         {std::pair{int32_t(COnOffButton::notifyAfterRedraw), CallLog{"idle", "begin 7", "changed 7", "end 7"}},
          std::pair{int32_t(COnOffButton::notifyBeforeRedraw), CallLog{"begin 7", "changed 7", "end 7", "idle"}}}) {
        InFrame env;
        COnOffButton* button = env.add(new COnOffButton(CArea(10, 10, 34, 28), &env.listener, kTag, nullptr, style));
        button->onMouseDown(nullptr, CSpot(12, 12), toolkit::kLButton);
        EXPECT_EQ(env.log, expected) << "Style " << style << " should call the listener in its order.";
        // A new button holds 0, so one click gives 1.
        EXPECT_EQ(env.listener.values, std::vector<float>{1.0f}) << "The listener should hear the new value.";
        EXPECT_EQ(env.frame->getFocusView(), button) << "The clicked button should have the focus.";
    }
}

TEST(OnOffButton, ClicksWithoutTheLeftButtonOrDisabledOrTakenByTheListenerChangeNothing) {
    InFrame env;
    COnOffButton* button = env.add(new COnOffButton(CArea(10, 10, 34, 28), &env.listener, kTag, nullptr));
    // The right-button click leaves nothing in the log, not even a modifier offer, as the log
    // check after the shift-click shows.
    button->onMouseDown(nullptr, CSpot(12, 12), toolkit::kRButton);
    EXPECT_FLOAT_EQ(button->getValue(), 0.0f) << "The right button should not toggle.";

    env.listener.modifierAnswer = 1;
    // The left button (1) with shift (8) is logged as "modifier 9"; the listener answers 1 and so
    // takes the click.
    button->onMouseDown(nullptr, CSpot(12, 12), toolkit::kLButton | toolkit::kShift);
    EXPECT_FLOAT_EQ(button->getValue(), 0.0f) << "A shift-click the listener takes should not toggle.";
    EXPECT_EQ(env.log, (CallLog{"modifier 9"})) << "The listener should be offered the shift-click.";

    env.listener.modifierAnswer = 0;
    env.log.clear();
    // The left button (1) with alt (32) gives 33; the listener answers 0, so the click still
    // toggles.
    button->onMouseDown(nullptr, CSpot(12, 12), toolkit::kLButton | toolkit::kAlt);
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f) << "An alt-click the listener leaves should toggle.";
    // The modifier offer comes before anything the toggle itself logs.
    EXPECT_EQ(env.log.front(), "modifier 33");

    button->setMouseEnabled(false);
    // With the mouse disabled the click changes nothing, and the value stays at 1 from the
    // alt-click.
    button->onMouseDown(nullptr, CSpot(12, 12), toolkit::kLButton);
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f) << "A disabled button should not toggle.";
}

}  // namespace
