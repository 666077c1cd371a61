// Draws the editor's four bitmaps and writes them as 24-bit BMP files into the
// folder given as the only argument. The build runs it and embeds the files in
// the plug-in library.
//
//   id 128  640 x 400  the background: panels, knob wells, display slots, the
//                      band display's screen with its frequency scale, labels
//   id 100   52 x 1874 39 knob images, one every 48 rows (shift and volume)
//   id   1   46 x 1848 37 knob images, one every 50 rows (band limits)
//   id 129   27 x 36   the two switches' button: off above on, 18 rows each
//
// Every shape is antialiased from its exact coverage of each pixel, and all of
// them are lit by one light from the upper left. A knob image is the knob's
// well (drawn on the background too, so the background shows it where a knob
// is) plus the cap, whose pointer sweeps 270 degrees clockwise from lower
// left (first image) to lower right (last image), the angles at which the
// knobs read their values. The panels under the knobs are of one flat colour,
// so one film strip fits every knob position. Text is rendered with FreeType
// from Liberation Sans, found through fontconfig.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};

constexpr Colour rgb(int r, int g, int b) { return Colour{double(r), double(g), double(b)}; }

Colour mix(const Colour& a, const Colour& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// ---------------------------------------------------------------------------
// Colours of the whole editor.
const Colour kCase = rgb(38, 41, 46);         // outer case, top
const Colour kCaseLow = rgb(30, 32, 36);      // outer case, bottom
const Colour kPanel = rgb(52, 56, 63);        // flat panels that hold the controls
const Colour kPanelLight = rgb(74, 79, 88);   // lit edge of a raised panel
const Colour kPanelShadow = rgb(22, 24, 27);  // shaded edge of a raised panel
const Colour kLabel = rgb(196, 202, 210);     // row labels
const Colour kSubLabel = rgb(132, 140, 150);  // smaller texts
const Colour kScreen = rgb(40, 52, 46);       // the band display's screen: dark, yet lighter than a bar an octave down
const Colour kScreenGrid = rgb(52, 66, 59);   // its faint grid
const Colour kScale = rgb(112, 164, 84);      // its frequency scale
const Colour kSlot = rgb(168, 203, 131);      // display slots: the displays' back colour, exactly
const Colour kWell = rgb(24, 26, 30);         // knob wells and the button's bezel
const Colour kTick = rgb(150, 158, 170);      // the dots around a knob
const Colour kPointer = rgb(242, 244, 238);   // a knob's pointer
const Colour kLedOff = rgb(44, 58, 40);       // the button's lamp, off
const Colour kLedOn = rgb(156, 244, 98);      // the button's lamp, on

// Where the light comes from, as a unit vector in screen coordinates (y down).
const double kLightX = -0.6;
const double kLightY = -0.8;

// ---------------------------------------------------------------------------
// An image of 8-bit red, green and blue kept as doubles while drawing.

struct Image {
    int width;
    int height;
    std::vector<Colour> pixels;  // top row first

    Image(int w, int h, const Colour& c) : width(w), height(h), pixels(size_t(w) * size_t(h), c) {}

    Colour& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    void blend(int x, int y, const Colour& c, double alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0)
            return;
        Colour& p = at(x, y);
        p = mix(p, c, alpha);
    }

    // Paints every pixel of the box whose centre the coverage function gives
    // a share of, in the colour that the colour function gives there.
    void paint(double left, double top, double right, double bottom, const std::function<double(double, double)>& cover,
               const std::function<Colour(double, double)>& colour) {
        const int x0 = std::max(0, int(std::floor(left)));
        const int y0 = std::max(0, int(std::floor(top)));
        const int x1 = std::min(width, int(std::ceil(right)));
        const int y1 = std::min(height, int(std::ceil(bottom)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double cx = x + 0.5;
                const double cy = y + 0.5;
                const double a = cover(cx, cy);
                if (a > 0.0)
                    blend(x, y, colour(cx, cy), a);
            }
    }

    // Exact fill, no edge blending: pixels from (left, top) up to (right, bottom).
    void fill(int left, int top, int right, int bottom, const Colour& c) {
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x)
                at(x, y) = c;
    }
};

// Coverage of a pixel centre by shapes, from the signed distance to the edge:
// a pixel whose centre lies on the edge is half covered.
double coverFromDistance(double signedInside) { return clamp01(signedInside + 0.5); }

double discCover(double cx, double cy, double r, double x, double y) {
    return coverFromDistance(r - std::hypot(x - cx, y - cy));
}

