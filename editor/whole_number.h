// Cutting a double toward zero into an int32 for pixel positions and texts:
// like a plain cast inside the int32 range, saturated outside it, and 0 for a
// value that is not a number, so that out-of-range parameter values give far
// positions instead of undefined behaviour.
#pragma once

#include <cstdint>

constexpr int32_t cutToInt32(double value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
