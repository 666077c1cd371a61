// CAnimKnob: the film-strip image choice and the handle-point dirty rule.
#include "toolkit/anim_knob.h"

#include <string_view>

#include "toolkit/bitmap.h"

namespace toolkit {

CAnimKnob::CAnimKnob(const CArea& area, CControlListener* listener_, int32_t tag_, int32_t subImageCount_,
                     int32_t imageHeight_, CBitmap* backgroundBitmap, const CSpot& offset_)
    : CKnob(area, listener_, tag_, backgroundBitmap, offset_), subImageCount(subImageCount_),
      imageHeight(imageHeight_) {
    inset = 0;
}

bool CAnimKnob::isTypeOf(const char* className) const {
    return (className && std::string_view(className) == "CAnimKnob") || CKnob::isTypeOf(className);
}

int32_t CAnimKnob::imageTop() const {
    // A negative value (or none at all) shows the first image, and so does a
    // strip without images.
    if (!(value >= 0.0f) || imageHeight <= 0 || subImageCount <= 1)
        return 0;
    const int32_t range = imageHeight * (subImageCount - 1);
    const float rows = static_cast<float>(range);
    const float share = inverted ? 1.0f - value : value;
    // A value above the maximum (only setValue can store one) shows the last
    // image instead of a row past the strip; clamping before the conversion
    // also keeps a huge value from overflowing it.
    if (!(share * rows < rows))
        return range;
    if (share <= 0.0f)
        return 0;
    const int32_t y = static_cast<int32_t>(rows * share);
    // Down to the top of the image that holds the row.
    return y - y % imageHeight;
}

void CAnimKnob::draw(CDrawContext* context) {
    if (background) {
        const CSpot source(0, imageTop());
        if (transparent)
            background->drawTransparent(context, size, source);
        else
            background->drawBitmap(context, size, source);
    }
    lastDrawnPoint = handlePoint();
    setDirty(false);
}

bool CAnimKnob::isDirty() {
    if (!dirty && handlePoint() == lastDrawnPoint)
        return false;
    return CControl::isDirty();
}

}  // namespace toolkit
