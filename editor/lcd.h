// The band display: one filled bar per tap along a frequency axis from 0 to
// 20000 Hz. A bar spans its tap's band (tap 1 from 0 Hz to the first limit,
// tap k from limit k - 1 to limit k), its height follows the tap's volume and
// its colour the tap's shift, from dark grey (12 semitones down) through
// green (no shift) to bright green (12 semitones up).
//
// The bars lie at fixed window coordinates: x from 388 (0 Hz) over 217 pixels
// per 20000 Hz, y from 33 (volume 1) down to 166 (volume 0). The editor gives
// the view the area (387, 32, 606, 177), so the bars stay one pixel inside its
// left, top and right edges and leave its lowest rows to the frequency scale
// painted on the editor background. The view paints nothing but the bars: its
// container redraws the background under it first.
//
// Whoever writes an input (shift, volume, limitHz) marks the view dirty
// afterwards. Everything runs on the editor window's thread.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/view.h"

class lcd : public toolkit::CView {
public:
    static constexpr int kTaps = 4;
    static constexpr int32_t kLeft = 388;         // x of 0 Hz
    static constexpr int32_t kTop = 33;           // y of a bar at volume 1
    static constexpr int32_t kBottom = 166;       // y just below every bar
    static constexpr int32_t kWidth = 217;        // pixels from 0 to 20000 Hz
    static constexpr double kTopHz = 20000.0;     // the right end of the axis
    static constexpr int32_t kHeightRange = 133;  // rows from volume 1 to volume 0

    // The inputs are left unset: the creator fills all twelve before the view
    // can be drawn.
    explicit lcd(const toolkit::CArea& size);
    ~lcd() override;

    // The four bars, each filled and then outlined in black; then clean.
    void draw(toolkit::CDrawContext* context) override;

    // Inputs, written by the editor (and the effect's band limits).
    std::array<float, kTaps> shift;    // normalised shift of each tap; 0.5 is none
    std::array<float, kTaps> volume;   // normalised volume of each tap
    std::array<float, kTaps> limitHz;  // upper band limit of each tap in Hz

    // Recomputed by every draw; read by nothing else.
    std::array<uint8_t, kTaps> barRed{};
    std::array<uint8_t, kTaps> barGreen{};
    std::array<uint8_t, kTaps> barBlue{};
    std::array<int32_t, kTaps> barRight{};  // right edge, pixels from x 388
    std::array<int32_t, kTaps> barTop{};    // top, pixels below y 33
    std::array<toolkit::CRgb, kTaps> barColour{};
    toolkit::CRgb outlineColour{};
};
