// The plug-in's editor without a display: what the window shows at the
// defaults and after changes (bars, display texts, knob and button images),
// both directions of parameter travel, the synthesis button and what the host
// hears of it, changes from another thread applied at the next idle, and the
// window's life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/lcd.h"
#include "editor/marl_edit.h"
#include "editor/value_texts.h"
#include "effect/state_chunk.h"
#include "effect/vazoz_evi.h"
#include "platform/headless_window_system.h"
#include "shell/editor_picture.h"
#include "tests/support/plugin_host.h"
#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/anim_knob.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/on_off_button.h"
#include "toolkit/param_display.h"

namespace {

using toolkit::CArea;
using toolkit::CSpot;
using toolkit::platform::RasterSurface;
using toolkit_test::firstMismatch;
using toolkit_test::hex;

// Pixels compare as 0xRRGGBB values: kSlot's noted triple matches the CRgb(168, 203, 131) fill
// that expectedDisplay paints, so black is plain zero.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kSlot = 0xA8CB83;  // (168, 203, 131)

// The frame's children in their order: band display, twelve knobs (band
// limits, shifts, volumes), the button, twelve displays (shifts, volumes,
// band limits), the synthesis button.
constexpr int32_t kFirstKnobView = 1;
// The button (parameter 12) comes right after the band display at view 0 and the twelve knobs at
// views 1 to 12. The displays then fill views 14 to 25, and the synthesis button takes the last
// index.
constexpr int32_t kButtonView = 13;
constexpr int32_t kFirstDisplayView = 14;
constexpr int32_t kSynthesisButtonView = 26;
// The click in the synthesis test lands at (435, 335), inside this box. Its on and off images are
// read from strip 129, like the switch's.
const CArea kSynthesisButtonArea(423, 326, 447, 344);

// Knob views by parameter index (0 to 11).
int32_t knobViewOf(int32_t parameter) { return kFirstKnobView + (parameter >= 8 ? parameter - 8 : parameter + 4); }
// Display views by parameter index (0 to 11).
int32_t displayViewOf(int32_t parameter) { return kFirstDisplayView + parameter; }

// A display's box, with the font id that expectedDisplay hands to setFont.
struct Display {
    CArea area;
    int32_t font;
};
// Indexed by parameter: 0 to 3 are shifts, 4 to 7 volumes and 8 to 11 band limits. The band-limit
// displays are narrower, 16 rows high, and use font 4.
const Display kDisplays[12] = {
    {{46, 196, 100, 214}, 8},  {{122, 195, 176, 213}, 8}, {{202, 196, 256, 214}, 8}, {{278, 196, 332, 214}, 8},
    {{45, 346, 99, 364}, 8},   {{121, 346, 175, 364}, 8}, {{200, 346, 254, 364}, 8}, {{277, 346, 331, 364}, 8},
    {{383, 263, 425, 279}, 4}, {{440, 263, 482, 279}, 4}, {{496, 263, 539, 279}, 4}, {{555, 263, 598, 279}, 4},
};

// A display's box as it must look with `text`: the slot colour, a black
// outline and the text in black, centred, drawn with the same fonts.
RasterSurface expectedDisplay(const Display& d, const char* text) {
    // The surface has the window's 640 by 400 size, so its coordinates equal the screen's. The
    // 0x123456 background is never compared, because displayMismatch reads only inside the box.
    RasterSurface surface(640, 400);
    surface.fillAll(0x123456);
    auto* context = new toolkit::CDrawContext(nullptr, nullptr, &surface);
    context->setFillColour(toolkit::CRgb(168, 203, 131, 0));
    context->fillRect(d.area);
    context->setLineColour(toolkit::CRgb(0, 0, 0, 0));
    // Right and bottom are exclusive, as the comparison loops below show (x < right). The outline
    // therefore runs along the innermost pixels, at right - 1 and bottom - 1.
    context->moveTo(CSpot(d.area.left, d.area.top));
    context->lineTo(CSpot(d.area.right - 1, d.area.top));
    context->lineTo(CSpot(d.area.right - 1, d.area.bottom - 1));
    context->lineTo(CSpot(d.area.left, d.area.bottom - 1));
    context->lineTo(CSpot(d.area.left, d.area.top));
    // Clipping keeps a long text from marking pixels outside the box, where the screen would show
    // other views.
    context->setClipArea(d.area);
    context->setFont(d.font, 0);
    context->setFontColour(toolkit::CRgb(0, 0, 0, 0));
    context->drawString(text, d.area, false, 1);
    context->release();
    return surface;
}

// Empty when the display of `parameter` shows exactly `text`.
std::string displayMismatch(const RasterSurface& screen, int32_t parameter, const char* text) {
    // The expected box is rendered afresh for each call and compared pixel by pixel. The first
    // difference, in row order, is reported.
    const Display& d = kDisplays[parameter];
    const RasterSurface expected = expectedDisplay(d, text);
    for (int32_t y = d.area.top; y < d.area.bottom; ++y)
        for (int32_t x = d.area.left; x < d.area.right; ++x)
            if (screen.pixel(x, y) != expected.pixel(x, y))
                return "display " + std::to_string(parameter) + " should read \"" + text + "\": pixel (" +
                       std::to_string(x) + ", " + std::to_string(y) + ") is " + hex(screen.pixel(x, y)) +
                       ", expected " + hex(expected.pixel(x, y));
    // Tests compare the result with "", so an empty string is the only pass.
    return {};
}

// Empty when the knob at `area` shows the image of `value` from its strip.
std::string knobMismatch(const RasterSurface& screen, const CArea& area, int32_t stripId, int32_t imageHeight,
                         int32_t images, float value) {
    // The strip holds every image of a knob stacked vertically, each imageHeight rows tall.
    toolkit::CBitmap strip(stripId);
    // Total travel in rows from the first image to the last. For example, 48 x (39 - 1) = 1824 for
    // the shift and volume knobs.
    const int32_t range = imageHeight * (images - 1);
    // Truncation picks the image. Value 0.5 gives 912 / 48 = 19, and value 1.0 gives 1824 / 48 =
    // 38, the last of 39. For a two-image button strip, 1.0 gives image 1 and 0.0 gives image 0.
    const int32_t image = static_cast<int32_t>(static_cast<float>(range) * value) / imageHeight;
    for (int32_t y = 0; y < area.height(); ++y)
        for (int32_t x = 0; x < area.width(); ++x) {
            const int32_t row = image * imageHeight + y;
            // Rows past the strip's end are not compared, so reading never runs off the strip's
            // pixels.
            if (row >= strip.getHeight())
                continue;
            // The knob's left column lines up with the strip's column 0.
            if (screen.pixel(area.left + x, area.top + y) != strip.getPixels()->pixel(x, row))
                return "the knob at " + toolkit_test::describe(area) + " should show image " + std::to_string(image) +
                       ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
        }
    return {};
}

// strip is a bitmap id, imageHeight is the height of one image and images is how many the strip
// holds.
struct Knob {
    CArea area;
    int32_t strip, imageHeight, images;
};
// By parameter index 0 to 11.
const Knob kKnobs[12] = {
    {{51, 133, 99, 181}, 100, 48, 39},   {{128, 133, 176, 181}, 100, 48, 39}, {{205, 133, 253, 181}, 100, 48, 39},
    {{284, 133, 332, 181}, 100, 48, 39}, {{50, 284, 98, 332}, 100, 48, 39},   {{127, 284, 175, 332}, 100, 48, 39},
    {{204, 284, 252, 332}, 100, 48, 39}, {{281, 284, 329, 332}, 100, 48, 39}, {{388, 205, 434, 254}, 1, 50, 37},
    {{442, 205, 488, 254}, 1, 50, 37},   {{499, 205, 545, 254}, 1, 50, 37},   {{557, 205, 603, 254}, 1, 50, 37},
};

// The bar of tap i spans x left to right (exclusive) from y top to 166.
std::string barMismatch(const RasterSurface& screen, int32_t left, int32_t right, int32_t top, uint32_t fill) {
    // Only the top row and the two side columns down to y 166 are outline checks. The bottom row
    // is checked separately by the cases that need it.
    if (std::string m = firstMismatch(screen, CArea(left, top, right, top + 1), kBlack); !m.empty())
        return "top outline: " + m;
    if (std::string m = firstMismatch(screen, CArea(left, top, left + 1, 166), kBlack); !m.empty())
        return "left outline: " + m;
    if (std::string m = firstMismatch(screen, CArea(right - 1, top, right, 166), kBlack); !m.empty())
        return "right outline: " + m;
    // The fill is checked only when an interior exists, meaning more than two columns and at least
    // one row between top + 1 and 165. With top 165, as at volume 0, 165 - 165 = 0, so no fill is
    // compared.
    if (right - left > 2 && 165 - top > 1)
        if (std::string m = firstMismatch(screen, CArea(left + 1, top + 1, right - 1, 165), fill); !m.empty())
            return "fill: " + m;
    return {};
}

// Every test gets a new effect and its editor. headless is a member, so it exists before SetUp
// builds the effect and after TearDown deletes it.
class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        effect = new VazozEvi(testhost::RecordingHost::callback);
        // If the effect's editor is not a MarlEdit, the cast yields null and the assertion ends
        // the test before any use.
        editor = dynamic_cast<MarlEdit*>(effect->getEditor());
        ASSERT_NE(editor, nullptr) << "The effect should make its editor.";
    }
    // Tests that delete the effect themselves call SetUp again afterwards, so this delete always
    // meets an effect made in this test.
    void TearDown() override { delete effect; }

    // Every dispatch here passes 0.0f as the dispatcher's float argument.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        return effect->dispatcher(opcode, index, value, ptr, 0.0f);
    }
    // Opens the editor in a host window and lets it paint.
    void open() {
        // 0x100 is passed as the host window. Test 511 reads the parent back from the headless
        // window, and test 538 shows a null one is refused.
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100})), 1)
            << "The editor should open.";
        // The idle lets the editor paint, so screen() shows the views' current state afterwards.
        dispatch(effEditIdle);
    }
    void close() { dispatch(effEditClose); }
    // After a reopen, lastWindow is the new window, so screen() always reads the latest one.
    const RasterSurface& screen() { return system.lastWindow()->screen; }
    // Indices follow the frame's child order given by the constants above. The frame is null while
    // the editor is closed (see test 535).
    toolkit::CView* view(int32_t index) { return editor->getFrame()->getView(index); }
    toolkit::CControl* control(int32_t index) { return dynamic_cast<toolkit::CControl*>(view(index)); }

    toolkit::platform::ScopedHeadlessWindowSystem headless;
    toolkit::platform::HeadlessWindowSystem& system = headless.system;
    testhost::RecordingHost host;
    VazozEvi* effect = nullptr;
    MarlEdit* editor = nullptr;
};

