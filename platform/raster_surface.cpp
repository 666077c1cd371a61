// Software raster surface: pixels, drawing state and the raster operations
// every drawing context relies on.
#include "platform/raster_surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace toolkit::platform {

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;

inline uint32_t blendChannel(uint32_t source, uint32_t destination, uint32_t alpha) {
    return (source * alpha + destination * (255u - alpha) + 127u) / 255u;
}

inline uint32_t blendPixel(uint32_t source, uint32_t destination, uint32_t alpha) {
    const uint32_t r = blendChannel((source >> 16) & 0xFF, (destination >> 16) & 0xFF, alpha);
    const uint32_t g = blendChannel((source >> 8) & 0xFF, (destination >> 8) & 0xFF, alpha);
    const uint32_t b = blendChannel(source & 0xFF, destination & 0xFF, alpha);
    return (r << 16) | (g << 8) | b;
}

CArea unite(const CArea& a, const CArea& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return CArea(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

}  // namespace

RasterSurface::RasterSurface(int32_t width, int32_t height) {
    widthInPixels = std::max(width, 0);
    heightInPixels = std::max(height, 0);
    pixelsPerRow = widthInPixels;
    storage.assign(size_t(widthInPixels) * size_t(heightInPixels), 0u);
    pixelBase = storage.empty() ? nullptr : storage.data();
    if (!pixelBase)
        widthInPixels = heightInPixels = pixelsPerRow = 0;
}

RasterSurface::RasterSurface(uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (pixels && width > 0 && height > 0 && stride >= width) {
        pixelBase = pixels;
        widthInPixels = width;
        heightInPixels = height;
        pixelsPerRow = stride;
    }
}

RasterSurface::RasterSurface(RasterSurface&& other) noexcept { *this = std::move(other); }

RasterSurface& RasterSurface::operator=(RasterSurface&& other) noexcept {
    if (this == &other)
        return *this;
    const bool owned = other.pixelBase != nullptr && !other.storage.empty() && other.pixelBase == other.storage.data();
    storage = std::move(other.storage);
    pixelBase = owned ? storage.data() : other.pixelBase;
    widthInPixels = other.widthInPixels;
    heightInPixels = other.heightInPixels;
    pixelsPerRow = other.pixelsPerRow;
    state = other.state;
    changes = other.changes;
    draws = other.draws;
    changedBounds = other.changedBounds;
    other.storage.clear();
    other.pixelBase = nullptr;
    other.widthInPixels = other.heightInPixels = other.pixelsPerRow = 0;
    return *this;
}

uint32_t RasterSurface::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= widthInPixels || y >= heightInPixels)
        return 0;
    return row(y)[x];
}

void RasterSurface::setPixel(int32_t x, int32_t y, uint32_t value) {
    if (x < 0 || y < 0 || x >= widthInPixels || y >= heightInPixels)
        return;
    row(y)[x] = value & kRgbMask;
    markChanged(CArea(x, y, x + 1, y + 1));
}

void RasterSurface::fillAll(uint32_t value) {
    for (int32_t y = 0; y < heightInPixels; ++y)
        std::fill_n(row(y), widthInPixels, value & kRgbMask);
    markChanged(bounds());
}

// --- state -------------------------------------------------------------------

void RasterSurface::setClip(const CArea& area) {
    state.clipped = true;
    state.clip = area;
    ++changes.clip;
}

void RasterSurface::clearClip() {
    state.clipped = false;
    state.clip = CArea();
    ++changes.clip;
}

CArea RasterSurface::effectiveClip() const {
    CArea c = bounds();
    if (state.clipped) {
        // An inverted clip area holds no pixel.
        if (state.clip.right < state.clip.left || state.clip.bottom < state.clip.top)
            return CArea();
        c.intersectWith(state.clip);
    }
    return c;
}

void RasterSurface::setPen(const Pen& pen) {
    state.pen = Pen{pen.colour & kRgbMask, pen.width};
    ++changes.pen;
}

void RasterSurface::setBrush(uint32_t colour) {
    state.brush = colour & kRgbMask;
    ++changes.brush;
}

