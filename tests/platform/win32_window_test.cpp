// The Win32 window backend in a window of a test host, under a real X server
// through Wine: the child window the frame makes, its painted pixels, a knob
// turned by a real pointer (xdotool) whose edit reaches the host as begin,
// automate and end, and a file list dropped on a view through OLE.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps the system headers' short names (byte) out
#endif
#include <ole2.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

// The knob's tag, which the listener passes as the parameter index, so every edit of the knob is
// reported to the host for parameter 0.
constexpr int32_t kTag = 0;
// The colour of every frame of the knob's strip, in the 0x00RRGGBB form that pixelAt returns; its
// three channels are equal, so the value reads the same in either byte order.
constexpr uint32_t kKnobGrey = 0x808080;

// Edits of the knob go to the effect as a plug-in's editor sends them.
class AutomatingListener : public toolkit::CControlListener {
public:
    // Holds a reference, so the effect must outlive the listener; the fixture declares the effect
    // before the listener for this reason.
    explicit AutomatingListener(AudioEffect& owner) : effect(owner) {}
    void valueChanged(toolkit::CDrawContext*, toolkit::CControl* control) override {
        // Each value the knob reports is passed on with the knob's tag; the drag test counts the
        // host's begin, automate and end calls that result.
        effect.setParameterAutomated(control->getTag(), control->getValue());
    }
    AudioEffect& effect;
};

// A dragged file list of two files, as a file manager offers it.
class FileList final : public IDataObject {
public:
    // Only IUnknown and IDataObject are answered, both with the same pointer because the class has
    // a single COM base; any other id clears the out pointer and is refused.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Reference counting is switched off: the object is never deleted here, and DoDragDrop returns
    // before the test's locals go out of scope.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each call builds a fresh global block; with pUnkForRelease null, the receiver owns the block
    // and frees it.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        // sizeof names also counts the literal's own terminating zero, so the block ends in two
        // zeros after the last name, as a file list needs.
        static const char names[] = "C:\\a.wav\0C:\\b.wav\0";  // each name ends in a zero, the list in one more
        // GHND gives movable, zeroed memory, so the DROPFILES fields that are not set (point,
        // client-area flag, wide flag) stay zero; with the wide flag zero, the names are read as
        // single-byte characters.
        HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof names);
        auto* header = static_cast<DROPFILES*>(GlobalLock(block));
        // pFiles is the offset from the start of the header to the first name, and the names
        // follow the header directly.
        header->pFiles = sizeof(DROPFILES);
        std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names, sizeof names);
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        // tymed is a bit mask, so a request that allows several media including global memory
        // passes; a null format and any format other than CF_HDROP are refused.
        return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // ptd is cleared even though the call is refused, so a caller never reads an unset
        // pointer.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// The dragging side: lets the system track the drag over a few of its
// checks, then drops where the pointer is.
class DropAfterAWhile final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
            *object = static_cast<IDropSource*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The first four checks return S_OK and the drag goes on; the fifth returns DRAGDROP_S_DROP.
    // The drop therefore lands wherever the pointer is at that moment, whatever the escape and key
    // state.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return ++checks < 5 ? S_OK : DRAGDROP_S_DROP; }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
    // Counts QueryContinueDrag calls; it starts at zero, so each object serves one drag.
    int checks = 0;
};

