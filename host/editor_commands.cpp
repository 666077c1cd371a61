// The commands that show the plug-in's editor: screenshot (drawn without a
// display) and gui (in a window of the host's own).
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

#include "host/commands.h"
#include "host/host_error.h"
#include "host/host_window.h"
#include "host/parameter_settings.h"
#include "host/plugin_instance.h"
#include "host/raster_image.h"
#include "host/synthesis_mode.h"
#include "shell/editor_picture.h"

namespace {

// How often the editor gets its idle call: about 30 times a second, as hosts do.
constexpr long kIdleIntervalNanoseconds = 33'000'000;

// The editor's size as the plug-in reports it; throws when it has no editor.
ERect editorRect(PluginInstance& plugin) {
    // The plug-in fills in this pointer through effEditGetRect, and the function returns a copy of
    // what it points at, so callers never keep the pointer itself.
    ERect* rect = nullptr;
    // The checks run in order: the editor flag, the dispatch result, a null rectangle, then a
    // positive width and height. Because of short-circuiting, effEditGetRect is never sent to a
    // plug-in without the flag. Every failure gives the same error.
    if ((plugin.record()->flags & effFlagsHasEditor) == 0 || plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 ||
        rect == nullptr || rect->right - rect->left <= 0 || rect->bottom - rect->top <= 0) {
        throw HostError("the plug-in has no editor");
    }
    return *rect;
}

// Words of the form --set P=V (or --set=P=V), --mode M (or --mode=M) and
// other words.
struct EditorCommandLine {
    std::vector<std::string> positional;
    std::vector<std::string> settings;
    std::string mode;  // empty: the plug-in's own
};

// Words are scanned left to right. Each --set adds to the list in order, and a later --mode
// replaces an earlier one. Any other word starting with "--" throws, but "-" or "-x" counts as
// positional. For example, {"out.png", "--set", "gain=2", "--mode=x"} gives positional {out.png},
// settings {gain=2} and mode x.
EditorCommandLine parseEditorCommandLine(const std::string& command, const std::vector<std::string>& words) {
    EditorCommandLine line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--set") {
            if (i + 1 >= words.size()) {
                throw HostError(command + ": --set needs a value");
            }
            // Incrementing i here means the value is never parsed again as a word of its own, so a
            // value may itself begin with "--".
            line.settings.push_back(words[++i]);
        } else if (word.rfind("--set=", 0) == 0) {
            // 6 is the length of "--set=". A bare "--set=" adds an empty setting, which is passed
            // on unchanged.
            line.settings.push_back(word.substr(6));
        } else if (word == "--mode") {
            if (i + 1 >= words.size()) {
                throw HostError(command + ": --mode needs a value");
            }
            line.mode = words[++i];
        } else if (word.rfind("--mode=", 0) == 0) {
            // 7 is the length of "--mode=". A bare "--mode=" leaves the mode empty, which the
            // commands treat as keeping the plug-in's own.
            line.mode = word.substr(7);
        } else if (word.rfind("--", 0) == 0) {
            throw HostError(command + ": unknown option " + word + " (see corvane-host --help)");
        } else {
            line.positional.push_back(word);
        }
    }
    return line;
}

// One line per request of the plug-in, written at once, so that a program
// reading the output sees each as it happens.
void printCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Known opcodes are printed by name. Any other opcode prints as "request" followed by its raw
    // opcode, index, value and opt.
    switch (opcode) {
        case audioMasterAutomate:
            std::printf("automate %d %.9g\n", index, static_cast<double>(opt));
            break;
        case audioMasterBeginEdit:
            std::printf("beginEdit %d\n", index);
            break;
        case audioMasterEndEdit:
            std::printf("endEdit %d\n", index);
            break;
        case audioMasterIdle:
            std::printf("idle\n");
            break;
        case audioMasterVersion:
            std::printf("version\n");
            break;
        case audioMasterSizeWindow:
            std::printf("sizeWindow %d %ld\n", index, static_cast<long>(value));
            break;
        case audioMasterCanDo:
            // A null string pointer prints as an empty word after "canDo".
            std::printf("canDo %s\n", ptr ? static_cast<const char*>(ptr) : "");
            break;
        case audioMasterUpdateDisplay:
            std::printf("updateDisplay\n");
            break;
        default:
            std::printf("request %d %d %ld %.9g\n", opcode, index, static_cast<long>(value), static_cast<double>(opt));
            break;
    }
    // Standard output is buffered when it is not a terminal, so without this flush a program
    // reading through a pipe would receive lines late and in batches.
    std::fflush(stdout);
}