TEST_F(Editor, TheRecordSaysThereIsAnEditorOf640By400) {
    // The flags are read from the effect's record without the editor being opened.
    EXPECT_EQ(effect->record().flags, 0x31) << "Replacing, program chunks and an editor.";
    ERect* rect = nullptr;
    // effEditGetRect stores a pointer to the editor's rectangle in rect. The test only reads
    // through that pointer.
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 640);
    EXPECT_EQ(rect->bottom - rect->top, 400);
}

TEST_F(Editor, ViewsAreBuiltInTheirOrder) {
    open();
    toolkit::CFrame* frame = editor->getFrame();
    // 1 + 12 + 1 + 12 + 1 = 27.
    ASSERT_EQ(frame->getViewCount(), 27)
        << "Band display, twelve knobs, the button, twelve displays and the synthesis button.";
    EXPECT_EQ(view(0), editor->getBandDisplay());
    for (int32_t p = 0; p < 12; ++p) {
        // Knobs sit in the frame with the band limits first. knobViewOf maps parameter 9 to view 1
        // + 1 = 2 and parameter 0 to view 1 + 4 = 5.
        EXPECT_TRUE(view(knobViewOf(p))->isTypeOf("CAnimKnob")) << "view " << knobViewOf(p);
        EXPECT_EQ(control(knobViewOf(p))->getTag(), p);
        EXPECT_EQ(view(knobViewOf(p))->getSize(), kKnobs[p].area);
        EXPECT_TRUE(view(displayViewOf(p))->isTypeOf("CParamDisplay")) << "view " << displayViewOf(p);
        EXPECT_EQ(view(displayViewOf(p))->getSize(), kDisplays[p].area);
    }
    EXPECT_TRUE(view(kButtonView)->isTypeOf("COnOffButton"));
    EXPECT_EQ(control(kButtonView)->getTag(), 12);
    EXPECT_TRUE(view(kSynthesisButtonView)->isTypeOf("COnOffButton"));
    EXPECT_EQ(view(kSynthesisButtonView)->getSize(), kSynthesisButtonArea);
    // Any tag of 13 or more lies past the thirteen parameters 0 to 12, so the button's changes
    // cannot be mistaken for a parameter's.
    EXPECT_GE(control(kSynthesisButtonView)->getTag(), 13) << "The synthesis button's tag names no parameter.";
    EXPECT_EQ(knobMode, 2) << "Every open sets linear knob dragging.";
}

