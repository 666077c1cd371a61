// corvane-host's --mode: the synthesis is chosen through the plug-in's program
// chunk, reported by info and render, renders repeat to the byte, and a bad
// mode is an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_test_support.h"

using namespace hosttest;

// Renders the same 1000 Hz tone shifted +12 st once in classic mode and twice in clean mode,
// checking that the modes differ and that repeats match.
TEST(Mode, ChoosesTheSynthesisThroughTheProgram) {
    const RunResult info = runHost({"info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("synthesis mode: classic\n"), std::string::npos)
        << "info should report the default synthesis:\n"
        << info.out;

    ScratchFolder folder;
    // A float WAV input keeps the samples free of rounding from integer encoding.
    writeSound(folder.file("in.wav"), mono(sine(1000.0, 44100, 1.0, 0.4), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    std::vector<std::vector<float>> outputs;
    for (const char* mode : {"classic", "clean", "clean"}) {
        // The index in the name gives classic0.wav, clean1.wav and clean2.wav, so the two clean
        // runs do not overwrite each other.
        const std::string out = folder.file(std::string(mode) + std::to_string(outputs.size()) + ".wav");
        const RunResult run =
            runHost({"render", folder.file("in.wav"), out, "--mode", mode, "--set", "Shift 1=+12st", "--compensate"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("synthesis mode: ") + mode), std::string::npos)
            << "render should say which synthesis it used:\n"
            << run.out;
        outputs.push_back(readSound(out).interleaved);
    }
    // outputs[0] is the classic render and outputs[1] the first clean render.
    EXPECT_NE(outputs[0], outputs[1]) << "--mode clean should change the synthesis.";
    EXPECT_EQ(outputs[1], outputs[2]) << "Two runs of the same render should give the same samples.";
    // With a tolerance of 1 Hz, an octave up from 1000 Hz must measure between 1999 and 2001 Hz.
    EXPECT_NEAR(mainFrequency(outputs[1], 44100, 8192), 2000.0, 1.0)
        << "The Clean synthesis should put 1000 Hz an octave up on 2000 Hz.";

    // "crisp" is not a mode; the run must exit with 2, name the accepted modes, and create no
    // output file.
    const RunResult bad = runHost({"render", folder.file("in.wav"), folder.file("bad.wav"), "--mode", "crisp"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("expected classic or clean"), std::string::npos) << bad.err;
    EXPECT_FALSE(fileExists(folder.file("bad.wav"))) << "A refused render should leave no file.";
}