void RasterSurface::setTextColour(uint32_t colour) {
    state.textColour = colour & kRgbMask;
    ++changes.textColour;
}

void RasterSurface::setBackColour(uint32_t colour) {
    state.backColour = colour & kRgbMask;
    ++changes.backColour;
}

void RasterSurface::setBackOpaque(bool opaque) {
    state.backOpaque = opaque;
    ++changes.backMode;
}

void RasterSurface::selectFont(const Font* font) {
    state.font = font;
    ++changes.font;
}

SurfaceState RasterSurface::saveState() const { return state; }

void RasterSurface::restoreState(const SurfaceState& s) {
    if (!(s.pen == state.pen))
        setPen(s.pen);
    if (s.brush != state.brush)
        setBrush(s.brush);
    if (s.textColour != state.textColour)
        setTextColour(s.textColour);
    if (s.backColour != state.backColour)
        setBackColour(s.backColour);
    if (s.backOpaque != state.backOpaque)
        setBackOpaque(s.backOpaque);
    if (s.font != state.font)
        selectFont(s.font);
    if (s.clipped != state.clipped || !(s.clip == state.clip)) {
        if (s.clipped)
            setClip(s.clip);
        else
            clearClip();
    }
    state.position = s.position;
}

// --- drawing -----------------------------------------------------------------

void RasterSurface::markChanged(const CArea& area) { changedBounds = unite(changedBounds, area); }

void RasterSurface::fillRect(const CArea& area) { fillRectWith(area, state.brush); }

void RasterSurface::fillRectWith(const CArea& area, uint32_t colour) {
    ++draws.fills;
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    CArea r = area;
    r.intersectWith(effectiveClip());
    if (r.isEmpty())
        return;
    colour &= kRgbMask;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::fill_n(row(y) + r.left, r.width(), colour);
    markChanged(r);
}

void RasterSurface::moveTo(CSpot point) { state.position = point; }

void RasterSurface::plot(int32_t x, int32_t y, const CArea& clip, uint32_t colour) {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
        return;
    row(y)[x] = colour;
    markChanged(CArea(x, y, x + 1, y + 1));
}

void RasterSurface::stampPen(int32_t x, int32_t y, const CArea& clip) {
    const int32_t w = state.pen.width;
    if (w <= 1) {
        plot(x, y, clip, state.pen.colour);
        return;
    }
    // A wider pen is centred on the path: a square of the pen width.
    CArea square(x - w / 2, y - w / 2, x - w / 2 + w, y - w / 2 + w);
    square.intersectWith(clip);
    if (square.isEmpty())
        return;
    for (int32_t yy = square.top; yy < square.bottom; ++yy)
        std::fill_n(row(yy) + square.left, square.width(), state.pen.colour);
    markChanged(square);
}

