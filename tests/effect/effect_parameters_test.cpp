// The thirteen parameters as a host sees them: names, labels, displays and the normalised mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/plugin_host.h"

using testhost::Instance;
using testhost::RecordingHost;

namespace {

// Checks the thirteen parameters through setParameter, getParameter and the name, label and
// display opcodes. Indices 0 to 3 are shifts of -12 to 12 semitones, 4 to 7 volumes, 8 to 11 band
// limits in hertz, and 12 a discrete switch that makes newly set shifts whole. A band limit
// reports its position between its lower neighbour, or 0 for the first, and its upper neighbour,
// or 20000 Hz for the last; so its reported value depends on the limits beside it. Each test gets
// a fresh instance, and display() returns the display opcode's text as a std::string.
class Parameters : public ::testing::Test {
protected:
    RecordingHost host;
    Instance plugin{host};

    std::string display(int32_t index) { return plugin.text(effGetParamDisplay, index); }
};

// Narrows a double expression to float once, so an expected value matches what single-precision
// code stores; for example, 1200.0 / 4500.0 is divided in double and only then narrowed.
float f(double value) { return static_cast<float>(value); }

}  // namespace

// The buffers are pre-filled with 'x' so that the string ends show; labels longer than eight
// characters are cut, as in "Band Sta".
TEST_F(Parameters, NamesAndLabelsAreCutToEightCharacters) {
    const char* names[] = {"Shift 1", "Shift 2", "Shift 3", "Shift 4", "Vol 1", "Vol 2", "Vol 3",
                           "Vol 4",   "Tap 1",   "Tap 2",   "Tap 3",   "Tap 4", "DISC"};
    const char* labels[] = {"Semitone", "Semitone", "Semitone", "Semitone", "Volume",   "Volume",  "Volume",
                            "Volume",   "Band Sta", "Band Sta", "Band Sta", "Band Sta", "Discrete"};
    for (int32_t i = 0; i < 13; ++i) {
        char name[16], label[16];
        std::memset(name, 'x', sizeof name);
        std::memset(label, 'x', sizeof label);
        plugin.dispatch(effGetParamName, i, 0, name);
        plugin.dispatch(effGetParamLabel, i, 0, label);
        EXPECT_STREQ(name, names[i]) << "Parameter " << i << " has the wrong name.";
        EXPECT_STREQ(label, labels[i]) << "Parameter " << i << " has the wrong label.";
        EXPECT_EQ(label[8], '\0') << "A zero is written after the eighth character.";
        EXPECT_EQ(label[9], 'x') << "Nothing is written after the ninth character.";
    }
    // The label opcode accepts index -1, while the name and display opcodes refuse out-of-range
    // indices, as the next lines show.
    EXPECT_EQ(plugin.text(effGetParamLabel, -1), "Semitone") << "A negative index takes the shifts' label.";
    char untouched[16] = "keep";
    plugin.dispatch(effGetParamLabel, 13, 0, untouched);
    plugin.dispatch(effGetParamName, 13, 0, untouched);
    plugin.dispatch(effGetParamName, -1, 0, untouched);
    plugin.dispatch(effGetParamDisplay, 13, 0, untouched);
    EXPECT_STREQ(untouched, "keep") << "Indices outside 0 to 12 leave the text untouched.";
}

