// CKnob: a rotary control. Its value maps to an angle on a circle inside the
// control; the user drags it (around the centre, or along the screen axes),
// turns the wheel, presses the arrow keys, or control-clicks it back to its
// default.
//
// Angles are in radians, counter-clockwise from the positive x axis with y
// pointing up (screen y is inverted): 0 points right, pi/2 up. The value
// `minValue` sits at `startAngle` and `maxValue` at `startAngle` +
// `rangeAngle`; a negative range turns clockwise. The part of the circle the
// range does not cover is the dead zone; pointing into it gives the nearer
// end of the range (its half next to the start gives `minValue`). By default
// the range runs clockwise from 225 degrees (lower left) over the top to 315
// degrees (lower right), leaving a 90-degree gap at the bottom.
//
// Dragging: in linear knob mode (the frame's knob mode 2) the knob follows
// the pointer along the screen axes, right and up increasing, 200 pixels for
// the whole range (zoomFactor times as many with shift); alt gives the other
// way of dragging, in every mode. A drag is one edit gesture, and the knob
// keeps the keyboard focus after it, so the arrow keys then move it.
//
// The virtual operations are those of CControl in the same order, then the
// knob's own below, in their fixed slot order.
#pragma once

#include <cstdint>

#include "toolkit/control.h"

namespace toolkit {

class CKnob : public CControl {
public:
    // `offset` is the source offset into the background bitmap. The radius
    // comes from the area's width.
    CKnob(const CArea& size, CControlListener* listener, int32_t tag, CBitmap* background,
          const CSpot& offset = CSpot(0, 0));
    // Releases the handle image.
    ~CKnob() override;

    // The background from `offset`, then the handle.
    void draw(CDrawContext* context) override;
    // A drag, until the left button is up; a control-click puts the default
    // back instead. `where` is in the parent's coordinates.
    void onMouseDown(CDrawContext* context, CSpot where, int32_t buttons) override;
    // The arrow keys step by the wheel increment (a tenth of it with shift)
    // and answer 1; every other key answers -1.
    int32_t onKeyDown(VstKeyCode& key) override;
    // A notch changes the value by the wheel increment (a tenth with shift).
    bool onWheel(CDrawContext* context, CSpot where, float distance) override;
    bool isTypeOf(const char* className) const override;

    // The knob's own operations, in slot order.
    // A line from the centre to the handle point over a shadow line, or the
    // handle image centred on the handle point.
    virtual void drawHandle(CDrawContext* context);
    virtual void setStartAngle(float angle);
    virtual float getStartAngle() const { return startAngle; }
    virtual void setRangeAngle(float angle);
    virtual float getRangeAngle() const { return rangeAngle; }
    // The handle point of the current value, in the knob's own coordinates
    // (origin at its top-left), `inset` pixels in from the circle's edge.
    virtual void valueToPoint(CSpot& point) const;
    // The value the knob points at when the pointer is at `point` (knob
    // coordinates).
    virtual float valueFromPoint(CSpot point) const;
    virtual void setInset(int32_t newInset) { inset = newInset; }
    virtual void setShadowColour(const CRgb& colour);
    virtual void setHandleColour(const CRgb& colour);
    // Held (one reference); its width sets the inset. Null: the lines again.
    virtual void setHandleBitmap(CBitmap* bitmap);
    virtual void setZoomFactor(float factor) { zoomFactor = factor; }
    virtual float getZoomFactor() const { return zoomFactor; }

    int32_t getInset() const { return inset; }
    float getRadius() const { return radius; }
    CRgb getHandleColour() const { return handleColour; }
    CRgb getShadowColour() const { return shadowColour; }
    // valueToPoint as a result.
    CSpot handlePoint() const {
        CSpot point;
        valueToPoint(point);
        return point;
    }

protected:
    // Derived from the angles (and the bounds as they were then); marks the
    // knob dirty.
    void computeDerivedValues();
    // Between two polls of the drag: the idle pass, and a pause when the pass
    // did not wait, so that the loop never keeps a core busy.
    void waitForPointer();

    CSpot offset;
    CRgb handleColour = colourWhite;
    CRgb shadowColour = colourGrey;
    CBitmap* handleBitmap = nullptr;
    int32_t inset = 3;
    float startAngle = 0.0f;
    float rangeAngle = 0.0f;
    float halfAngle = 0.0f;
    float angleScale = 0.0f;
    float angleBase = 0.0f;
    float radius;
    float zoomFactor = 1.5f;
};

}  // namespace toolkit