TEST_F(Editor, AtTheDefaultsTheWindowShowsTheEffectsValues) {
    open();
    const RasterSurface& s = screen();
    // Neighbouring entries bound one bar, for example bar 1 from 388 to 401 and bar 4 from 507 to
    // 605. Test 333 shows that a bar's right edge follows its band limit.
    const int32_t edges[] = {388, 401, 436, 507, 605};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(barMismatch(s, edges[i], edges[i + 1], 33, 0x4A8B28), "") << "bar " << i + 1;
    const char* texts[12] = {"==",   "==",   "==",     "==",     "1.00",    "1.00",
                             "1.00", "1.00", "1.2Khz", "4.5Khz", "11.0Khz", "20.0Khz"};
    for (int32_t p = 0; p < 12; ++p) {
        EXPECT_EQ(displayMismatch(s, p, texts[p]), "");
        const CArea& a = kDisplays[p].area;
        // Beyond the full comparison, these spot checks name the failing colour directly: slot
        // colour just inside, black on two opposite outline corners.
        EXPECT_EQ(s.pixel(a.left + 1, a.top + 1), kSlot) << "display " << p << " should show the slot colour";
        EXPECT_EQ(s.pixel(a.left, a.top), kBlack) << "display " << p << " should have a black outline";
        EXPECT_EQ(s.pixel(a.right - 1, a.bottom - 1), kBlack) << "display " << p << " should have a black outline";
        const Knob& k = kKnobs[p];
        // The expected image comes from the effect's own value, so a knob drawn from a stale or
        // default value fails here.
        EXPECT_EQ(knobMismatch(s, k.area, k.strip, k.imageHeight, k.images, effect->getParameter(p)), "");
    }
    // This box is the switch's button, which shows image 1 of strip 129 when on. Test 409 calls it
    // DISC.
    EXPECT_EQ(knobMismatch(s, CArea(423, 354, 447, 372), 129, 18, 2, 1.0f), "") << "The switch is on: the on image.";
    // The synthesis starts as classic, which shows image 0.
    EXPECT_EQ(knobMismatch(s, kSynthesisButtonArea, 129, 18, 2, 0.0f), "") << "Classic: the off image.";
}

// bar selects one of the four taps; left, right, top and fill are what barMismatch expects of it.
struct SettingCase {
    const char* name;
    std::vector<std::pair<int32_t, float>> parameters;
    int32_t bar;  // tap 0 to 3
    int32_t left, right, top;
    uint32_t fill;
    int32_t display;  // parameter whose display is checked
    const char* text;
};

