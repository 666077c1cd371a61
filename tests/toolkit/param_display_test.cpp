// The value display: the text of a value, the box, bevels, shadow and opaque
// text as pixels, and setters that mark the display dirty only on change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "tests/toolkit/control_probes.h"
#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/draw_context.h"
#include "toolkit/param_display.h"

namespace {

using toolkit::CArea;
using toolkit::CDrawContext;
using toolkit::CParamDisplay;
using toolkit::CRgb;
using toolkit::platform::RasterSurface;
using toolkit_test::boundsOfOther;
using toolkit_test::countColour;
using toolkit_test::describe;

// Every pixel starts as kUnder, so any pixel that differs from it afterwards was written by the
// display; boundsOfOther relies on this to measure what was drawn.
constexpr uint32_t kUnder = 0x303030;  // what lies under the display
const CRgb kBack{168, 203, 131, 255};
const CRgb kFrame{0, 0, 200, 255};
const CRgb kText{250, 250, 250, 255};
// The shadow colour has zero green and full red, which is what reddish() keys on; no other colour
// here has red above 0x90 together with green below 0x70.
const CRgb kShadow{255, 0, 0, 255};
const CRgb kCellFill{0, 160, 0, 255};
// The box spans x 20 to 100 and y 10 to 30 on a 140 x 50 surface, leaving a margin on every side
// so that drawing outside the box would show.
const CArea kBox(20, 10, 100, 30);

// Pixels of (nearly) the light font colour: glyph edges are blended, their
// cores are not.
int32_t lightPixels(const RasterSurface& surface, const CArea& area) {
    // Counts pixels whose red and blue channels both exceed 0xD8. kText (250 in every channel)
    // passes, while kBack, kFrame, kShadow, kCellFill and kUnder each have red or blue at or below
    // 0xD8 and fail, so only the text's light pixels count.
    int32_t count = 0;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            const uint32_t p = surface.pixel(x, y);
            // Red sits in bits 16 to 23 and blue in bits 0 to 7; green is not checked.
            count += ((p >> 16) & 0xFF) > 0xD8 && (p & 0xFF) > 0xD8 ? 1 : 0;
        }
    return count;
}

// The 256-byte buffer matches the 256 that the conversions below pass to snprintf and memset.
std::string textOf(CParamDisplay& display, float value) {
    char text[256];
    display.valueToText(value, text);
    return text;
}

// Without a conversion the value is printed with two decimals, so 123.456 rounds to 123.46.
TEST(ParamDisplayText, ConversionsDecideTheTextAndTheDefaultIsTwoDecimals) {
    CParamDisplay display(kBox);
    EXPECT_EQ(textOf(display, 0.5f), "0.50") << "Without a conversion 0.5 should read 0.50.";
    EXPECT_EQ(textOf(display, -1.0f), "-1.00") << "Without a conversion -1 should read -1.00.";
    EXPECT_EQ(textOf(display, 123.456f), "123.46") << "Wide values keep their digits.";

    // The plain conversion writes int(value * 10), so 0.5 gives "plain 5".
    display.setConversion([](float value, char* text) { std::snprintf(text, 256, "plain %d", int(value * 10)); });
    EXPECT_EQ(textOf(display, 0.5f), "plain 5") << "The plain conversion should write the text.";

    // The address of data is handed to the display as user data and read back by the conversion
    // each time text is made, so it must stay valid while the display can call it.
    static int data = 42;
    display.setConversionWithData(
        [](float, char* text, void* user) { std::snprintf(text, 256, "data %d", *static_cast<int*>(user)); }, &data);
    // Both conversions are set at this point; the one with data is the one called.
    EXPECT_EQ(textOf(display, 0.5f), "data 42") << "The conversion with data should win over the plain one.";

    // The test's buffer starts uninitialised, so an empty result means the display leaves an empty
    // string when the conversion writes nothing.
    display.setConversionWithData([](float, char*, void*) {}, nullptr);
    EXPECT_EQ(textOf(display, 0.5f), "") << "A conversion that writes nothing should leave an empty text.";

    // memset fills all 256 bytes, the last one included, so a 255-character result means the
    // display ends the text at the buffer's last byte.
    display.setConversionWithData([](float, char* text, void*) { std::memset(text, 'x', 256); }, nullptr);
    EXPECT_EQ(textOf(display, 0.5f).size(), 255u) << "A conversion that fills the buffer still ends in a text.";

    // isTypeOf answers for the class's own name and for the names of its bases.
    EXPECT_TRUE(display.isTypeOf("CParamDisplay") && display.isTypeOf("CControl") && display.isTypeOf("CView"));
    EXPECT_EQ(display.getListener(), nullptr);
    EXPECT_EQ(display.getTag(), 0);
}