double roundedRectDistance(double l, double t, double r, double b, double radius, double x, double y) {
    const double hx = (r - l) / 2.0 - radius;
    const double hy = (b - t) / 2.0 - radius;
    const double px = std::abs(x - (l + r) / 2.0) - hx;
    const double py = std::abs(y - (t + b) / 2.0) - hy;
    const double outside = std::hypot(std::max(px, 0.0), std::max(py, 0.0));
    const double inside = std::min(std::max(px, py), 0.0);
    return outside + inside - radius;  // negative inside
}

void disc(Image& image, double cx, double cy, double r, const Colour& c, double alpha = 1.0) {
    image.paint(
        cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
        [&](double x, double y) { return alpha * discCover(cx, cy, r, x, y); }, [&](double, double) { return c; });
}

void roundedRect(Image& image, double l, double t, double r, double b, double radius,
                 const std::function<Colour(double, double)>& colour, double alpha = 1.0) {
    image.paint(
        l - 1, t - 1, r + 1, b + 1,
        [&](double x, double y) { return alpha * coverFromDistance(-roundedRectDistance(l, t, r, b, radius, x, y)); },
        colour);
}

void roundedRect(Image& image, double l, double t, double r, double b, double radius, const Colour& c,
                 double alpha = 1.0) {
    roundedRect(
        image, l, t, r, b, radius, [&](double, double) { return c; }, alpha);
}

// A line with round ends, `width` wide.
void line(Image& image, double x0, double y0, double x1, double y1, double width, const Colour& c, double alpha = 1.0) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    image.paint(
        std::min(x0, x1) - width, std::min(y0, y1) - width, std::max(x0, x1) + width, std::max(y0, y1) + width,
        [&](double x, double y) {
            const double t = length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0.0;
            const double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
            return alpha * coverFromDistance(width / 2.0 - d);
        },
        [&](double, double) { return c; });
}

// A raised panel: lit along its upper left edge, shaded along its lower right.
void raisedPanel(Image& image, double l, double t, double r, double b, double radius) {
    roundedRect(image, l + 1, t + 1, r + 1, b + 1, radius, kPanelShadow);
    roundedRect(image, l - 0.5, t - 0.5, r - 0.5, b - 0.5, radius, kPanelLight);
    roundedRect(image, l, t, r, b, radius, kPanel);
}

// A recess: shaded along its upper left edge, lit along its lower right.
void recess(Image& image, double l, double t, double r, double b, double radius, const Colour& inside) {
    roundedRect(image, l - 1, t - 1, r, b, radius + 1, kPanelShadow);
    roundedRect(image, l, t, r + 1, b + 1, radius + 1, kPanelLight, 0.55);
    roundedRect(image, l, t, r, b, radius, inside);
}

// ---------------------------------------------------------------------------
// Text.

class Typeface {
public:
    explicit Typeface(const char* pattern) {
        FcInit();
        FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
        FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result;
        FcPattern* found = FcFontMatch(nullptr, wanted, &result);
        FcChar8* file = nullptr;
        if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        if (FT_Init_FreeType(&library) != 0 || path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0)
            face = nullptr;
        if (found)
            FcPatternDestroy(found);
        FcPatternDestroy(wanted);
    }
    ~Typeface() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    bool ok() const { return face != nullptr; }
    const std::string& file() const { return path; }

    // Width of a text in pixels at `size` with `tracking` extra pixels after
    // every character but the last.
    double width(const std::string& text, int size, double tracking) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        double w = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(text[i])), FT_LOAD_TARGET_LIGHT) != 0)
                continue;
            w += double(face->glyph->advance.x) / 64.0 + (i + 1 < text.size() ? tracking : 0.0);
        }
        return w;
    }

    // Draws a text with its baseline at y; `align` 0 left, 1 centre, 2 right of x.
    void draw(Image& image, const std::string& text, int size, double x, double y, const Colour& c, int align = 0,
              double tracking = 0.0) {
        const double w = width(text, size, tracking);
        double pen = align == 1 ? x - w / 2.0 : align == 2 ? x - w : x;
        pen = std::round(pen);
        for (char ch : text) {
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(ch)), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) !=
                0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            const int left = int(std::lround(pen)) + g->bitmap_left;
            const int top = int(std::lround(y)) - g->bitmap_top;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    const double a = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col] / 255.0;
                    image.blend(left + int(col), top + int(row), c, a);
                }
            pen += double(g->advance.x) / 64.0 + tracking;
        }
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string path;
};