TEST_F(Editor, SettingsMadeBeforeOpeningShowInBarsAndDisplays) {
    const SettingCase cases[] = {
        {"shift 1 up an octave", {{0, 1.0f}}, 0, 388, 401, 33, 0x7CFE39, 0, "+12.0"},
        {"shift 1 down an octave", {{0, 0.0f}}, 0, 388, 401, 33, 0x181818, 0, "-12.0"},
        {"shift 3 up six semitones", {{2, 0.75f}}, 2, 436, 507, 33, 0x63C430, 2, "+6.0"},
        {"volume 2 at half", {{5, 0.5f}}, 1, 401, 436, 99, 0x4A8B28, 5, "0.50"},
        {"volume 2 at zero", {{5, 0.0f}}, 1, 401, 436, 165, 0x4A8B28, 5, "0.00"},
        {"band limit 2 moved down to limit 1", {{9, 0.0f}}, 1, 400, 402, 33, 0x4A8B28, 9, "1.2Khz"},
        {"band limit 1 at 0 Hz", {{8, 0.0f}}, 1, 388, 436, 33, 0x4A8B28, 8, "0Hz"},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new effect, so no earlier case's setting carries over. TearDown
        // deletes the last one.
        delete effect;
        SetUp();
        for (const auto& [index, value] : c.parameters)
            effect->setParameter(index, value);
        open();
        const RasterSurface& s = screen();
        // When a band is squeezed to nothing, as limit 2 at limit 1's 1.2 kHz, its two outline
        // columns touch. The whole strip from y 33 to 166 must then be black.
        if (c.left + 2 == c.right) {  // an empty bar: its outline is two columns wide
            EXPECT_EQ(firstMismatch(s, CArea(c.left, 33, c.right, 166), kBlack), "");
        } else {
            EXPECT_EQ(barMismatch(s, c.left, c.right, c.top, c.fill), "");
        }
        // At volume 0 the top reaches 165, so the outline's top and bottom rows lie on y 165 and
        // 166.
        if (c.top == 165) {
            EXPECT_EQ(firstMismatch(s, CArea(c.left, 165, c.right, 167), kBlack), "")
                << "Volume 0 leaves the outline as two rows at y 165 and 166.";
        }
        EXPECT_EQ(displayMismatch(s, c.display, c.text), "");
        const Knob& k = kKnobs[c.display];
        // The knob paired with the checked display must show the image for the value set before
        // opening.
        EXPECT_EQ(knobMismatch(s, k.area, k.strip, k.imageHeight, k.images, effect->getParameter(c.display)), "");
        close();
    }
}

TEST_F(Editor, HostChangesMoveKnobsAndDisplaysButNotTheBandDisplaysColourNorTheButton) {
    open();
    // The test thread opened the editor, so it counts as the editor's thread, and the change may
    // reach the views without waiting.
    effect->setParameter(0, 1.0f);   // as the host's automation on the editor's thread
    effect->setParameter(12, 0.0f);  // the switch is not shown back
    dispatch(effEditIdle);
    const RasterSurface& s = screen();
    EXPECT_FLOAT_EQ(control(knobViewOf(0))->getValue(), 1.0f);
    EXPECT_EQ(displayMismatch(s, 0, "+12.0"), "");
    EXPECT_EQ(knobMismatch(s, kKnobs[0].area, 100, 48, 39, 1.0f), "");
    // Set before opening, shift 1 at +12 colours its bar 0x7CFE39 (first setting case). Set
    // through the host after opening, the bar keeps 0x4A8B28.
    EXPECT_EQ(barMismatch(s, 388, 401, 33, 0x4A8B28), "") << "The bar keeps its colour until the user moves the knob.";
    EXPECT_FLOAT_EQ(control(kButtonView)->getValue(), 1.0f) << "The host's switch change does not move the button.";
    // A band limit from the host reaches the band display at once.
    effect->setParameter(9, 0.0f);
    // limitHz[1] is read before any idle, so it changes within setParameter itself.
    EXPECT_FLOAT_EQ(editor->getBandDisplay()->limitHz[1], 1200.0f);
    dispatch(effEditIdle);
    EXPECT_EQ(displayMismatch(s, 9, "1.2Khz"), "");
}