// A display drawn onto a surface that shows `kUnder` everywhere.
struct Drawn {
    // The surface is larger than kBox so that any pixel drawn outside the box lands on kUnder and
    // is caught.
    RasterSurface surface{140, 50};
    CParamDisplay display{kBox};

    // The surface is filled before anything is drawn, and each colour is set to a distinct
    // constant so that every part of the drawing can be told apart by its colour.
    Drawn() {
        surface.fillAll(kUnder);
        display.setBackColour(kBack);
        display.setFrameColour(kFrame);
        display.setFontColour(kText);
        display.setShadowColour(kShadow);
        // With transparency off the box is filled with the back colour.
        display.setTransparency(false);
        // Without a conversion 0.5 reads "0.50", the text that the drawing tests look for.
        display.setValue(0.5f);
    }
    // before runs on the new context ahead of the display's draw, so a test can change the
    // context's state, such as its fill colour, first.
    void draw(const std::function<void(CDrawContext*)>& before = {}) {
        CDrawContext* context = new CDrawContext(nullptr, nullptr, &surface);
        if (before)
            before(context);
        display.draw(context);
        // The context is released after drawing, so every call draws through a fresh context.
        context->release();
    }
    uint32_t at(int32_t x, int32_t y) const { return surface.pixel(x, y); }
};

TEST(ParamDisplayDrawing, TheBoxIsFilledOutlinedAndCarriesTheTextInside) {
    Drawn d;
    d.draw();
    // Drawing clears the dirty flag that construction and the setters left set.
    EXPECT_FALSE(d.display.isDirty()) << "Drawing should leave the display clean.";
    EXPECT_EQ(boundsOfOther(d.surface, kUnder), kBox) << "The display should draw exactly its own area.";
    // The four corners, the top middle and the left middle all lie on the one-pixel outline, which
    // runs along the box's last column (99) and last row (29) inside the half-open area.
    for (const toolkit::CSpot p : {toolkit::CSpot(20, 10), toolkit::CSpot(99, 10), toolkit::CSpot(99, 29),
                                   toolkit::CSpot(20, 29), toolkit::CSpot(60, 10), toolkit::CSpot(20, 20)})
        EXPECT_EQ(d.at(p.x, p.y), kFrame.toPixel()) << "The outline should pass (" << p.x << ", " << p.y << ").";
    // (22, 12) is two pixels in from the top-left corner, inside the outline and away from the
    // centred text.
    EXPECT_EQ(d.at(22, 12), kBack.toPixel()) << "Inside the outline the box should be the back colour.";
    EXPECT_GT(lightPixels(d.surface, kBox), 5) << "The text 0.50 should be drawn in the light font colour.";
    // Copies the surface and paints every pixel that is not light with kUnder, so boundsOfOther
    // then returns the bounding box of the text's light pixels alone.
    const CArea ink = [&] {
        RasterSurface copy(140, 50);
        copy.copyFrom(d.surface, copy.bounds(), toolkit::CSpot(0, 0));
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 140; ++x)
                if (lightPixels(copy, CArea(x, y, x + 1, y + 1)) == 0)
                    copy.setPixel(x, y, kUnder);
        return boundsOfOther(copy, kUnder);
    }();
    // kBox's horizontal middle is (20 + 100) / 2 = 60; the centre of the ink may stray from it by
    // at most 3 pixels.
    EXPECT_LT(std::abs((ink.left + ink.right) / 2 - 60), 4)
        << "Centred text should sit in the middle: " << describe(ink);
}

