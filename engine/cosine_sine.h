// Cosine and sine of a small angle in double precision, from one reduction and
// two polynomials: the scalar core that the synthesis stages share. Inlined
// into each instruction set's stage, where it compiles to the same
// operations in the same order, so every set gets the same bits.
#pragma once

namespace pitch {

// Cosine and sine of x for |x| <= 4, to within 2e-16.
[[gnu::always_inline]] inline void cosineAndSineNearZero(double x, double& cosine, double& sine) noexcept {
    constexpr double twoOverPi = 0.6366197723675814;
    constexpr double roundingShift = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    // pi/2 in two parts: the first has 33 significant bits, so n * part1 is
    // exact and x - n * part1 is exact for float arguments and |n| <= 2; the
    // second carries the next 53 bits.
    constexpr double halfPiPart1 = 1.5707963267341256;
    constexpr double halfPiPart2 = 6.077100506506192e-11;
    const double n = (x * twoOverPi + roundingShift) - roundingShift;
    const double r = (x - n * halfPiPart1) - n * halfPiPart2;
    const double z = r * r;
    // Taylor series to r^15 and r^16: on |r| <= pi/4 the first omitted terms
    // are below 2^-53 relative.
    const double sinTail =
        -1.0 / 6.0 +
        z * (1.0 / 120.0 +
             z * (-1.0 / 5040.0 + z * (1.0 / 362880.0 + z * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0 +
                                                                                      z * (-1.0 / 1307674368000.0))))));
    // Written as a product so that sin(-0) keeps its sign.
    const double sinR = r * (1.0 + z * sinTail);
    const double cosTail =
        1.0 / 24.0 +
        z * (-1.0 / 720.0 + z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 +
                                                      z * (1.0 / 479001600.0 + z * (-1.0 / 87178291200.0 +
                                                                                    z * (1.0 / 20922789888000.0))))));
    const double cosR = 1.0 - (0.5 * z - (z * z) * cosTail);
    // Quadrant n in -2..2: rotate (cos r, sin r) by n quarter turns.
    const bool odd = (n == 1.0) | (n == -1.0);
    const bool half = (n == 2.0) | (n == -2.0);
    const double c = odd ? sinR : cosR;
    const double s = odd ? cosR : sinR;
    cosine = ((n == 1.0) | half) ? -c : c;
    sine = ((n == -1.0) | half) ? -s : s;
}

}  // namespace pitch
