// The editor on a real X server: in `corvane-host gui`, driven by real pointer
// input (xdotool), drags, clicks and wheel turns reach the host as edit
// gestures and automation and the window's pixels follow; a click on the
// synthesis button reaches the host only as a changed state; host automation
// and restored programs typed into the host move knobs, displays and the
// synthesis button; the host closes cleanly. And many opens and closes leave
// the server as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/value_texts.h"
#include "effect/vazoz_evi.h"
#include "tests/support/x11_test_host.h"
#include "tests/toolkit/pixel_helpers.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

// Passed to posix_spawn so that the host process inherits this test's environment.
extern char** environ;

namespace {

using toolkit::CArea;
using toolkit::CSpot;
using toolkit::platform::RasterSurface;
using namespace std::chrono_literals;

// --- the host program, its input and its output ------------------------------

class GuiHost {
public:
    // Spawns the host in `gui` mode with its stdin and stdout on two pipes; on a pipe failure
    // nothing is started, and on a spawn failure pid becomes -1, so running() reports false in
    // both cases.
    GuiHost() {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the read end of `in` becomes stdin and the write end of `out` becomes
        // stdout; the parent's ends are closed there, so the child holds no copy of them.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(CORVANE_HOST), const_cast<char*>("--plugin"),
                        const_cast<char*>(CORVANE_PLUGIN_PATH), const_cast<char*>("gui"), nullptr};
        if (posix_spawn(&pid, CORVANE_HOST, &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends, so the reader sees end of file once the child exits
        // and its stdout closes.
        close(in[0]);
        close(out[1]);
        input = in[1];
        // Splits stdout into lines at '\n', appends each complete line under the lock and wakes
        // waitFor; a last line with no '\n' is never stored.
        reader = std::thread([this, fd = out[0]] {
            std::string pending;
            char buffer[512];
            ssize_t got;
            while ((got = read(fd, buffer, sizeof buffer)) > 0) {
                pending.append(buffer, size_t(got));
                for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    std::lock_guard<std::mutex> hold(lock);
                    lines.push_back(pending.substr(0, end));
                    pending.erase(0, end + 1);
                    arrived.notify_all();
                }
            }
            close(fd);
        });
    }
    ~GuiHost() {
        // The child is stopped first: the reader ends only at end of file, so joining it while the
        // child still runs could block.
        stop(SIGTERM);
        if (input >= 0)
            close(input);
        if (reader.joinable())
            reader.join();
    }

    bool running() const { return pid > 0; }
    // Waits for a line equal to `text` after line `from`; its index, or -1.
    int waitFor(const std::string& text, size_t from = 0, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> hold(lock);
        int found = -1;
        arrived.wait_for(hold, limit, [&] {
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i] == text) {
                    found = int(i);
                    return true;
                }
            return false;
        });
        return found;
    }
    // Returns a copy taken under the lock, so callers can scan it while the reader keeps
    // appending.
    std::vector<std::string> output() {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
    // Tests take this as their `from` mark before acting, so that earlier lines are ignored.
    size_t lineCount() {
        std::lock_guard<std::mutex> hold(lock);
        return lines.size();
    }
    void say(const std::string& line) {
        const std::string text = line + "\n";
        // A short write fails the current test.
        EXPECT_EQ(write(input, text.data(), text.size()), ssize_t(text.size()));
    }
    // Sends the signal and waits for the exit; the exit status, or -1.
    int stop(int signal) {
        // Blocks until the child exits; a death by a signal also answers -1, so only a normal exit
        // yields a status.
        if (pid <= 0)
            return -1;
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Polls without blocking every 20 ms; answers the exit status, -1 for a death by a signal, or
    // -2 while the child still runs at the limit, in which case pid is kept so the destructor
    // still stops it.
    int waitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -2;
    }

private:
    // pid is -1 when no child runs; `input` is the write end of the child's stdin; `lines` holds
    // every complete stdout line, guarded by `lock` and signalled through `arrived`.
    pid_t pid = -1;
    int input = -1;
    std::thread reader;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> lines;
};

