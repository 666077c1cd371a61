// CAnimKnob: a knob drawn as a film strip, one tall bitmap holding a column
// of equally high images, of which the one matching the value is shown.
//
// The value picks a row in the strip (value times the rows from the first
// image to the last), rounded down to a whole image; `inverted` runs the
// strip the other way. A redraw is one rectangular copy. The knob counts as
// changed only when its handle point (valueToPoint) moves: a value change too
// small to move the handle neither redraws the knob nor, while dragging,
// reaches the listener.
#pragma once

#include <cstdint>

#include "toolkit/knob.h"

namespace toolkit {

class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CArea& size, CControlListener* listener, int32_t tag, int32_t subImageCount, int32_t imageHeight,
              CBitmap* background, const CSpot& offset = CSpot(0, 0));

    // The image of the value, from the strip's left edge (`offset` is not
    // used); records the handle point drawn.
    void draw(CDrawContext* context) override;
    // Clean while not marked and the handle point is where it was drawn.
    bool isDirty() override;
    bool isTypeOf(const char* className) const override;

    // The row of the strip that the value shows: the top of one image.
    int32_t imageTop() const;

    void setInverted(bool invert) { inverted = invert; }
    bool getInverted() const { return inverted; }
    int32_t getSubImageCount() const { return subImageCount; }
    int32_t getImageHeight() const { return imageHeight; }
    CSpot getLastDrawnPoint() const { return lastDrawnPoint; }

protected:
    int32_t subImageCount;
    int32_t imageHeight;
    bool inverted = false;
    CSpot lastDrawnPoint;
};

}  // namespace toolkit