TEST_F(Editor, UserChangesReachTheEffectTheHostAndTheBandDisplay) {
    open();
    struct Case {
        const char* name;
        int32_t index;
        float turnedTo;
        bool discrete;
        float stored;  // what the control then holds
        const char* text;
    };
    // The shift range is value x 24 - 12, for example 0.75 to +6.0. 0.69 gives 16.56: unsnapped it
    // reads +4.6, while snapped it becomes 16 / 24 and +4.0. The fraction is dropped rather than
    // rounded up to 17.
    const Case cases[] = {
        {"shift with the switch on snaps to whole semitones", 1, 0.69f, true, 16.0f / 24.0f, "+4.0"},
        {"shift with the switch off keeps the fraction", 2, 0.69f, false, 0.69f, "+4.6"},
        {"volume", 6, 0.25f, false, 0.25f, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch is set through parameter 12 before each case. The host record is cleared
        // after it, so only the knob's own automation is counted.
        effect->setParameter(12, c.discrete ? 1.0f : 0.0f);
        host.clear();
        toolkit::CControl* knob = control(knobViewOf(c.index));
        knob->setValue(c.turnedTo);
        // A null context is passed, since valueChanged here needs only the control that changed.
        editor->valueChanged(nullptr, knob);
        const auto automated = host.callsOf(audioMasterAutomate);
        ASSERT_EQ(automated.size(), 1u) << "One change should tell the host once.";
        EXPECT_EQ(automated[0].index, c.index);
        // The host receives the turned value, 0.69, even when the effect stores the snapped 16 /
        // 24.
        EXPECT_FLOAT_EQ(automated[0].opt, c.turnedTo);
        EXPECT_FLOAT_EQ(knob->getValue(), c.stored) << "The knob should show what the effect stored.";
        dispatch(effEditIdle);
        EXPECT_EQ(displayMismatch(screen(), c.index, c.text), "");
        lcd* band = editor->getBandDisplay();
        // Band display arrays follow the parameter groups: shift[0..3] for parameters 0 to 3 and
        // volume[0..3] for 4 to 7.
        EXPECT_FLOAT_EQ(c.index < 4 ? band->shift[c.index] : band->volume[c.index - 4], c.stored)
            << "The band display should take the stored value.";
    }
    // The last shift case left shift 2 and the first left shift 1 (bar 2) snapped at +4.0. That
    // gives this colour, distinct from the default 0x4A8B28.
    EXPECT_EQ(barMismatch(screen(), 401, 436, 33, 0x5AB12E), "") << "Bar 2 should take the snapped shift's colour.";

    // A band-limit knob moves only its own limit; its display shows whole Hz.
    host.clear();
    toolkit::CControl* limit = control(knobViewOf(9));
    // The neighbouring limit knobs' values are taken first, so any movement caused by the change
    // shows.
    const float others[] = {control(knobViewOf(8))->getValue(), control(knobViewOf(10))->getValue()};
    limit->setValue(0.5f);
    editor->valueChanged(nullptr, limit);
    EXPECT_EQ(host.callsOf(audioMasterAutomate).size(), 1u);
    EXPECT_FLOAT_EQ(control(knobViewOf(8))->getValue(), others[0]) << "The neighbouring knobs stay where they are.";
    EXPECT_FLOAT_EQ(control(knobViewOf(10))->getValue(), others[1]);
    // The range's ends are the neighbouring limits' defaults, shown as 1.2Khz and 11.0Khz at the
    // defaults.
    EXPECT_FLOAT_EQ(editor->getBandDisplay()->limitHz[1], 6100.0f) << "1200 + (11000 - 1200) x 0.5";
    dispatch(effEditIdle);
    EXPECT_EQ(displayMismatch(screen(), 9, "6.1Khz"), "");
    // With limit 2 at 6100 Hz, bar 2's right edge moves from 436 to 454.
    EXPECT_EQ(barMismatch(screen(), 401, 454, 33, 0x5AB12E), "") << "Bar 2 should end at the new limit.";

    // The button sends its new value as parameter 12 and nothing else.
    host.clear();
    toolkit::CControl* button = control(kButtonView);
    // 0.0 turns the switch off. Every shift changed afterwards would keep its fraction.
    button->setValue(0.0f);
    editor->valueChanged(nullptr, button);
    const auto automated = host.callsOf(audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, 12);
    EXPECT_FLOAT_EQ(automated[0].opt, 0.0f);
    EXPECT_FLOAT_EQ(effect->getParameter(12), 0.0f);
}

TEST_F(Editor, ChangesFromAnotherThreadWaitForTheEditorsIdle) {
    open();
    std::thread audio([this] {
        effect->setParameter(0, 1.0f);
        effect->setParameter(5, 0.5f);
        effect->setParameter(9, 0.0f);
        effect->setParameter(12, 0.0f);
    });
    audio.join();
    // Right after the join, each view still holds its default: knob 0 at 0.5, display 5 at volume
    // 1.0 and limit 2 at 4500 Hz.
    EXPECT_FLOAT_EQ(control(knobViewOf(0))->getValue(), 0.5f) << "No view may be touched on the other thread.";
    EXPECT_FLOAT_EQ(control(displayViewOf(5))->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(editor->getBandDisplay()->limitHz[1], 4500.0f) << "Not even the band display.";
    dispatch(effEditIdle);
    // A single idle applies all four recorded changes at once.
    EXPECT_FLOAT_EQ(control(knobViewOf(0))->getValue(), 1.0f) << "The idle applies the recorded change.";
    EXPECT_FLOAT_EQ(control(displayViewOf(0))->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(control(displayViewOf(5))->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(editor->getBandDisplay()->limitHz[1], 1200.0f);
    // A band-limit display holds its value in Hz, 1200, whereas displays 0 and 5 hold the
    // parameter values 1.0 and 0.5.
    EXPECT_FLOAT_EQ(control(displayViewOf(9))->getValue(), 1200.0f);
    EXPECT_FLOAT_EQ(control(kButtonView)->getValue(), 1.0f) << "The switch is still not shown back.";
    EXPECT_EQ(displayMismatch(screen(), 0, "+12.0"), "");
    EXPECT_EQ(displayMismatch(screen(), 9, "1.2Khz"), "");

    // A change recorded while the window is closed is read afresh by the next open.
    close();
    // While closed there are no views to update, so open must rebuild them from the effect's
    // current values.
    std::thread later([this] { effect->setParameter(1, 0.0f); });
    later.join();
    open();
    EXPECT_FLOAT_EQ(control(knobViewOf(1))->getValue(), 0.0f);
    EXPECT_EQ(displayMismatch(screen(), 1, "-12.0"), "");
}

// The synthesis the effect's program chunk carries.
SynthesisMode chunkedSynthesis(VazozEvi* effect) {
    // getChunk returns the chunk's size and points data at its bytes. This helper does not free
    // them.
    void* data = nullptr;
    const int32_t size = effect->getChunk(&data, false);
    StoredSettings stored;
    // A chunk that fails to decode marks the test failed. stored.mode is still returned.
    EXPECT_TRUE(decodeStateChunk(data, size_t(size), stored));
    return stored.mode;
}

TEST_F(Editor, ClickingTheSynthesisButtonSwitchesTheSynthesisAndTellsTheHostOnlyThatTheStateChanged) {
    open();
    toolkit::CControl* button = control(kSynthesisButtonView);
    // onMouseDown needs a draw context. It is released after both clicks.
    toolkit::CDrawContext* context = editor->getFrame()->createDrawContext();
    // Two clicks from the default classic: the first gives clean, the second goes back to classic.
    const SynthesisMode expected[] = {SynthesisMode::clean, SynthesisMode::classic};
    for (const SynthesisMode mode : expected) {
        const bool clean = mode == SynthesisMode::clean;
        SCOPED_TRACE(clean ? "click to Clean" : "click back to Classic");
        host.clear();
        float before[13];
        for (int32_t p = 0; p < 13; ++p)
            before[p] = effect->getParameter(p);
        button->onMouseDown(context, CSpot(435, 335), toolkit::kLButton);
        EXPECT_EQ(effect->getSynthesisMode(), mode);
        EXPECT_EQ(chunkedSynthesis(effect), mode) << "A host saving the project now keeps the new synthesis.";
        // Exactly one display update is sent per click, while the gesture and automation opcodes
        // stay unused.
        EXPECT_EQ(host.callsOf(audioMasterUpdateDisplay).size(), 1u) << "The host hears that the state changed.";
        for (const int32_t opcode : {audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit})
            EXPECT_TRUE(host.callsOf(opcode).empty()) << "No parameter gesture or automation: opcode " << opcode;
        for (int32_t p = 0; p < 13; ++p)
            EXPECT_FLOAT_EQ(effect->getParameter(p), before[p]) << "The synthesis moves no parameter: " << p;
        dispatch(effEditIdle);
        // Clean shows the button's on image, classic its off image.
        EXPECT_EQ(knobMismatch(screen(), kSynthesisButtonArea, 129, 18, 2, clean ? 1.0f : 0.0f), "");
        EXPECT_EQ(knobMismatch(screen(), CArea(423, 354, 447, 372), 129, 18, 2, 1.0f), "") << "DISC stays on.";
    }
    context->release();
    // The editor reports false for the synthesis tag, so no begin or end gesture reaches the host
    // for it.
    EXPECT_FALSE(editor->beginEdit(MarlEdit::kSynthesisTag)) << "Its gestures are not the host's.";
    EXPECT_FALSE(editor->endEdit(MarlEdit::kSynthesisTag));
    EXPECT_TRUE(host.callsOf(audioMasterBeginEdit).empty());
}

TEST_F(Editor, AProgramRestoredWhileTheWindowIsOpenMovesEveryKnobDisplayAndLimit) {
    // A project saved with other settings, restored by the host while the
    // editor is open, on the editor's thread and on another.
    effect->setParameter(0, 1.0f);
    // These settings differ from the defaults at parameters 0, 5 and 9, so a restore that missed
    // one of them would show.
    effect->setParameter(5, 0.5f);
    effect->setParameter(9, 0.0f);
    void* data = nullptr;
    const int32_t size = effect->getChunk(&data, false);
    // The chunk's bytes are copied at once into saved, and each restore passes its own copy of
    // them.
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "restored on another thread" : "restored on the editor's thread");
        // Before each open the values are moved away from the saved ones, so the restore has
        // something visible to undo.
        effect->setParameter(0, 0.5f);
        effect->setParameter(5, 1.0f);
        effect->setParameter(9, 0.5f);
        open();
        // The open shows the current 0.5, not the saved 1.0. Without this, the later check could
        // pass without any restore.
        ASSERT_FLOAT_EQ(control(knobViewOf(0))->getValue(), 0.5f);
        auto restore = [&] {
            std::vector<uint8_t> program = saved;
            EXPECT_EQ(effect->setChunk(program.data(), int32_t(program.size()), false), 1);
        };
        if (otherThread)
            std::thread(restore).join();
        else
            restore();
        // One idle follows in both branches. For the other thread it is what applies the restore,
        // and on the editor's thread it repaints the displays.
        dispatch(effEditIdle);
        EXPECT_FLOAT_EQ(control(knobViewOf(0))->getValue(), 1.0f) << "The shift knob should show the restored shift.";
        EXPECT_FLOAT_EQ(control(displayViewOf(5))->getValue(), 0.5f) << "The volume display should follow.";
        EXPECT_FLOAT_EQ(editor->getBandDisplay()->limitHz[1], 1200.0f) << "The band display takes the restored limit.";
        EXPECT_EQ(displayMismatch(screen(), 0, "+12.0"), "");
        EXPECT_EQ(displayMismatch(screen(), 9, "1.2Khz"), "");
        close();
    }
}

TEST_F(Editor, TheHostsChangesOfTheSynthesisMoveTheButtonOnTheEditorsThreadOnly) {
    // A program with the Clean synthesis, as a host restores it.
    effect->setSynthesisMode(SynthesisMode::clean);
    void* data = nullptr;
    const int32_t size = effect->getChunk(&data, false);
    const std::vector<uint8_t> cleanProgram(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    effect->setSynthesisMode(SynthesisMode::classic);

    struct Case {
        const char* name;
        bool otherThread;
        bool throughChunk;
    };
    const Case cases[] = {
        {"set on the editor's thread", false, false},
        {"program restored on the editor's thread", false, true},
        {"set on another thread", true, false},
        {"program restored on another thread", true, true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets to classic and idles, so the button starts at 0 whatever the previous
        // case left.
        effect->setSynthesisMode(SynthesisMode::classic);
        dispatch(effEditIdle);
        ASSERT_FLOAT_EQ(control(kSynthesisButtonView)->getValue(), 0.0f);
        host.clear();
        auto change = [&] {
            if (c.throughChunk) {
                std::vector<uint8_t> program = cleanProgram;
                EXPECT_EQ(effect->setChunk(program.data(), int32_t(program.size()), false), 1);
            } else {
                effect->setSynthesisMode(SynthesisMode::clean);
            }
        };
        if (c.otherThread) {
            std::thread(change).join();
            // A change on another thread leaves the button at 0 until the idle.
            EXPECT_FLOAT_EQ(control(kSynthesisButtonView)->getValue(), 0.0f)
                << "No view may be touched on the other thread.";
        } else {
            change();
            EXPECT_FLOAT_EQ(control(kSynthesisButtonView)->getValue(), 1.0f) << "On the editor's thread: at once.";
        }
        dispatch(effEditIdle);
        EXPECT_FLOAT_EQ(control(kSynthesisButtonView)->getValue(), 1.0f);
        EXPECT_EQ(knobMismatch(screen(), kSynthesisButtonArea, 129, 18, 2, 1.0f), "");
        // Unlike the click in test 387, a change made by the host produces no display update.
        EXPECT_TRUE(host.callsOf(audioMasterUpdateDisplay).empty()) << "The host made the change; it is not told.";
    }

    // A change while the window is closed shows at the next open.
    close();
    // The change happens while closed, so the next open must read the mode from the effect.
    std::thread([this] { effect->setSynthesisMode(SynthesisMode::classic); }).join();
    open();
    EXPECT_FLOAT_EQ(control(kSynthesisButtonView)->getValue(), 0.0f);
    EXPECT_EQ(knobMismatch(screen(), kSynthesisButtonArea, 129, 18, 2, 0.0f), "");
}

TEST_F(Editor, OpeningWhileOpenReplacesTheWindowAndReopeningBuildsEverythingAgain) {
    open();
    // A second open with another host window, 0x200, while the first is still open.
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x200})), 1);
    EXPECT_EQ(system.windowsDestroyed, 1) << "The old window should be closed first.";
    EXPECT_EQ(system.lastWindow()->parent, 0x200u) << "The new window lies in the new host window.";
    close();
    EXPECT_EQ(system.windowsDestroyed, 2);
    close();
    // The count stays at 2, so a close on a closed editor destroys no window.
    EXPECT_EQ(system.windowsDestroyed, 2) << "Closing a closed editor does nothing.";
    // Volume 1 is changed while closed, so the reopened knob and display must show 0, not the
    // earlier 1.0.
    effect->setParameter(4, 0.0f);
    open();
    EXPECT_EQ(knobMismatch(screen(), kKnobs[4].area, 100, 48, 39, 0.0f), "") << "Reopened knobs draw their images.";
    EXPECT_EQ(displayMismatch(screen(), 4, "0.00"), "");
    // The switch button is rebuilt with its on image as well.
    EXPECT_EQ(knobMismatch(screen(), CArea(423, 354, 447, 372), 129, 18, 2, 1.0f), "");
}

