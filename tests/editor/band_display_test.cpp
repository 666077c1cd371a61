// The band display's bars (place, colour, height, outline) drawn into a raster
// surface, and the texts of the shift and band-limit displays.
#include <gtest/gtest.h>

#include <string>

#include "editor/lcd.h"
#include "editor/value_texts.h"
#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/draw_context.h"

namespace {

using toolkit::CArea;
using toolkit::CDrawContext;
using toolkit::platform::RasterSurface;
using toolkit_test::countColour;
using toolkit_test::firstMismatch;

constexpr uint32_t kPaper = 0xFFFFFF;  // what lies under the view before it draws
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kNoShiftGreen = 0x4A8B28;  // (74, 139, 40)

// A band display at the editor's defaults, drawn into a white 640 x 400 window image.
class BandDisplay : public ::testing::Test {
protected:
    // A shift of 0.5 is no shift, and full volume puts every bar's top at row 33. The limits
    // ascend, so each bar starts where the one before it ends.
    void SetUp() override {
        view = new lcd(CArea(387, 32, 606, 177));
        view->shift = {0.5f, 0.5f, 0.5f, 0.5f};
        view->volume = {1.0f, 1.0f, 1.0f, 1.0f};
        view->limitHz = {1200.0f, 4500.0f, 11000.0f, 20000.0f};
        // White first, so any pixel the view does not draw stays kPaper and can be told apart from
        // its drawing.
        surface.fillAll(kPaper);
    }
    void TearDown() override { view->release(); }

    // Each call makes a new context over the same surface and releases it after the draw; the view
    // itself is released in TearDown.
    void draw() {
        CDrawContext* context = new CDrawContext(nullptr, nullptr, &surface);
        view->draw(context);
        context->release();
    }

    lcd* view = nullptr;
    RasterSurface surface{640, 400};
};

TEST_F(BandDisplay, DefaultLimitsGiveFourAdjacentBarsFromTheTopOfTheScreen) {
    draw();
    struct Bar {
        int32_t left, right, barRight;
    };
    // barRight is counted from column 388 and follows 217 * hz / 20000, truncated. 1200 Hz gives
    // 13.02, so 13; 4500 gives 48, 11000 gives 119 and 20000 gives 217. Neighbouring bars share a
    // column: tap 1 ends at 401, where tap 2 starts.
    const Bar bars[] = {{388, 401, 13}, {401, 436, 48}, {436, 507, 119}, {507, 605, 217}};
    for (int i = 0; i < 4; ++i) {
        const Bar& b = bars[i];
        SCOPED_TRACE("tap " + std::to_string(i + 1));
        EXPECT_EQ(view->barRight[i], b.barRight) << "The bar's right edge should follow its limit.";
        // The fill covers rows 34 to 164, which is 131 rows, inside a one-pixel outline at rows 33
        // and 165.
        EXPECT_EQ(firstMismatch(surface, CArea(b.left + 1, 34, b.right - 1, 165), kNoShiftGreen), "")
            << "The inside of the bar should be filled in the colour of no shift.";
        EXPECT_EQ(firstMismatch(surface, CArea(b.left, 33, b.left + 1, 166), kBlack), "")
            << "The bar's left column should be outline.";
        EXPECT_EQ(firstMismatch(surface, CArea(b.right - 1, 33, b.right, 166), kBlack), "")
            << "The bar's right column should be outline.";
        EXPECT_EQ(firstMismatch(surface, CArea(b.left, 33, b.right, 34), kBlack), "")
            << "The bar's top row should be outline at y 33.";
        EXPECT_EQ(firstMismatch(surface, CArea(b.left, 165, b.right, 166), kBlack), "")
            << "The bar's bottom row should be outline at y 165.";
    }
    // boundsOfOther gives the smallest area that holds every pixel that is not white.
    EXPECT_EQ(toolkit_test::boundsOfOther(surface, kPaper), CArea(388, 33, 605, 166))
        << "Nothing should be drawn outside the bars.";
    EXPECT_FALSE(view->isDirty()) << "Drawing should leave the view clean.";
}

TEST_F(BandDisplay, ShiftSetsTheBarColour) {
    struct Case {
        float shift;
        uint32_t colour;
    };
    // The cases run in turn on the same view; 0.75 checks a point between the no-shift colour and
    // the colour at full shift.
    const Case cases[] = {{0.0f, 0x181818}, {0.5f, kNoShiftGreen}, {1.0f, 0x7CFE39}, {0.75f, 0x63C430}};
    for (const Case& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift));
        // Only the third bar, columns 436 to 507, changes.
        view->shift[2] = c.shift;
        surface.fillAll(kPaper);
        draw();
        EXPECT_EQ(view->barColour[2].toPixel(), c.colour) << "The colour should follow the shift's formula.";
        EXPECT_EQ(firstMismatch(surface, CArea(437, 34, 506, 165), c.colour), "")
            << "The third bar should be filled in that colour.";
        // 11 columns by 131 rows is the whole inside of the first bar.
        EXPECT_EQ(countColour(surface, CArea(389, 34, 400, 165), kNoShiftGreen), 11 * 131)
            << "The other bars should keep their own colour.";
    }
}

