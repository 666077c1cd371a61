// CControl, the base of every view that holds a value the user can change,
// and CControlListener, through which the owner of the controls (the editor)
// hears about those changes.
//
// Rules a reader relies on:
// - Dirty rule: a control is dirty when its value differs from the value it
//   had at its last drawing (`oldValue`) or when it was marked. Every draw of
//   a control ends with setDirty(false), which records the value drawn, so a
//   control is redrawn exactly when its value moved or somebody marked it,
//   and setValue with an unchanged value costs nothing.
// - setValue stores the value as given: no clamping, no notification. Only
//   user gestures (clicks, drags, wheel, keys) bound the value (bounceValue)
//   and tell the listener.
// - A user gesture that changes a value is bracketed by beginEdit and
//   endEdit: the control takes the keyboard focus and the frame tells its
//   owner (and so the host) that the value with the control's tag is being
//   edited. Controls reach the host through their frame alone.
//
// The virtual operations are those of CView in the same order, then the
// control's own below, in their fixed slot order: the editor and the derived
// controls call through these slots.
#pragma once

#include <cstdint>

#include "toolkit/view.h"

namespace toolkit {

class CControl;

// Implemented by whoever wants to hear about user changes (the editor).
class CControlListener {
public:
    // A control's value was changed by the user; read it with getValue and
    // tell the control by getTag. `context` may be null (changes by keys).
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // Offered a click made with shift, control or alt held, before the
    // control acts on it. A non-zero answer means the listener dealt with
    // the click and the control does nothing more.
    virtual int32_t modifierClicked(CDrawContext* context, CControl* control, int32_t buttons);

protected:
    ~CControlListener() = default;
};

class CControl : public CView {
public:
    // No listener (null) is allowed: the control then works but tells
    // nobody. The background bitmap, when given, is held (one reference).
    CControl(const CArea& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr);
    ~CControl() override;

    // Dirty when the value moved since the last drawing, or when marked.
    bool isDirty() override;
    // false: clean, the current value counts as drawn. true: marked, and
    // `oldValue` is made to differ from the value.
    void setDirty(bool marked = true) override;
    bool isTypeOf(const char* className) const override;

    // The control's own operations, in slot order.
    // Runs the frame's throttled idle pass (redraws, host idle), when the
    // control is in a frame; controls call it while they hold the thread.
    virtual void pumpIdle();
    virtual void setValue(float newValue) { value = newValue; }
    virtual float getValue() const { return value; }
    virtual void setMin(float newValue) { minValue = newValue; }
    virtual float getMin() const { return minValue; }
    virtual void setMax(float newValue) { maxValue = newValue; }
    virtual float getMax() const { return maxValue; }
    virtual void setOldValue(float newValue) { oldValue = newValue; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float newValue) { defaultValue = newValue; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setTag(int32_t newTag) { tag = newTag; }
    virtual int32_t getTag() const { return tag; }
    // Makes this control the frame's focus view, then tells the frame that
    // the value with this tag is being edited. Nothing outside a frame.
    virtual void beginEdit();
    virtual void endEdit();
    virtual void setBackOffset(const CSpot& offset) { backOffset = offset; }
    // The back offset becomes the control's own top-left: a control drawn
    // from the parent's background bitmap at its own place.
    virtual void copyBackOffset();
    virtual void setWheelIncrement(float newValue) { wheelIncrement = newValue; }
    virtual float getWheelIncrement() const { return wheelIncrement; }
    // Brings the value back into [minValue, maxValue].
    virtual void bounceValue();
    // A click with the left button and control (and nothing else) puts the
    // default value back, reports it as one edit gesture and answers true.
    virtual bool checkDefaultValue(CDrawContext* context, int32_t buttons);

    CControlListener* getListener() const { return listener; }
    void setListener(CControlListener* newListener) { listener = newListener; }
    const CSpot& getBackOffset() const { return backOffset; }

protected:
    CControlListener* listener;
    int32_t tag;
    float oldValue = -1.0f;
    float defaultValue = 0.5f;
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float wheelIncrement = 0.1f;
    CSpot backOffset;
};

}  // namespace toolkit