// ---------------------------------------------------------------------------
// Knobs. A knob of `size` pixels square (the smaller side of its area) is
// centred in an area of w x h pixels whose top-left is (ox, oy).

struct KnobGeometry {
    double cx, cy;  // centre
    double outer;   // radius of the ring of dots
    double well;    // radius of the well
    double cap;     // radius of the cap
};

KnobGeometry knobGeometry(double ox, double oy, int w, int h) {
    const double size = std::min(w, h);
    const double half = size / 2.0;
    return KnobGeometry{ox + w / 2.0, oy + h / 2.0, half - 2.2, half - 5.0, half - 7.5};
}

// The angle of a knob value from 0 to 1: 225 degrees (lower left) down to -45
// degrees (lower right), counter-clockwise from the positive x axis, y up.
double knobAngle(double value) { return (225.0 - 270.0 * value) * kPi / 180.0; }

// What a knob's area shows beneath the cap: the flat panel, eleven dots along
// the knob's sweep and the recessed well. The background and every image of
// the film strips draw the same pixels here.
void drawKnobWell(Image& image, double ox, double oy, int w, int h) {
    image.fill(int(ox), int(oy), int(ox) + w, int(oy) + h, kPanel);
    const KnobGeometry k = knobGeometry(ox, oy, w, h);
    for (int i = 0; i <= 10; ++i) {
        const double a = knobAngle(i / 10.0);
        const bool major = i == 0 || i == 5 || i == 10;
        disc(image, k.cx + k.outer * std::cos(a), k.cy - k.outer * std::sin(a), major ? 1.25 : 0.85, kTick,
             major ? 1.0 : 0.8);
    }
    // The well's wall: its far (lower right) side faces the light.
    image.paint(
        k.cx - k.well - 2, k.cy - k.well - 2, k.cx + k.well + 2, k.cy + k.well + 2,
        [&](double x, double y) { return discCover(k.cx, k.cy, k.well + 0.8, x, y); },
        [&](double x, double y) {
            const double d = std::max(1e-9, std::hypot(x - k.cx, y - k.cy));
            const double facing = -((x - k.cx) / d * kLightX + (y - k.cy) / d * kLightY);
            return mix(kPanelShadow, kPanelLight, 0.5 + 0.5 * facing);
        });
    disc(image, k.cx, k.cy, k.well, kWell);
}

// The cap and its pointer for a value from 0 to 1.
void drawKnobCap(Image& image, double ox, double oy, int w, int h, double value) {
    const KnobGeometry k = knobGeometry(ox, oy, w, h);
    // Soft shadow thrown down and to the right into the well.
    image.paint(
        k.cx - k.cap - 4, k.cy - k.cap - 4, k.cx + k.cap + 5, k.cy + k.cap + 5,
        [&](double x, double y) {
            const double d = std::hypot(x - k.cx - 0.9, y - k.cy - 1.5) - k.cap;
            return 0.75 * clamp01(1.0 - (d + 0.5) / 2.5) * discCover(k.cx, k.cy, k.well, x, y);
        },
        [&](double, double) { return rgb(0, 0, 0); });
    // The side of the cap: a rim lit on its upper left.
    image.paint(
        k.cx - k.cap - 1, k.cy - k.cap - 1, k.cx + k.cap + 1, k.cy + k.cap + 1,
        [&](double x, double y) { return discCover(k.cx, k.cy, k.cap, x, y); },
        [&](double x, double y) {
            const double d = std::max(1e-9, std::hypot(x - k.cx, y - k.cy));
            const double facing = (x - k.cx) / d * kLightX + (y - k.cy) / d * kLightY;
            return mix(rgb(34, 37, 42), rgb(132, 139, 150), 0.5 + 0.5 * facing);
        });
    // The face: a shallow dish, darker toward the light and brighter away
    // from it, with a soft sheen on its upper left.
    const double face = k.cap - 2.2;
    image.paint(
        k.cx - face - 1, k.cy - face - 1, k.cx + face + 1, k.cy + face + 1,
        [&](double x, double y) { return discCover(k.cx, k.cy, face, x, y); },
        [&](double x, double y) {
            const double t = ((x - k.cx) * -kLightX + (y - k.cy) * -kLightY) / face;  // -1 toward the light
            Colour c = mix(rgb(58, 62, 70), rgb(80, 86, 96), 0.5 + 0.5 * t);
            const double sheen =
                std::exp(-(std::pow(x - (k.cx - face * 0.35), 2) + std::pow(y - (k.cy - face * 0.45), 2)) /
                         (2.0 * std::pow(face * 0.45, 2)));
            return mix(c, rgb(150, 156, 166), 0.35 * sheen);
        });
    // The pointer, from near the centre to near the rim, with a dark edge so
    // that it reads on the light and the dark side of the face alike.
    const double a = knobAngle(value);
    const double ux = std::cos(a);
    const double uy = -std::sin(a);
    const double r0 = face * 0.28;
    const double r1 = face - 1.6;
    line(image, k.cx + ux * r0, k.cy + uy * r0, k.cx + ux * r1, k.cy + uy * r1, 3.4, rgb(16, 17, 20), 0.55);
    line(image, k.cx + ux * r0, k.cy + uy * r0, k.cx + ux * r1, k.cy + uy * r1, 2.1, kPointer);
}

