// The raster surface's pixel conventions: exact fills and clips, lines that
// leave out their end point, and copies that read only inside their source.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/raster_surface.h"
#include "tests/toolkit/pixel_helpers.h"

using toolkit::CArea;
using toolkit::CSpot;
using toolkit::platform::Pen;
using toolkit::platform::RasterSurface;
using toolkit_test::countColour;
using toolkit_test::describe;
using toolkit_test::firstMismatch;

namespace {

// Two distinct colours: kBack fills every surface first, and any pixel that is kInk afterwards was
// drawn by the call under test.
constexpr uint32_t kBack = 0x102030;
constexpr uint32_t kInk = 0xFF8000;

// The changed area is cleared after the fill, so changedArea() later reports only what the test
// draws.
RasterSurface surfaceOf(int32_t w, int32_t h, uint32_t colour = kBack) {
    RasterSurface s(w, h);
    s.fillAll(colour);
    s.clearChangedArea();
    return s;
}

// A source image whose every pixel tells its own position: 0x00XXYY (+1 so
// no pixel is black).
RasterSurface positionImage(int32_t w, int32_t h) {
    // Pixel (x, y) holds ((x + 1) << 8) | (y + 1); for example (2, 3) holds 0x0304, so a copied
    // pixel shows which source pixel it came from.
    RasterSurface s(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.setPixel(x, y, (uint32_t(x + 1) << 8) | uint32_t(y + 1));
    return s;
}

}  // namespace

TEST(RasterSurface, FillRectFillsExactlyItsHalfOpenRectangle) {
    RasterSurface s = surfaceOf(20, 20);
    s.setBrush(kInk);
    // The half-open rectangle covers x 2 to 4 and y 3 to 6, which is 3 x 4 = 12 pixels.
    s.fillRect(CArea(2, 3, 5, 7));
    EXPECT_EQ(firstMismatch(s, CArea(2, 3, 5, 7), kInk), "") << "Every pixel of the rectangle must be filled.";
    EXPECT_EQ(countColour(s, s.bounds(), kInk), 3 * 4) << "No pixel outside [2,5) x [3,7) may be filled.";
    EXPECT_EQ(s.changedArea(), CArea(2, 3, 5, 7)) << "The changed area must be the filled rectangle.";
}

TEST(RasterSurface, ClipIsExactlyTheClipArea) {
    RasterSurface s = surfaceOf(20, 20);
    s.setBrush(kInk);
    s.setClip(CArea(4, 5, 9, 11));
    // The fill covers the whole surface, so the drawn bounds show exactly what the clip lets
    // through.
    s.fillRect(CArea(0, 0, 20, 20));
    EXPECT_EQ(toolkit_test::boundsOfOther(s, kBack), CArea(4, 5, 9, 11)) << "Drawing must stop exactly at the clip.";
    s.clearClip();
    // A rectangle reaching far past every edge must be cut to the surface rather than written out
    // of bounds.
    s.fillRect(CArea(-5, -5, 100, 100));
    EXPECT_EQ(firstMismatch(s, s.bounds(), kInk), "") << "Without a clip the whole surface can be drawn.";
}

TEST(RasterSurface, AnInvertedClipHoldsNoPixel) {
    RasterSurface s = surfaceOf(10, 10);
    s.setBrush(kInk);
    // Left 8 is past right 2 and top 8 is past bottom 2.
    s.setClip(CArea(8, 8, 2, 2));
    s.fillRect(CArea(0, 0, 10, 10));
    EXPECT_EQ(countColour(s, s.bounds(), kInk), 0) << "A clip whose edges are reversed must let nothing through.";
}

TEST(RasterSurface, LinesLeaveOutTheirEndPoint) {
    struct Case {
        const char* name;
        CSpot from, to;
        std::vector<CSpot> pixels;
    } cases[] = {
        {"rightwards", {2, 5}, {6, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"leftwards", {6, 5}, {2, 5}, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {"downwards", {3, 1}, {3, 4}, {{3, 1}, {3, 2}, {3, 3}}},
        {"upwards", {3, 4}, {3, 1}, {{3, 4}, {3, 3}, {3, 2}}},
        {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {"anti-diagonal", {3, 0}, {0, 3}, {{3, 0}, {2, 1}, {1, 2}}},
        {"zero length", {4, 4}, {4, 4}, {}},
        {"one step", {4, 4}, {5, 4}, {{4, 4}}},
    };
    // Every case draws on its own surface, so the count of kInk pixels is that line's alone.
    for (const Case& c : cases) {
        RasterSurface s = surfaceOf(10, 10);
        s.setPen(Pen{kInk, 1});
        s.moveTo(c.from);
        s.lineTo(c.to);
        for (const CSpot& p : c.pixels)
            EXPECT_EQ(s.pixel(p.x, p.y), kInk) << "The " << c.name << " line must set (" << p.x << ", " << p.y << ").";
        // The count matching the listed pixels rules out any extra pixel, the end point included.
        EXPECT_EQ(countColour(s, s.bounds(), kInk), int(c.pixels.size()))
            << "The " << c.name << " line must set only its own pixels and leave out its end point.";
        // The current position becomes the end point, so a following lineTo starts where this one
        // stopped, as the outline test relies on.
        EXPECT_EQ(s.currentPosition(), c.to) << "The current position must move to the end point.";
    }
}

TEST(RasterSurface, SlantedLineStepsOnePixelPerMajorAxisStep) {
    RasterSurface s = surfaceOf(20, 10);
    s.setPen(Pen{kInk, 1});
    s.moveTo(CSpot(0, 0));
    // From (0, 0) to (10, 3), x is the major axis: ten columns, 0 to 9, with the end column left
    // out.
    s.lineTo(CSpot(10, 3));
    EXPECT_EQ(countColour(s, s.bounds(), kInk), 10) << "A line ten columns long must set one pixel in each column.";
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(countColour(s, CArea(x, 0, x + 1, 10), kInk), 1) << "Column " << x << " must hold one pixel.";
    EXPECT_EQ(s.pixel(0, 0), kInk) << "The start point is drawn.";
    EXPECT_NE(s.pixel(10, 3), kInk) << "The end point is not drawn.";
    for (int32_t x = 0; x < 10; ++x) {
        int32_t y = 0;
        // Finds the row of the single inked pixel in this column.
        while (y < 10 && s.pixel(x, y) != kInk)
            ++y;
        // The ideal row is 0.3 x; at column 5 that is 1.5, so row 1 or row 2 both pass.
        const double ideal = 3.0 * x / 10.0;
        EXPECT_LE(std::abs(double(y) - ideal), 0.5) << "Column " << x << " must hold the pixel nearest to the line.";
    }
}

TEST(RasterSurface, OutlineDrawnPointToPointSetsEveryBorderPixelOnce) {
    // The convention the toolkit relies on for outlines: moveTo (0, 0), then
    // lineTo the three other corners and back.
    RasterSurface s = surfaceOf(8, 6);
    s.setPen(Pen{kInk, 1});
    // Each lineTo leaves out its end point, which the next segment starts from, and the last
    // segment ends on (0, 0), already drawn by the first, so every border pixel is set once.
    s.moveTo(CSpot(0, 0));
    s.lineTo(CSpot(7, 0));
    s.lineTo(CSpot(7, 5));
    s.lineTo(CSpot(0, 5));
    s.lineTo(CSpot(0, 0));
    // 8 pixels along the top and bottom and 6 down each side, less the 4 corners counted twice: 16
    // + 12 - 4 = 24.
    EXPECT_EQ(countColour(s, s.bounds(), kInk), 2 * 8 + 2 * 6 - 4) << "Every border pixel must be set.";
    EXPECT_EQ(firstMismatch(s, CArea(1, 1, 7, 5), kBack), "") << "The inside must stay untouched.";
}

TEST(RasterSurface, WiderPenIsCentredOnTheLine) {
    RasterSurface s = surfaceOf(12, 12);
    s.setPen(Pen{kInk, 3});
    s.moveTo(CSpot(2, 5));
    // Widening the path x 2 to 7, y 5 by one pixel each way gives x 1 to 8 and y 4 to 6, the area
    // (1, 4, 9, 7).
    s.lineTo(CSpot(8, 5));
    // The path is x 2 to 7 (the end point left out); each step covers one
    // pixel on either side.
    EXPECT_EQ(toolkit_test::boundsOfOther(s, kBack), CArea(1, 4, 9, 7))
        << "A 3-pixel pen must cover one row above and one below the line, and one column on either side.";
}

TEST(RasterSurface, LinesAreClipped) {
    RasterSurface s = surfaceOf(10, 10);
    s.setPen(Pen{kInk, 1});
    s.setClip(CArea(3, 0, 6, 10));
    s.moveTo(CSpot(-100, 4));
    s.lineTo(CSpot(100, 4));
    EXPECT_EQ(toolkit_test::boundsOfOther(s, kBack), CArea(3, 4, 6, 5)) << "A line must stop at the clip.";
}

// A line that starts or ends far outside the clip sets the same pixels as
// the same line drawn where all of it is on the surface: a 1000 x 1000
// surface holds each whole line, and a 40 x 30 surface sees the window of it
// at (window, window), with the line moved by -window. Every octant, slopes
// with exact halves, and both pen widths.
TEST(RasterSurface, LinesEnteringFromFarAwaySetTheSamePixelsAsWholeLines) {
    struct Case {
        CSpot from, to;
    };
    // Every line runs across the 1000 x 1000 surface and passes through the 40 x 30 window at
    // (480, 480).
    const Case lines[] = {
        {{20, 470}, {980, 530}},   // shallow, rising to the right
        {{980, 520}, {20, 480}},   // shallow, leftwards
        {{470, 20}, {530, 980}},   // steep, downwards
        {{530, 980}, {470, 20}},   // steep, upwards
        {{20, 20}, {980, 980}},    // the diagonal
        {{980, 20}, {20, 980}},    // the other diagonal
        {{20, 490}, {980, 510}},   // dx = 48 dy: halves along the way
        {{100, 400}, {900, 600}},  // dx = 4 dy
        {{400, 100}, {600, 900}},  // dy = 4 dx
        {{20, 500}, {980, 500}},   // horizontal
        {{500, 980}, {500, 20}},   // vertical
        {{3, 497}, {997, 503}},    // nearly flat: few minor steps
        {{20, 333}, {980, 667}},   // odd ratios
        {{977, 611}, {13, 388}},
    };
    // The part surface shows the whole surface's pixels from x 480 to 519 and y 480 to 509.
    constexpr int32_t window = 480;
    for (int32_t width : {1, 3}) {
        for (const Case& line : lines) {
            // The whole line lies on this surface, so no clipping takes part in drawing it.
            RasterSurface whole = surfaceOf(1000, 1000);
            whole.setPen(Pen{kInk, width});
            whole.moveTo(line.from);
            whole.lineTo(line.to);

            RasterSurface part = surfaceOf(40, 30);
            part.setPen(Pen{kInk, width});
            // Both end points move by -480, so the pixel drawn at (x, y) here matches (x + 480, y
            // + 480) on the whole surface.
            part.moveTo(CSpot(line.from.x - window, line.from.y - window));
            part.lineTo(CSpot(line.to.x - window, line.to.y - window));

            for (int32_t y = 0; y < 30; ++y) {
                for (int32_t x = 0; x < 40; ++x) {
                    // ASSERT stops at the first differing pixel instead of reporting up to 1200
                    // for a single line.
                    ASSERT_EQ(part.pixel(x, y), whole.pixel(x + window, y + window))
                        << "pen " << width << ", line (" << line.from.x << ", " << line.from.y << ") to (" << line.to.x
                        << ", " << line.to.y << "), pixel " << x << ", " << y;
                }
            }
            // At most 40 + 2 * 3 + 1 = 47 steps for a line about 960 pixels long, so the walk must
            // start near the window rather than at the line's far end.
            EXPECT_LE(part.drawCounts().steps, 40u + 2u * 3u + 1u) << "Only points near the clip are visited.";
        }
    }
}

// The longest lines the coordinates allow are walked only where they cross
// the surface: a host's absurd value once drew a band-display outline from
// y = -2147483648, which took minutes of the editor's thread.
TEST(RasterSurface, LinesBillionsOfPixelsLongVisitOnlyTheSurface) {
    // Lines span the full int32_t range, so a walk from end to end would take billions of steps.
    constexpr int32_t lowest = INT32_MIN;
    constexpr int32_t highest = INT32_MAX;
    struct Case {
        CSpot from, to;
        CArea inked;  // where the line crosses the 10 x 10 surface
    };
    // The vertical line stops at row 8 because its end point (4, 8) is left out; rows 0 to 7 are
    // inked.
    const Case lines[] = {
        {{4, lowest}, {4, 8}, CArea(4, 0, 5, 8)},
        {{4, 2}, {4, highest}, CArea(4, 2, 5, 10)},
        {{lowest, 5}, {highest, 5}, CArea(0, 5, 10, 6)},
        {{highest, 5}, {lowest, 5}, CArea(0, 5, 10, 6)},
        {{lowest + 5, lowest}, {highest, highest - 5}, CArea(5, 0, 10, 5)},  // the diagonal y = x - 5
    };
    for (const Case& line : lines) {
        RasterSurface s = surfaceOf(10, 10);
        s.setPen(Pen{kInk, 1});
        s.moveTo(line.from);
        s.lineTo(line.to);
        EXPECT_EQ(toolkit_test::boundsOfOther(s, kBack), line.inked)
            << "line (" << line.from.x << ", " << line.from.y << ") to (" << line.to.x << ", " << line.to.y << ")";
        // At most 10 + 2 + 1 = 13 steps: the surface's size plus a small margin, whatever the
        // length of the line.
        EXPECT_LE(s.drawCounts().steps, 10u + 2u + 1u);
    }
}

TEST(RasterSurface, OpaqueCopyReadsOnlyInsideTheSource) {
    // A 4 x 5 source whose pixels name their own position, so each copied pixel can be traced
    // back.
    const RasterSurface source = positionImage(4, 5);
    struct Case {
        const char* name;
        CArea dst;
        CSpot from;
        CArea expectedChanged;
    } cases[] = {
        {"inside", {10, 10, 12, 13}, {1, 1}, {10, 10, 12, 13}},
        {"one row past the end", {10, 10, 14, 13}, {0, 3}, {10, 10, 14, 12}},
        {"past the right edge", {10, 10, 14, 12}, {2, 0}, {10, 10, 12, 12}},
        {"from above and left", {10, 10, 14, 14}, {-2, -1}, {12, 11, 14, 14}},
        {"wholly outside", {10, 10, 14, 14}, {4, 0}, {}},
    };
    for (const Case& c : cases) {
        RasterSurface s = surfaceOf(20, 20);
        s.copyFrom(source, c.dst, c.from);
        EXPECT_EQ(s.changedArea(), c.expectedChanged)
            << "Copy " << c.name << " changed " << describe(s.changedArea()) << ".";
        EXPECT_EQ(toolkit_test::boundsOfOther(s, kBack), c.expectedChanged)
            << "Copy " << c.name << " must leave every destination pixel outside the source's part unchanged.";
        // Checks that each changed pixel came from source (from.x + x - dst.left, from.y + y -
        // dst.top).
        for (int32_t y = c.expectedChanged.top; y < c.expectedChanged.bottom; ++y)
            for (int32_t x = c.expectedChanged.left; x < c.expectedChanged.right; ++x)
                ASSERT_EQ(s.pixel(x, y), source.pixel(c.from.x + x - c.dst.left, c.from.y + y - c.dst.top))
                    << "Copy " << c.name << " put the wrong source pixel at (" << x << ", " << y << ").";
    }
}

TEST(RasterSurface, KeyedCopyLeavesKeyPixelsAndCopiesNearKeyPixels) {
    RasterSurface source(3, 1);
    source.setPixel(0, 0, 0xFFFFFF);  // the key: stays
    source.setPixel(1, 0, 0xFFFFFE);  // one step from the key: copied
    source.setPixel(2, 0, 0x000000);
    RasterSurface s = surfaceOf(3, 1);
    // The key is compared with the exact pixel value, so a pixel that differs from it in a single
    // channel is copied.
    s.copyKeyed(source, CArea(0, 0, 3, 1), CSpot(0, 0), 0xFFFFFF);
    EXPECT_EQ(s.pixel(0, 0), kBack) << "A pixel equal to the key must leave the destination unchanged.";
    EXPECT_EQ(s.pixel(1, 0), 0xFFFFFEu) << "A pixel (255, 255, 254) is not the key and must be copied.";
    EXPECT_EQ(s.pixel(2, 0), 0x000000u) << "Other pixels must be copied.";
}

TEST(RasterSurface, ConstantAlphaBlendsSourceOverDestination) {
    RasterSurface source(1, 1);
    source.setPixel(0, 0, 0xFF0080);
    struct Case {
        uint8_t alpha;
        uint32_t expected;
    } cases[] = {{255, 0xFF0080}, {0, 0x000000}, {128, 0x800040}};
    for (const Case& c : cases) {
        RasterSurface s = surfaceOf(1, 1, 0x000000);
        s.blendConstant(source, CArea(0, 0, 1, 1), CSpot(0, 0), c.alpha);
        EXPECT_EQ(s.pixel(0, 0), c.expected)
            << "Blending at alpha " << int(c.alpha) << " gave " << toolkit_test::hex(s.pixel(0, 0)) << ".";
    }
}

TEST(RasterSurface, CopyWithinOneSurfaceHandlesOverlap) {
    RasterSurface s = positionImage(10, 10);
    // An unchanged copy of the image supplies the values that the overlapping copy must reproduce.
    const RasterSurface reference = positionImage(10, 10);
    // The destination lies down and to the right of the source within one surface, so copying rows
    // from top to bottom would overwrite source rows before they were read.
    s.copyFrom(s, CArea(2, 2, 10, 10), CSpot(0, 0));  // down and right, overlapping
    for (int32_t y = 2; y < 10; ++y)
        for (int32_t x = 2; x < 10; ++x)
            ASSERT_EQ(s.pixel(x, y), reference.pixel(x - 2, y - 2))
                << "An overlapping copy must read every source pixel before it is overwritten.";
}

TEST(RasterSurface, SurfaceOverCallerMemoryHonoursItsStride) {
    std::vector<uint32_t> memory(8 * 4, 0xABCDEF);
    // Width 5 over rows 8 pixels apart: columns 5 to 7 of each row are padding that belongs to the
    // caller.
    RasterSurface s(memory.data(), 5, 4, 8);
    s.setBrush(kInk);
    // The rectangle far exceeds the surface and must be cut to its 5 x 4 pixels.
    s.fillRect(CArea(0, 0, 100, 100));
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(memory[size_t(y * 8 + x)], kInk) << "Pixels inside are drawn.";
        for (int32_t x = 5; x < 8; ++x)
            EXPECT_EQ(memory[size_t(y * 8 + x)], 0xABCDEFu) << "The padding past the width must stay untouched.";
    }
}
