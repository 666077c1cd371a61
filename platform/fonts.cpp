// Fonts through FreeType: opening the face that the system chooses for a
// request (font_faces.h), caching it with its rendered glyphs, and drawing
// antialiased text on a raster surface.
#include "platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/font_faces.h"
#include "platform/raster_surface.h"

namespace toolkit::platform {

namespace {

// The process's FreeType library, made on first use.
struct FontSystem {
    FT_Library library = nullptr;
    // Every font findFont has made, owned here so the pointers it hands out stay valid for the
    // process.
    std::vector<std::unique_ptr<Font>> fonts;

    FontSystem() {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~FontSystem() {
        // Each face must be closed while the FreeType library that opened it is still alive.
        fonts.clear();  // faces before the library that made them
        if (library)
            FT_Done_FreeType(library);
    }
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;
};

FontSystem& fontSystem() {
    static FontSystem system;
    return system;
}

// FreeType metrics are in 26.6 fixed point (64ths of a pixel): 640 gives 10 and 641 gives 11, so a
// partial pixel always counts as a whole one.
int32_t roundUp26_6(FT_Pos value) { return int32_t((value + 63) >> 6); }
// Rounds to the nearest pixel, halves up: 96 (1.5 px) gives 2 and 95 gives 1.
int32_t round26_6(FT_Pos value) { return int32_t((value + 32) >> 6); }

}  // namespace

struct Font::Impl {
    struct Glyph {
        bool loaded = false;
        int32_t left = 0;  // from the pen position to the bitmap's left
        int32_t top = 0;   // from the baseline up to the bitmap's top
        int32_t width = 0;
        int32_t height = 0;
        int32_t advance = 0;
        std::vector<uint8_t> coverage;  // width x height, 8 bits
    };

    FT_Face face = nullptr;
    std::vector<uint8_t> faceBytes;  // the face's file in memory, when it came so
    bool embolden = false;           // the matched face is not bold although bold was asked
    int32_t underlinePosition = 1;   // rows below the baseline
    int32_t underlineThickness = 1;
    // One glyph for each byte value, loaded on first use.
    std::array<Glyph, 256> glyphs;

    ~Impl() {
        if (face)
            FT_Done_Face(face);
    }

    const Glyph& glyph(uint8_t code) {
        Glyph& g = glyphs[code];
        if (g.loaded || !face)
            return g;
        // The glyph is marked loaded before it is tried, so a glyph that fails is not tried again
        // and measures and draws nothing.
        g.loaded = true;
        // Each byte is a Latin-1 character, whose code equals its Unicode one.
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0)
            return g;
        // Emboldening acts on the outline, so it has to come before the glyph is rendered.
        if (embolden)
            FT_GlyphSlot_Embolden(face->glyph);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.advance = round26_6(slot->advance.x);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // A glyph with no grey bitmap, such as a space, still keeps its advance.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
            return g;
        g.width = int32_t(bitmap.width);
        g.height = int32_t(bitmap.rows);
        g.coverage.resize(size_t(g.width) * size_t(g.height));
        for (int32_t y = 0; y < g.height; ++y) {
            // With a negative pitch the rows are stored bottom up, so the top row is the last one
            // in memory; the coverage is always copied top down with a stride of exactly the
            // width.
            const unsigned char* src = bitmap.pitch >= 0
                                           ? bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch
                                           : bitmap.buffer + std::ptrdiff_t(g.height - 1 - y) * -bitmap.pitch;
            for (int32_t x = 0; x < g.width; ++x)
                g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = src[x];
        }
        return g;
    }
};

Font::Font(FontRequest request) : requested(std::move(request)), impl(std::make_unique<Impl>()) {
    FontSystem& system = fontSystem();
    // A font with no library or no positive height stays invalid: it is still cached, and it
    // measures and draws nothing.
    if (!system.library || requested.pixelHeight <= 0)
        return;

    ChosenFace chosen;
    if (!chooseFace(requested, chosen))
        return;
    matchedFamily = chosen.family;
    matchedStyle = chosen.style;
    matchedItalic = chosen.italic;
    FT_Face opened = nullptr;
    FT_Error error = 0;
    if (!chosen.bytes.empty()) {
        // The bytes move into the font before the face opens, because FreeType reads a memory face
        // from that buffer for as long as the face is open.
        impl->faceBytes = std::move(chosen.bytes);
        error = FT_New_Memory_Face(system.library, impl->faceBytes.data(), FT_Long(impl->faceBytes.size()),
                                   FT_Long(chosen.index), &opened);
    } else {
        error = FT_New_Face(system.library, chosen.file.c_str(), FT_Long(chosen.index), &opened);
    }
    if (error == 0) {
        impl->face = opened;
        // A regular face standing in for a bold request is emboldened.
        impl->embolden = requested.weight >= 700 && !chosen.bold;
        // An emboldened face reports weight 700 just as a face that is bold itself does.
        matchedWeight = (chosen.bold || impl->embolden) ? 700 : 400;
    }

    FT_Face face = impl->face;
    if (!face)
        return;
    // A face that cannot take the size is closed and the font left invalid, so its metrics stay 0.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(requested.pixelHeight)) != 0) {
        FT_Done_Face(face);
        impl->face = nullptr;
        return;
    }
    ascentPixels = roundUp26_6(face->size->metrics.ascender);
    // FreeType's descender is negative (below the baseline), so it is negated to give a positive
    // count of pixels.
    descentPixels = roundUp26_6(-face->size->metrics.descender);
    if (FT_IS_SCALABLE(face)) {
        const FT_Fixed scale = face->size->metrics.y_scale;
        // The underline position is in font units and negative below the baseline; scaled by
        // y_scale it becomes 26.6 pixels. A face that cannot scale keeps 1 pixel for both position
        // and thickness.
        const int32_t position = round26_6(FT_MulFix(-face->underline_position, scale));
        const int32_t thickness = round26_6(FT_MulFix(face->underline_thickness, scale));
        impl->underlinePosition = std::max(position, 1);
        impl->underlineThickness = std::max(thickness, 1);
    }
}

