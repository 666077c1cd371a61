// The Win32 window backend in a window of a test host, under a real X server
// through Wine: the child window the frame makes, its painted pixels, and a
// knob turned by a real pointer (xdotool) whose edit reaches the host as
// begin, automate and end.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps the system headers' short names (byte) out
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/module_handle.h"
#include "tests/support/test_views.h"
#include "toolkit/anim_knob.h"
#include "toolkit/bitmap.h"

namespace {

using testviews::HostLog;
using testviews::TestEditor;
using testviews::TestEffect;
using toolkit::CAnimKnob;
using toolkit::CArea;

constexpr int32_t kTag = 0;
constexpr uint32_t kKnobGrey = 0x808080;

// Edits of the knob go to the effect as a plug-in's editor sends them.
class AutomatingListener : public toolkit::CControlListener {
public:
    explicit AutomatingListener(AudioEffect& owner) : effect(owner) {}
    void valueChanged(toolkit::CDrawContext*, toolkit::CControl* control) override {
        effect.setParameterAutomated(control->getTag(), control->getValue());
    }
    AudioEffect& effect;
};

// Runs xdotool with `arguments` and waits for it to end.
void xdotool(const std::string& arguments) {
    std::string command = std::string(XDOTOOL) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "xdotool did not start: " << GetLastError();
        return;
    }
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA hostClass{};
        hostClass.lpfnWndProc = DefWindowProcA;
        hostClass.hInstance = GetModuleHandleA(nullptr);
        hostClass.lpszClassName = "CorvaneTestHost";
        RegisterClassA(&hostClass);
        host = CreateWindowExA(0, "CorvaneTestHost", "host", WS_POPUP | WS_VISIBLE, 100, 80, 320, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        savedMode = knobMode;
        testviews::currentHost = &hostLog;
        editor = new TestEditor(&effect, 320, 200);  // the effect owns it
        ASSERT_TRUE(editor->open(host)) << "The editor should open in the host's window.";
        editor->setKnobMode(2);
        toolkit::platform::RasterSurface pixels(48, 39 * 48);
        pixels.fillAll(kKnobGrey);
        toolkit::CBitmap* strip = new toolkit::CBitmap(std::move(pixels));
        knob = new CAnimKnob(CArea(50, 50, 98, 98), &listener, kTag, 39, 48, strip);
        strip->release();
        knob->setValue(0.2f);
        editor->getFrame()->addView(knob);
        child = FindWindowExA(host, nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr) << "The frame should have made a child window.";
        ASSERT_TRUE(runHostUntil([&] { return pixelAt(60, 60) == kKnobGrey; }))
            << "The first paint should show the knob.";
    }
    void TearDown() override {
        if (editor)
            editor->close();
        if (host)
            DestroyWindow(host);
        testviews::currentHost = nullptr;
        knobMode = savedMode;
    }

    // The host's message loop with its editor idle calls, until `done` holds
    // or 5 s pass.
    bool runHostUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            editor->idle();
            if (done())
                return true;
            Sleep(10);
        }
        return false;
    }
    // The colour on screen in the child window, as 0x00RRGGBB.
    uint32_t pixelAt(int x, int y) {
        HDC dc = GetDC(child);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(child, dc);
        return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
    }
    POINT onScreen(int x, int y) {
        POINT where{x, y};
        ClientToScreen(child, &where);
        return where;
    }
    bool pointerAt(POINT where) {
        POINT now{};
        return GetCursorPos(&now) && now.x == where.x && now.y == where.y;
    }
    // Moves the pointer and waits until the system sees it there.
    void movePointer(POINT where) {
        xdotool("mousemove " + std::to_string(where.x) + " " + std::to_string(where.y));
        for (int i = 0; i < 200 && !pointerAt(where); ++i) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            Sleep(5);
        }
    }

    HostLog hostLog;
    TestEffect effect;
    AutomatingListener listener{effect};
    TestEditor* editor = nullptr;
    CAnimKnob* knob = nullptr;
    HWND host = nullptr;
    HWND child = nullptr;
    int32_t savedMode = 0;
};

TEST_F(Win32Window, TheFrameIsAPaintedChildOfItsClass) {
    char name[64];
    ASSERT_GT(GetClassNameA(child, name, sizeof name), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Plugin%p", moduleHandle);
    EXPECT_STREQ(name, expected) << "The window class is named after the module.";
    ASSERT_GT(GetWindowTextA(child, name, sizeof name), 0);
    EXPECT_STREQ(name, "Window");
    EXPECT_TRUE(GetWindowLongPtrA(child, GWL_STYLE) & WS_CHILD);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(pixelAt(50, 50), kKnobGrey) << "The knob's corner should be on screen.";
    EXPECT_EQ(pixelAt(97, 97), kKnobGrey) << "The knob's far corner should be on screen.";
    EXPECT_NE(pixelAt(49, 49), kKnobGrey) << "Outside the knob the frame's background shows.";
}

TEST_F(Win32Window, ARealDragReachesTheHostAsBeginAutomateEnd) {
    const POINT start = onScreen(60, 70);
    movePointer(start);
    // While the knob tracks the pointer, the editor's idle pass calls the
    // host's idle: there the hand moves on, ten pixels at a time, and lets
    // the button go after 100 pixels.
    int32_t moves = 0;
    hostLog.onIdle = [&] {
        if (moves < 10) {
            ++moves;
            movePointer(POINT{start.x + 10 * moves, start.y});
        } else if (moves == 10) {
            ++moves;
            xdotool("mouseup 1");
        }
    };
    hostLog.opcodes.clear();
    xdotool("mousedown 1");
    ASSERT_TRUE(runHostUntil([&] { return hostLog.count(audioMasterEndEdit) > 0; }))
        << "The press should start a drag that ends.";
    hostLog.onIdle = nullptr;

    EXPECT_EQ(moves, 11) << "The drag should have lasted over every move and the release.";
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5) << "100 pixels right should add half the range.";
    EXPECT_EQ(hostLog.count(audioMasterBeginEdit), 1);
    EXPECT_EQ(hostLog.count(audioMasterEndEdit), 1);
    EXPECT_GE(hostLog.count(audioMasterAutomate), 10) << "Each move should reach the host.";
    std::vector<int32_t> edits;
    for (int32_t opcode : hostLog.opcodes)
        if (opcode == audioMasterBeginEdit || opcode == audioMasterAutomate || opcode == audioMasterEndEdit)
            edits.push_back(opcode);
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.front(), audioMasterBeginEdit) << "The begin should come first.";
    EXPECT_EQ(edits.back(), audioMasterEndEdit) << "The end should come last.";
}

}  // namespace
