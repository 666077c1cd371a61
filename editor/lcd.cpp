#include "editor/lcd.h"

#include "shell/saturate.h"
#include "toolkit/draw_context.h"

namespace {

// A colour component from the shift: `top` at shift 1, falling by `fall` over
// the whole range. Computed in double precision, cut toward zero, and only the
// low eight bits kept (values outside 0 to 1 wrap, as the arithmetic gives).
uint8_t component(double top, double fall, double shift) {
    return static_cast<uint8_t>(static_cast<uint32_t>(truncToInt32(top + (1.0 - shift) * -fall)) & 0xFFu);
}

}  // namespace

lcd::lcd(const toolkit::CArea& area) : CView(area) {}

lcd::~lcd() = default;

void lcd::draw(toolkit::CDrawContext* context) {
    using toolkit::CArea;
    using toolkit::CSpot;
    for (int i = 0; i < kTaps; ++i) {
        const double s = shift[i];
        barRed[i] = component(124.0, 100.0, s);
        barGreen[i] = component(254.0, 230.0, s);
        barBlue[i] = component(57.0, 33.0, s);
        barColour[i] = toolkit::CRgb(barRed[i], barGreen[i], barBlue[i], 0);
        outlineColour = toolkit::CRgb(0, 0, 0, 0);
        context->setFillColour(barColour[i]);
        context->setLineColour(outlineColour);

        barTop[i] = truncToInt32((1.0 - static_cast<double>(volume[i])) * kHeightRange);
        barRight[i] = truncToInt32(static_cast<double>(limitHz[i]) / kTopHz * kWidth);

        const int32_t left = kLeft + (i == 0 ? 0 : barRight[i - 1]);
        const int32_t right = kLeft + barRight[i];
        // Saturated like the bar heights: a volume far below 0 puts the top
        // near the largest int32, where adding kTop would overflow.
        const int32_t top = truncToInt32(static_cast<double>(kTop) + barTop[i]);
        const int32_t bottom = kBottom;
        // Every pixel of the rectangle, its first row and column included.
        context->fillRect(CArea(left, top, right, bottom));
        context->moveTo(CSpot(left, top));
        context->lineTo(CSpot(right - 1, top));
        context->lineTo(CSpot(right - 1, bottom - 1));
        context->lineTo(CSpot(left, bottom - 1));
        context->lineTo(CSpot(left, top));
    }
    setDirty(false);
}