TEST(ParamDisplayDrawing, NoDrawDrawsNothingAndLeavesTheDisplayClean) {
    Drawn d;
    d.display.setStyle(toolkit::styleNoDraw);
    // The style setter marks the display dirty, so the check afterwards shows that draw cleans it
    // even when it draws nothing.
    ASSERT_TRUE(d.display.isDirty());
    d.draw();
    EXPECT_EQ(boundsOfOther(d.surface, kUnder), CArea()) << "A display that draws nothing should touch no pixel.";
    EXPECT_FALSE(d.display.isDirty()) << "It should still be clean afterwards.";
}

TEST(ParamDisplayDrawing, NoTextAndNoFrameLeaveOutTheirParts) {
    Drawn d;
    // Both bits are set together, and the fill is expected to remain.
    d.display.setStyle(toolkit::styleNoText | toolkit::styleNoFrame);
    d.draw();
    // Glyph cores are exactly kText, so a count of zero means no text was drawn.
    EXPECT_EQ(countColour(d.surface, kBox, kText.toPixel()), 0) << "No text should be drawn.";
    EXPECT_EQ(countColour(d.surface, kBox, kFrame.toPixel()), 0) << "No outline should be drawn.";
    // (60, 20) is the centre of the box, where the text would be.
    EXPECT_EQ(d.at(60, 20), kBack.toPixel()) << "The box should still be filled.";
}

// The two bevels, and both bits at once (the back-colour one wins).
struct BevelCase {
    // Shown in failure messages to tell the cases apart.
    const char* name;
    // The bevel bits under test; styleNoText is added when drawing.
    int32_t style;
    // Expected colour of the left and top edges.
    CRgb topLeft;
    // Expected colour of the right and bottom edges.
    CRgb bottomRight;
};

class ParamDisplayBevel : public ::testing::TestWithParam<BevelCase> {};

TEST_P(ParamDisplayBevel, ABevelColoursTheEdgesAndDrawsNoOutline) {
    const BevelCase& c = GetParam();
    Drawn d;
    // Leaving the text out keeps glyph pixels away from the sampled points.
    d.display.setStyle(c.style | toolkit::styleNoText);
    d.draw();
    EXPECT_EQ(d.at(kBox.left, kBox.top + 5), c.topLeft.toPixel()) << "The left edge: " << c.name;
    EXPECT_EQ(d.at(kBox.left + 30, kBox.top), c.topLeft.toPixel()) << "The top edge: " << c.name;
    // The right edge is sampled at column kBox.right (100) and the bottom edge at row kBox.bottom
    // (30), one past the half-open box, so the bevel's right and bottom edges are drawn just
    // outside the area whose last column and row the outline uses.
    EXPECT_EQ(d.at(kBox.right, kBox.top + 5), c.bottomRight.toPixel()) << "The right edge: " << c.name;
    EXPECT_EQ(d.at(kBox.left + 30, kBox.bottom), c.bottomRight.toPixel()) << "The bottom edge: " << c.name;
    // Where the outline would be, inside the box, only the fill shows.
    EXPECT_EQ(d.at(kBox.right - 1, kBox.top + 5), kBack.toPixel()) << "No outline on the right: " << c.name;
    // Column 99 and row 29 are where the outline lies in the plain drawing; with a bevel they hold
    // the back colour.
    EXPECT_EQ(d.at(kBox.left + 30, kBox.bottom - 1), kBack.toPixel()) << "No outline at the bottom: " << c.name;
}

