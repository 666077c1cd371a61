// COnOffButton: a two-state button drawn from a bitmap that holds both
// images, the off image in its upper half and the on image in its lower half.
//
// A click toggles the value on the button-down (the button does not follow
// the mouse): a value that truncates to zero becomes 1, any other becomes 0,
// so a value of 0.5 (shown on) becomes 1 and stays on. Any value other than
// exactly 0 shows the on image. The listener hears the change inside one
// edit gesture, before the redraw (notifyBeforeRedraw) or after it
// (notifyAfterRedraw); a button without a listener still toggles.
#pragma once

#include <cstdint>

#include "toolkit/control.h"

namespace toolkit {

class COnOffButton : public CControl {
public:
    enum Style : int32_t {
        notifyAfterRedraw = 0,
        notifyBeforeRedraw = 1,
    };

    COnOffButton(const CArea& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 int32_t style = notifyAfterRedraw);

    void draw(CDrawContext* context) override;
    void onMouseDown(CDrawContext* context, CSpot where, int32_t buttons) override;
    bool isTypeOf(const char* className) const override;

    // The button's own operations, in slot order.
    virtual int32_t getStyle() const { return style; }
    virtual void setStyle(int32_t newStyle) { style = newStyle; }

protected:
    int32_t style;

private:
    void notifyListener(CDrawContext* context);
};

}  // namespace toolkit
