// Drawing contexts and offscreen contexts: the cached drawing state and the
// toolkit's drawing conventions on top of a raster surface.
#include "toolkit/draw_context.h"

#include <cstring>

#include "platform/fonts.h"
#include "platform/platform.h"
#include "platform/raster_surface.h"
#include "toolkit/frame_calls.h"
#include "toolkit/view_container.h"

namespace toolkit {

CDrawContext::CDrawContext(platform::NativeWindow* window_, CFrame* frame_, platform::RasterSurface* surface_)
    : surface(surface_), window(window_), frame(frame_) {
    // The clip starts as the frame's size; it is only stored here.
    if (CViewContainer* root = frameAsContainer(frame))
        root->getViewSize(clipArea);
    else
        clipArea = CArea(0, 0, 1000, 1000);

    // A surface obtained from the window is owned by this context and released with its changed
    // area at destruction; clearing that area first reports only what this context draws.
    if (!surface && window) {
        surface = window->acquireSurface();
        ownsWindowSurface = surface != nullptr;
        if (surface)
            surface->clearChangedArea();
    }
    if (surface) {
        // The state is saved for a given or an obtained surface alike, and back-opaque is switched
        // off so that plain text leaves its background alone.
        savedState = surface->saveState();
        hasSavedState = true;
        if (surface->backOpaque())
            surface->setBackOpaque(false);
    }
    if (window)
        windowOrigin = window->getScreenOrigin();

    // These go through the setters so the caches and the surface agree from the start; fontId
    // starts at 8, outside the 0 to 7 that normaliseFontId gives, so setFont(0, 0) never takes its
    // early return here.
    setLineColour(colourWhite);
    setLineWidth(1);
    setFillColour(colourBlack);
    setFontColour(colourWhite);
    setFont(0, 0);
}

CDrawContext::~CDrawContext() {
    // The state is restored before the surface goes back to the window, so the window gets it as
    // it was handed out.
    if (surface && hasSavedState)
        surface->restoreState(savedState);
    if (ownsWindowSurface && window) {
        const CArea changed = surface->changedArea();
        window->releaseSurface(surface, changed);
    }
}

void CDrawContext::setClipArea(const CArea& area) {
    // The comparison is made in surface coordinates: area (0, 0, 10, 10) with drawOffset (5, 5) is
    // compared and stored as (5, 5, 15, 15).
    const CArea clip = area.offsetCopy(drawOffset.x, drawOffset.y);
    if (clip == clipArea)
        return;
    clipArea = clip;
    if (surface)
        surface->setClip(clipArea);
}

// Colour and width together make the pen, so a change to either rebuilds it.
void CDrawContext::applyPen() {
    if (surface)
        surface->setPen(platform::Pen{lineColour.toPixel(), lineWidth});
}

void CDrawContext::setLineColour(const CRgb& colour) {
    if (colour == lineColour)
        return;
    lineColour = colour;
    applyPen();
}

void CDrawContext::setLineWidth(int32_t width) {
    if (width == lineWidth)
        return;
    lineWidth = width;
    applyPen();
}

void CDrawContext::setFillColour(const CRgb& colour) {
    if (colour == fillColour)
        return;
    fillColour = colour;
    if (surface) {
        surface->setBackColour(colour.toPixel());
        surface->setBrush(colour.toPixel());
    }
}

void CDrawContext::setFontColour(const CRgb& colour) {
    fontColour = colour;
    if (surface)
        surface->setTextColour(colour.toPixel());
}

void CDrawContext::setFont(int32_t id, int32_t style) {
    // The id is normalised before it indexes fontTable; the size comes from the table, so the same
    // id and style return early.
    id = normaliseFontId(id);
    const int32_t size = fontTable[id].size;
    if (id == fontId && size == fontSize && style == fontStyle)
        return;
    fontId = id;
    fontSize = size;
    fontStyle = style;
    currentFont = platform::findFont(platform::fontTableRequest(id, style));
    if (surface)
        surface->selectFont(currentFont);
}

// Unlike the setters this compares nothing: a newly attached surface has none of the cached state,
// and comparing would skip every value already cached.
void CDrawContext::applyStateToSurface() {
    if (!surface)
        return;
    applyPen();
    surface->setBrush(fillColour.toPixel());
    surface->setBackColour(fillColour.toPixel());
    surface->setTextColour(fontColour.toPixel());
    surface->setBackOpaque(false);
    surface->selectFont(currentFont);
}

void CDrawContext::moveTo(const CSpot& point) {
    if (surface)
        surface->moveTo(CSpot(point.x + drawOffset.x, point.y + drawOffset.y));
}

void CDrawContext::lineTo(const CSpot& point) {
    if (surface)
        surface->lineTo(CSpot(point.x + drawOffset.x, point.y + drawOffset.y));
}

void CDrawContext::fillArea(const CArea& area) {
    if (!surface)
        return;
    // Area (0, 0, 4, 4) fills columns and rows 1 to 3 only.
    surface->fillRect(CArea(area.left + 1 + drawOffset.x, area.top + 1 + drawOffset.y, area.right + drawOffset.x,
                            area.bottom + drawOffset.y));
}

void CDrawContext::fillRect(const CArea& area) {
    if (surface)
        surface->fillRect(area.offsetCopy(drawOffset.x, drawOffset.y));
}

void CDrawContext::drawString(const char* text, const CArea& area, bool opaque, int32_t alignment) {
    if (!text || !surface)
        return;
    if (opaque)
        surface->setBackOpaque(true);
    platform::drawTextInArea(*surface, std::string_view(text, std::strlen(text)),
                             area.offsetCopy(drawOffset.x, drawOffset.y), alignment);
    // The resting state leaves the text background alone.
    if (opaque)
        surface->setBackOpaque(false);
}

int32_t CDrawContext::getStringWidth(const char* text) const {
    if (!text || !currentFont)
        return 0;
    // The width comes from the cached font, so it needs no surface.
    return currentFont->textWidth(std::string_view(text, std::strlen(text)));
}

void CDrawContext::copyFrom(CDrawContext* source, const CArea& destinationArea, const CSpot& sourceSpot) {
    if (!source || !surface || !source->surface)
        return;
    // Only the destination is shifted; sourceSpot is used as given, in the source surface's
    // coordinates.
    surface->copyFrom(*source->surface, destinationArea.offsetCopy(drawOffset.x, drawOffset.y), sourceSpot);
}

// --- offscreen ---------------------------------------------------------------

COffscreenContext::COffscreenContext(CFrame* frame_, int32_t width_, int32_t height_, const CRgb& backgroundColour_)
    : CDrawContext(nullptr, frame_, nullptr), height(height_), width(width_), backgroundColour(backgroundColour_) {
    // The clip is the buffer, its edges ordered.
    CArea clip(0, 0, width, height);
    // A negative width turns (0, 0, -3, h) into (-3, 0, 0, h), so the clip edges are always
    // ordered.
    if (clip.right < clip.left)
        std::swap(clip.left, clip.right);
    if (clip.bottom < clip.top)
        std::swap(clip.top, clip.bottom);
    setClipArea(clip);

    buffer = new platform::RasterSurface(width, height);
    // The fill and the outline below cover every pixel except in a 1 x 1
    // buffer, where each line has zero length; start in the colour anyway.
    buffer->fillAll(backgroundColour.toPixel());
    // The base constructor ran with no surface, so it saved no state and its destructor will not
    // restore any on the buffer.
    surface = buffer;
    applyStateToSurface();

    setFillColour(backgroundColour);
    setLineColour(backgroundColour);
    fillArea(CArea(0, 0, width, height));
    // fillArea leaves the first row and column alone; the outline covers them.
    moveTo(CSpot(0, 0));
    // lineTo leaves out each end point, and the next segment starts there: for a 4 x 4 buffer the
    // segments draw (0..2, 0), (3, 0..2), (3..1, 3) and (0, 3..1), covering the whole border once.
    lineTo(CSpot(width - 1, 0));
    lineTo(CSpot(width - 1, height - 1));
    lineTo(CSpot(0, height - 1));
    lineTo(CSpot(0, 0));
}

COffscreenContext::~COffscreenContext() {
    // The base destructor has nothing of the buffer's to put back.
    surface = nullptr;
    // The buffer was taken with new in the constructor and is owned by this context alone.
    delete buffer;
    buffer = nullptr;
}

}  // namespace toolkit
