// Conversions of values a host sends (parameters, and the positions and texts
// the editor derives from them) that saturate instead of leaving their range,
// so that an out-of-range value gives a far value instead of undefined
// behaviour.
//
// Float-to-integer conversion that cuts toward zero like a plain cast, but
// saturates to the int32 range instead of being undefined outside it. Values
// that are not numbers become 0.
#pragma once

#include <cmath>
#include <cstdint>

constexpr int32_t truncToInt32(double value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Double-to-float conversion that stops at the largest finite float instead of
// becoming infinite, so that a stored setting stays a number that a saved
// program can carry. Values that are not numbers stay so.
constexpr float saturateToFloat(double value) {
    constexpr double largest = 3.4028234663852886e38;  // the largest finite float
    if (value > largest) {
        return static_cast<float>(largest);
    }
    if (value < -largest) {
        return static_cast<float>(-largest);
    }
    return static_cast<float>(value);
}