// Runs the tool through the shell; a nonzero status is a fatal failure, but the ASSERT returns
// only from this helper, so the caller keeps running.
void xdotool(const std::string& arguments) {
    const std::string command = std::string(CORVANE_XDOTOOL) + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A real drag: press, move in steps (each one the knob's loop sees), release.
void drag(CSpot from, CSpot to) {
    xdotool("mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1");
    for (int step = 1; step <= 4; ++step) {
        std::this_thread::sleep_for(60ms);
        // Four equal steps: from (75, 157) to (75, 57) the pointer goes to y 132, 107, 82 and 57,
        // with a pause before each move and a longer one before the release.
        const int32_t x = from.x + (to.x - from.x) * step / 4;
        const int32_t y = from.y + (to.y - from.y) * step / 4;
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
    }
    std::this_thread::sleep_for(150ms);
    xdotool("mouseup 1");
}

// --- what the server shows -----------------------------------------------------

// The root window's pixels in `area` (the host window lies at the screen's
// top-left, so these are the editor's coordinates).
RasterSurface grab(x11test::TestHost& host, const CArea& area) {
    // The surface is left blank when the server returns no image.
    RasterSurface surface(area.width(), area.height());
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(host.connection(),
                            xcb_get_image(host.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, host.root(), int16_t(area.left),
                                          int16_t(area.top), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            nullptr);
    if (!reply)
        return surface;
    // Each pixel is read as a 32-bit word in rows exactly the area's width wide, and the top byte
    // is masked off so that only the 24-bit colour is compared.
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
    for (int32_t y = 0; y < area.height(); ++y)
        for (int32_t x = 0; x < area.width(); ++x)
            surface.setPixel(x, y, data[size_t(y) * size_t(area.width()) + size_t(x)] & 0xFFFFFF);
    free(reply);
    return surface;
}

// Waits until `check` answers an empty text for the grabbed area; the last
// answer otherwise.
std::string waitForPixels(x11test::TestHost& host, const CArea& area,
                          const std::function<std::string(const RasterSurface&)>& check) {
    std::string last;
    // A fresh grab every 30 ms, up to 250 times, since the editor repaints on its own schedule;
    // the text of the last try is what a failing test reports.
    for (int i = 0; i < 250; ++i) {  // up to about 7.5 s on a busy machine
        last = check(grab(host, area));
        if (last.empty())
            return last;
        std::this_thread::sleep_for(30ms);
    }
    return last;
}

// Empty when `shown` (grabbed at `area`) equals the image `image` of a strip.
std::string matchesStripImage(const RasterSurface& shown, int32_t stripId, int32_t imageHeight, int32_t image) {
    toolkit::CBitmap strip(stripId);
    for (int32_t y = 0; y < shown.height(); ++y)
        for (int32_t x = 0; x < shown.width(); ++x) {
            // Image n of a strip whose images are imageHeight tall starts at row n * imageHeight;
            // for image 38 and height 48 that is rows 1824 to 1871. Rows past the strip's end are
            // not compared.
            const int32_t row = image * imageHeight + y;
            if (row < strip.getHeight() && shown.pixel(x, y) != strip.getPixels()->pixel(x, row))
                return "not image " + std::to_string(image) + " at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ")";
        }
    return {};
}

int32_t knobImage(float value, int32_t imageHeight, int32_t images) {
    // Scales the value to a pixel offset in the strip, truncates it, and divides back to a frame
    // index: with height 48 and 39 images, 1.0 gives 1824 / 48 = 38, and 16/24 gives 1216 / 48 =
    // 25.
    return int32_t(float(imageHeight * (images - 1)) * value) / imageHeight;
}

// Empty when a display (grabbed at its area) shows `text` in the editor's style.
std::string matchesDisplay(const RasterSurface& shown, const CArea& area, int32_t font, const char* text) {
    // The expected display is drawn into a full 640 by 400 surface at the area's own coordinates,
    // so text position and clipping match the editor's; only the area is compared afterwards.
    RasterSurface expected(640, 400);
    auto* context = new toolkit::CDrawContext(nullptr, nullptr, &expected);
    context->setFillColour(toolkit::CRgb(168, 203, 131, 0));
    context->fillRect(area);
    // A one-pixel black border on the area's inner edge, with right and bottom taken as exclusive.
    context->setLineColour(toolkit::CRgb(0, 0, 0, 0));
    context->moveTo(CSpot(area.left, area.top));
    context->lineTo(CSpot(area.right - 1, area.top));
    context->lineTo(CSpot(area.right - 1, area.bottom - 1));
    context->lineTo(CSpot(area.left, area.bottom - 1));
    context->lineTo(CSpot(area.left, area.top));
    context->setClipArea(area);
    context->setFont(font, 0);
    context->setFontColour(toolkit::CRgb(0, 0, 0, 0));
    context->drawString(text, area, false, 1);
    context->release();
    for (int32_t y = 0; y < area.height(); ++y)
        for (int32_t x = 0; x < area.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(area.left + x, area.top + y))
                return std::string("not \"") + text + "\" at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

// The automation values sent for `index` after line `from`.
std::vector<float> automated(const std::vector<std::string>& lines, int32_t index, size_t from = 0) {
    std::vector<float> values;
    // The trailing space keeps index 1 from also matching 'automate 12 ...'; rfind at position 0
    // is a starts-with test.
    const std::string prefix = "automate " + std::to_string(index) + " ";
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0)
            values.push_back(std::stof(lines[i].substr(prefix.size())));
    return values;
}

// Areas are (left, top, right, bottom) in editor coordinates with right and bottom exclusive; each
// button area is 24 by 18, the height of one image of strip 129.
const CArea kBarProbe(392, 60, 398, 64);  // inside the first bar
const CArea kShiftKnob1(51, 133, 99, 181);
const CArea kShiftKnob2(128, 133, 176, 181);
const CArea kShiftDisplay1(46, 196, 100, 214);
const CArea kShiftDisplay2(122, 195, 176, 213);
const CArea kButton(423, 354, 447, 372);
const CArea kSynthesisButton(423, 326, 447, 344);
const CArea kLimitRow(388, 205, 603, 254);
const CArea kLimitKnob2(442, 205, 488, 254);
const CArea kLimitDisplay2(440, 263, 482, 279);

std::string colourIs(const RasterSurface& s, uint32_t colour) {
    // Checks the whole grabbed surface against one colour through firstMismatch, whose text
    // waitForPixels takes as the failure.
    return toolkit_test::firstMismatch(s, CArea(0, 0, s.width(), s.height()), colour);
}

class EditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x11test::ensureDisplay()) << "An X server is needed.";
        ASSERT_TRUE(x11.ok());
        // Counted before the host starts, so TearDown can prove that the host and its editor left
        // no window behind.
        windowsBefore = x11.countWindows();
        gui = std::make_unique<GuiHost>();
        ASSERT_TRUE(gui->running());
        // Waits first for the host's 'open' line, then for the default bar colour, so that every
        // test starts from a painted editor.
        ASSERT_GE(gui->waitFor("open"), 0) << "The editor should open in the host's window.";
        ASSERT_EQ(waitForPixels(x11, kBarProbe, [](const RasterSurface& s) { return colourIs(s, 0x4A8B28); }), "")
            << "The editor should paint its first bar at the defaults.";
    }
    void TearDown() override {
        // A test that already ended the host skips this; otherwise SIGTERM must end it with status
        // 0.
        if (gui && gui->running()) {
            EXPECT_EQ(gui->stop(SIGTERM), 0) << "The host should end cleanly on SIGTERM.";
        }
        // Resetting joins the reader thread before the server is synced and its windows are
        // counted.
        gui.reset();
        x11.sync();
        EXPECT_EQ(x11.countWindows(), windowsBefore) << "No window should be left behind.";
    }

    x11test::TestHost x11;
    std::unique_ptr<GuiHost> gui;
    size_t windowsBefore = 0;
};