Image knobStrip(int width, int height, int count, int imageHeight, int knobWidth, int knobHeight) {
    Image image(width, height, kPanel);
    for (int i = 0; i < count; ++i) {
        const int top = i * imageHeight;
        const double value = double(i) / double(count - 1);
        drawKnobWell(image, 0, top, knobWidth, knobHeight);
        drawKnobCap(image, 0, top, knobWidth, knobHeight, value);
    }
    return image;
}

// ---------------------------------------------------------------------------
// The button of both switches (discrete and synthesis): a small key with a
// lamp; the on image has the lamp lit.

constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 18;

void drawButtonImage(Image& image, int top, bool on) {
    image.fill(0, top, kButtonWidth, top + kButtonHeight, kWell);
    const double t = top;
    // The key, lit from the upper left.
    // Everything stays inside the image's outermost pixels, which are the
    // bezel's, so the button joins the background without a seam.
    roundedRect(image, 1.6, t + 1.6, 23.0, t + 17.0, 3.0, rgb(14, 15, 17), 0.8);
    roundedRect(image, 1.0, t + 1.0, 22.4, t + 16.4, 3.0, rgb(112, 119, 130));
    roundedRect(image, 1.6, t + 1.6, 22.4, t + 16.4, 2.6,
                [&](double, double y) { return mix(rgb(84, 90, 100), rgb(52, 56, 63), (y - t - 1.6) / 14.8); });
    // The lamp.
    roundedRect(image, 6.0, t + 6.0, 18.0, t + 11.0, 2.0, rgb(16, 18, 20));
    if (on) {
        image.paint(
            2, t + 2, 22, t + 15,
            [&](double x, double y) {
                const double d = roundedRectDistance(6.5, t + 6.5, 17.5, t + 10.5, 1.5, x, y);
                return d > 0 ? 0.45 * std::exp(-d / 1.6) : 0.0;
            },
            [&](double, double) { return kLedOn; });
        roundedRect(image, 6.8, t + 6.8, 17.2, t + 10.2, 1.5,
                    [&](double, double y) { return mix(rgb(220, 255, 190), kLedOn, (y - t - 6.8) / 2.0); });
    } else {
        roundedRect(image, 6.8, t + 6.8, 17.2, t + 10.2, 1.5, kLedOff);
        roundedRect(image, 7.5, t + 7.0, 16.5, t + 8.0, 0.5, rgb(70, 84, 64), 0.6);
    }
}

Image button() {
    Image image(27, 36, kWell);
    drawButtonImage(image, 0, false);
    drawButtonImage(image, kButtonHeight, true);
    return image;
}

// ---------------------------------------------------------------------------
// The background. The areas below are those at which the editor places its
// views; the artwork under each must lie exactly there.

struct Area {
    int left, top, right, bottom;
};

const Area kShiftKnobs[] = {{51, 133, 99, 181}, {128, 133, 176, 181}, {205, 133, 253, 181}, {284, 133, 332, 181}};
const Area kVolumeKnobs[] = {{50, 284, 98, 332}, {127, 284, 175, 332}, {204, 284, 252, 332}, {281, 284, 329, 332}};
const Area kLimitKnobs[] = {{388, 205, 434, 254}, {442, 205, 488, 254}, {499, 205, 545, 254}, {557, 205, 603, 254}};
const Area kShiftDisplays[] = {{46, 196, 100, 214}, {122, 195, 176, 213}, {202, 196, 256, 214}, {278, 196, 332, 214}};
const Area kVolumeDisplays[] = {{45, 346, 99, 364}, {121, 346, 175, 364}, {200, 346, 254, 364}, {277, 346, 331, 364}};
const Area kLimitDisplays[] = {{383, 263, 425, 279}, {440, 263, 482, 279}, {496, 263, 539, 279}, {555, 263, 598, 279}};
const Area kButton = {423, 354, 447, 372};
const Area kSynthesisButton = {423, 326, 447, 344};

