// CKnob: the angle model, the drag loop, wheel and arrow keys, and the
// handle drawing.
#include "toolkit/knob.h"

#include <cmath>
#include <string_view>

#include "platform/key_code.h"
#include "platform/platform.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"

namespace toolkit {

namespace {

// 2 pi as it is added to or subtracted from single-precision angles, and as
// the bound an angle is compared with when it is brought into range.
constexpr float kTwoPi = 6.2831855f;
constexpr double kTwoPiBound = 6.283185307179586;

// The default sweep: from 225 degrees, 270 degrees clockwise.
constexpr float kDefaultStartAngle = 3.9269907f;
constexpr float kDefaultRangeAngle = -4.712389f;

// Pixels of pointer travel for the whole range in linear dragging.
constexpr float kPixelRange = 200.0f;

// The frame's knob mode in which knobs drag linearly.
constexpr int32_t kLinearKnobMode = 2;

// The key record's virtual keys for the arrows, and its shift bit.
constexpr uint8_t kVirtualKeyLeft = 11;
constexpr uint8_t kVirtualKeyUp = 12;
constexpr uint8_t kVirtualKeyRight = 13;
constexpr uint8_t kVirtualKeyDown = 14;
constexpr uint8_t kModifierShift = 1;

// How long the drag loop pauses between two polls when the idle pass did not
// wait itself: the idle pass's own pause.
constexpr uint32_t kPollPause = 4;

// Brings an angle difference into [0, 2 pi] once.
float wrapOnce(float angle) {
    if (angle < 0.0f)
        return angle + kTwoPi;
    if (static_cast<double>(angle) > kTwoPiBound)
        return angle - kTwoPi;
    return angle;
}

}  // namespace

CKnob::CKnob(const CArea& area, CControlListener* listener_, int32_t tag_, CBitmap* backgroundBitmap,
             const CSpot& offset_)
    : CControl(area, listener_, tag_, backgroundBitmap), offset(offset_),
      radius(static_cast<float>(area.right - area.left) / 2.0f) {
    rangeAngle = 1.0f;
    startAngle = kDefaultStartAngle;
    computeDerivedValues();
    rangeAngle = kDefaultRangeAngle;
    computeDerivedValues();
    zoomFactor = 1.5f;
    setFocusable(true);
}

CKnob::~CKnob() {
    if (handleBitmap)
        handleBitmap->release();
    handleBitmap = nullptr;
}

bool CKnob::isTypeOf(const char* className) const {
    return (className && std::string_view(className) == "CKnob") || CControl::isTypeOf(className);
}

// --- angles --------------------------------------------------------------------

void CKnob::computeDerivedValues() {
    angleScale = (maxValue - minValue) / rangeAngle;
    angleBase = minValue - angleScale * startAngle;
    halfAngle = (kTwoPi - std::fabs(rangeAngle)) * 0.5f;
    setDirty(true);
}

void CKnob::setStartAngle(float angle) {
    startAngle = angle;
    computeDerivedValues();
}

void CKnob::setRangeAngle(float angle) {
    rangeAngle = angle;
    computeDerivedValues();
}

void CKnob::valueToPoint(CSpot& point) const {
    float alpha = (value - angleBase) / angleScale;
    if (!std::isfinite(alpha)) {
        // A value so far past the range that its angle overflows (or one that
        // is not a number) points at the nearer end of the sweep.
        alpha = value > maxValue ? startAngle + rangeAngle : startAngle;
    }
    const float reach = radius - static_cast<float>(inset);
    point.x = static_cast<int32_t>(radius + std::cos(alpha) * reach + 0.5f);
    point.y = static_cast<int32_t>(radius - std::sin(alpha) * reach + 0.5f);
}

float CKnob::valueFromPoint(CSpot point) const {
    const float dy = radius - static_cast<float>(point.y);
    const float dx = static_cast<float>(point.x) - radius;
    float a = std::atan2(dy, dx);
    if (a < 0.0f)
        a += kTwoPi;
    float d = a - startAngle;
    if (rangeAngle >= 0.0f) {
        const float w = wrapOnce(d);
        if (w > rangeAngle + halfAngle)
            return minValue;  // the half of the dead zone next to the start
        if (w > rangeAngle)
            return maxValue;  // the half next to the end
        if (d > rangeAngle + halfAngle)
            d -= kTwoPi;
        else if (d < -halfAngle)
            d += kTwoPi;
        return minValue + angleScale * d;
    }
    // A clockwise sweep: measured from the end position counter-clockwise.
    float e = d - rangeAngle;
    const float w = wrapOnce(e);
    if (w > halfAngle - rangeAngle)
        return maxValue;
    if (w > -rangeAngle)
        return minValue;
    if (e > halfAngle - rangeAngle)
        e -= kTwoPi;
    else if (e < -halfAngle)
        e += kTwoPi;
    return maxValue + angleScale * e;
}

// --- drawing -------------------------------------------------------------------

void CKnob::draw(CDrawContext* context) {
    if (background) {
        if (transparent)
            background->drawTransparent(context, size, offset);
        else
            background->drawBitmap(context, size, offset);
    }
    drawHandle(context);
    setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context) {
    const CSpot p = handlePoint();
    if (handleBitmap) {
        const int32_t w = handleBitmap->getWidth();
        const int32_t h = handleBitmap->getHeight();
        const int32_t left = size.left + p.x - w / 2;
        const int32_t top = size.top + p.y - h / 2;
        handleBitmap->drawTransparent(context, CArea(left, top, left + w, top + h), CSpot(0, 0));
        return;
    }
    const CSpot centre(size.left + size.width() / 2, size.top + size.height() / 2);
    context->setLineColour(shadowColour);
    context->moveTo(CSpot(size.left + p.x - 1, size.top + p.y));
    context->lineTo(CSpot(centre.x - 1, centre.y));
    context->setLineColour(handleColour);
    context->moveTo(CSpot(size.left + p.x, size.top + p.y - 1));
    context->lineTo(CSpot(centre.x, centre.y - 1));
}

void CKnob::setShadowColour(const CRgb& colour) {
    shadowColour = colour;
    setDirty(true);
}

void CKnob::setHandleColour(const CRgb& colour) {
    handleColour = colour;
    setDirty(true);
}

void CKnob::setHandleBitmap(CBitmap* bitmap) {
    // Retain first: giving the knob the image it already holds must not free it.
    if (bitmap)
        bitmap->retain();
    if (handleBitmap)
        handleBitmap->release();
    handleBitmap = bitmap;
    if (bitmap)
        inset = static_cast<int32_t>(static_cast<float>(bitmap->getWidth()) * 0.5f + 2.5f);
}

// --- mouse, wheel, keys --------------------------------------------------------

void CKnob::waitForPointer() {
    platform::WindowSystem& system = platform::windowSystem();
    const uint32_t before = system.ticks();
    pumpIdle();
    if (system.ticks() == before)
        system.sleep(kPollPause);
}

void CKnob::onMouseDown(CDrawContext* context, CSpot where, int32_t buttons) {
    if (!mouseEnabled)
        return;
    if (buttons == -1)
        buttons = frame ? frame->readButtonState() : 0;
    if ((buttons & kLButton) == 0)
        return;
    if (listener && (buttons & (kShift | kControl | kAlt)) != 0 &&
        listener->modifierClicked(context, this, buttons) != 0)
        return;
    if (checkDefaultValue(context, buttons))
        return;

    const float range = maxValue - minValue;
    const float halfRange = range * 0.5f;
    float entryValue = value;
    float coefficient = range / kPixelRange;
    int32_t lastButtons = buttons;
    CSpot firstPoint(0, 0);
    float previous = 0.0f;

    // Alt gives the other way of dragging than the knob mode's.
    const bool linearMode = frame && frame->getKnobMode() == kLinearKnobMode;
    const bool linear = linearMode != ((buttons & kAlt) != 0);
    if (linear) {
        if (buttons & kShift)
            coefficient = range / (zoomFactor * kPixelRange);
        // Distances count from the press, so the value starts where it was.
        firstPoint = where;
    } else {
        previous = valueFromPoint(CSpot(where.x - size.left, where.y - size.top));
    }

    CSpot lastPoint(-1, -1);
    beginEdit();
    do {
        // The buttons as they are now: a press whose release came before it
        // was handled ends the loop after this one pass.
        buttons = frame ? frame->readButtonState() : 0;
        if (where != lastPoint) {
            lastPoint = where;
            if (linear) {
                const float diff = static_cast<float>((where.x - firstPoint.x) + (firstPoint.y - where.y));
                if (buttons != lastButtons) {
                    // Shift pressed or released: the value goes on from where
                    // it is, at the new rate.
                    const float pixelRange = (buttons & kShift) ? zoomFactor * kPixelRange : kPixelRange;
                    const float newCoefficient = range / pixelRange;
                    entryValue += diff * (coefficient - newCoefficient);
                    coefficient = newCoefficient;
                    lastButtons = buttons;
                }
                value = diff * coefficient + entryValue;
                bounceValue();
            } else {
                const float v = valueFromPoint(CSpot(where.x - size.left, where.y - size.top));
                value = v;
                // A jump of more than half the range means the pointer crossed
                // the dead zone: the value stays at the end it came from.
                if (previous - v > halfRange)
                    value = maxValue;
                else if (v - previous > halfRange)
                    value = minValue;
                else
                    previous = v;
            }
            if (isDirty() && listener)
                listener->valueChanged(context, this);
        }
        getMouseLocation(context, where);
        waitForPointer();
    } while (buttons & kLButton);
    endEdit();
}

bool CKnob::onWheel(CDrawContext* context, CSpot, float distance) {
    if (!mouseEnabled)
        return false;
    const int32_t buttons = frame ? frame->readButtonState() : 0;
    if (buttons & kShift)
        value += wheelIncrement * distance * 0.1f;
    else
        value += wheelIncrement * distance;
    bounceValue();
    if (isDirty() && listener) {
        beginEdit();
        listener->valueChanged(context, this);
        endEdit();
    }
    return true;
}

int32_t CKnob::onKeyDown(VstKeyCode& key) {
    float step = 0.0f;
    switch (key.virt) {
        case kVirtualKeyLeft:
        case kVirtualKeyDown:
            step = -1.0f;
            break;
        case kVirtualKeyUp:
        case kVirtualKeyRight:
            step = 1.0f;
            break;
        default:
            return -1;
    }
    if (key.modifier & kModifierShift)
        value += wheelIncrement * step * 0.1f;
    else
        value += wheelIncrement * step;
    bounceValue();
    if (isDirty() && listener) {
        beginEdit();
        listener->valueChanged(nullptr, this);
        endEdit();
    }
    return 1;
}

}  // namespace toolkit