Font::~Font() = default;

bool Font::isValid() const { return impl && impl->face; }

int32_t Font::textWidth(std::string_view text) const {
    if (!isValid())
        return 0;
    int32_t width = 0;
    // Each char goes through uint8_t, so bytes of 128 and above pick Latin-1 glyphs and never a
    // negative index.
    for (char c : text)
        width += impl->glyph(uint8_t(c)).advance;
    return width;
}

void Font::drawText(RasterSurface& surface, std::string_view text, int32_t x, int32_t y, uint32_t colour, bool opaque,
                    uint32_t backColour, const CArea& limit) const {
    if (!isValid())
        return;
    if (opaque) {
        // The painted cell spans the text's advance width and the full line height, clipped to
        // `limit`.
        CArea cell(x, y, x + textWidth(text), y + lineHeight());
        cell.intersectWith(limit);
        surface.fillRectWith(cell, backColour);
    }
    const int32_t baseline = y + ascentPixels;
    int32_t penX = x;
    for (char c : text) {
        const Impl::Glyph& g = impl->glyph(uint8_t(c));
        // The glyph's top is measured up from the baseline, so its bitmap starts at baseline -
        // top.
        if (!g.coverage.empty())
            surface.blendMask(g.coverage.data(), g.width, g.height, g.width, penX + g.left, baseline - g.top, colour,
                              limit);
        penX += g.advance;
    }
    // The underline is centred on its position: a position of 2 and a thickness of 3 cover from
    // baseline + 1 to baseline + 4. Nothing is underlined when no glyph moved the pen on.
    if (requested.underline && penX > x) {
        CArea line(x, baseline + impl->underlinePosition - impl->underlineThickness / 2, penX, 0);
        line.bottom = line.top + impl->underlineThickness;
        line.intersectWith(limit);
        surface.fillRectWith(line, colour);
    }
}

const Font* findFont(const FontRequest& request) {
    FontSystem& system = fontSystem();
    // The search is linear and by full equality, so requests that differ only in underline get
    // fonts of their own.
    for (const auto& font : system.fonts)
        if (font->request() == request)
            return font.get();
    // The constructor is private to Font, which makes findFont a friend, so the font is made with
    // new rather than make_unique.
    system.fonts.push_back(std::unique_ptr<Font>(new Font(request)));
    return system.fonts.back().get();
}

FontRequest fontTableRequest(int32_t fontId, int32_t style) {
    const FontTableEntry& entry = fontTable[normaliseFontId(fontId)];
    FontRequest request;
    request.family = entry.faceName;
    request.pixelHeight = entry.size;
    // The table's alwaysBold flag makes the font bold whatever the style bits say.
    request.weight = (entry.alwaysBold || (style & kBoldFace)) ? 700 : 400;
    request.italic = (style & kItalicFace) != 0;
    request.underline = (style & kUnderlineFace) != 0;
    return request;
}

void drawTextInArea(RasterSurface& surface, std::string_view text, const CArea& area, int32_t alignment) {
    const Font* font = surface.font();
    if (!font || !font->isValid())
        return;
    CArea box = area;
    if (alignment != kCenterText && alignment != kRightText)
        box.left += 1;
    const int32_t width = font->textWidth(text);
    int32_t x = box.left;
    if (alignment == kCenterText)
        x = box.left + (box.width() - width) / 2;
    else if (alignment == kRightText)
        x = box.right - width;
    // Integer division rounds down: a box 20 high with a line height of 15 puts the text at top +
    // 2.
    const int32_t y = box.top + (box.height() - font->lineHeight()) / 2;
    font->drawText(surface, text, x, y, surface.textColour(), surface.backOpaque(), surface.backColour(), box);
}

}  // namespace toolkit::platform