// The band display maps 0 to 20000 Hz onto 217 pixels from x 388; its bars
// end just above y 166, where the scale starts.
constexpr int kScaleLeft = 388;
constexpr int kScaleWidth = 217;
constexpr int kScaleTop = 166;
constexpr int kBarTop = 33;

int scaleX(int hz) { return kScaleLeft + kScaleWidth * hz / 20000; }

void displaySlot(Image& image, const Area& a) {
    // A recessed slot whose inside is exactly the displays' back colour.
    image.paint(
        a.left - 2, a.top - 2, a.right + 2, a.bottom + 2,
        [&](double x, double y) {
            return coverFromDistance(-roundedRectDistance(a.left - 1, a.top - 1, a.right + 1, a.bottom + 1, 1.5, x, y));
        },
        [&](double x, double y) {
            const bool farSide = x > a.right || y > a.bottom;
            return farSide ? kPanelLight : kPanelShadow;
        });
    image.fill(a.left, a.top, a.right, a.bottom, kSlot);
}

void bandScreen(Image& image, Typeface& bold) {
    // Bezel and screen.
    recess(image, 381, 26, 612, 191, 5.0, kScreen);
    // The faint grid behind the bars: the scale's steps and quarter heights.
    for (int hz = 4000; hz < 20000; hz += 4000)
        image.fill(scaleX(hz), kBarTop, scaleX(hz) + 1, kScaleTop, kScreenGrid);
    for (int q = 1; q < 4; ++q) {
        const int y = kBarTop + (kScaleTop - kBarTop) * q / 4;
        for (int x = kScaleLeft; x < kScaleLeft + kScaleWidth; x += 2)
            image.fill(x, y, x + 1, y + 1, kScreenGrid);
    }
    // The scale: a base line below the bars, ticks and labels every 4 kHz,
    // small ticks between them.
    image.fill(kScaleLeft, kScaleTop, kScaleLeft + kScaleWidth + 1, kScaleTop + 1, kScale);
    for (int hz = 0; hz <= 20000; hz += 2000) {
        const int x = scaleX(hz);
        const bool major = hz % 4000 == 0;
        image.fill(x, kScaleTop + 1, x + 1, kScaleTop + (major ? 5 : 3), kScale);
        if (!major)
            continue;
        const std::string text = hz == 0 ? "0" : std::to_string(hz / 1000) + "k";
        const int align = hz == 0 ? 0 : hz == 20000 ? 2 : 1;
        bold.draw(image, text, 9, align == 0 ? x : align == 2 ? x + 1 : x + 0.5, 182, kScale, align);
    }
}