void RasterSurface::lineTo(CSpot point) {
    ++draws.lines;
    const CSpot from = state.position;
    state.position = point;
    if (isEmpty())
        return;
    const CArea clip = effectiveClip();
    if (clip.isEmpty())
        return;

    // Integer stepping along the major axis; the end point is left out, so a
    // polyline drawn point to point sets every corner exactly once.
    const int64_t x0 = from.x;
    const int64_t y0 = from.y;
    const int64_t x1 = point.x;
    const int64_t y1 = point.y;
    const int64_t dx = std::llabs(x1 - x0);
    const int64_t dy = -std::llabs(y1 - y0);
    const int64_t sx = x0 < x1 ? 1 : -1;
    const int64_t sy = y0 < y1 ? 1 : -1;
    // Whole lines outside the clip (grown by the pen) are skipped quickly.
    const int64_t grow = std::max<int32_t>(state.pen.width, 1);
    const int64_t left = clip.left - grow;
    const int64_t right = clip.right + grow;
    const int64_t top = clip.top - grow;
    const int64_t bottom = clip.bottom + grow;
    if (std::max(x0, x1) < left || std::min(x0, x1) >= right || std::max(y0, y1) < top || std::min(y0, y1) >= bottom)
        return;

    // The line takes one step along the major axis per point, n points in all.
    // Only the points whose major coordinate lies within the grown clip can
    // reach a pixel: the stepping starts at the first of them and ends after
    // the last, so a line billions of pixels long costs no more than one
    // across the surface.
    const bool xMajor = dx >= -dy;
    const int64_t n = xMajor ? dx : -dy;
    const int64_t start = xMajor ? x0 : y0;
    const int64_t step = xMajor ? sx : sy;
    const int64_t low = xMajor ? left : top;
    const int64_t high = xMajor ? right : bottom;
    const int64_t first = std::max<int64_t>(0, step > 0 ? low - start : start - high);
    const int64_t last = std::min<int64_t>(n, (step > 0 ? high - start : start - low) + 1);
    if (first >= last)
        return;

    // The state after `first` points, as the stepping below would reach it.
    // Along an x-major line the y steps taken after k points are the nearest
    // whole number to k * |dy| / dx, halves going down: q + (2r >= dx) with
    // k * |dy| = q * dx + r; the same holds with the axes swapped. The error
    // term, dx + dy plus dx per y step and dy per x step, follows from q and
    // r without the products, which could leave 64 bits; unsigned 64 bits
    // hold the product of two 32-bit distances.
    int64_t x = x0;
    int64_t y = y0;
    int64_t err = dx + dy;
    if (first > 0) {
        const int64_t minor = xMajor ? -dy : dx;
        const uint64_t product = static_cast<uint64_t>(first) * static_cast<uint64_t>(minor);
        const auto q = static_cast<int64_t>(product / static_cast<uint64_t>(n));
        const auto r = static_cast<int64_t>(product % static_cast<uint64_t>(n));
        const bool roundUp = 2 * r >= n;
        const int64_t minorSteps = q + (roundUp ? 1 : 0);
        if (xMajor) {
            x += sx * first;
            y += sy * minorSteps;
            err += (roundUp ? dx : 0) - r;
        } else {
            x += sx * minorSteps;
            y += sy * first;
            err += r + (roundUp ? dy : 0);
        }
    }
    for (int64_t k = first; k < last; ++k) {
        ++draws.steps;
        stampPen(int32_t(x), int32_t(y), clip);
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

bool RasterSurface::clipCopy(const RasterSurface& source, CArea& dst, CSpot& sourceSpot) {
    ++draws.copies;
    const int64_t w = int64_t(dst.right) - dst.left;
    const int64_t h = int64_t(dst.bottom) - dst.top;
    if (w <= 0 || h <= 0 || source.isEmpty() || isEmpty())
        return false;
    // Work in 64 bits: offsets near the int32 limits must not wrap.
    int64_t sl = sourceSpot.x, st = sourceSpot.y;
    int64_t dl = dst.left, dt = dst.top;
    int64_t cw = w, ch = h;
    // Keep only the part of the source rectangle that lies inside the source.
    if (sl < 0) {
        dl -= sl;
        cw += sl;
        sl = 0;
    }
    if (st < 0) {
        dt -= st;
        ch += st;
        st = 0;
    }
    cw = std::min<int64_t>(cw, source.width() - sl);
    ch = std::min<int64_t>(ch, source.height() - st);
    if (cw <= 0 || ch <= 0)
        return false;
    // Then the part of the destination inside the clip.
    const CArea clip = effectiveClip();
    if (dl < clip.left) {
        const int64_t d = clip.left - dl;
        dl += d;
        sl += d;
        cw -= d;
    }
    if (dt < clip.top) {
        const int64_t d = clip.top - dt;
        dt += d;
        st += d;
        ch -= d;
    }
    cw = std::min<int64_t>(cw, clip.right - dl);
    ch = std::min<int64_t>(ch, clip.bottom - dt);
    if (cw <= 0 || ch <= 0)
        return false;
    dst = CArea(int32_t(dl), int32_t(dt), int32_t(dl + cw), int32_t(dt + ch));
    sourceSpot = CSpot(int32_t(sl), int32_t(st));
    return true;
}

void RasterSurface::copyFrom(const RasterSurface& source, const CArea& dstArea, CSpot sourceSpot) {
    CArea dst = dstArea;
    if (!clipCopy(source, dst, sourceSpot))
        return;
    const int32_t w = dst.width();
    if (&source == this) {
        // Overlapping rows within one surface: go in the direction that reads
        // each row before it is overwritten; memmove handles one row.
        if (dst.top <= sourceSpot.y) {
            for (int32_t y = 0; y < dst.height(); ++y)
                std::memmove(row(dst.top + y) + dst.left, row(sourceSpot.y + y) + sourceSpot.x, size_t(w) * 4);
        } else {
            for (int32_t y = dst.height() - 1; y >= 0; --y)
                std::memmove(row(dst.top + y) + dst.left, row(sourceSpot.y + y) + sourceSpot.x, size_t(w) * 4);
        }
    } else {
        for (int32_t y = 0; y < dst.height(); ++y)
            std::memcpy(row(dst.top + y) + dst.left, source.row(sourceSpot.y + y) + sourceSpot.x, size_t(w) * 4);
    }
    markChanged(dst);
}

// Visits every pixel of a clipped copy as (source pixel, destination pixel),
// row by row and within a row in the direction that reads each source pixel
// before it is overwritten when source and destination are one surface.
template <typename PixelOp>
void RasterSurface::forEachCopiedPixel(const RasterSurface& source, const CArea& dst, CSpot sourceSpot, PixelOp op) {
    const int32_t w = dst.width();
    const bool down = &source != this || dst.top <= sourceSpot.y;
    for (int32_t i = 0; i < dst.height(); ++i) {
        const int32_t y = down ? i : dst.height() - 1 - i;
        const uint32_t* s = source.row(sourceSpot.y + y) + sourceSpot.x;
        uint32_t* d = row(dst.top + y) + dst.left;
        if (&source == this && d > s) {
            for (int32_t x = w - 1; x >= 0; --x)
                op(s[x], d[x]);
        } else {
            for (int32_t x = 0; x < w; ++x)
                op(s[x], d[x]);
        }
    }
}

void RasterSurface::copyKeyed(const RasterSurface& source, const CArea& dstArea, CSpot sourceSpot, uint32_t key) {
    CArea dst = dstArea;
    if (!clipCopy(source, dst, sourceSpot))
        return;
    key &= kRgbMask;
    forEachCopiedPixel(source, dst, sourceSpot, [key](uint32_t s, uint32_t& d) {
        if ((s & kRgbMask) != key)
            d = s & kRgbMask;
    });
    markChanged(dst);
}

void RasterSurface::blendConstant(const RasterSurface& source, const CArea& dstArea, CSpot sourceSpot, uint8_t alpha) {
    if (alpha == 0) {
        ++draws.copies;
        return;
    }
    if (alpha == 255) {
        copyFrom(source, dstArea, sourceSpot);
        return;
    }
    CArea dst = dstArea;
    if (!clipCopy(source, dst, sourceSpot))
        return;
    forEachCopiedPixel(source, dst, sourceSpot, [alpha](uint32_t s, uint32_t& d) { d = blendPixel(s, d, alpha); });
    markChanged(dst);
}

void RasterSurface::blendMask(const uint8_t* mask, int32_t maskWidth, int32_t maskHeight, int32_t maskPitch, int32_t x,
                              int32_t y, uint32_t colour, const CArea& limit) {
    ++draws.masks;
    if (!mask || maskWidth <= 0 || maskHeight <= 0)
        return;
    CArea r(x, y, x + maskWidth, y + maskHeight);
    r.intersectWith(limit);
    r.intersectWith(effectiveClip());
    if (r.isEmpty())
        return;
    colour &= kRgbMask;
    for (int32_t yy = r.top; yy < r.bottom; ++yy) {
        const uint8_t* m = mask + std::ptrdiff_t(yy - y) * maskPitch;
        uint32_t* d = row(yy);
        for (int32_t xx = r.left; xx < r.right; ++xx) {
            const uint32_t c = m[xx - x];
            if (c == 0)
                continue;
            d[xx] = c == 255 ? colour : blendPixel(colour, d[xx], c);
        }
    }
    markChanged(r);
}

}  // namespace toolkit::platform