TEST_F(EditorGui, DraggingAShiftKnobUpSendsOneGestureEndingAtTheTop) {
    // `from` fences off lines printed before this test acts, such as the 'open' line.
    const size_t from = gui->lineCount();
    drag(CSpot(75, 157), CSpot(75, 57));
    const int end = gui->waitFor("endEdit 0", from);
    ASSERT_GE(end, 0) << "The drag should end its gesture.";
    // The snapshot is taken after endEdit arrived, so it holds every automation line of the
    // gesture.
    const auto lines = gui->output();
    // This returns at once: a beginEdit printed before the endEdit is already among the received
    // lines.
    const int begin = gui->waitFor("beginEdit 0", from);
    ASSERT_GE(begin, 0);
    EXPECT_LT(begin, end);
    // Values are read from the beginEdit on, so the last one is the drag's final value.
    const std::vector<float> values = automated(lines, 0, size_t(begin));
    ASSERT_FALSE(values.empty()) << "The drag should automate parameter 0.";
    EXPECT_FLOAT_EQ(values.back(), 1.0f) << "100 px up from the middle reaches the top.";
    // A 0 ms wait scans the received lines once, so -1 shows that no second beginEdit followed the
    // first.
    EXPECT_EQ(gui->waitFor("beginEdit 0", size_t(begin) + 1, 0ms), -1) << "One gesture, one beginEdit.";
    EXPECT_EQ(waitForPixels(x11, kBarProbe, [](const RasterSurface& s) { return colourIs(s, 0x7CFE39); }), "")
        << "The first bar should turn the colour of 12 semitones up.";
    // Strip 100 has images 48 px tall; image 38 is the frame for 1.0 (see knobImage).
    EXPECT_EQ(waitForPixels(x11, kShiftKnob1, [](const RasterSurface& s) { return matchesStripImage(s, 100, 48, 38); }),
              "");
    EXPECT_EQ(waitForPixels(x11, kShiftDisplay1,
                            [](const RasterSurface& s) { return matchesDisplay(s, kShiftDisplay1, 8, "+12.0"); }),
              "");
}

