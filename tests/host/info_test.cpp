// info: what a host sees of the plug-in, and where the host finds it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/host/host_test_support.h"

using namespace hosttest;

namespace {

// Splits the text at each line end and keeps only lines that contain ": ", using the text before
// the first ": " as the key and everything after it as the value. For example, "vendor version:
// 1000" gives key "vendor version" and value "1000". A value may itself contain ": ". When a key
// repeats, the later line overwrites the earlier one.
std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            values[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return values;
}

TEST(Info, ReportsTheRecordAndEveryParameter) {
    const RunResult run = runHost({"info"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto values = keyValues(run.out);
    // Only parameters 0, 7, 9 and 12 are sampled here; the check for "parameter 13" below bounds
    // the list. The "plug-in" line must equal the build's plug-in path, so a plain info run uses
    // the freshly built plug-in.
    const std::map<std::string, std::string> expected = {
        {"plug-in", CORVANE_PLUGIN_PATH},
        {"effect name", "Lumivox"},
        {"vendor", "Ombrevale"},
        {"product", "Vorrel"},
        {"vendor version", "1000"},
        {"vst version", "2400"},
        {"unique id", "PFuV (0x50467556)"},
        {"inputs", "1"},
        {"outputs", "1"},
        {"initial delay", "2048"},
        {"programs", "1"},
        {"program name", "Default"},
        {"parameters", "13"},
        {"parameter 0", "name \"Shift 1\", label \"Semitone\", display \"0\", value 0.5"},
        {"parameter 7", "name \"Vol 4\", label \"Volume\", display \"1.00\", value 1"},
        {"parameter 9", "name \"Tap 2\", label \"Band Sta\", display \"4500 Hz\", value 0.336735"},
        {"parameter 12", "name \"DISC\", label \"Discrete\", display \"1\", value 1"},
    };
    for (const auto& [key, value] : expected) {
        const auto found = values.find(key);
        // ASSERT stops at the first missing key and prints the whole output, so later lookups
        // never dereference end().
        ASSERT_NE(found, values.end()) << "info should print a line for " << key << ":\n" << run.out;
        EXPECT_EQ(found->second, value) << "info should report " << key << " as the plug-in gives it.";
    }
    // With "parameters: 13" and indices starting at 0, the last line must be "parameter 12".
    EXPECT_EQ(values.count("parameter 13"), 0u) << "info should list the thirteen parameters and no more.";
    // at() throws std::out_of_range when no "flags" line was printed, and gtest reports the
    // exception as a failure.
    EXPECT_NE(values.at("flags").find("can replace"), std::string::npos) << "The flags should be named.";
}

// Without --plugin the host uses the plug-in beside it (the build folder);
// a host with none beside it and none in the plug-in folders says so.
TEST(Info, SaysWhereItLookedWhenNoPluginIsFound) {
    // If a plug-in is installed in either folder, the copied host could find it, and the not-found
    // case below could not happen.
    for (const char* folder : {"/usr/local/lib/vst/corvane.so", "/usr/lib/vst/corvane.so"}) {
        if (fileExists(folder)) {
            GTEST_SKIP() << "An installed " << folder << " would be found.";
        }
    }
    // Copies the host binary into an empty scratch folder so that no plug-in lies beside it.
    ScratchFolder scratch;
    const std::string lonely = scratch.file("corvane-host");
    {
        // The braces close both streams, so the copy is flushed before chmod and before the copy
        // is run.
        std::ifstream from(CORVANE_HOST_PATH, std::ios::binary);
        std::ofstream to(lonely, std::ios::binary);
        to << from.rdbuf();
    }
    ::chmod(lonely.c_str(), 0755);
    ::mkdir(scratch.file("home").c_str(), 0755);
    ::mkdir(scratch.file("vst").c_str(), 0755);
    // HOME and VST_PATH point at empty scratch folders, and LXVST_PATH is empty, so the caller's
    // own settings cannot supply a plug-in.
    const std::map<std::string, std::string> environment = {
        {"HOME", scratch.file("home")}, {"VST_PATH", scratch.file("vst")}, {"LXVST_PATH", ""}};

    // Runs the copied host rather than the one in the build folder.
    const RunResult missing = runHost({"info"}, environment, lonely);
    EXPECT_EQ(missing.status, 2) << "A host that finds no plug-in should fail.";
    EXPECT_NE(missing.err.find("cannot find corvane.so"), std::string::npos) << missing.err;
    // Checks that the message names the VST_PATH folder among the places it searched.
    EXPECT_NE(missing.err.find(scratch.file("vst")), std::string::npos)
        << "The message should list the folders searched.";

    {
        // Places the built plug-in in the VST_PATH folder; the braces close the file before the
        // next run.
        std::ifstream from(CORVANE_PLUGIN_PATH, std::ios::binary);
        std::ofstream to(scratch.file("vst/corvane.so"), std::ios::binary);
        to << from.rdbuf();
    }
    const RunResult installed = runHost({"info"}, environment, lonely);
    ASSERT_EQ(installed.status, 0) << "A plug-in in $VST_PATH should be found: " << installed.err;
    // The reported path must be the full path where it was found.
    EXPECT_NE(installed.out.find("plug-in: " + scratch.file("vst/corvane.so")), std::string::npos) << installed.out;
}

}  // namespace
