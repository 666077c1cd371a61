// CParamDisplay: the value's text, the box around it and the setters that
// mark the display dirty only on change.
#include "toolkit/param_display.h"

#include <cstdio>
#include <string_view>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace toolkit {

CParamDisplay::CParamDisplay(const CArea& area) : CControl(area, nullptr, 0, nullptr) {}

bool CParamDisplay::isTypeOf(const char* className) const {
    return (className && std::string_view(className) == "CParamDisplay") || CControl::isTypeOf(className);
}

// The text is cleared first, so a conversion that writes nothing yields an empty text; the
// conversion with data wins over the plain one, and without either 0.5 becomes "0.50".
void CParamDisplay::valueToText(float shown, char (&text)[256]) const {
    text[0] = 0;
    if (convertWithData)
        convertWithData(shown, text, userData);
    else if (convert)
        convert(shown, text);
    else
        std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(shown));
    // A conversion that writes the whole buffer still leaves a text.
    text[sizeof text - 1] = 0;
}

void CParamDisplay::draw(CDrawContext* context) {
    char text[256];
    valueToText(value, text);
    drawText(context, text, nullptr);
}

// The display is marked clean before the styleNoDraw check, so a display that draws nothing still
// counts as drawn.
void CParamDisplay::drawText(CDrawContext* context, const char* text, CBitmap* bitmap) {
    setDirty(false);
    if (displayStyle & styleNoDraw)
        return;

    // A bitmap passed in replaces the background for this call only; with neither bitmap and
    // transparency on, no box is drawn at all.
    CBitmap* box = bitmap ? bitmap : background;
    if (box) {
        if (transparent)
            box->drawTransparent(context, size, backOffset);
        else
            box->drawBitmap(context, size, backOffset);
    } else if (!transparent) {
        context->setFillColour(backColour);
        context->fillArea(size);
        // The outline runs along right - 1 and bottom - 1, so it stays inside `size`; either bevel
        // bit or styleNoFrame leaves it out.
        if ((displayStyle & (styleNoFrame | styleEdgesBackTopLeft | styleEdgesFrameTopLeft)) == 0) {
            context->setLineColour(frameColour);
            context->moveTo(CSpot(size.left, size.top));
            context->lineTo(CSpot(size.right - 1, size.top));
            context->lineTo(CSpot(size.right - 1, size.bottom - 1));
            context->lineTo(CSpot(size.left, size.bottom - 1));
            context->lineTo(CSpot(size.left, size.top));
        }
    }

    // The top and left edges take one colour and the right and bottom the other; with
    // styleEdgesBackTopLeft the top-left is backColour, with styleEdgesFrameTopLeft it is
    // frameColour, and when both bits are set the back one wins.
    if (displayStyle & (styleEdgesBackTopLeft | styleEdgesFrameTopLeft)) {
        const bool backTopLeft = (displayStyle & styleEdgesBackTopLeft) != 0;
        context->setLineColour(backTopLeft ? backColour : frameColour);
        context->moveTo(CSpot(size.left, size.bottom));
        context->lineTo(CSpot(size.left, size.top));
        context->lineTo(CSpot(size.right + 1, size.top));
        context->setLineColour(backTopLeft ? frameColour : backColour);
        context->moveTo(CSpot(size.right, size.top + 1));
        context->lineTo(CSpot(size.right, size.bottom));
        context->lineTo(CSpot(size.left, size.bottom));
    }

    // A null text still gets its box; only the text is skipped.
    if ((displayStyle & styleNoText) || !text)
        return;
    // The clip is kept in surface coordinates; the display works in its
    // parent's, so the saved clip is moved back by the drawing offset.
    const CArea saved = context->getClipArea().offsetCopy(-context->drawOffset.x, -context->drawOffset.y);
    // The text is clipped to the display's area within the clip already in force, and the saved
    // clip is set again after the text.
    context->setClipArea(size.intersection(saved));
    context->setFont(fontId, fontStyle);
    // The shadow is drawn first, one pixel right and down, so the text in fontColour lands on top
    // of it; the fourth argument asks for an opaque text background only when text transparency is
    // off.
    if (displayStyle & styleShadowText) {
        context->setFontColour(shadowColour);
        context->drawString(text, size.offsetCopy(1, 1), !textTransparent, horizontalAlignment);
    }
    context->setFontColour(fontColour);
    context->drawString(text, size, !textTransparent, horizontalAlignment);
    context->setClipArea(saved);
}

// Like the other setters, this marks the display dirty only when the value differs, so repeating a
// setting causes no redraw.
void CParamDisplay::setFont(int32_t newFontId) {
    if (fontId != newFontId)
        setDirty(true);
    fontId = newFontId;
}

void CParamDisplay::setFontColour(const CRgb& colour) {
    if (fontColour != colour)
        setDirty(true);
    fontColour = colour;
}

void CParamDisplay::setBackColour(const CRgb& colour) {
    if (backColour != colour)
        setDirty(true);
    backColour = colour;
}

void CParamDisplay::setFrameColour(const CRgb& colour) {
    if (frameColour != colour)
        setDirty(true);
    frameColour = colour;
}

void CParamDisplay::setShadowColour(const CRgb& colour) {
    if (shadowColour != colour)
        setDirty(true);
    shadowColour = colour;
}

void CParamDisplay::setHorizontalAlignment(int32_t alignment) {
    if (horizontalAlignment != alignment)
        setDirty(true);
    horizontalAlignment = alignment;
}

// The conversion setters do not mark the display dirty, so a new conversion shows only at the next
// redraw that something else causes.
void CParamDisplay::setConversionWithData(ValueToTextWithData function, void* data) {
    convertWithData = function;
    userData = data;
}

void CParamDisplay::setConversion(ValueToText function) { convert = function; }

void CParamDisplay::setTextToValueConversion(TextToValue function) { textToValue = function; }

// Unlike the other setters, this assigns only on change, which has the same effect.
void CParamDisplay::setStyle(int32_t style) {
    if (displayStyle != style) {
        displayStyle = style;
        setDirty(true);
    }
}

void CParamDisplay::setFontStyle(int32_t style) {
    if (fontStyle != style)
        setDirty(true);
    fontStyle = style;
}

// Changing text transparency does not mark the display dirty either.
void CParamDisplay::setTextTransparency(bool transparentText) { textTransparent = transparentText; }

}  // namespace toolkit
