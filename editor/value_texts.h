// The texts of the editor's shift and band-limit displays. Both have the shape
// of a display's text conversion (value in, text out), keep no state, and
// write at most seven characters and a terminating zero.
#pragma once

// A normalised shift as semitones with one decimal: "+6.0" above 0.5, "-12.0"
// below, "==" for exactly 0.5 (no shift).
void shiftToString(float value, char* text);

// A frequency in Hz: whole Hz below 1000 ("999Hz"), else kHz with one decimal
// ("1.2Khz", "20.0Khz").
void hzToString(float value, char* text);
