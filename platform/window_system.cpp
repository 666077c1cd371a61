// The part of the window half that every backend shares: the counted
// connection, the register of open windows, the windows' event queues and the
// choice of the window system in use.
#include <algorithm>

#include "platform/platform.h"

namespace toolkit::platform {

namespace {

// The window system installed by setWindowSystem. While it is null, windowSystem() falls back to
// platformWindowSystem().
WindowSystem* installedSystem = nullptr;

// Gives the smallest area that holds both. An empty side returns the other one unchanged, so an
// empty area never pulls the result toward the origin. For example, (0,0,10,10) and (5,5,20,8)
// give (0,0,20,10).
CArea unite(const CArea& a, const CArea& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return CArea(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// These are the kinds that takeEvent holds back when inputToo is false. Expose and destroyed
// events always pass.
bool isInput(const WindowEvent& event) {
    return event.kind == WindowEvent::buttonPress || event.kind == WindowEvent::wheel ||
           event.kind == WindowEvent::dragMessage;
}

}  // namespace

// --- NativeWindow: the event queue ---------------------------------------------

void NativeWindow::queueEvent(const WindowEvent& event) {
    // At most one expose waits per queue. A new expose widens the first queued one instead of
    // being appended, so several damaged rectangles become one repaint of their bounding box, at
    // the old expose's place in the queue.
    if (event.kind == WindowEvent::expose) {
        for (WindowEvent& queued : queue) {
            if (queued.kind == WindowEvent::expose) {
                queued.area = unite(queued.area, event.area);
                return;
            }
        }
    }
    queue.push_back(event);
}

bool NativeWindow::takeEvent(WindowEvent& event, bool inputToo) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        // Skipped input events stay queued in their order for a later call that takes input.
        if (!inputToo && isInput(*it))
            continue;
        event = *it;
        queue.erase(it);
        return true;
    }
    return false;
}

bool NativeWindow::takeExpose(WindowEvent& event) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        // Only the expose is pulled, wherever it stands; every other event keeps its place.
        if (it->kind != WindowEvent::expose)
            continue;
        event = *it;
        queue.erase(it);
        return true;
    }
    return false;
}

// --- NativeWindow: the drop target ------------------------------------------

bool NativeWindow::registerDropTarget(IDropTarget* target) {
    // A second registration fails rather than replacing the target. The window holds one reference
    // until revokeDropTarget.
    if (!target || dropTarget)
        return false;
    target->AddRef();
    dropTarget = target;
    acceptDrops(true);
    return true;
}

void NativeWindow::revokeDropTarget() {
    if (!dropTarget)
        return;
    // acceptDrops(false) runs while dropTarget is still set, so a drag in progress can still be
    // ended on the target. The field is cleared before Release, so nothing reaches a target that
    // is being released.
    acceptDrops(false);
    IDropTarget* target = dropTarget;
    dropTarget = nullptr;
    target->Release();
}

// --- WindowSystem ------------------------------------------------------------

bool WindowSystem::connect() {
    // The connection is counted: only the first connect opens it, and when opening fails the count
    // stays 0.
    if (connections == 0 && !openConnection())
        return false;
    ++connections;
    return true;
}

void WindowSystem::disconnect() {
    // A disconnect without a matching connect is ignored.
    if (connections == 0)
        return;
    if (--connections == 0) {
        // Windows still open when the last user leaves cannot outlive the
        // connection they were made on.
        while (!windows.empty())
            destroyWindow(windows.back());
        // This comes after the windows, because disposing a window still sends requests on the
        // connection.
        closeConnection();
    }
}

NativeWindow* WindowSystem::createChildWindow(uintptr_t parent, int32_t width, int32_t height, const char* title,
                                              const char* className) {
    if (connections == 0 || width <= 0 || height <= 0)
        return nullptr;
    // The backend never sees null strings. Only the windows it actually makes enter the register.
    NativeWindow* window = makeChildWindow(parent, width, height, title ? title : "", className ? className : "");
    if (window)
        windows.push_back(window);
    return window;
}

void WindowSystem::destroyWindow(NativeWindow* window) {
    auto it = std::find(windows.begin(), windows.end(), window);
    // A window that is not registered, such as one destroyed twice, is left alone. Removing it
    // first means findWindow can no longer return it while it is disposed.
    if (it == windows.end())
        return;
    windows.erase(it);
    window->revokeDropTarget();
    disposeWindow(window);
}

void WindowSystem::fetchEvents() {
    if (connections > 0)
        readEvents();
}

bool WindowSystem::dispatchOnePaint() {
    fetchEvents();
    // At most one expose is delivered, from the first window in register order that has one. It
    // counts as dispatched, and is consumed, even when the window has no handler.
    for (NativeWindow* window : windows) {
        WindowEvent event;
        if (!window->takeExpose(event))
            continue;
        if (WindowEventHandler* handler = window->getEventHandler())
            handler->handleWindowEvent(window, event);
        return true;
    }
    return false;
}

NativeWindow* WindowSystem::findWindow(uintptr_t nativeId) const {
    for (NativeWindow* window : windows)
        if (window->nativeId() == nativeId)
            return window;
    return nullptr;
}

WindowSystem& windowSystem() { return installedSystem ? *installedSystem : platformWindowSystem(); }

void setWindowSystem(WindowSystem* system) { installedSystem = system; }

}  // namespace toolkit::platform
