// CBitmap: embedded BMP resources and the three ways of drawing them.
#include "toolkit/bitmap.h"

#include "platform/module_handle.h"
#include "platform/platform.h"
#include "platform/raster_surface.h"
#include "toolkit/draw_context.h"

namespace toolkit {

// The id is stored before loading is tried, so getResourceId answers it even when the resource is
// missing and the bitmap stays empty.
CBitmap::CBitmap(int32_t id) : resourceId(id) { loadFromResource(id); }

CBitmap::CBitmap(platform::RasterSurface&& source) {
    // An empty surface leaves pixels null and width and height at 0, so isLoaded answers false and
    // every draw method returns at once.
    if (source.isEmpty())
        return;
    pixels = std::make_unique<platform::RasterSurface>(std::move(source));
    // Width and height are read from the owned surface after the move, not from the moved-from
    // source.
    width = pixels->width();
    height = pixels->height();
}

CBitmap::~CBitmap() { unload(); }

void CBitmap::drawBitmap(CDrawContext* context, const CArea& area, const CSpot& offset) {
    if (!pixels || !context || !context->getSurface())
        return;
    // Only the destination is shifted by drawOffset; `offset` stays in bitmap coordinates, which
    // is how a film strip picks an image: an imageTop of 60 reads from source (0, 60).
    context->getSurface()->copyFrom(*pixels, area.offsetCopy(context->drawOffset.x, context->drawOffset.y), offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CArea& area, const CSpot& offset) {
    if (!pixels || !context || !context->getSurface())
        return;
    context->getSurface()->copyKeyed(*pixels, area.offsetCopy(context->drawOffset.x, context->drawOffset.y), offset,
                                     transparentColour.toPixel());
}

void CBitmap::drawAlpha(CDrawContext* context, const CArea& area, const CSpot& offset, uint8_t alpha) {
    if (!pixels || !context || !context->getSurface())
        return;
    context->getSurface()->blendConstant(*pixels, area.offsetCopy(context->drawOffset.x, context->drawOffset.y), offset,
                                         alpha);
}

void CBitmap::unload() {
    pixels.reset();
    width = 0;
    height = 0;
}

bool CBitmap::loadFromResource(int32_t id) {
    // Unloading first means a failed lookup or decode leaves the bitmap empty, never holding the
    // previous pixels.
    unload();
    const platform::ResourceBytes bytes = platform::findBitmapResource(moduleHandle, id);
    if (!bytes.data)
        return false;
    platform::RasterSurface decoded;
    // Decoding into a local surface means `pixels` is set only after the decode succeeded.
    if (!platform::decodeBmp(bytes.data, bytes.size, decoded))
        return false;
    pixels = std::make_unique<platform::RasterSurface>(std::move(decoded));
    width = pixels->width();
    height = pixels->height();
    return true;
}

bool CBitmap::loadFromSource(const char*) {
    unload();
    return false;
}

}  // namespace toolkit