// Runs xdotool with `arguments` and waits for it to end.
void xdotool(const std::string& arguments) {
    // XDOTOOL is the tool's path, given at build time; the arguments follow it after one space.
    std::string command = std::string(XDOTOOL) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessA may write to its command line, so it gets the mutable buffer of a local
    // string. If the start fails, the test only records a failure and returns, and the caller's
    // later waits then time out.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "xdotool did not start: " << GetLastError();
        return;
    }
    // Waits at most 5 s and does not check the exit code, so a tool that fails still returns here;
    // both handles are closed either way.
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        // A host window with default handling only. Registering the class again in a later test
        // fails because it already exists; the result is ignored, and window creation still finds
        // the class.
        WNDCLASSA hostClass{};
        hostClass.lpfnWndProc = DefWindowProcA;
        hostClass.hInstance = GetModuleHandleA(nullptr);
        hostClass.lpszClassName = "CorvaneTestHost";
        RegisterClassA(&hostClass);
        // The popup is exactly the editor's 320 by 200, so the frame's child fills it; the
        // position is on-screen so that xdotool can reach it.
        host = CreateWindowExA(0, "CorvaneTestHost", "host", WS_POPUP | WS_VISIBLE, 100, 80, 320, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        // knobMode is a global that TearDown restores from this copy, so the mode set below does
        // not carry over into other tests.
        savedMode = knobMode;
        // Host callbacks from the effect are recorded in hostLog until TearDown clears this
        // pointer.
        testviews::currentHost = &hostLog;
        editor = new TestEditor(&effect, 320, 200);  // the effect owns it
        ASSERT_TRUE(editor->open(host)) << "The editor should open in the host's window.";
        // The drag test's expected 0.7 depends on the knob mode set here.
        editor->setKnobMode(2);
        // One 48-pixel-wide column of 39 frames, each 48 high: 39 × 48 = 1872 rows, matching the
        // 39 and 48 passed to the knob below.
        toolkit::platform::RasterSurface pixels(48, 39 * 48);
        pixels.fillAll(kKnobGrey);
        toolkit::CBitmap* strip = new toolkit::CBitmap(std::move(pixels));
        // The knob's area from 50 to 98 is 48 by 48, the size of one frame of the strip.
        knob = new CAnimKnob(CArea(50, 50, 98, 98), &listener, kTag, 39, 48, strip);
        // Drops the reference this code took with new; from here the strip is reached only through
        // the knob.
        strip->release();
        // The start value for the drag test, which adds half the range to reach 0.7.
        knob->setValue(0.2f);
        editor->getFrame()->addView(knob);
        // The host has no other children, so the first child found is the frame's window.
        child = FindWindowExA(host, nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr) << "The frame should have made a child window.";
        // Point (60, 60) lies inside the knob's area, so the grey there shows that the first paint
        // has reached the screen.
        ASSERT_TRUE(runHostUntil([&] { return pixelAt(60, 60) == kKnobGrey; }))
            << "The first paint should show the knob.";
    }
    void TearDown() override {
        // Each handle is checked because an ASSERT in SetUp can return before it is set.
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
            // Drains every queued message of the thread before the idle call; there is no
            // TranslateMessage, so no character messages are made.
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            // The editor's idle pass runs after each drain, and in the drag test this is where the
            // host's onIdle hook moves the pointer; done is checked only afterwards.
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
        // A COLORREF holds 0x00BBGGRR; the channels are repacked so that pure red, read as
        // 0x0000FF, becomes 0xFF0000.
        return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
    }
    POINT onScreen(int x, int y) {
        POINT where{x, y};
        // xdotool and GetCursorPos work in screen coordinates, while the tests name points in the
        // child's client area.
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
        // Up to 200 checks 5 ms apart, about a second, while the thread's messages are still
        // dispatched. If the pointer never arrives, the function returns without a failure, and
        // later expectations catch it.
        for (int i = 0; i < 200 && !pointerAt(where); ++i) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            Sleep(5);
        }
    }

    // The order of declaration matters: the effect is built before the listener that binds to it.
    // The editor is not deleted here because the effect owns it.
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
    // %p prints the module handle in the same form the backend must use for its class name, so the
    // two strings compare equal only for the same handle.
    std::snprintf(expected, sizeof expected, "Plugin%p", moduleHandle);
    EXPECT_STREQ(name, expected) << "The window class is named after the module.";
    ASSERT_GT(GetWindowTextA(child, name, sizeof name), 0);
    EXPECT_STREQ(name, "Window");
    EXPECT_TRUE(GetWindowLongPtrA(child, GWL_STYLE) & WS_CHILD);
    RECT client{};
    GetClientRect(child, &client);
    // The client area matches the size the editor was made with, so the frame fills the host.
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(pixelAt(50, 50), kKnobGrey) << "The knob's corner should be on screen.";
    // Areas end before their right and bottom edges, so (97, 97) is the last pixel inside the knob
    // and (49, 49) is just outside it.
    EXPECT_EQ(pixelAt(97, 97), kKnobGrey) << "The knob's far corner should be on screen.";
    EXPECT_NE(pixelAt(49, 49), kKnobGrey) << "Outside the knob the frame's background shows.";
}

