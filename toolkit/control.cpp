// CControl: the value, its bounds and default, the dirty rule, and the edit
// gestures that reach the host through the frame.
#include "toolkit/control.h"

#include <string_view>

#include "toolkit/frame.h"

namespace toolkit {

int32_t CControlListener::modifierClicked(CDrawContext*, CControl*, int32_t) { return 0; }

CControl::CControl(const CArea& area, CControlListener* listener_, int32_t tag_, CBitmap* backgroundBitmap)
    : CView(area), listener(listener_), tag(tag_) {
    setBackground(backgroundBitmap);
    setDirty(true);
}

CControl::~CControl() = default;

bool CControl::isDirty() { return value != oldValue || dirty; }

void CControl::setDirty(bool marked) {
    if (marked) {
        dirty = true;
        // Any value other than the current one will do; -1 is the usual,
        // and a control that holds -1 needs another.
        oldValue = value == -1.0f ? 0.0f : -1.0f;
    } else {
        dirty = false;
        oldValue = value;
    }
}

bool CControl::isTypeOf(const char* className) const {
    return (className && std::string_view(className) == "CControl") || CView::isTypeOf(className);
}

void CControl::pumpIdle() {
    if (frame)
        frame->runThrottledIdle();
}

void CControl::beginEdit() {
    if (!frame)
        return;
    frame->setFocusView(this);
    frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame)
        frame->endEdit(tag);
}

void CControl::copyBackOffset() { backOffset = CSpot(size.left, size.top); }

void CControl::bounceValue() {
    if (value > maxValue)
        value = maxValue;
    else if (value < minValue)
        value = minValue;
}

bool CControl::checkDefaultValue(CDrawContext* context, int32_t buttons) {
    if (buttons != (kLButton | kControl))
        return false;
    beginEdit();
    value = getDefaultValue();
    if (isDirty() && listener)
        listener->valueChanged(context, this);
    endEdit();
    return true;
}

}  // namespace toolkit