TEST_F(EditorGui, WithTheSwitchOnAShiftSnapsToWholeSemitones) {
    const size_t from = gui->lineCount();
    drag(CSpot(152, 157), CSpot(152, 120));  // 37 px up: 0.685, stored as +4 semitones
    ASSERT_GE(gui->waitFor("endEdit 1", from), 0);
    const std::vector<float> values = automated(gui->output(), 1, from);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 0.685f, 0.01f) << "The host hears the knob's own value.";
    // The knob must show the frame for 16/24 of its range, frame 25, and not the frame for the
    // dragged value of 0.685.
    const int32_t snapped = knobImage(16.0f / 24.0f, 48, 39);
    EXPECT_EQ(
        waitForPixels(x11, kShiftKnob2, [&](const RasterSurface& s) { return matchesStripImage(s, 100, 48, snapped); }),
        "")
        << "The knob should snap to +4 semitones.";
    EXPECT_EQ(waitForPixels(x11, kShiftDisplay2,
                            [](const RasterSurface& s) { return matchesDisplay(s, kShiftDisplay2, 8, "+4.0"); }),
              "");
}

TEST_F(EditorGui, ClickingTheButtonTurnsTheSwitchOffAndShowsIt) {
    const size_t from = gui->lineCount();
    // (435, 363) lies inside kButton, which spans x 423 to 446 and y 354 to 371.
    xdotool("mousemove 435 363 click 1");
    EXPECT_GE(gui->waitFor("automate 12 0", from), 0) << "The click should send the switch's new value.";
    // Image 0 of strip 129 is the off image.
    EXPECT_EQ(waitForPixels(x11, kButton, [](const RasterSurface& s) { return matchesStripImage(s, 129, 18, 0); }), "")
        << "The button should show its off image.";
}

// The lines after `from` that would tell the host of a parameter gesture.
std::vector<std::string> parameterLines(const std::vector<std::string>& lines, size_t from) {
    std::vector<std::string> found;
    for (size_t i = from; i < lines.size(); ++i)
        for (const char* kind : {"automate ", "beginEdit ", "endEdit "})
            if (lines[i].rfind(kind, 0) == 0)
                found.push_back(lines[i]);
    return found;
}

