// Reads what a host sees of the plug-in (the record, every parameter's name,
// label and display text at five values), renders a sine through
// processReplacing and draws the editor. Built for Linux and for Windows: the
// Linux build writes the reference, the Windows build (run under Wine)
// compares itself with it, and also opens the editor in a window of its own
// and reads the screen back.
//
//   plugin_probe write FOLDER     writes FOLDER/record.txt, FOLDER/sine.f32
//                                 and FOLDER/editor.raw
//   plugin_probe compare FOLDER   exits 0 when the record is the same text, the
//                                 output lies within -90 dB of the reference
//                                 and the editor on screen has its pixels
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "shell/editor_picture.h"
#include "shell/vst_interface.h"
#include "tests/support/library_loader.h"

namespace {

// Rate used for the sine render and for the frequency measurement.
constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlock = 512;
// 172 blocks of 512 samples make 88064 samples, just under the 88200 of two full seconds at 44100
// Hz.
constexpr int32_t kBlocks = 172;  // two seconds
constexpr double kToneHz = 440.0;
// In compare, the output fails when its difference energy relative to the reference is above this
// level.
constexpr double kLimitDb = -90.0;

// What the host hears of edits: begin, automate and end, with their index.
struct HeardEdit {
    // One of audioMasterBeginEdit, audioMasterAutomate or audioMasterEndEdit.
    int32_t opcode;
    int32_t index;
    // The callback's float argument, which for an automate carries the new normalised value.
    float value;
};
// Filled by quietHost and cleared just before the drag, so only the drag's edits are judged.
std::vector<HeardEdit> heardEdits;
// Runs inside the host's idle call, which a control that tracks the mouse
// makes while the button is held.
void (*onHostIdle)() = nullptr;

// The host callback handed to the entry point. It records edit calls, runs onHostIdle on each idle
// call while it is set, answers 2400 to the version query and 0 to everything else.
intptr_t quietHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == audioMasterBeginEdit || opcode == audioMasterAutomate || opcode == audioMasterEndEdit)
        heardEdits.push_back(HeardEdit{opcode, index, opt});
    if (opcode == audioMasterIdle && onHostIdle)
        onHostIdle();
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The buffer is zeroed, so an opcode that writes nothing yields an empty string. The string ends
// at the first zero byte.
std::string text(AEffect* effect, int32_t opcode, int32_t index = 0) {
    char buffer[256] = {};
    effect->dispatcher(effect, opcode, index, 0, buffer, 0.0f);
    return buffer;
}

// The record and the texts as lines of "key: value".
std::string describe(AEffect* effect) {
    // The record's numeric fields come first, then the plug-in's name strings, so any change in
    // either makes the text differ from the reference.
    std::ostringstream out;
    out << "magic: " << effect->magic << "\nparameters: " << effect->numParams << "\nprograms: " << effect->numPrograms
        << "\ninputs: " << effect->numInputs << "\noutputs: " << effect->numOutputs << "\nflags: " << effect->flags
        << "\ndelay: " << effect->initialDelay << "\nunique id: " << effect->uniqueID
        << "\nversion: " << effect->version << "\neffect: " << text(effect, effGetEffectName)
        << "\nvendor: " << text(effect, effGetVendorString) << "\nproduct: " << text(effect, effGetProductString)
        << "\nvendor version: " << effect->dispatcher(effect, effGetVendorVersion, 0, 0, nullptr, 0.0f)
        << "\nprogram: " << text(effect, effGetProgramName) << "\n";
    // Each parameter is set to five values in turn and read back through name, display, label and
    // getParameter. Every parameter is left at 1.0, which is why main renders on a fresh instance.
    for (int32_t index = 0; index < effect->numParams; ++index) {
        // These values are printed with the stream's default formatting, for example "0.25" and
        // "1".
        for (float value : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            effect->setParameter(effect, index, value);
            out << "parameter " << index << " at " << value << ": " << text(effect, effGetParamName, index) << " | "
                << text(effect, effGetParamDisplay, index) << " | " << text(effect, effGetParamLabel, index) << " | "
                << effect->getParameter(effect, index) << "\n";
        }
    }
    return out.str();
}

