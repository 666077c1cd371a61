// COnOffButton: the image choice and the toggling click.
#include "toolkit/on_off_button.h"

#include <cmath>
#include <string_view>

#include "toolkit/bitmap.h"
#include "toolkit/frame.h"

namespace toolkit {

COnOffButton::COnOffButton(const CArea& area, CControlListener* listener_, int32_t tag_, CBitmap* backgroundBitmap,
                           int32_t style_)
    : CControl(area, listener_, tag_, backgroundBitmap), style(style_) {}

void COnOffButton::draw(CDrawContext* context) {
    if (background) {
        // The on image is the lower half of the bitmap, so any value other than exactly 0 draws
        // from half its height down; for a bitmap 40 pixels high the source offset is (0, 20).
        const CSpot offset(0, value == 0.0f ? 0 : background->getHeight() / 2);
        if (transparent)
            background->drawTransparent(context, size, offset);
        else
            background->drawBitmap(context, size, offset);
    }
    setDirty(false);
}

// Brackets the listener's valueChanged in one beginEdit/endEdit pair so the host sees a single
// gesture; the callers check that a listener exists first.
void COnOffButton::notifyListener(CDrawContext* context) {
    beginEdit();
    listener->valueChanged(context, this);
    endEdit();
}

void COnOffButton::onMouseDown(CDrawContext* context, CSpot, int32_t buttons) {
    if (!mouseEnabled)
        return;
    // -1 means the caller passed no buttons, so the frame's current mask is read; without a frame
    // the mask stays 0 and the click is ignored.
    if (buttons == -1) {
        buttons = 0;
        if (frame)
            buttons = frame->readButtonState();
    }
    if ((buttons & kLButton) == 0)
        return;
    // A click with shift, control or alt goes to the listener first; a non-zero answer means it
    // handled the click, and the value does not toggle.
    if (listener && (buttons & (kShift | kControl | kAlt)) != 0 &&
        listener->modifierClicked(context, this, buttons) != 0)
        return;
    // Truncation towards zero decides, so 0.5 (drawn on) turns fully on.
    value = std::trunc(value) != 0.0f ? 0.0f : 1.0f;
    // The style only decides whether the listener hears the change before or after pumpIdle; a
    // style equal to neither value toggles without notifying.
    if (style == notifyBeforeRedraw && listener)
        notifyListener(context);
    pumpIdle();
    if (style == notifyAfterRedraw && listener)
        notifyListener(context);
}

bool COnOffButton::isTypeOf(const char* className) const {
    return (className && std::string_view(className) == "COnOffButton") || CControl::isTypeOf(className);
}

}  // namespace toolkit