TEST_F(EditorGui, ClickingTheSynthesisButtonChoosesCleanAndTellsTheHostOnlyThatTheStateChanged) {
    ASSERT_EQ(
        waitForPixels(x11, kSynthesisButton, [](const RasterSurface& s) { return matchesStripImage(s, 129, 18, 0); }),
        "")
        << "Classic at first: the off image.";
    const size_t from = gui->lineCount();
    // (435, 335) lies inside kSynthesisButton.
    xdotool("mousemove 435 335 click 1");
    EXPECT_GE(gui->waitFor("updateDisplay", from), 0) << "The host should hear that the plug-in's state changed.";
    EXPECT_EQ(
        waitForPixels(x11, kSynthesisButton, [](const RasterSurface& s) { return matchesStripImage(s, 129, 18, 1); }),
        "")
        << "The button should show its on image.";
    // The 'mode' command makes the host print the plug-in's current synthesis.
    gui->say("mode");
    EXPECT_GE(gui->waitFor("synthesis mode: clean", from), 0) << "The program the host saves should carry Clean.";
    EXPECT_EQ(parameterLines(gui->output(), from), std::vector<std::string>{})
        << "The synthesis is no parameter: no gesture, no automation.";
    // kButton is the other button; it must keep image 1.
    EXPECT_EQ(matchesStripImage(grab(x11, kButton), 129, 18, 1), "") << "DISC stays on.";
}

TEST_F(EditorGui, AProgramRestoredWithCleanLightsTheSynthesisButton) {
    const size_t from = gui->lineCount();
    gui->say("mode clean");
    EXPECT_EQ(
        waitForPixels(x11, kSynthesisButton, [](const RasterSurface& s) { return matchesStripImage(s, 129, 18, 1); }),
        "")
        << "The button should follow the restored program.";
    gui->say("mode");
    ASSERT_GE(gui->waitFor("synthesis mode: clean", from), 0);
    // The search starts at `from`, so any updateDisplay since the restore fails this check.
    EXPECT_EQ(gui->waitFor("updateDisplay", from, 0ms), -1) << "The host made the change; it is not told back.";
    gui->say("mode classic");
    EXPECT_EQ(
        waitForPixels(x11, kSynthesisButton, [](const RasterSurface& s) { return matchesStripImage(s, 129, 18, 0); }),
        "");
}

TEST_F(EditorGui, TurningABandLimitKnobMovesOnlyThatLimit) {
    const RasterSurface before = grab(x11, kLimitRow);
    const size_t from = gui->lineCount();
    // A 20 px drag up on the second band-limit knob, which is parameter 9.
    drag(CSpot(465, 229), CSpot(465, 209));
    ASSERT_GE(gui->waitFor("endEdit 9", from), 0);
    const std::vector<float> values = automated(gui->output(), 9, from);
    ASSERT_FALSE(values.empty());
    // The display shows whole Hz: the value maps linearly onto 1200 to 11000 Hz and is truncated,
    // so 0.5 gives 9800 * 0.5 + 1200 = 6100.
    const int32_t hz = int32_t(double(11000 - 1200) * double(values.back()) + 1200.0);
    char text[16];
    hzToString(float(hz), text);
    EXPECT_EQ(waitForPixels(x11, kLimitDisplay2,
                            [&](const RasterSurface& s) { return matchesDisplay(s, kLimitDisplay2, 4, text); }),
              "")
        << "The display should show the whole-Hz limit " << hz;
    const RasterSurface after = grab(x11, kLimitRow);
    for (int32_t y = 0; y < after.height(); ++y)
        for (int32_t x = 0; x < after.width(); ++x) {
            // Only columns within the turned knob's span may change; every other pixel of the row
            // must equal the grab taken before the drag.
            const bool turned = x + kLimitRow.left >= kLimitKnob2.left && x + kLimitRow.left < kLimitKnob2.right;
            if (!turned) {
                ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << "Other band-limit knobs should stay put.";
            }
        }
}

TEST_F(EditorGui, OneWheelNotchOnAVolumeKnobSendsOneChange) {
    const size_t from = gui->lineCount();
    // Button 5 is one wheel notch down over the volume knob; its gesture, on parameter 4, must
    // carry exactly one automation line, with the value 0.9.
    xdotool("mousemove 74 308 click 5");
    ASSERT_GE(gui->waitFor("endEdit 4", from), 0);
    const std::vector<float> values = automated(gui->output(), 4, from);
    ASSERT_EQ(values.size(), 1u) << "One notch, one automation.";
    EXPECT_NEAR(values[0], 0.9f, 1e-6f);
}