TEST_F(Editor, DestroyingTheEffectClosesAnOpenWindow) {
    open();
    delete effect;
    // The effect is set to null, so nothing uses the deleted pointer before SetUp makes a new one
    // for TearDown.
    effect = nullptr;
    EXPECT_EQ(system.windowsDestroyed, 1) << "The window should not outlive the editor.";
    // Every connection the window system opened for the window was closed with it.
    EXPECT_EQ(system.connectionsClosed, system.connectionsOpened);
    SetUp();
}

TEST_F(Editor, NoWindowMeansNoOpenAndTheEditorStaysClosed) {
    // With no display, the open fails and neither the frame nor the band display is built.
    system.displayAvailable = false;
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100})), 0);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getBandDisplay(), nullptr);
    system.displayAvailable = true;
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, nullptr), 0) << "A host window is needed.";
    // Parameter 9 updates the band display directly on this thread. While closed it must find no
    // views and change nothing.
    effect->setParameter(9, 0.2f);  // writes nothing while closed
}

TEST_F(Editor, ManyOpensAndClosesLeaveNoWindowBehind) {
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100})), 1);
        dispatch(effEditIdle);
        close();
    }
    // Each of the 200 cycles destroys exactly one window, and connections balance as in test 523.
    EXPECT_EQ(system.windowsDestroyed, 200);
    EXPECT_EQ(system.connectionsClosed, system.connectionsOpened);
}

