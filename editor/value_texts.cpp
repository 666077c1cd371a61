#include "editor/value_texts.h"

#include <cstdio>

#include "shell/saturate.h"

namespace {

// Every text fits seven characters for values of the parameters' ranges;
// values outside them (only out-of-range parameter values give those) are cut
// there, so the text never runs past the space the caller expects.
constexpr std::size_t kTextSpace = 8;

}  // namespace

void shiftToString(float value, char* text) {
    if (text == nullptr)
        return;
    const double semitones = static_cast<double>(value) * 24.0 - 12.0;
    if (value > 0.5f)
        std::snprintf(text, kTextSpace, "+%1.1f", semitones);
    else if (value < 0.5f)
        std::snprintf(text, kTextSpace, "%1.1f", semitones);
    else
        std::snprintf(text, kTextSpace, "==");
}

void hzToString(float value, char* text) {
    if (text == nullptr)
        return;
    if (value < 1000.0f)
        std::snprintf(text, kTextSpace, "%dHz", truncToInt32(value));
    else
        std::snprintf(text, kTextSpace, "%2.1fKhz", static_cast<double>(value) / 1000.0);
}