// The third case sets both bits and expects the same colours as BackTopLeft.
INSTANTIATE_TEST_SUITE_P(Styles, ParamDisplayBevel,
                         ::testing::Values(BevelCase{"BackTopLeft", toolkit::styleEdgesBackTopLeft, kBack, kFrame},
                                           BevelCase{"FrameTopLeft", toolkit::styleEdgesFrameTopLeft, kFrame, kBack},
                                           BevelCase{"Both",
                                                     toolkit::styleEdgesBackTopLeft | toolkit::styleEdgesFrameTopLeft,
                                                     kBack, kFrame}),
                         toolkit_test::CaseName());

// Pixels where the red shadow ink shows (pure or blended over another colour).
int32_t reddish(const RasterSurface& surface) {
    // Scans one column and one row past kBox, because the shadow is offset one pixel right and
    // down and can reach past the text's cell.
    int32_t count = 0;
    for (int32_t y = kBox.top; y < kBox.bottom + 1; ++y)
        for (int32_t x = kBox.left; x < kBox.right + 1; ++x) {
            const uint32_t p = surface.pixel(x, y);
            // Requires red above 0x90 and green below 0x70: pure kShadow (255, 0, 0) and blends of
            // it pass, while kBack, kText, kCellFill and kUnder all fail.
            count += ((p >> 16) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) < 0x70 ? 1 : 0;
        }
    return count;
}

// Text cells: a transparent display (no box) with the context's fill colour
// set, so that opaque cells show.
CArea cellsOf(bool shadow, bool opaque, int32_t* shadowInk = nullptr) {
    // Each call draws a fresh display, so the two calls in the test do not share pixels.
    Drawn d;
    // A transparent display draws no box, so only text, shadow and cells change pixels.
    d.display.setTransparency(true);
    // With opaque text the display paints a cell behind the text in the context's fill colour.
    d.display.setTextTransparency(!opaque);
    d.display.setStyle(shadow ? toolkit::styleShadowText : 0);
    // The fill colour is set before the display draws, so the opaque cells come out kCellFill.
    d.draw([](CDrawContext* context) { context->setFillColour(kCellFill); });
    if (shadowInk)
        *shadowInk = reddish(d.surface);
    // Everything drawn differs from kUnder, so this is the bounding box of the cells with their
    // ink.
    return boundsOfOther(d.surface, kUnder);
}

TEST(ParamDisplayDrawing, ShadowTextWithOpaqueTextPaintsTwoCellsTheSecondOverTheFirst) {
    int32_t shadowInk = 0;
    // Without the shadow style only the text's own cell is painted.
    const CArea one = cellsOf(false, true);
    const CArea two = cellsOf(true, true, &shadowInk);
    ASSERT_FALSE(one.isEmpty()) << "An opaque text should paint its cell.";
    // For example, if the text's cell were (30, 12, 90, 28), the cells together would cover (30,
    // 12, 91, 29).
    EXPECT_EQ(two, CArea(one.left, one.top, one.right + 1, one.bottom + 1))
        << "The shadow's cell should reach one pixel right and down of the text's cell: " << describe(one) << " and "
        << describe(two);
    EXPECT_TRUE(kBox.containsPoint(toolkit::CSpot(two.right, two.bottom))) << "Both cells should lie in the box.";

    Drawn transparentText;
    transparentText.display.setTransparency(true);
    // Text transparency is left at its default, and the next check expects that default to paint
    // no cell.
    transparentText.display.setStyle(toolkit::styleShadowText);
    transparentText.draw([](CDrawContext* context) { context->setFillColour(kCellFill); });
    EXPECT_EQ(countColour(transparentText.surface, kBox, kCellFill.toPixel()), 0)
        << "Transparent text should paint no cell.";
    EXPECT_GT(reddish(transparentText.surface), 5) << "The shadow should show beside transparent text.";
    // Both counts come from the same shadow style, so fewer reddish pixels with opaque text means
    // the text's cell was painted over most of the shadow.
    EXPECT_LT(shadowInk, reddish(transparentText.surface)) << "The opaque text's cell should cover most of the shadow.";
}

