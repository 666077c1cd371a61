// The window system without a display: windows are images in memory and the
// test plays the server.
#include "platform/headless_window_system.h"

#include <algorithm>
#include <utility>

namespace toolkit::platform {

// The client-side image and the screen image start at the same size.
HeadlessWindow::HeadlessWindow(uintptr_t id_, uintptr_t parent_, int32_t width, int32_t height)
    : id(id_), parent(parent_), image(width, height), screen(width, height) {}

RasterSurface* HeadlessWindow::acquireSurface() {
    if (!alive)
        return nullptr;
    ++surfacesAcquired;
    return &image;
}

void HeadlessWindow::releaseSurface(RasterSurface* surface, const CArea& changed) {
    // A surface this window did not hand out is ignored and not counted as a release.
    if (surface != &image)
        return;
    ++surfacesReleased;
    // The changed area is clipped to the image first; a window that is no longer alive counts the
    // release but pushes nothing.
    const CArea area = changed.intersection(image.bounds());
    if (!alive || area.isEmpty())
        return;
    pushed.push_back(area);
    // Only pushed areas reach the screen, at the same position, so the screen differs from the
    // image until the toolkit pushes.
    screen.copyFrom(image, area, CSpot(area.left, area.top));
}

void HeadlessWindow::resize(int32_t width, int32_t height) {
    if (!alive)
        return;
    resizes.emplace_back(width, height);
    // Both images are replaced by new surfaces of the new size, so what was drawn before does not
    // carry over.
    image = RasterSurface(width, height);
    screen = RasterSurface(width, height);
}

std::vector<CArea> HeadlessWindow::getAncestry() {
    if (!alive)
        return {};
    std::vector<CArea> chain{CArea(0, 0, image.width(), image.height())};
    chain.insert(chain.end(), ancestors.begin(), ancestors.end());
    return chain;
}

void HeadlessWindow::acceptDrops(bool accept) {
    dropsAccepted.push_back(accept);
    // Stopping during a played drag plays a leave, so the target sees the drag end.
    if (!accept && dragging)
        playDragLeave();
}

int32_t HeadlessWindow::playDragEnter(const DragData& offer) {
    // The offer is copied into the window, so the pointer passed to the target stays valid for
    // later drops.
    drag = offer;
    dragging = true;
    int32_t effect = kDropEffectNone;
    if (IDropTarget* target = getDropTarget())
        target->DragEnter(&drag, 0, CSpot(), effect);
    return effect;
}

int32_t HeadlessWindow::playDragOver() {
    int32_t effect = kDropEffectNone;
    if (IDropTarget* target = getDropTarget())
        target->DragOver(0, CSpot(), effect);
    return effect;
}

void HeadlessWindow::playDragLeave() {
    dragging = false;
    if (IDropTarget* target = getDropTarget())
        target->DragLeave();
}

int32_t HeadlessWindow::playDrop() {
    dragging = false;
    // The target is offered a move on a drop, where enter and over start from none.
    int32_t effect = kDropEffectMove;
    if (IDropTarget* target = getDropTarget())
        target->Drop(&drag, 0, CSpot(), effect);
    return effect;
}

HeadlessWindowSystem::~HeadlessWindowSystem() {
    // Destroys the last open window again and again until none is left open.
    while (!openWindows().empty())
        destroyWindow(openWindows().back());
}

void HeadlessWindowSystem::post(HeadlessWindow* window, const WindowEvent& event) {
    // Only the id is kept, so a window that is gone by the next fetch never gets the event.
    inFlight.push_back(Posted{window->id, event});
}

void HeadlessWindowSystem::destroyFromOutside(HeadlessWindow* window) {
    // Marking the window dead first means its later disposal is not counted in windowsDestroyed,
    // and it gives no surface from then on.
    window->alive = false;
    WindowEvent gone;
    gone.kind = WindowEvent::destroyed;
    post(window, gone);
}

HeadlessWindow* HeadlessWindowSystem::lastWindow() const {
    return openWindows().empty() ? nullptr : static_cast<HeadlessWindow*>(openWindows().back());
}

void HeadlessWindowSystem::followPath(std::vector<PointerStep> steps) {
    path = std::move(steps);
    nextStep = 0;
    // Step times are counted from the clock when the path is given.
    pathStart = now;
}

bool HeadlessWindowSystem::readPointer(PointerState& state) {
    ++pointerReads;
    mostReadsBetweenSleeps = std::max(mostReadsBetweenSleeps, ++readsSinceSleep);
    // Every step that is due is applied in one read: with steps after 0 and 50, a read 60 ms after
    // the path starts applies both, so the pointer is the second step.
    while (nextStep < path.size() && now - pathStart >= path[nextStep].after)
        pointer = path[nextStep++].state;
    // This happens only once: once spinDetected is set, later long runs of reads no longer let the
    // buttons go.
    if (readsSinceSleep > kSpinReads && !spinDetected) {
        spinDetected = true;
        pointer.buttons = 0;
        path.clear();
        nextStep = 0;
    }
    // The path and the spin check run even with no pointer, so a test can turn the pointer back on
    // mid-path.
    if (!pointerAvailable)
        return false;
    state = pointer;
    return true;
}

void HeadlessWindowSystem::sleep(uint32_t milliseconds) {
    sleeps.push_back(milliseconds);
    now += milliseconds;
    readsSinceSleep = 0;
}

bool HeadlessWindowSystem::openConnection() {
    if (!displayAvailable)
        return false;
    ++connectionsOpened;
    return true;
}

void HeadlessWindowSystem::closeConnection() {
    ++connectionsClosed;
    // Events still on their way when the connection closes are lost, as with a real connection.
    inFlight.clear();
}

NativeWindow* HeadlessWindowSystem::makeChildWindow(uintptr_t parent, int32_t width, int32_t height, const char* title,
                                                    const char* className) {
    // The request is recorded before the check, so refused requests show up as well; by default a
    // parent of 0 is refused.
    childRequests.push_back(ChildRequest{parent, width, height, title, className});
    if (badParents.count(parent) != 0)
        return nullptr;
    auto* window = new HeadlessWindow(nextId++, parent, width, height);
    if (exposeNewWindows) {
        // A new window is exposed as a whole once it is on the screen.
        WindowEvent shown;
        shown.kind = WindowEvent::expose;
        shown.area = CArea(0, 0, width, height);
        // The expose reaches the window only at the next fetch, not at once.
        inFlight.push_back(Posted{window->id, shown});
    }
    return window;
}

void HeadlessWindowSystem::disposeWindow(NativeWindow* window) {
    auto* headless = static_cast<HeadlessWindow*>(window);
    if (headless->alive)
        ++windowsDestroyed;
    // Events still on their way to a disposed window are dropped, so a later window can never be
    // given them.
    std::erase_if(inFlight, [&](const Posted& p) { return p.window == headless->id; });
    delete headless;
}

void HeadlessWindowSystem::readEvents() {
    std::vector<Posted> arrived;
    // The pending events are swapped out first, so anything posted while they are being delivered
    // waits for the next fetch.
    arrived.swap(inFlight);
    for (const Posted& p : arrived)
        if (NativeWindow* window = findWindow(p.window))
            window->queueEvent(p.event);
}

}  // namespace toolkit::platform