TEST_F(BandDisplay, VolumeSetsTheBarTop) {
    struct Case {
        float volume;
        int32_t top;
    };
    // The top follows 33 + (1 - volume) * 132, so 0.5 gives 99 and 0.25 gives 132.
    const Case cases[] = {{1.0f, 33}, {0.5f, 99}, {0.25f, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume));
        // Only the second bar, columns 401 to 436, changes.
        view->volume[1] = c.volume;
        surface.fillAll(kPaper);
        draw();
        EXPECT_EQ(firstMismatch(surface, CArea(401, c.top, 436, c.top + 1), kBlack), "")
            << "The top outline should lie at the volume's height.";
        // Columns 402 to 433 must stay white from row 33 down to the top. At volume 1 this area is
        // empty.
        EXPECT_EQ(firstMismatch(surface, CArea(402, 33, 434, c.top), kPaper), "")
            << "Nothing should be drawn above the bar.";
    }
}

TEST_F(BandDisplay, VolumeZeroLeavesOnlyTwoOutlineRows) {
    // By the same formula, volume 0 puts the top at 165. The top and bottom outlines then fall on
    // the adjacent rows 165 and 166, with no fill between them.
    view->volume[1] = 0.0f;
    draw();
    EXPECT_EQ(firstMismatch(surface, CArea(401, 165, 436, 167), kBlack), "")
        << "The outline should be two rows at y 165 and 166.";
    EXPECT_EQ(firstMismatch(surface, CArea(402, 33, 435, 165), kPaper), "") << "The empty bar should have no fill.";
}

TEST_F(BandDisplay, EqualLimitsGiveAnEmptyBarWithATwoPixelOutline) {
    // Tap 2's limit equals tap 1's, which gives tap 2 zero width.
    view->limitHz = {1200.0f, 1200.0f, 11000.0f, 20000.0f};
    draw();
    // Tap 2 starts and ends at x 401; its outline takes columns 400 and 401.
    EXPECT_EQ(firstMismatch(surface, CArea(400, 33, 402, 166), kBlack), "")
        << "Columns 400 and 401 should both be outline.";
    EXPECT_EQ(firstMismatch(surface, CArea(402, 34, 435, 165), kNoShiftGreen), "")
        << "Tap 3 should now start at x 401 and fill on from x 402.";
}

TEST_F(BandDisplay, RedrawingWithoutAChangeGivesTheSamePixels) {
    view->shift = {0.0f, 0.3f, 0.8f, 1.0f};
    view->volume = {0.9f, 0.1f, 0.6f, 0.4f};
    draw();
    // A pixel-by-pixel copy of the first drawing, kept to compare against the second.
    RasterSurface first(640, 400);
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 640; ++x)
            first.setPixel(x, y, surface.pixel(x, y));
    surface.fillAll(kPaper);
    // Drawing leaves the view clean, so it is marked dirty again, as a change would, before the
    // second draw onto a new white surface.
    view->setDirty(true);
    draw();
    for (int32_t y = 0; y < 400; ++y)
        for (int32_t x = 0; x < 640; ++x)
            ASSERT_EQ(surface.pixel(x, y), first.pixel(x, y)) << "Pixel (" << x << ", " << y << ") should not change.";
}

TEST(ValueTexts, ShiftTexts) {
    struct Case {
        float value;
        const char* text;
    };
    // Exactly 0.5 gives "==". Any other value prints (value - 0.5) * 24 with a sign and one
    // decimal. So 0.75 gives +6.0, 0.49 gives -0.24 shown as -0.2, and -100 gives -100.5 * 24 =
    // -2412.0. Values outside 0 to 1 are not clamped.
    const Case cases[] = {
        {0.5f, "=="},    {0.50001f, "+0.0"}, {0.0f, "-12.0"}, {0.75f, "+6.0"},
        {1.0f, "+12.0"}, {0.25f, "-6.0"},    {0.49f, "-0.2"}, {-100.0f, "-2412.0"},
    };
    for (const Case& c : cases) {
        // The buffer starts with other text, so a call that wrote nothing would fail the
        // comparison.
        char text[256] = "unchanged";
        shiftToString(c.value, text);
        EXPECT_STREQ(text, c.text) << "shiftToString(" << c.value << ")";
    }
}

TEST(ValueTexts, FrequencyTexts) {
    struct Case {
        float value;
        const char* text;
    };
    // Below 1000, values print as whole hertz cut toward zero, so 999.9 gives 999Hz and -5.5 gives
    // -5Hz. From 1000, thousands print with one decimal and "Khz". The two huge values come back
    // cut to seven characters.
    const Case cases[] = {
        {0.0f, "0Hz"},       {999.0f, "999Hz"},   {999.9f, "999Hz"},     {1000.0f, "1.0Khz"},
        {1200.0f, "1.2Khz"}, {4500.0f, "4.5Khz"}, {11000.0f, "11.0Khz"}, {20000.0f, "20.0Khz"},
        {-5.5f, "-5Hz"},     {1e9f, "1000000"},   {-3e9f, "-214748"},
    };
    for (const Case& c : cases) {
        char text[256] = "unchanged";
        hzToString(c.value, text);
        EXPECT_STREQ(text, c.text) << "hzToString(" << c.value << ")";
        EXPECT_LE(std::string(text).size(), 7u) << "No text should be longer than seven characters.";
    }
}

}  // namespace