Image background(Typeface& bold, Typeface& regular) {
    Image image(640, 400, kCase);
    // The case: a gentle fall of light from the top, an edge lit on the upper
    // left and shaded on the lower right.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            image.at(x, y) = mix(kCase, kCaseLow, y / 399.0);
    image.fill(0, 0, 640, 1, kPanelLight);
    image.fill(0, 0, 1, 400, kPanelLight);
    image.fill(0, 399, 640, 400, kPanelShadow);
    image.fill(639, 0, 640, 400, kPanelShadow);

    // Name of the product and what it does.
    bold.draw(image, "LUMIVOX", 28, 27, 55, rgb(12, 13, 15), 0, 4.0);
    bold.draw(image, "LUMIVOX", 28, 26, 54, rgb(232, 236, 240), 0, 4.0);
    regular.draw(image, "FOUR-TAP SPECTRAL PITCH SHIFTER", 9, 27, 72, kSubLabel, 0, 1.6);
    line(image, 27, 80, 200, 80, 1.0, kScale, 0.7);

    // Panels of the two rows of tap controls and of the band limits.
    raisedPanel(image, 20, 90, 358, 228, 6.0);
    raisedPanel(image, 20, 238, 358, 380, 6.0);
    raisedPanel(image, 376, 198, 616, 306, 6.0);
    raisedPanel(image, 376, 316, 616, 382, 6.0);

    // Row labels.
    bold.draw(image, "SHIFT", 12, 34, 110, kLabel, 0, 2.0);
    regular.draw(image, "SEMITONES", 9, 86, 110, kSubLabel, 0, 1.2);
    bold.draw(image, "VOLUME", 12, 34, 258, kLabel, 0, 2.0);
    for (int i = 0; i < 4; ++i) {
        const std::string tap = "TAP " + std::to_string(i + 1);
        const Area& s = kShiftKnobs[i];
        const Area& v = kVolumeKnobs[i];
        bold.draw(image, tap, 9, (s.left + s.right) / 2.0, 128, kSubLabel, 1, 1.0);
        bold.draw(image, tap, 9, (v.left + v.right) / 2.0, 278, kSubLabel, 1, 1.0);
    }
    bold.draw(image, "BAND LIMITS", 11, 496, 297, kLabel, 1, 2.0);

    for (const Area& a : kShiftKnobs)
        drawKnobWell(image, a.left, a.top, a.right - a.left, a.bottom - a.top);
    for (const Area& a : kVolumeKnobs)
        drawKnobWell(image, a.left, a.top, a.right - a.left, a.bottom - a.top);
    for (const Area& a : kLimitKnobs)
        drawKnobWell(image, a.left, a.top, a.right - a.left, a.bottom - a.top);
    for (const Area& a : kShiftDisplays)
        displaySlot(image, a);
    for (const Area& a : kVolumeDisplays)
        displaySlot(image, a);
    for (const Area& a : kLimitDisplays)
        displaySlot(image, a);

    bandScreen(image, bold);

    // The two switches, one above the other, each in its bezel and with what
    // it does beside it: the synthesis (lit: Clean) and whole semitones.
    for (const Area& b : {kSynthesisButton, kButton}) {
        recess(image, b.left - 2, b.top - 2, b.right + 2, b.bottom + 2, 3.0, kWell);
        image.fill(b.left, b.top, b.right, b.bottom, kWell);
    }
    bold.draw(image, "CLEAN", 11, 458, 334, kLabel, 0, 2.0);
    regular.draw(image, "EXACT PITCH AND LEVEL", 8, 458, 345, kSubLabel, 0, 1.0);
    bold.draw(image, "DISCRETE", 11, 458, 362, kLabel, 0, 2.0);
    regular.draw(image, "WHOLE SEMITONES", 8, 458, 373, kSubLabel, 0, 1.0);
    bold.draw(image, "OMBREVALE", 8, 608, 393, rgb(88, 94, 104), 2, 2.0);

    return image;
}

// ---------------------------------------------------------------------------

bool writeBmp(const std::string& path, const Image& image) {
    const int rowBytes = (image.width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = uint32_t(rowBytes) * uint32_t(image.height);
    const uint32_t fileSize = 54 + dataSize;
    std::vector<uint8_t> file(fileSize, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        file[at] = uint8_t(v);
        file[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    auto byte = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(image.width));
    put32(22, uint32_t(image.height));  // positive: bottom-up rows
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    put32(38, 2835);  // 72 dots per inch
    put32(42, 2835);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = file.data() + 54 + size_t(image.height - 1 - y) * size_t(rowBytes);
        for (int x = 0; x < image.width; ++x) {
            const Colour& p = image.pixels[size_t(y) * size_t(image.width) + size_t(x)];
            row[x * 3 + 0] = byte(p.b);
            row[x * 3 + 1] = byte(p.g);
            row[x * 3 + 2] = byte(p.r);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

// Draws and writes the four bitmaps; 0 when all were written.
int drawAll(const std::string& folder) {
    Typeface bold("Liberation Sans:bold");
    Typeface regular("Liberation Sans");
    if (!bold.ok() || !regular.ok()) {
        std::fprintf(stderr, "cannot load Liberation Sans (install the Debian package fonts-liberation2)\n");
        return 1;
    }
    struct Output {
        const char* name;
        Image image;
    };
    const Output outputs[] = {
        {"bitmap_1.bmp", knobStrip(46, 1848, 37, 50, 46, 49)},
        {"bitmap_100.bmp", knobStrip(52, 1874, 39, 48, 48, 48)},
        {"bitmap_128.bmp", background(bold, regular)},
        {"bitmap_129.bmp", button()},
    };
    for (const Output& out : outputs) {
        if (!writeBmp(folder + "/" + out.name, out.image)) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), out.name);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const int status = drawAll(argv[1]);
    // Font matching keeps a configuration for the process; giving it back
    // keeps the leak checker of sanitizer builds quiet about this program.
    FcFini();
    return status;
}
