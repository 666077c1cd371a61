// The X11 window backend, private to platform/x11_*.cpp: the only
// place that sees xcb. Errors come back per request on our own connection,
// so nothing here can reach or end the host.
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/drag_offer.h"
#include "platform/platform.h"
#include "platform/x11_testing.h"

namespace toolkit::platform::x11 {

// The atoms of drag and drop (XDnD), learnt when the connection opens.
struct DragAtoms {
    xcb_atom_t aware = XCB_NONE;
    xcb_atom_t enter = XCB_NONE;
    xcb_atom_t position = XCB_NONE;
    xcb_atom_t status = XCB_NONE;
    xcb_atom_t leave = XCB_NONE;
    xcb_atom_t drop = XCB_NONE;
    xcb_atom_t finished = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t typeList = XCB_NONE;
    xcb_atom_t actionMove = XCB_NONE;
    xcb_atom_t incremental = XCB_NONE;
    DragTypeIds types;
};

class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem() = default;
    ~X11WindowSystem() override;

    bool readPointer(PointerState& state) override;
    uint32_t ticks() override;
    void sleep(uint32_t milliseconds) override;

    xcb_connection_t* connection() const { return link; }
    xcb_screen_t* screenOf(xcb_window_t root) const;
    bool sharedMemoryUsable() const { return sharedMemory && allowSharedMemory; }
    // The largest request the connection takes, in bytes.
    uint32_t requestLimit() const;
    bool serverIsLsbFirst() const { return lsbFirst; }
    // Bits per pixel of images of that depth; 0 when the server has none.
    uint8_t bitsPerPixel(uint8_t depth) const;
    // The cursor of a shape, made on first use; XCB_NONE for the default.
    xcb_cursor_t cursorFor(int32_t shape);
    // Waits until the server has handled every request sent so far.
    void roundTrip();
    const DragAtoms& dragAtoms() const { return atoms; }
    // Waits at most `milliseconds` for the answer to a conversion of the drag
    // selection that `requestor` asked for: the property that holds the data,
    // or XCB_NONE when the owner refused or did not answer in time. Other
    // events that arrive meanwhile are queued as usual.
    xcb_atom_t waitForSelection(xcb_window_t requestor, uint32_t milliseconds);

    Statistics statistics;
    bool allowSharedMemory = true;
    uint32_t requestLimitOverride = 0;

protected:
    bool openConnection() override;
    void closeConnection() override;
    NativeWindow* makeChildWindow(uintptr_t parent, int32_t width, int32_t height, const char* title,
                                  const char* className) override;
    void disposeWindow(NativeWindow* window) override;
    void readEvents() override;

private:
    void queueEvent(const xcb_generic_event_t* event);
    void learnDragAtoms();

    xcb_connection_t* link = nullptr;
    DragAtoms atoms;
    xcb_window_t defaultRoot = XCB_NONE;
    bool sharedMemory = false;
    bool lsbFirst = true;
    bool brokenReported = false;
    uint32_t maximumRequestBytes = 0;
    xcb_font_t cursorFont = XCB_NONE;
    std::array<xcb_cursor_t, 10> cursors{};
};

class X11Window final : public NativeWindow {
public:
    // A mapped child window of `parent`; null when the parent is not a
    // window we can draw into.
    static X11Window* create(X11WindowSystem& system, xcb_window_t parent, int32_t width, int32_t height,
                             const char* title, const char* className);
    // Destroys the window unless it is already gone, and frees everything the
    // window holds on the server.
    ~X11Window() override;

    RasterSurface* acquireSurface() override;
    void releaseSurface(RasterSurface* surface, const CArea& changed) override;
    CSpot getScreenOrigin() override;
    uintptr_t nativeId() const override { return id; }
    bool isAlive() const override { return alive; }
    void resize(int32_t width, int32_t height) override;
    void setCursor(int32_t shape) override;
    std::vector<CArea> getAncestry() override;
    void handleDragMessage() override;

    // The server reported the window destroyed.
    void markDestroyed() { alive = false; }
    bool usesSharedMemory() const { return sharedAddress != nullptr; }

    // A drag-and-drop message for this window (`type` one of the drag atoms,
    // or XCB_NONE when the source window in words[0] was destroyed); it waits
    // until the frame hands the matching window event back.
    void queueDragMessage(xcb_atom_t type, const std::array<uint32_t, 5>& words);
    // The program dragging over the window, XCB_NONE when none.
    xcb_window_t dragSourceWindow() const { return dragSource; }

protected:
    void acceptDrops(bool accept) override;

private:
    struct DragMessage {
        xcb_atom_t type;
        std::array<uint32_t, 5> words;
    };
    void beginDrag(const std::array<uint32_t, 5>& words);
    void moveDrag(const std::array<uint32_t, 5>& words);
    void dropDrag();
    // The drop target's DragLeave, and the source is no longer watched.
    void endDrag();
    void watchSource(bool watch);
    // The number of files in the dragged file list, converted from the drag
    // selection; 0 when it cannot be had within the bounded wait.
    int32_t countDraggedFiles();
    void sendToSource(xcb_atom_t type, const std::array<uint32_t, 5>& words);

    X11Window(X11WindowSystem& system, xcb_window_t id, xcb_window_t root, uint8_t depth, xcb_colormap_t colormap);
    void makeImage(int32_t width, int32_t height);
    void freeImage();
    void push(const CArea& area);
    void pushThroughSocket(const CArea& area);

    X11WindowSystem& system;
    xcb_window_t id;
    xcb_window_t root;
    uint8_t depth;
    xcb_colormap_t colormap;  // our own, when the parent's visual did not suit
    xcb_gcontext_t gc = XCB_NONE;
    bool alive = true;
    RasterSurface image;
    int sharedId = -1;
    void* sharedAddress = nullptr;
    xcb_shm_seg_t sharedSegment = XCB_NONE;
    std::vector<uint32_t> strip;
    std::deque<DragMessage> dragMessages;
    xcb_window_t dragSource = XCB_NONE;
    DragData dragData;
    int32_t lastEffect = kDropEffectNone;  // what the last status answered
};

// How long the user-interface thread waits at most for a dragging program to
// hand over its file list (the conversion of the drag selection).
inline constexpr uint32_t kSelectionWaitMilliseconds = 200;
// A file list is read in pieces of this size, up to this many bytes; the
// rest of a larger one is not counted.
inline constexpr uint32_t kUriListPieceBytes = 256 * 1024;
inline constexpr uint32_t kUriListMaximumBytes = 8 * 1024 * 1024;
// Drag messages kept waiting per window at most; a flood beyond that is dropped.
inline constexpr size_t kDragMessageLimit = 256;

}  // namespace toolkit::platform::x11