TEST_F(Editor, ThePictureRequestDrawsWhatTheWindowShows) {
    effect->setParameter(2, 0.0f);
    std::vector<uint32_t> pixels(640 * 400, 0);
    // A width of 639 is one less than the editor's 640. The row stride stays 640.
    EditorPicture small{pixels.data(), 639, 400, 640};
    EXPECT_EQ(dispatch(effVendorSpecific, kEditorPictureRequest, 0, &small), 0) << "Too small a buffer is refused.";
    // Any other vendor-specific index answers 0, even with a valid picture.
    EXPECT_EQ(dispatch(effVendorSpecific, kEditorPictureRequest + 1, 0, &small), 0) << "Other requests answer 0.";
    EditorPicture picture{pixels.data(), 640, 400, 640};
    ASSERT_EQ(dispatch(effVendorSpecific, kEditorPictureRequest, 0, &picture), 1);
    EXPECT_EQ(editor->getFrame(), nullptr) << "The picture leaves a closed editor closed.";
    open();
    const RasterSurface& s = screen();
    // Parameter 2 was set before both the picture and the open, so every pixel of the picture must
    // equal the window's.
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 640; ++x)
            ASSERT_EQ(pixels[size_t(y) * 640 + size_t(x)], s.pixel(x, y)) << "at (" << x << ", " << y << ")";
}

