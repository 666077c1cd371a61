// The editor's bitmaps as the views rely on them: display slots of exactly the
// displays' back colour, knob and button images that join the background
// without a seam, the frequency scale where the band display maps its
// limits, and knob pointers at the angles at which the knobs read values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/bitmap.h"

namespace {

using toolkit::CArea;
using toolkit::CBitmap;
using toolkit::platform::RasterSurface;

// Each test gets new bitmap objects, each made from a resource number. SetUp stops the test at the
// first one that did not load, so no test reads pixels of an absent image.
struct Bitmaps : ::testing::Test {
    void SetUp() override {
        for (CBitmap* b : {background, knobs, limitKnobs, button})
            ASSERT_TRUE(b->isLoaded()) << "Every editor bitmap should be in the library.";
    }
    // Releases all four bitmaps after every test, so the next test starts from new objects.
    void TearDown() override {
        for (CBitmap* b : {background, knobs, limitKnobs, button})
            b->release();
    }
    // Dereferences the pixel surface without a check; SetUp has already asserted that every bitmap
    // is loaded.
    const RasterSurface& pixelsOf(CBitmap* b) { return *b->getPixels(); }

    CBitmap* background = new CBitmap(128);
    CBitmap* knobs = new CBitmap(100);
    CBitmap* limitKnobs = new CBitmap(1);
    CBitmap* button = new CBitmap(129);
};

// Weights red, green and blue 3 : 6 : 1 and divides by 10, giving 0 to 255. White 0xFFFFFF gives
// 2550 / 10 = 255, and the grey (24, 24, 24) gives 240 / 10 = 24. Bits above the lowest 24 are
// ignored.
int luminance(uint32_t p) { return int(((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10; }

TEST_F(Bitmaps, SizesAreThoseTheEditorDividesThemBy) {
    struct Case {
        CBitmap* bitmap;
        int32_t width, height;
    };
    // A knob strip holds 39 frames of 48 rows, which is 1872 of its 1874 rows. The limit knob
    // strip holds 37 frames of 50 rows, which is 1850 and so exceeds its 1848 rows.
    const Case cases[] = {{background, 640, 400}, {knobs, 52, 1874}, {limitKnobs, 46, 1848}, {button, 27, 36}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.bitmap->getWidth(), c.width) << "resource " << c.bitmap->getResourceId();
        EXPECT_EQ(c.bitmap->getHeight(), c.height) << "resource " << c.bitmap->getResourceId();
    }
}

TEST_F(Bitmaps, DisplaySlotsHaveExactlyTheDisplaysBackColour) {
    // Each slot is left, top, right, bottom in background coordinates, and every pixel of all
    // twelve slots must be the one colour.
    const CArea slots[] = {
        {46, 196, 100, 214},  {122, 195, 176, 213}, {202, 196, 256, 214}, {278, 196, 332, 214},
        {45, 346, 99, 364},   {121, 346, 175, 364}, {200, 346, 254, 364}, {277, 346, 331, 364},
        {383, 263, 425, 279}, {440, 263, 482, 279}, {496, 263, 539, 279}, {555, 263, 598, 279},
    };
    // firstMismatch describes the first pixel in the slot that differs from the colour, so an
    // empty text means the whole slot matches.
    for (const CArea& slot : slots)
        EXPECT_EQ(toolkit_test::firstMismatch(pixelsOf(background), slot, 0xA8CB83), "")
            << "slot " << toolkit_test::describe(slot);
}

// The outermost rows and columns of a control's image, shown at `area`, must
// equal the background there, or the control would show a seam.
std::string seam(const RasterSurface& image, int32_t imageTop, const RasterSurface& back, const CArea& area) {
    // Only pixels on the area's border are compared; the pixels inside are the control's own
    // drawing.
    for (int32_t y = 0; y < area.height(); ++y)
        for (int32_t x = 0; x < area.width(); ++x) {
            const bool edge = x == 0 || y == 0 || x == area.width() - 1 || y == area.height() - 1;
            // Rows past the strip's end are skipped. The last limit knob image starts at row 1800,
            // so its bottom border row, y 48, would be row 1848 and is not checked.
            if (!edge || imageTop + y >= image.height())
                continue;
            // Image column x lies over background column area.left + x. The first differing pixel
            // ends the search and reports both colours.
            if (image.pixel(x, imageTop + y) != back.pixel(area.left + x, area.top + y))
                return "image row " + std::to_string(imageTop + y) + ", column " + std::to_string(x) + " is " +
                       toolkit_test::hex(image.pixel(x, imageTop + y)) + " over " +
                       toolkit_test::hex(back.pixel(area.left + x, area.top + y));
        }
    return {};
}

TEST_F(Bitmaps, ControlImagesJoinTheBackgroundWithoutASeam) {
    struct Case {
        CBitmap* strip;
        CArea area;
        int32_t images, imageHeight;
    };
    // Each area is where the editor shows the control, and its width sets how many columns are
    // compared. A 52-column knob strip is therefore checked only in its left 48 columns.
    const Case cases[] = {
        {limitKnobs, {388, 205, 434, 254}, 37, 50}, {limitKnobs, {557, 205, 603, 254}, 37, 50},
        {knobs, {51, 133, 99, 181}, 39, 48},        {knobs, {284, 133, 332, 181}, 39, 48},
        {knobs, {50, 284, 98, 332}, 39, 48},        {knobs, {281, 284, 329, 332}, 39, 48},
        {button, {423, 354, 447, 372}, 2, 18},      {button, {423, 326, 447, 344}, 2, 18},
    };
    // ASSERT stops at the first seam, so a bad strip reports one image instead of all of them.
    for (const Case& c : cases)
        for (int32_t i = 0; i < c.images; ++i)
            ASSERT_EQ(seam(pixelsOf(c.strip), i * c.imageHeight, pixelsOf(background), c.area), "")
                << "image " << i << " of resource " << c.strip->getResourceId() << " at "
                << toolkit_test::describe(c.area);
}

TEST_F(Bitmaps, FrequencyScaleLiesWhereTheBandDisplayMapsFrequencies) {
    const RasterSurface& back = pixelsOf(background);
    for (int hz = 0; hz <= 20000; hz += 4000) {
        // Maps 0 to 20000 Hz onto 217 columns from 388, using integer division. For example, 4000
        // Hz gives 388 + 868000 / 20000 = 388 + 43 = 431, and 20000 Hz gives 605. These are the
        // same columns where the band display puts its bar edges.
        const int32_t x = 388 + 217 * hz / 20000;
        // On row 168 a tick must be more than 40 levels brighter than the column to its left.
        EXPECT_GT(luminance(back.pixel(x, 168)), luminance(back.pixel(x - 1, 168)) + 40)
            << "A tick of " << hz << " Hz should stand out at x " << x << " below y 166.";
    }
    // Dark behind the bars, yet lighter than the darkest bar (24, 24, 24, a
    // tap an octave down), so that such a bar still shows.
    for (int32_t y = 33; y < 166; y += 7)
        for (int32_t x = 388; x < 605; x += 3) {
            // Samples every seventh row and every third column of the screen instead of every
            // pixel.
            ASSERT_LT(luminance(back.pixel(x, y)), 70)
                << "The screen behind the bars should be dark at (" << x << ", " << y << ").";
            // The 12-level margin keeps a bar of luminance 24 visible against the screen.
            ASSERT_GT(luminance(back.pixel(x, y)), 24 + 12)
                << "A bar an octave down should stand out from the screen at (" << x << ", " << y << ").";
        }
}

TEST_F(Bitmaps, KnobPointersSweepFromLowerLeftToLowerRight) {
    struct Case {
        CBitmap* strip;
        int32_t image, imageHeight, width, height, images;
    };
    const Case cases[] = {
        {knobs, 0, 48, 48, 48, 39},       {knobs, 19, 48, 48, 48, 39},     {knobs, 38, 48, 48, 48, 39},
        {knobs, 9, 48, 48, 48, 39},       {limitKnobs, 0, 50, 46, 49, 37}, {limitKnobs, 18, 50, 46, 49, 37},
        {limitKnobs, 36, 50, 46, 49, 37},
    };
    const double pi = 3.14159265358979323846;
    for (const Case& c : cases) {
        // The pointer is the brightest thing on the cap: its centre of mass
        // gives its direction from the knob's centre.
        const RasterSurface& strip = pixelsOf(c.strip);
        // The centre is half the image's width and height, (24, 24) for a 48 x 48 knob. Each pixel
        // is taken at its own centre, x + 0.5.
        const double cx = c.width / 2.0;
        const double cy = c.height / 2.0;
        double sx = 0, sy = 0, n = 0;
        for (int32_t y = 0; y < c.height && c.image * c.imageHeight + y < strip.height(); ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // Only pixels more than 6 inside the rim count, so the cap's bright edge does not
                // pull the centre of mass. For the 48-wide knobs this means r < 18.
                if (r < c.width / 2.0 - 6 && luminance(strip.pixel(x, c.image * c.imageHeight + y)) > 200) {
                    sx += x + 0.5 - cx;
                    sy += y + 0.5 - cy;
                    n += 1;
                }
            }
        // More than five bright pixels are required, so a stray highlight cannot decide the angle.
        ASSERT_GT(n, 5) << "image " << c.image << " should show a bright pointer";
        // The first image points at 225 degrees and the last at -45, in equal steps. Knob image 19
        // of 39 gives 225 - 270 * 19 / 38 = 90, straight up, and image 9 gives about 161.
        const double expected = 225.0 - 270.0 * c.image / (c.images - 1);
        // The row offset is negated because rows grow downward while angles grow
        // counter-clockwise.
        double found = std::atan2(-sy, sx) * 180.0 / pi;
        // Whole turns bring the found angle to within 180 degrees of the expected one, so -135 and
        // 225 compare as the same direction.
        while (found < expected - 180.0)
            found += 360.0;
        while (found > expected + 180.0)
            found -= 360.0;
        EXPECT_NEAR(found, expected, 4.0) << "image " << c.image << " of resource " << c.strip->getResourceId();
    }
}

}  // namespace