// A 440 Hz sine with every tap shifted by +7 semitones.
std::vector<float> renderSine(AEffect* effect) {
    // All four taps are set before rate, block size and mains, the order a host keeping the rules
    // would follow.
    for (int32_t tap = 0; tap < 4; ++tap)
        effect->setParameter(effect, tap, 19.0f / 24.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kSampleRate);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    // Every block's output lands back to back in one vector.
    std::vector<float> output(size_t(kBlock) * kBlocks);
    std::vector<float> in(kBlock);
    for (int32_t block = 0; block < kBlocks; ++block) {
        for (int32_t i = 0; i < kBlock; ++i) {
            // Time comes from the absolute sample index, so the phase runs on across blocks. For
            // example, the first sample of block 1 is index 512, at t = 512/44100 s.
            const double t = double(block * kBlock + i) / kSampleRate;
            in[size_t(i)] = float(0.5 * std::sin(2.0 * std::numbers::pi * kToneHz * t));
        }
        float* inputs[1] = {in.data()};
        // Each call writes its own 512-sample slice of the output.
        float* outputs[1] = {output.data() + size_t(block) * kBlock};
        effect->processReplacing(effect, inputs, outputs, kBlock);
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    return output;
}

// The frequency of the output's last second, from its rising zero crossings.
double measuredFrequency(const std::vector<float>& signal) {
    // Only the last 44100 samples (one second) are measured, after the start-up delay has passed.
    const size_t start = signal.size() - size_t(kSampleRate);
    double first = 0.0, last = 0.0;
    int crossings = 0;
    for (size_t i = start + 1; i < signal.size(); ++i) {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
            // Linear interpolation between the two samples. For example, -0.2 followed by 0.3 puts
            // the crossing at (i-1) + 0.2/0.5, that is i - 0.6.
            last = double(i - 1) + double(-signal[i - 1] / (signal[i] - signal[i - 1]));
            if (crossings == 0)
                first = last;
            ++crossings;
        }
    }
    // Between the first and last crossing lie crossings-1 periods. For example, 11 crossings
    // spanning 1000 samples give 10 × 44100 / 1000 = 441 Hz. With fewer than 2 crossings the
    // result is 0.
    return crossings < 2 ? 0.0 : double(crossings - 1) * double(kSampleRate) / (last - first);
}

// The editor as the plug-in draws it without a window (its own request).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// Asks for the editor rectangle and returns an empty picture if there is none. Otherwise it sizes
// the buffer and asks the plug-in to draw into it. If the drawing request does not answer 1, the
// pixels are cleared but the width and height are kept.
Picture editorPicture(AEffect* effect) {
    Picture picture;
    ERect* rect = nullptr;
    if (effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f) == 0 || rect == nullptr)
        return picture;
    picture.width = rect->right - rect->left;
    picture.height = rect->bottom - rect->top;
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    EditorPicture request{picture.pixels.data(), picture.width, picture.height, picture.width};
    if (effect->dispatcher(effect, effVendorSpecific, kEditorPictureRequest, 0, &request, 0.0f) != 1)
        picture.pixels.clear();
    return picture;
}

#if defined(_WIN32)
// Dispatches every pending window message, then sends one editor idle call, about every 10 ms
// until the time is up. The do-while runs the loop at least once, even for a 10 ms call.
void pumpMessages(AEffect* effect, DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        Sleep(10);
    } while (GetTickCount() < end);
}

