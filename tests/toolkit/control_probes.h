// What the control tests share: a frame without a window that records the
// calls controls make on it, a listener that records what it hears, and
// bitmaps made of flat bands of colour.
#pragma once

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster_surface.h"
#include "toolkit/bitmap.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"

namespace toolkit_test {

using CallLog = std::vector<std::string>;

// For INSTANTIATE_TEST_SUITE_P: the case's `name` with everything but
// letters and digits left out.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    }
};

// A frame that stands for the frame's owner: edit gestures and idle passes
// are written to the log instead of reaching an editor.
class RecordingFrame : public toolkit::CFrame {
public:
    RecordingFrame(const toolkit::CArea& area, CallLog* log_) : CFrame(area, nullptr, nullptr), log(log_) {}

    void runThrottledIdle() override {
        log->push_back("idle");
        if (duringIdle)
            duringIdle();
    }
    void beginEdit(int32_t tag) override { log->push_back("begin " + std::to_string(tag)); }
    void endEdit(int32_t tag) override { log->push_back("end " + std::to_string(tag)); }

    CallLog* log;
    std::function<void()> duringIdle;
};

class RecordingListener : public toolkit::CControlListener {
public:
    explicit RecordingListener(CallLog* log_) : log(log_) {}

    void valueChanged(toolkit::CDrawContext*, toolkit::CControl* control) override {
        log->push_back("changed " + std::to_string(control->getTag()));
        values.push_back(control->getValue());
        focusAtChange.push_back(control->getFrame() && control->getFrame()->getFocusView() == control);
    }
    int32_t modifierClicked(toolkit::CDrawContext*, toolkit::CControl*, int32_t buttons) override {
        log->push_back("modifier " + std::to_string(buttons));
        return modifierAnswer;
    }

    CallLog* log;
    std::vector<float> values;
    std::vector<bool> focusAtChange;
    int32_t modifierAnswer = 0;
};

// A bitmap of `bands` horizontal bands, each `bandHeight` rows of one colour:
// band i has the colour 0x010000 * (i + 1) + 0x000040, so every band (every
// film-strip image) is told apart by its red byte.
inline uint32_t bandColour(int32_t band) { return 0x010000u * uint32_t(band + 1) + 0x40u; }

inline toolkit::CBitmap* makeStrip(int32_t width, int32_t bandHeight, int32_t bands, int32_t totalHeight = -1) {
    if (totalHeight < 0)
        totalHeight = bandHeight * bands;
    toolkit::platform::RasterSurface pixels(width, totalHeight);
    for (int32_t y = 0; y < totalHeight; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.setPixel(x, y, bandColour(y / bandHeight));
    return new toolkit::CBitmap(std::move(pixels));
}

// The band a strip colour belongs to (-1 for anything else).
inline int32_t bandOf(uint32_t pixel) {
    if ((pixel & 0xFFFFu) != 0x40u)
        return -1;
    return int32_t(pixel >> 16) - 1;
}

}  // namespace toolkit_test