TEST_F(Parameters, DefaultsAfterConstruction) {
    // Band defaults worked through: limit 0 is 1200 Hz in 0 to 4500, so 1200/4500; limit 1 is 4500
    // in 1200 to 11000, so 3300/9800; limit 2 is 11000 in 4500 to 20000, so 6500/15500; limit 3
    // sits at the 20000 top and reports 1.
    const float expected[13] = {
        0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1, f(1200.0 / 4500.0), f(3300.0 / 9800.0), f(6500.0 / 15500.0), 1, 1};
    for (int32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(plugin.getParameter(i), expected[i]) << "Parameter " << i << " reports the wrong default.";
    }
    const char* displays[13] = {"0",    "0",       "0",       "0",        "1.00",     "1.00", "1.00",
                                "1.00", "1200 Hz", "4500 Hz", "11000 Hz", "20000 Hz", "1"};
    for (int32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(display(i), displays[i]) << "Parameter " << i << " displays the wrong default.";
    }
    // Every index outside 0 to 12, the most negative int32 included, reads 0.
    for (int32_t outside : {-1, 13, 1000, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(plugin.getParameter(outside), 0.0f);
    }
}

TEST_F(Parameters, ShiftsWithTheDiscreteSwitch) {
    struct Case {
        float discrete;
        float value;
        float reported;
        const char* shown;
    };
    // Switch on: 0.49 gives 0.49*24-12 = -0.24 semitones, which is taken down to -1 and reported
    // as -1/24+0.5 = 11/24. Switch off: the fraction is kept, so 0.51 gives 0.24 and 0.99 gives
    // 11.76, reported as shift/24+0.5 and displayed cut to 0 and 11.
    const Case cases[] = {
        {1.0f, 0.49f, f(11.0 / 24.0), "-1"},
        {1.0f, 0.5f, 0.5f, "0"},
        {1.0f, 1.0f, 1.0f, "12"},
        {1.0f, 0.0f, 0.0f, "-12"},
        {0.0f, 0.51f, f(f(0.51 * 24 - 12) / 24.0 + 0.5), "0"},
        {0.0f, 0.99f, f(f(0.99 * 24 - 12) / 24.0 + 0.5), "11"},
    };
    for (const Case& c : cases) {
        plugin.setParameter(12, c.discrete);
        plugin.setParameter(2, c.value);
        EXPECT_EQ(plugin.getParameter(2), c.reported)
            << "Shift from " << c.value << " with the switch at " << c.discrete << " reports wrongly.";
        EXPECT_EQ(display(2), c.shown) << "Shift from " << c.value << " displays wrongly.";
    }
}

// The switch acts when a shift is set, not when the switch changes. Its own value is cut to an
// integer, so 0.99 becomes 0 and reads off, while 1 reads 1.
TEST_F(Parameters, DiscreteSwitchActsOnlyWhenAShiftIsSet) {
    plugin.setParameter(12, 0.0f);
    plugin.setParameter(0, 0.51f);
    const float fractional = plugin.getParameter(0);
    plugin.setParameter(12, 1.0f);
    EXPECT_EQ(plugin.getParameter(0), fractional) << "Switching it on leaves an existing fractional shift.";
    plugin.setParameter(12, 0.99f);
    EXPECT_EQ(plugin.getParameter(12), 0.0f) << "0.99 turns the switch off.";
    EXPECT_EQ(display(12), "0");
    plugin.setParameter(12, 1.0f);
    EXPECT_EQ(plugin.getParameter(12), 1.0f);
    plugin.setParameter(12, -3.0f);
    EXPECT_EQ(plugin.getParameter(12), 0.0f) << "Only a switch above 0 reports 1.";
}

TEST_F(Parameters, VolumesAreStoredAsReceived) {
    plugin.setParameter(6, 0.5f);
    EXPECT_EQ(plugin.getParameter(6), 0.5f);
    EXPECT_EQ(display(6), "0.50");
    plugin.setParameter(7, 3.25f);
    EXPECT_EQ(plugin.getParameter(7), 3.25f) << "Values outside 0 to 1 are not clamped.";
}

// Limit 1's float quotient times its 9800 Hz range lands just under 3300, and the display cuts
// rather than rounds.
TEST_F(Parameters, BandLimitsFollowTheirNeighbours) {
    plugin.setParameter(9, f(3300.0 / 9800.0));
    EXPECT_EQ(display(9), "4499 Hz") << "The float quotient lies just below 3300/9800 and is cut.";

    // With limit 0 and limit 1 both at 0 Hz, limit 0's range of 0 to 0 is empty, and both report 0
    // rather than a quotient.
    plugin.setParameter(8, 0.0f);
    EXPECT_EQ(display(8), "0 Hz");
    plugin.setParameter(9, 0.0f);
    EXPECT_EQ(display(9), "0 Hz");
    EXPECT_EQ(plugin.getParameter(8), 0.0f) << "An empty range (both neighbours 0) reports 0.";
    EXPECT_EQ(plugin.getParameter(9), 0.0f);

    plugin.setParameter(11, 1.0f);
    plugin.setParameter(10, 1.0f);
    EXPECT_EQ(display(10), "20000 Hz");
    EXPECT_EQ(display(11), "20000 Hz");
    EXPECT_EQ(plugin.getParameter(11), 1.0f) << "With b2 at 20000 the last limit reports 1.";
    EXPECT_EQ(plugin.getParameter(10), 1.0f);

    // Limit 2 at 0.5 lies halfway between limit 1 at 0 and limit 3 at 20000, giving 10000 Hz;
    // limit 3 is not moved.
    plugin.setParameter(10, 0.5f);
    EXPECT_EQ(display(10), "10000 Hz") << "b2 lies halfway between b1 = 0 and b3 = 20000.";
    EXPECT_EQ(display(11), "20000 Hz") << "Only the limit that is set changes.";
}

// NaN and both infinities are tried on every index, and each value must read back unchanged.
TEST_F(Parameters, NonFiniteValuesAreIgnored) {
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        for (int32_t i = 0; i < 13; ++i) {
            const float before = plugin.getParameter(i);
            plugin.setParameter(i, bad);
            EXPECT_EQ(plugin.getParameter(i), before) << "A non-finite value changed parameter " << i << ".";
        }
    }
}