TEST_F(EditorGui, HostAutomationMovesKnobAndDisplayButNotTheBarsColourOrTheButton) {
    // 'set' lines make the host automate a parameter: Shift 1 to +12 semitones and DISC to 0.
    gui->say("set Shift 1=+12st");
    gui->say("set DISC=0");
    EXPECT_EQ(waitForPixels(x11, kShiftKnob1, [](const RasterSurface& s) { return matchesStripImage(s, 100, 48, 38); }),
              "");
    EXPECT_EQ(waitForPixels(x11, kShiftDisplay1,
                            [](const RasterSurface& s) { return matchesDisplay(s, kShiftDisplay1, 8, "+12.0"); }),
              "");
    // Checked once without waiting, after the knob and display have already caught up.
    EXPECT_EQ(colourIs(grab(x11, kBarProbe), 0x4A8B28), "") << "The bar keeps its colour.";
    EXPECT_EQ(matchesStripImage(grab(x11, kButton), 129, 18, 1), "") << "The button stays on.";
}

TEST_F(EditorGui, ClosingTheWindowEndsTheHostCleanly) {
    // The window manager's close: a delete request to the host's window.
    xcb_window_t hostWindow = XCB_NONE;
    // The host's window is found among the root's children by a title starting with corvane-host;
    // if several match, the last one wins.
    for (xcb_window_t w : x11.children(x11.root()))
        if (x11.textProperty(w, XCB_ATOM_WM_NAME).rfind("corvane-host", 0) == 0)
            hostWindow = w;
    ASSERT_NE(hostWindow, XCB_NONE) << "The host's window should be found by its title.";
    // Interns an atom by name and answers XCB_ATOM_NONE when the server sends no reply.
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            x11.connection(), xcb_intern_atom(x11.connection(), 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return a;
    };
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, as a window manager sends when a
    // window is closed.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = hostWindow;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    // Sent straight to the host's window with no event mask, so only that window's owner receives
    // it; sync ensures it reached the server before the wait begins.
    xcb_send_event(x11.connection(), 0, hostWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    x11.sync();
    EXPECT_EQ(gui->waitForExit(5000ms), 0) << "The host should exit with status 0.";
    // The 'closed' line may be anywhere in the output.
    EXPECT_GE(gui->waitFor("closed", 0, 1000ms), 0);
}

}  // namespace

namespace {

// A host callback that answers audioMasterVersion with 2400 and everything else with 0, recording
// nothing.
intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST(EditorOnTheServer, TwoHundredOpensAndClosesKeepTheServerLevel) {
    ASSERT_TRUE(x11test::ensureDisplay());
    x11test::TestHost x11;
    ASSERT_TRUE(x11.ok());
    const xcb_window_t parent = x11.makeWindow(0, 0, 640, 400);
    auto* effect = new VazozEvi(quietHost);
    // One cycle first, so that the connection and its shared memory exist.
    ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{parent}), 0), 1);
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0);
    x11.sync();
    // The counts after the first cycle are the level that all 200 later cycles must return to.
    const size_t windows = x11.countWindows();
    const size_t segments = x11test::countSharedMemorySegments();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{parent}), 0), 1)
            << "open " << i;
        // One idle between each open and close, so every cycle also runs the editor's idle path.
        effect->dispatcher(effEditIdle, 0, 0, nullptr, 0);
        effect->dispatcher(effEditClose, 0, 0, nullptr, 0);
    }
    x11.sync();
    EXPECT_EQ(x11.countWindows(), windows) << "Every editor window should be gone again.";
    EXPECT_EQ(x11test::countSharedMemorySegments(), segments) << "No shared memory should be left behind.";
    // The editor's window is a child of `parent`; none may remain after the last close.
    EXPECT_EQ(x11.children(parent).size(), 0u) << "The host's window should be empty after the last close.";
    delete effect;
    EXPECT_EQ(x11.drainErrors(), 0u) << "The server should report no error.";
}

}  // namespace