// Lines on standard input play the host's side: "set P=V" sets a parameter as
// --set does, as automation would; "mode M" sets the synthesis through the
// program chunk, as a host restoring a project does; "mode" prints the
// synthesis that the chunk carries ("synthesis mode: M"), as a host saving
// one would read it. Reads what has arrived without waiting; false once the
// input has ended.
class HostScript {
public:
    // Once the input has ended, this returns false at once without polling again. The gui loop
    // ignores the result, so the end of input does not close the window.
    bool poll(PluginInstance& plugin) {
        if (ended) {
            return false;
        }
        // A zero timeout means poll never blocks, so the editor's idle calls keep their pace.
        // POLLHUP is also accepted so that the read can see the end of input, where it returns 0.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        while (::poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                ended = true;
                return false;
            }
            // A line split across reads waits in pending until its newline arrives. For example,
            // reading "set a=1\nmo" runs "set a=1" and keeps "mo".
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                run(plugin, pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        return true;
    }

private:
    // Errors are printed here and then swallowed, so one bad line does not end the gui session.
    // Empty lines are skipped. A bare "set" falls through to the unknown-line error.
    static void run(PluginInstance& plugin, const std::string& line) {
        try {
            if (line.rfind("set ", 0) == 0) {
                applySettings(plugin, {line.substr(4)});
            } else if (line.rfind("mode ", 0) == 0) {
                setSynthesisMode(plugin, line.substr(5));
            } else if (line == "mode") {
                const std::string mode = readSynthesisMode(plugin);
                // An empty result from readSynthesisMode is reported as "none offered".
                std::printf("synthesis mode: %s\n", mode.empty() ? "none offered" : mode.c_str());
                std::fflush(stdout);
            } else if (!line.empty()) {
                throw HostError("unknown line '" + line + "' (expected: set P=V, mode M or mode)");
            }
        } catch (const HostError& error) {
            std::fprintf(stderr, "corvane-host: %s\n", error.what());
        }
    }

    std::string pending;
    bool ended = false;
};

// A signal handler may only write a volatile sig_atomic_t. The gui loop reads this flag on every
// pass.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

}  // namespace

// The pixel buffer holds width times height 32-bit words, filled row by row. The plug-in's
// vendor-specific reply must be exactly 1 for the picture to count.
void writeEditorPicture(PluginInstance& plugin, const std::string& path) {
    const ERect rect = editorRect(plugin);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Both sides are widened to size_t before multiplying, so a large editor cannot overflow int.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    EditorPicture picture{pixels.data(), width, height, width};
    if (plugin.dispatch(effVendorSpecific, kEditorPictureRequest, 0, &picture) != 1) {
        throw HostError("the plug-in cannot draw its editor without a window");
    }
    RasterImage image(width, height, Rgb{});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bits 16 to 23 hold red, 8 to 15 green and 0 to 7 blue, and the top byte is dropped.
            // For example, 0x00FF8000 becomes (255, 128, 0).
            const uint32_t p =
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            image.set(x, y, Rgb{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
        }
    }
    image.writePng(path);
}

void runScreenshot(const HostOptions& options, const std::vector<std::string>& arguments) {
    const EditorCommandLine line = parseEditorCommandLine("screenshot", arguments);
    if (line.positional.size() != 1) {
        throw HostError("screenshot needs the picture to write: screenshot OUT.png [--set P=V]... [--mode M]");
    }
    // With no plug-in path given, findDefaultLibrary picks the library.
    const std::string path = options.pluginPath.empty() ? PluginInstance::findDefaultLibrary() : options.pluginPath;
    PluginInstance plugin(path);
    // The mode is set first, and the --set values are applied after it.
    if (!line.mode.empty()) {
        setSynthesisMode(plugin, line.mode);
    }
    applySettings(plugin, line.settings);
    writeEditorPicture(plugin, line.positional[0]);
    std::printf("picture: %s\n", line.positional[0].c_str());
}

void runGui(const HostOptions& options, const std::vector<std::string>& arguments) {
    const EditorCommandLine line = parseEditorCommandLine("gui", arguments);
    if (!line.positional.empty()) {
        throw HostError("gui takes no file: gui [--set P=V]... [--mode M]");
    }
    const std::string path = options.pluginPath.empty() ? PluginInstance::findDefaultLibrary() : options.pluginPath;
    // The observer is installed before the plug-in is constructed, so requests made while it loads
    // are printed too.
    PluginInstance::observeCallbacks(printCallback);
    PluginInstance plugin(path);
    if (!line.mode.empty()) {
        setSynthesisMode(plugin, line.mode);
    }
    applySettings(plugin, line.settings);
    const ERect rect = editorRect(plugin);

    // SIGINT and SIGTERM only set the flag instead of ending the process. The loop can then exit
    // normally, send effEditClose and destroy the window.
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    {
        // The window lives in its own block, so its destructor runs after effEditClose and before
        // "closed" is printed.
        HostWindow window(rect.right - rect.left, rect.bottom - rect.top,
                          "corvane-host: " + plugin.text(effGetEffectName));
        if (plugin.dispatch(effEditOpen, 0, 0, window.handle()) == 0) {
            throw HostError("the plug-in's editor did not open");
        }
        std::printf("open\n");
        std::fflush(stdout);
        HostScript script;
        // Each pass handles window events, then script lines, then the editor's idle call, then a
        // sleep of about 33 ms. It stops on a signal or once the window is closed or destroyed.
        while (!stopRequested && window.handleEvents()) {
            script.poll(plugin);
            plugin.dispatch(effEditIdle);
            const timespec pause{0, kIdleIntervalNanoseconds};
            // A signal cuts the sleep short, and the flag is checked at the top of the next pass.
            nanosleep(&pause, nullptr);
        }
        plugin.dispatch(effEditClose);
    }
    std::printf("closed\n");
    std::fflush(stdout);
    PluginInstance::observeCallbacks(nullptr);
}