// Volumes far outside 0..1, as a faulty host sends them, keep the bars inside
// the band display: a huge volume fills its band up to the display's top, a
// hugely negative one leaves its band as empty as volume 0 does, and nothing
// outside the display changes but the two volume knobs and displays. (The
// outline of the empty bar once started at a position that overflowed.)
TEST_F(Editor, VolumesFarOutsideTheirRangeStayInsideTheBandDisplay) {
    const auto drawPicture = [this](std::vector<uint32_t>& pixels) {
        // Each picture starts from zeroed pixels, so nothing from an earlier picture can survive
        // into the next.
        pixels.assign(640 * 400, 0);
        EditorPicture picture{pixels.data(), 640, 400, 640};
        ASSERT_EQ(dispatch(effVendorSpecific, kEditorPictureRequest, 0, &picture), 1);
    };
    const auto at = [](const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
        return pixels[size_t(y) * 640 + size_t(x)];
    };
    std::vector<uint32_t> normal;
    drawPicture(normal);
    // volume 3 (parameter 6) is set to 0 first, and its picture keeps the empty band for
    // comparison later.
    effect->setParameter(6, 0.0f);
    std::vector<uint32_t> silent;  // volume 3 at 0: its band empty
    drawPicture(silent);
    // Volume 2 gets a huge positive value, and volume 3 a huge negative one, replacing the 0 in
    // the silent picture.
    effect->setParameter(5, 1e30f);
    effect->setParameter(6, -1e30f);
    std::vector<uint32_t> extreme;
    drawPicture(extreme);

    // kScreen spans the band display from x 387 to 606 and y 32 to 177. Together with the two
    // changed knobs and displays, it is the only region allowed to differ from the normal picture.
    const CArea kScreen(387, 32, 606, 177);
    const CArea allowed[] = {kScreen, kKnobs[5].area, kKnobs[6].area, kDisplays[5].area, kDisplays[6].area};
    for (int32_t y = 0; y < 400; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            bool inside = false;
            for (const CArea& area : allowed)
                inside = inside || area.containsPoint(CSpot(x, y));
            if (!inside) {
                ASSERT_EQ(hex(at(extreme, x, y)), hex(at(normal, x, y)))
                    << "Changed outside the band display at (" << x << ", " << y << ").";
            }
        }
    }
    // Bar 2 (x 401 to 436) fills its band from the display's top row.
    for (int32_t y = 32; y < 165; ++y) {
        // Bar 2's outlines at x 401 and 435 run from row 32, one row above the top of 33 that
        // volume 1.00 gives.
        ASSERT_EQ(hex(at(extreme, 401, y)), hex(kBlack)) << "left outline at y " << y;
        ASSERT_EQ(hex(at(extreme, 435, y)), hex(kBlack)) << "right outline at y " << y;
        for (int32_t x = 402; x < 435; ++x)
            ASSERT_EQ(hex(at(extreme, x, y)), hex(0x4A8B28)) << "fill at (" << x << ", " << y << ")";
    }
    // Bar 3 (x 436 to 507) is as empty as at volume 0.
    for (int32_t y = 32; y < 165; ++y) {
        // Only bar 3's interior, x 437 to 505, is compared, and it must match the volume-0 picture
        // pixel by pixel.
        for (int32_t x = 437; x < 506; ++x)
            ASSERT_EQ(hex(at(extreme, x, y)), hex(at(silent, x, y))) << "at (" << x << ", " << y << ")";
    }
}

// An effect with band limits of its own and an editor that loads its art from
// ids the library does not have.
class BareEffect : public AudioEffectX {
public:
    // AudioEffectX takes the host callback, one program and thirteen parameters, the same count as
    // the effect under test.
    BareEffect() : AudioEffectX(testhost::RecordingHost::callback, 1, 13) {
        // Every limit starts at 1000 Hz, which display 8 shows as "1.0Khz".
        for (auto& limit : limits)
            limit.store(1000);
    }
    void processReplacing(float**, float**, int32_t) override {}
    // The limits passed to the editor belong to this effect, so they must outlive the editor.
    MarlEdit::BandLimits limits;
};

TEST_F(Editor, MissingBitmapsLeaveTheEditorUsable) {
    BareEffect bare;
    // 9001 to 9004 are ids the library has no art for, per the class comment.
    MarlEditArt missing;
    missing.background = 9001;
    missing.knobs = 9002;
    missing.limitKnobs = 9003;
    missing.button = 9004;
    // bare.dispatcher reaches this editor afterwards, so building it attached it to bare. The test
    // never deletes it.
    auto* art = new MarlEdit(&bare, bare.limits, nullptr, missing);
    ERect* rect = nullptr;
    ASSERT_EQ(bare.dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
    // The size does not come from the missing background, yet the rectangle stays 640 by 400.
    EXPECT_EQ(rect->right, 640) << "Without a background the editor keeps its usual size.";
    EXPECT_EQ(rect->bottom, 400);
    ASSERT_EQ(bare.dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100}), 0), 1);
    bare.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    // The window comes from the same headless system as the fixture's, so screen() shows this
    // editor.
    EXPECT_EQ(displayMismatch(screen(), 8, "1.0Khz"), "") << "Displays still show their values.";
    auto* knob = dynamic_cast<toolkit::CControl*>(art->getFrame()->getView(knobViewOf(0)));
    // A knob moved without its art must still go through valueChanged and the following idle.
    knob->setValue(0.9f);
    art->valueChanged(nullptr, knob);
    bare.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    bare.dispatcher(effEditClose, 0, 0, nullptr, 0);
}

TEST_F(Editor, AnEditorGivenNoSynthesisSwitchHasNoSynthesisButton) {
    BareEffect bare;
    // No synthesis switch is given, so the frame gets no synthesis button.
    auto* plain = new MarlEdit(&bare, bare.limits, nullptr);
    ASSERT_EQ(bare.dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x100}), 0), 1);
    // 26 is the fixture editor's 27 views without the synthesis button.
    EXPECT_EQ(plain->getFrame()->getViewCount(), 26) << "The parameters' views only.";
    // With no button to move, synthesisStored and the following idle must still run without
    // effect.
    plain->synthesisStored();  // nothing to show
    bare.dispatcher(effEditIdle, 0, 0, nullptr, 0);
    bare.dispatcher(effEditClose, 0, 0, nullptr, 0);
}

}  // namespace
