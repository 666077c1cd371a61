// corvane-host: try or script the plug-in without a DAW.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/host_error.h"

namespace {

// Exit status for a usage error and for any caught failure; 0 is returned only on success or after
// --help.
constexpr int kFailure = 2;

// Reads leading --plugin options and stops at the first other word, which becomes the command.
// Every word after the command goes to it unchanged. Errors are thrown rather than returned, so
// main can report them.
int run(int argc, char** argv) {
    HostOptions options;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string word = argv[at];
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (word == "--plugin") {
            if (at + 1 >= argc) {
                throw HostError("--plugin needs the path of a plug-in file");
            }
            options.pluginPath = argv[++at];
        } else if (word.rfind("--plugin=", 0) == 0) {
            // Handles the joined spelling: "--plugin=fx.so" yields "fx.so", while "--plugin="
            // yields an empty path that the check below refuses.
            options.pluginPath = word.substr(std::strlen("--plugin="));
        } else {
            break;
        }
        // Runs after either spelling, so an empty path from "--plugin ''" is refused as well.
        if (options.pluginPath.empty()) {
            throw HostError("--plugin needs the path of a plug-in file");
        }
    }
    if (at >= argc) {
        std::fputs(kUsage, stderr);
        return kFailure;
    }
    const std::string command = argv[at];
    // For "render a b", the command is render and the arguments are {a, b}.
    const std::vector<std::string> arguments(argv + at + 1, argv + argc);
    if (command == "info") {
        runInfo(options, arguments);
    } else if (command == "render") {
        runRender(options, arguments);
    } else if (command == "spectrogram") {
        runSpectrogram(options, arguments);
    } else if (command == "demo") {
        runDemo(options, arguments);
    } else if (command == "screenshot") {
        runScreenshot(options, arguments);
    } else if (command == "gui") {
        runGui(options, arguments);
    } else {
        throw HostError("unknown command '" + command +
                        "' (commands: info, render, spectrogram, demo, screenshot, gui; see --help)");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const HostError& error) {
        // Flushes partial normal output first, so the error line follows it when both streams
        // share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "corvane-host: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "corvane-host: failed: %s\n", error.what());
    }
    // Reached only after an exception has been caught and reported.
    return kFailure;
}
