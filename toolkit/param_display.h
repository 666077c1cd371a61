// CParamDisplay: a box that shows a control's value as text.
//
// The text comes from the conversion with user data when one is set, else
// from the plain conversion, else from the value formatted with "%2.2f". The
// box is the background bitmap (from `backOffset`) or, without one, a fill in
// `backColour` with an outline in `frameColour`; `displayStyle` bits add a
// bevel, a shadow under the text, or leave parts out. The setters mark the
// display dirty only when the stored value changes, so repeating a setting
// causes no redraw.
#pragma once

#include <cstdint>

#include "toolkit/control.h"

namespace toolkit {

// Writes the text for a value: a zero-terminated text of at most 255
// characters into a buffer of 256 bytes.
using ValueToText = void (*)(float value, char* text);
using ValueToTextWithData = void (*)(float value, char* text, void* userData);
// The reverse conversion, stored for whoever wants it.
using TextToValue = void (*)(char* text, float& value, void* userData);

// displayStyle bits.
inline constexpr int32_t styleShadowText = 4;  // text twice: shadowColour one pixel right and down, then fontColour
inline constexpr int32_t styleEdgesBackTopLeft = 128;   // bevel: top and left in backColour; no outline
inline constexpr int32_t styleEdgesFrameTopLeft = 256;  // bevel: top and left in frameColour; no outline
inline constexpr int32_t styleNoText = 2048;
inline constexpr int32_t styleNoDraw = 4096;  // nothing at all is drawn
inline constexpr int32_t styleNoFrame = 16384;

class CParamDisplay : public CControl {
public:
    // No listener, tag 0, no background bitmap.
    explicit CParamDisplay(const CArea& size);

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;

    // The display's own operations, in slot order.
    virtual void setFont(int32_t fontId);
    virtual void setFontColour(const CRgb& colour);
    virtual void setBackColour(const CRgb& colour);
    virtual void setFrameColour(const CRgb& colour);
    virtual void setShadowColour(const CRgb& colour);
    virtual void setHorizontalAlignment(int32_t alignment);
    virtual void setConversionWithData(ValueToTextWithData function, void* data);
    virtual void setConversion(ValueToText function);
    virtual void setTextToValueConversion(TextToValue function);
    virtual void setStyle(int32_t style);
    virtual void setFontStyle(int32_t style);
    virtual void setTextTransparency(bool transparentText);

    // Draws the box and `text` as the display draws itself, over `bitmap`
    // (or the display's own background when null). Marks the display clean.
    void drawText(CDrawContext* context, const char* text, CBitmap* bitmap = nullptr);

    int32_t getFont() const { return fontId; }
    CRgb getFontColour() const { return fontColour; }
    CRgb getBackColour() const { return backColour; }
    CRgb getFrameColour() const { return frameColour; }
    CRgb getShadowColour() const { return shadowColour; }
    int32_t getHorizontalAlignment() const { return horizontalAlignment; }
    int32_t getStyle() const { return displayStyle; }
    int32_t getFontStyle() const { return fontStyle; }
    bool getTextTransparency() const { return textTransparent; }
    TextToValue getTextToValueConversion() const { return textToValue; }

    // The text the display shows for a value.
    void valueToText(float shown, char (&text)[256]) const;

protected:
    ValueToText convert = nullptr;
    ValueToTextWithData convertWithData = nullptr;
    TextToValue textToValue = nullptr;
    void* userData = nullptr;
    int32_t horizontalAlignment = kCenterText;
    int32_t displayStyle = 0;
    int32_t fontId = 3;
    int32_t fontStyle = 0;
    CRgb fontColour = colourWhite;
    CRgb backColour = colourBlack;
    CRgb frameColour = colourBlack;
    CRgb shadowColour = colourRed;
    bool textTransparent = true;
};

}  // namespace toolkit