TEST(ParamDisplayDrawing, TextIsClippedToTheBoxAndTheClipIsPutBack) {
    Drawn d;
    // The text is far wider than the 80-pixel box, and left alignment makes it run past the right
    // edge.
    d.display.setConversion([](float, char* text) { std::strcpy(text, "a very long text that cannot fit"); });
    d.display.setHorizontalAlignment(toolkit::kLeftText);
    CArea clipAfter;
    // The context is created by hand, not through Drawn::draw, so its clip can be read both before
    // and after the display draws.
    CDrawContext* context = new CDrawContext(nullptr, nullptr, &d.surface);
    const CArea clipBefore = context->getClipArea();
    d.display.draw(context);
    clipAfter = context->getClipArea();
    context->release();
    // Exactly kBox means that no glyph pixel landed outside the box.
    EXPECT_EQ(boundsOfOther(d.surface, kUnder), kBox) << "The text should not leave the box.";
    EXPECT_EQ(clipAfter, clipBefore) << "The context's clip should be as it was.";
}

// Each setter marks the display dirty only when it changes something.
struct SetterCase {
    const char* name;
    // Sets the value that a newly constructed display already has.
    std::function<void(CParamDisplay&)> same;
    // Sets a value that differs from it, at times in only one channel.
    std::function<void(CParamDisplay&)> other;
};

TEST(ParamDisplaySetters, MarkDirtyOnlyOnChange) {
    // The cases imply that a new display has a white font colour and black back and frame colours.
    const CRgb white = toolkit::colourWhite;
    const CRgb black = toolkit::colourBlack;
    const SetterCase cases[] = {
        {"font", [](CParamDisplay& p) { p.setFont(3); }, [](CParamDisplay& p) { p.setFont(4); }},
        {"font colour", [&](CParamDisplay& p) { p.setFontColour(white); },
         [](CParamDisplay& p) { p.setFontColour(CRgb(255, 255, 255, 0)); }},
        {"back colour", [&](CParamDisplay& p) { p.setBackColour(black); },
         [](CParamDisplay& p) { p.setBackColour(CRgb(0, 0, 1, 255)); }},
        {"frame colour", [&](CParamDisplay& p) { p.setFrameColour(black); },
         [](CParamDisplay& p) { p.setFrameColour(CRgb(1, 0, 0, 255)); }},
        {"shadow colour", [](CParamDisplay& p) { p.setShadowColour(toolkit::colourRed); },
         [](CParamDisplay& p) { p.setShadowColour(CRgb(255, 1, 0, 255)); }},
        {"alignment", [](CParamDisplay& p) { p.setHorizontalAlignment(1); },
         [](CParamDisplay& p) { p.setHorizontalAlignment(2); }},
        {"style", [](CParamDisplay& p) { p.setStyle(0); }, [](CParamDisplay& p) { p.setStyle(4); }},
        {"font style", [](CParamDisplay& p) { p.setFontStyle(0); }, [](CParamDisplay& p) { p.setFontStyle(1); }},
    };
    // Each case uses a new display, cleared first, so dirtiness left by construction or by an
    // earlier case cannot mask the result.
    for (const SetterCase& c : cases) {
        CParamDisplay display(kBox);
        display.setDirty(false);
        c.same(display);
        EXPECT_FALSE(display.isDirty()) << "Setting the " << c.name << " it has should not mark the display.";
        c.other(display);
        EXPECT_TRUE(display.isDirty()) << "A new " << c.name << " should mark the display.";
    }
    // These setters are called on a clean display and must leave it clean, even where the value
    // changes.
    CParamDisplay display(kBox);
    display.setDirty(false);
    // Text transparency is transparent by default, as the shadow test relies on, so this call
    // changes it and still must not mark the display.
    display.setTextTransparency(false);
    display.setConversion(nullptr);
    display.setConversionWithData(nullptr, nullptr);
    display.setTextToValueConversion(nullptr);
    EXPECT_FALSE(display.isDirty()) << "Transparency and conversions are only stored.";
}

}  // namespace