// 1e30 is beyond int32, so the switch shows the int32 maximum. Limit 0 at 1e30 stops at 20000 Hz
// and then reports 20000/4500, above 1, because its upper neighbour is still 4500.
TEST_F(Parameters, ExtremeValuesSaturateAndDisplaysStayInTheirBuffers) {
    plugin.setParameter(12, 1e30f);
    EXPECT_EQ(display(12), "2147483647") << "The switch saturates to the int32 range.";
    // A band limit stops at 20000 Hz, the most that a saved program holds.
    plugin.setParameter(8, 1e30f);
    EXPECT_EQ(plugin.getParameter(8), f(20000.0 / 4500.0));

    char text[64];
    std::memset(text, 'x', sizeof text);
    plugin.dispatch(effGetParamDisplay, 8, 0, text);
    EXPECT_STREQ(text, "20000 Hz");
    EXPECT_EQ(text[12], 'x') << "The display wrote past its 12-byte buffer.";

    plugin.setParameter(12, 0.0f);
    plugin.setParameter(1, -10.0f);  // -252 semitones
    std::memset(text, 'x', sizeof text);
    plugin.dispatch(effGetParamDisplay, 1, 0, text);
    // "-252" needs five bytes with its terminator, so the 4-byte cut keeps "-25" and a zero at
    // byte 3, and byte 4 stays 'x'.
    EXPECT_STREQ(text, "-25") << "A shift display is cut to its 4-byte buffer.";
    EXPECT_EQ(text[4], 'x');

    plugin.setParameter(1, 1e30f);
    std::memset(text, 'x', sizeof text);
    plugin.dispatch(effGetParamDisplay, 1, 0, text);
    // The shift saturates to 2147483647 semitones, of which only the first three digits fit the
    // 4-byte display.
    EXPECT_STREQ(text, "214") << "A huge shift saturates before it is formatted.";

    // Limits pushed far apart by out-of-range values must not overflow the range arithmetic.
    plugin.setParameter(9, -1e30f);
    // Limit 1 at -1e30 pushes the ranges of its neighbours toward float extremes; only finiteness
    // of the three affected reports is asked.
    EXPECT_TRUE(std::isfinite(plugin.getParameter(8)));
    EXPECT_TRUE(std::isfinite(plugin.getParameter(9)));
    EXPECT_TRUE(std::isfinite(plugin.getParameter(10)));
}

// A 41-character name is set; reading it back writes its first 24 characters and a terminator into
// a 40-byte buffer of 'x', so byte 25 shows whether more was written.
TEST_F(Parameters, ProgramNameKeepsTwentyFourCharacters) {
    char longName[] = "A name that is much longer than the field";
    plugin.dispatch(effSetProgramName, 0, 0, longName);
    char name[40];
    std::memset(name, 'x', sizeof name);
    plugin.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), std::string(longName, 24));
    EXPECT_EQ(name[24], '\0');
    EXPECT_EQ(name[25], 'x') << "The program name copy writes 25 characters and no more.";
}