TEST_F(Win32Window, ARealDragReachesTheHostAsBeginAutomateEnd) {
    // Point (60, 70) is inside the knob's area, so the press lands on the knob.
    const POINT start = onScreen(60, 70);
    movePointer(start);
    // While the knob tracks the pointer, the editor's idle pass calls the
    // host's idle: there the hand moves on, ten pixels at a time, and lets
    // the button go after 100 pixels.
    int32_t moves = 0;
    // Called ten times, it moves the pointer 10 px right each time, to +100; the eleventh call
    // releases the button, leaving moves at 11. Later calls do nothing.
    hostLog.onIdle = [&] {
        if (moves < 10) {
            ++moves;
            movePointer(POINT{start.x + 10 * moves, start.y});
        } else if (moves == 10) {
            ++moves;
            xdotool("mouseup 1");
        }
    };
    // Cleared after SetUp so that the counts below cover only this drag.
    hostLog.opcodes.clear();
    xdotool("mousedown 1");
    // Runs the host loop, with its idle calls, until the end of the edit is logged, which comes
    // only after the release.
    ASSERT_TRUE(runHostUntil([&] { return hostLog.count(audioMasterEndEdit) > 0; }))
        << "The press should start a drag that ends.";
    // Unhooked here so that no later idle call runs a lambda whose captured locals are gone.
    hostLog.onIdle = nullptr;

    EXPECT_EQ(moves, 11) << "The drag should have lasted over every move and the release.";
    // 0.2 at the start plus 0.5 for 100 pixels gives 0.7.
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5) << "100 pixels right should add half the range.";
    EXPECT_EQ(hostLog.count(audioMasterBeginEdit), 1);
    EXPECT_EQ(hostLog.count(audioMasterEndEdit), 1);
    // At least one automate call per move; more are allowed, so only the lower bound is checked.
    EXPECT_GE(hostLog.count(audioMasterAutomate), 10) << "Each move should reach the host.";
    // Keeps only the edit calls, in order, so that other host calls between them do not affect the
    // first and last checks.
    std::vector<int32_t> edits;
    for (int32_t opcode : hostLog.opcodes)
        if (opcode == audioMasterBeginEdit || opcode == audioMasterAutomate || opcode == audioMasterEndEdit)
            edits.push_back(opcode);
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.front(), audioMasterBeginEdit) << "The begin should come first.";
    EXPECT_EQ(edits.back(), audioMasterEndEdit) << "The end should come last.";
}

TEST_F(Win32Window, AFileListDroppedThroughOleReachesTheViewUnderThePointer) {
    std::vector<std::string> log;
    // The probe covers 150..300 by 20..180, and (225, 100) lies within it, well clear of the knob.
    auto* probe = new testviews::DragProbe("P", CArea(150, 20, 300, 180), &log);
    probe->takesDrops = true;
    editor->getFrame()->addView(probe);
    // The pointer must already be over the probe, because DropAfterAWhile drops wherever the
    // pointer is.
    movePointer(onScreen(225, 100));
    FileList files;
    DropAfterAWhile source;
    DWORD dropEffect = DROPEFFECT_NONE;
    // DoDragDrop runs its own loop and returns only after the source's fifth check, so the whole
    // exchange with the view has happened by the time the log is read.
    const HRESULT result = DoDragDrop(&files, &source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &dropEffect);
    EXPECT_EQ(result, DRAGDROP_S_DROP) << "The drag should end in a drop.";
    EXPECT_EQ(dropEffect, DWORD(DROPEFFECT_MOVE)) << "The view took the drop, as a move.";
    std::string seen;
    for (const std::string& line : log)
        seen += line + "; ";
    // Enter, drop and leave at least; the joined log goes into each message to show what did
    // arrive.
    ASSERT_GE(log.size(), 3u) << "The drag should reach the view: " << seen;
    // 2 is the number of names in FileList's block.
    EXPECT_EQ(log.front(), "P enter 2 225,100") << "The view should hear of two files where the pointer is: " << seen;
    EXPECT_EQ(log[log.size() - 2], "P drop 225,100") << "The drag should end in the view's drop: " << seen;
    EXPECT_EQ(log.back(), "P leave") << "After the drop the drag leaves, as with XDnD: " << seen;
}

}  // namespace