// Runs xdotool (a program of the machine under Wine) and waits for it.
void xdotool(const char* arguments) {
    char command[512];
    // XDOTOOL is a build-time path. snprintf truncates the command to 512 bytes.
    std::snprintf(command, sizeof command, "%s %s", XDOTOOL, arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // If the process cannot start, it returns silently, and the caller only notices that nothing
    // happened.
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return;
    // Waits at most five seconds for the command to finish.
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Moves the pointer and waits until the system sees it there.
void movePointer(int x, int y) {
    char arguments[64];
    std::snprintf(arguments, sizeof arguments, "mousemove %d %d", x, y);
    xdotool(arguments);
    POINT now{};
    // Polls up to 200 times at 5 ms, about one second, pumping messages so the windows see the
    // movement.
    for (int i = 0; i < 200 && !(GetCursorPos(&now) && now.x == x && now.y == y); ++i) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(5);
    }
}

// The pointer's path over the first shift knob: 100 pixels up in four
// steps, one per idle call of the knob's drag, then the release.
int dragStep = 0;
// Called on each host idle call. The first four calls move the pointer 25 pixels up each time, and
// the fifth releases the button. dragStep is never reset, so one run of the program can make only
// one drag.
void dragOnIdle() {
    if (dragStep < 4) {
        ++dragStep;
        // From 157 this gives 132, 107, 82 and 57: 100 pixels up in all.
        movePointer(75, 157 - 25 * dragStep);
    } else if (dragStep == 4) {
        ++dragStep;
        xdotool("mouseup 1");
    }
}

// The editor opened in a window of this host at the screen's corner, as the
// screen shows it after a second and a half of messages and idle calls; then
// a real drag of the first shift knob. Empty without a display.
std::vector<uint32_t> editorOnScreen(AEffect* effect, int32_t width, int32_t height) {
    // The host window is a popup at the screen's origin with the editor's size, so screen
    // coordinates equal window coordinates. That is why the pointer can be sent to 75,157
    // directly.
    WNDCLASSA hostClass{};
    hostClass.lpfnWndProc = DefWindowProcA;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.lpszClassName = "ProbeHost";
    RegisterClassA(&hostClass);
    HWND host = CreateWindowExA(0, "ProbeHost", "probe", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                hostClass.hInstance, nullptr);
    std::vector<uint32_t> pixels;
    if (!host)
        return pixels;
    if (effect->dispatcher(effect, effEditOpen, 0, 0, host, 0.0f) != 0) {
        pumpMessages(effect, 1500);
        HDC screen = GetDC(host);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, matching the Picture's top row first.
        format.bmiHeader.biHeight = -height;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP copy = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (copy && bits) {
            HGDIOBJ old = SelectObject(memory, copy);
            BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
            // Makes sure the blit has finished before the bits are read.
            GdiFlush();
            const auto* first = static_cast<const uint32_t*>(bits);
            pixels.assign(first, first + size_t(width) * size_t(height));
            for (uint32_t& pixel : pixels)
                pixel &= 0xFFFFFFu;
            SelectObject(memory, old);
            DeleteObject(copy);
        }
        DeleteDC(memory);
        ReleaseDC(host, screen);

        // The pointer is placed on the knob before the press, and the edit list is emptied so only
        // this drag is counted.
        movePointer(75, 157);
        heardEdits.clear();
        onHostIdle = dragOnIdle;
        xdotool("mousedown 1");
        // Pumps for up to 300 rounds of at least 10 ms each, until an end edit is heard. The
        // knob's own idle calls during the drag run dragOnIdle.
        for (int i = 0; i < 300 && (heardEdits.empty() || heardEdits.back().opcode != audioMasterEndEdit); ++i)
            pumpMessages(effect, 10);
        // Reset so later idle callbacks do nothing.
        onHostIdle = nullptr;
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    }
    DestroyWindow(host);
    return pixels;
}
#endif

// Lengths that differ count as the larger length. Otherwise it counts pixels whose low 24 bits
// differ.
size_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means bad usage or a failed load, 1 means a mismatch, 0 means a pass.
    if (argc != 3 || (std::string(argv[1]) != "write" && std::string(argv[1]) != "compare")) {
        std::fprintf(stderr, "usage: %s write|compare FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    std::string error;
    void* library = testhost::openLibrary(CORVANE_PLUGIN_PATH, &error);
    auto entry =
        library ? reinterpret_cast<AEffect* (*)(audioMasterCallback)>(testhost::librarySymbol(library, "VSTPluginMain"))
                : nullptr;
    AEffect* effect = entry ? entry(&quietHost) : nullptr;
    if (!effect) {
        std::fprintf(stderr, "cannot load the plug-in %s %s\n", CORVANE_PLUGIN_PATH, error.c_str());
        return 2;
    }
    // Record, render and editor each use their own instance, opened and closed in turn. The
    // describe pass leaves every parameter at 1.0, and that state must not reach the render.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    const std::string record = describe(effect);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = entry(&quietHost);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    const std::vector<float> output = renderSine(effect);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = entry(&quietHost);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    const Picture picture = editorPicture(effect);
#if defined(_WIN32)
    // The screen capture runs only on Windows and only when the drawing without a window
    // succeeded; that picture's size sets the window's size.
    const std::vector<uint32_t> onScreen =
        picture.pixels.empty() ? std::vector<uint32_t>{} : editorOnScreen(effect, picture.width, picture.height);
#endif
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // Everything needed later has been copied out, so the library can be closed before any file
    // work.
    testhost::closeLibrary(library);
    // Measured in both modes, but only printed, never judged.
    const double frequency = measuredFrequency(output);

    if (std::string(argv[1]) == "write") {
        // Raw native-endian floats and pixels, with no header, so the compare build must read them
        // back on the same byte order.
        std::ofstream(folder + "/record.txt", std::ios::binary) << record;
        std::ofstream(folder + "/sine.f32", std::ios::binary)
            .write(reinterpret_cast<const char*>(output.data()), std::streamsize(output.size() * sizeof(float)));
        std::ofstream(folder + "/editor.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.pixels.data()),
                   std::streamsize(picture.pixels.size() * sizeof(uint32_t)));
        std::printf("wrote the reference: %.2f Hz out for %.0f Hz in\n", frequency, kToneHz);
        return 0;
    }

    std::ifstream recordFile(folder + "/record.txt", std::ios::binary);
    // A missing record file yields an empty string, which is reported as no reference.
    const std::string reference{std::istreambuf_iterator<char>(recordFile), std::istreambuf_iterator<char>()};
    std::ifstream sineFile(folder + "/sine.f32", std::ios::binary);
    // Sized to this run's output, so a shorter reference file leaves the stream failed.
    std::vector<float> expected(output.size());
    sineFile.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * sizeof(float)));
    if (reference.empty() || !sineFile) {
        std::fprintf(stderr, "no reference in %s\n", folder.c_str());
        return 2;
    }
    int status = 0;
    if (record != reference) {
        std::printf("The record or a parameter text differs from the reference.\nHere:\n%s\nReference:\n%s\n",
                    record.c_str(), reference.c_str());
        status = 1;
    } else {
        size_t texts = 0;
        // Every parameter reading starts on a new line with "parameter ", so the count is five per
        // parameter.
        for (size_t at = record.find("\nparameter "); at != std::string::npos; at = record.find("\nparameter ", at + 1))
            ++texts;
        std::printf("record and %zu parameter readings: the same as the reference\n", texts);
    }
    double signalEnergy = 0.0, differenceEnergy = 0.0;
    for (size_t i = 0; i < output.size(); ++i) {
        signalEnergy += double(expected[i]) * expected[i];
        differenceEnergy += (double(output[i]) - expected[i]) * (double(output[i]) - expected[i]);
    }
    const double differenceDb =
        differenceEnergy == 0.0 ? -400.0 : 10.0 * std::log10(differenceEnergy / std::max(signalEnergy, 1e-30));
    if (differenceEnergy == 0.0)
        std::printf("output: %.2f Hz for %.0f Hz in; the same samples as the reference\n", frequency, kToneHz);
    else
        std::printf("output: %.2f Hz for %.0f Hz in; difference from the reference: %.1f dB (limit %.0f dB)\n",
                    frequency, kToneHz, differenceDb, kLimitDb);
    // The negated comparison also fails a NaN result. A silent reference fails as well.
    if (!(differenceDb <= kLimitDb) || signalEnergy == 0.0)
        status = 1;

    std::ifstream editorFile(folder + "/editor.raw", std::ios::binary);
    std::vector<uint32_t> editor(picture.pixels.size());
    editorFile.read(reinterpret_cast<char*>(editor.data()), std::streamsize(editor.size() * sizeof(uint32_t)));
    // A missing picture returns 1 at once, so the on-screen checks are skipped.
    if (picture.pixels.empty() || !editorFile) {
        std::printf("The editor picture is missing here or in the reference.\n");
        return 1;
    }
    // The difference for the picture drawn without a window is printed but does not change the
    // status.
    const size_t drawnApart = differingPixels(picture.pixels, editor);
    std::printf("editor %dx%d drawn without a window: %zu pixels differ from the reference\n", picture.width,
                picture.height, drawnApart);
#if defined(_WIN32)
    if (onScreen.empty()) {
        std::printf("editor on screen: no window could be opened (no display)\n");
        status = 1;
    } else {
        // The captured screen is compared with the same reference, and a single differing pixel
        // fails.
        const size_t shownApart = differingPixels(onScreen, editor);
        std::printf("editor on screen: %zu pixels differ from the reference\n", shownApart);
        if (shownApart != 0)
            status = 1;
        // One gesture on parameter 0: a begin, automation up to the top, an end.
        size_t begins = 0, automations = 0, ends = 0;
        for (const HeardEdit& edit : heardEdits) {
            begins += edit.opcode == audioMasterBeginEdit && edit.index == 0;
            automations += edit.opcode == audioMasterAutomate && edit.index == 0;
            ends += edit.opcode == audioMasterEndEdit && edit.index == 0;
        }
        // The gesture must open with a begin and close with an end.
        const bool ordered = !heardEdits.empty() && heardEdits.front().opcode == audioMasterBeginEdit &&
                             heardEdits.back().opcode == audioMasterEndEdit;
        // -1 stays when no automate was heard, which fails the test below because the last value
        // must be exactly 1.0, the top.
        float last = -1.0f;
        for (const HeardEdit& edit : heardEdits)
            if (edit.opcode == audioMasterAutomate)
                last = edit.value;
        std::printf("xdotool drag of the first shift knob: %zu begin, %zu automate (last %.3f), %zu end\n", begins,
                    automations, double(last), ends);
        if (begins != 1 || ends != 1 || automations == 0 || !ordered || last != 1.0f)
            status = 1;
    }
#endif
    return status;
}
