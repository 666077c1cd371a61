// CViewContainer: children and their references, event routing, dirty
// state, drawing through the offscreen buffer, and focus traversal.
#include "toolkit/view_container.h"

#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_calls.h"

namespace toolkit {

namespace {

// Saves a context's window origin and drawing offset, shifts both, and puts
// them back when it goes out of scope.
class ShiftedContext {
public:
    // A null context makes the guard a no-op, so callers can pass nullptr to skip the shift
    // without a second code path; the destructor then restores nothing either.
    ShiftedContext(CDrawContext* context, int32_t dx, int32_t dy) : shifted(context) {
        if (!shifted)
            return;
        // Both the window origin and the draw offset are saved and moved by the same amount, so
        // drawing and clip conversions inside the scope agree. For example, a shift of (10,20) on
        // an origin of (5,5) gives (15,25) until the scope ends.
        savedOrigin = shifted->windowOrigin;
        savedOffset = shifted->drawOffset;
        shifted->windowOrigin.offset(dx, dy);
        shifted->drawOffset.offset(dx, dy);
    }
    ~ShiftedContext() {
        if (!shifted)
            return;
        shifted->windowOrigin = savedOrigin;
        shifted->drawOffset = savedOffset;
    }
    // Copying is disabled so that the saved values are restored exactly once, by the one object
    // that took them.
    ShiftedContext(const ShiftedContext&) = delete;
    ShiftedContext& operator=(const ShiftedContext&) = delete;

private:
    CDrawContext* shifted;
    CSpot savedOrigin;
    CSpot savedOffset;
};

}  // namespace

// setBackground(nullptr) also marks the view dirty, which is how a new container starts out dirty,
// as the header promises.
CViewContainer::CViewContainer(const CArea& area) : CView(area) { setBackground(nullptr); }

CViewContainer::~CViewContainer() {
    // Every child gets onRemoved and loses both its container reference and its creator's
    // reference. The offscreen buffer is released only after the children are gone.
    removeAll(true);
    if (offscreen)
        offscreen->release();
    offscreen = nullptr;
}

// --- children ------------------------------------------------------------------

void CViewContainer::addViewWithArea(CView* view, const CArea& area, bool enabled) {
    if (!view)
        return;
    // The mouse area is set before addView so the child is hit-testable from the moment it is
    // linked; the area is in this container's coordinates.
    view->setMouseEnabled(enabled);
    view->setMouseArea(area);
    addView(view);
}

// A view added twice gets a second node and a second reference, and each node is removed
// separately.
void CViewContainer::addView(CView* view) {
    if (!view)
        return;
    auto* node = new ChildNode;
    node->view = view;
    view->retain();
    // frame and parentView are set before onAttached, so a child container's makeOffscreen already
    // has the frame when it builds its buffer.
    view->frame = frame;
    view->parentView = this;
    // Appending at the tail makes the newest child the last drawn, so it is on top, and the first
    // tried by clicks, keys and hit tests.
    node->previous = lastChild;
    if (lastChild)
        lastChild->next = node;
    else
        firstChild = node;
    lastChild = node;
    view->onAttached(this);
    // Marking the child dirty lets the next refresh draw it without an explicit invalidate.
    view->setDirty(true);
}

// The node must belong to this container's list. The head and tail pointers are moved when the
// node is at either end, so an only child leaves both null.
void CViewContainer::unlinkNode(ChildNode* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        firstChild = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        lastChild = node->previous;
    delete node;
}

// True when `view` is `ancestor` or lies somewhere inside it.
static bool isWithin(CView* view, CView* ancestor) {
    for (CView* v = view; v; v = v->getParentView())
        if (v == ancestor)
            return true;
    return false;
}

void CViewContainer::removeView(CView* view, bool releaseCallerReference) {
    // The frame must not keep a focus view that is about to go: neither the
    // view itself nor one inside it (a removed container takes its children).
    if (frame && view && isWithin(frameGetFocusView(frame), view))
        frameSetFocusView(frame, nullptr);
    // A view that is not a child stops here with no references touched, although focus may already
    // have been cleared above.
    ChildNode* node = firstChild;
    while (node && node->view != view)
        node = node->next;
    if (!node)
        return;
    // A drag target that leaves the tree must not be called later.
    if (dragTarget == view)
        dragTarget = nullptr;
    // onRemoved runs while the container's reference still keeps the view alive. unlinkNode comes
    // last because it touches only the node, not the view, which the releases may have destroyed.
    view->onRemoved(this);
    if (releaseCallerReference)
        view->release();
    view->release();
    unlinkNode(node);
}

void CViewContainer::removeAll(bool releaseCallerReference) {
    // The drag target is forgotten up front because every child is about to leave.
    dragTarget = nullptr;
    // Each pass removes the current head, so the loop ends when the list is empty.
    while (firstChild) {
        CView* view = firstChild->view;
        view->onRemoved(this);
        if (releaseCallerReference)
            view->release();
        view->release();
        unlinkNode(firstChild);
    }
}

// The match is by pointer, over direct children only; views nested in sub-containers are not
// found.
bool CViewContainer::isChild(CView* view) {
    for (ChildNode* n = firstChild; n; n = n->next)
        if (n->view == view)
            return true;
    return false;
}

int32_t CViewContainer::getViewCount() {
    int32_t count = 0;
    for (ChildNode* n = firstChild; n; n = n->next)
        ++count;
    return count;
}

// Index counts from the first added child: index 2 decrements to 0 on the third node and returns
// it. A negative index, or one at or past the count, gives nullptr.
CView* CViewContainer::getView(int32_t index) {
    if (index < 0)
        return nullptr;
    for (ChildNode* n = firstChild; n; n = n->next, --index)
        if (index == 0)
            return n->view;
    return nullptr;
}

// --- settings ------------------------------------------------------------------

void CViewContainer::setBackgroundColour(const CRgb& colour) {
    backgroundColour = colour;
    setDirty(true);
}

CRgb CViewContainer::getBackgroundColour() { return backgroundColour; }

void CViewContainer::setBackgroundOffset(const CSpot& offset) { backgroundOffset = offset; }

const CSpot& CViewContainer::getBackgroundOffset() { return backgroundOffset; }

void CViewContainer::setRefreshMode(int32_t mode) { refreshMode = mode; }

int32_t CViewContainer::getRefreshMode() { return refreshMode; }

// Turning offscreen drawing off frees the buffer at once. Turning it on builds nothing here;
// makeOffscreen creates the buffer lazily at the next attach or draw.
void CViewContainer::setDrawOffscreen(bool value) {
    drawOffscreen = value;
    if (!drawOffscreen && offscreen) {
        offscreen->release();
        offscreen = nullptr;
    }
}

void CViewContainer::makeOffscreen() {
    // The buffer has the container's width and height, not the frame's, and its origin is the
    // container's top-left.
    if (drawOffscreen && !offscreen)
        offscreen = new COffscreenContext(frame, size.width(), size.height(), colourBlack);
}

void CViewContainer::setViewSize(const CArea& area) {
    CView::setViewSize(area);
    // A buffer is rebuilt at the new size only if one already existed. Otherwise the next draw
    // makes it.
    if (offscreen && drawOffscreen) {
        offscreen->release();
        offscreen = new COffscreenContext(frame, size.width(), size.height(), colourBlack);
    }
}

bool CViewContainer::onAttached(CView*) {
    makeOffscreen();
    return true;
}

// A detached container holds no buffer. It is rebuilt on the next attach or draw.
bool CViewContainer::onRemoved(CView*) {
    if (offscreen)
        offscreen->release();
    offscreen = nullptr;
    return true;
}

// --- type and coordinates -----------------------------------------------------

int32_t CViewContainer::notify(CView*, const char* message) { return message == containerCheckMessage ? 1 : 0; }

bool CViewContainer::isTypeOf(const char* className) const {
    // A null name answers false. Otherwise the match falls through to CView, so "CView" is also
    // true for containers.
    return className && (std::strcmp(className, "CViewContainer") == 0 || CView::isTypeOf(className));
}

CSpot CViewContainer::frameToLocal(CSpot point) {
    // Each container removes its own top-left and hands the point to its parent, until a parent
    // that is not a container. For example, a container at (10,20) inside one at (5,5) turns frame
    // point (100,100) into (90,80), then into (85,75).
    point.offset(-size.left, -size.top);
    if (parentView && parentView->isTypeOf("CViewContainer"))
        return parentView->frameToLocal(point);
    return point;
}

CSpot CViewContainer::localToFrame(CSpot point) {
    point.offset(size.left, size.top);
    if (parentView && parentView->isTypeOf("CViewContainer"))
        return parentView->localToFrame(point);
    return point;
}

// --- dirty state and redrawing ---------------------------------------------------

bool CViewContainer::isDirty() {
    if (dirty)
        return true;
    // inside is the container's own area, in the same coordinates as the children's sizes. For a
    // 100 by 50 container, a dirty child at (120,0)-(140,10) intersects to nothing and is ignored.
    const CArea inside(0, 0, size.width(), size.height());
    for (ChildNode* n = firstChild; n; n = n->next) {
        if (!n->view->isDirty())
            continue;
        CArea childSize;
        n->view->getViewSize(childSize);
        childSize.intersectWith(inside);
        // A child wholly outside the container never makes it dirty.
        if (childSize.width() > 0 && childSize.height() > 0)
            return true;
    }
    return false;
}

void CViewContainer::invalidateArea(CDrawContext* context, const CArea& area) {
    // r is the area in the parent's coordinates: an area of (0,0)-(5,5) in a container at (10,10)
    // becomes (10,10)-(15,15).
    const CArea r = area.offsetCopy(size.left, size.top);
    if (transparent) {
        // What shows through must be repainted by the parent.
        if (parentView)
            parentView->invalidateArea(context, r);
        else if (CViewContainer* root = frameAsContainer(frame))
            root->drawArea(context, r);
        return;
    }
    if (parentView) {
        // The context is moved to the parent's origin in the frame, since drawArea takes its
        // update area in the parent's coordinates.
        const CSpot origin = parentView->localToFrame(CSpot(0, 0));
        ShiftedContext shifted(context, origin.x, origin.y);
        drawArea(context, r);
    } else {
        drawArea(context, r);
    }
}

void CViewContainer::refresh(CDrawContext* context) {
    const CArea inside(0, 0, size.width(), size.height());
    // In dirty-only mode with a clean container, only dirty children that overlap are redrawn.
    // Sub-containers recurse through refresh, and other views redraw just their visible part.
    if (refreshMode == refreshDirtyOnly && !dirty) {
        for (ChildNode* n = firstChild; n; n = n->next) {
            CView* child = n->view;
            if (!child->isDirty() || !child->overlaps(inside))
                continue;
            if (child->notify(this, containerCheckMessage) != 0) {
                child->refresh(context);
            } else {
                CArea childSize;
                child->getViewSize(childSize);
                child->invalidateArea(context, childSize.intersectWith(inside));
            }
        }
        setDirty(false);
    } else if ((refreshMode == refreshDirtyOnly && dirty) || (refreshMode == refreshAll && isDirty())) {
        invalidateArea(context, inside);
        setDirty(false);
    }
}

void CViewContainer::drawBackgroundArea(CDrawContext* context, const CArea& area) {
    if (!context)
        return;
    if (background) {
        // The saved clip is taken without the draw offset, so setClipArea and the restore below
        // work in the same coordinates as `area`.
        const CArea before = context->getClipArea().offsetCopy(-context->drawOffset.x, -context->drawOffset.y);
        context->setClipArea(area.intersection(before));
        // The whole bitmap is drawn from backgroundOffset; the clip alone limits it to `area`. A
        // transparent container without a bitmap paints nothing.
        const CArea whole(0, 0, background->getWidth(), background->getHeight());
        if (transparent)
            background->drawTransparent(context, whole, backgroundOffset);
        else
            background->drawBitmap(context, whole, backgroundOffset);
        context->setClipArea(before);
    } else if (!transparent) {
        context->setFillColour(backgroundColour);
        context->fillArea(area);
    }
}

bool CViewContainer::composesOffscreen() const {
    // A transparent container's own buffer would cover what lies below it,
    // so it draws straight onto its parent's target, which already holds it.
    return drawOffscreen && offscreen && !transparent;
}

CArea CViewContainer::savedClipFor(CDrawContext* context, bool viaOffscreen) const {
    // The clip in the caller's coordinates. Drawn offscreen, the container's
    // buffer has its own origin: the clip moves by the container's top-left
    // (the frame's buffer coincides with its window).
    CArea clip = context->getClipArea().offsetCopy(-context->drawOffset.x, -context->drawOffset.y);
    if (viaOffscreen && frameAsContainer(frame) != this)
        clip.offsetBy(-size.left, -size.top);
    return clip;
}

void CViewContainer::draw(CDrawContext* context) {
    if (!context)
        return;
    makeOffscreen();
    const bool viaOffscreen = composesOffscreen();
    // Through the buffer, drawing happens at the container's own origin. Drawn directly, the
    // context is shifted by the container's top-left to get the same local coordinates.
    CDrawContext* target = viaOffscreen ? offscreen : context;
    ShiftedContext shifted(viaOffscreen ? nullptr : context, size.left, size.top);

    const CArea savedClip = savedClipFor(context, viaOffscreen);
    const CArea inside(0, 0, size.width(), size.height());
    const CArea clip = inside.intersection(savedClip);
    target->setClipArea(clip);

    if (background) {
        if (transparent)
            background->drawTransparent(target, inside, backgroundOffset);
        else
            background->drawBitmap(target, inside, backgroundOffset);
    } else if (!transparent) {
        target->setFillColour(backgroundColour);
        target->fillArea(inside);
    }

    // Children in list order: the last added ends up on top.
    for (ChildNode* n = firstChild; n; n = n->next) {
        CArea childSize;
        n->view->getViewSize(childSize);
        // Each child is clipped to its own size within the container's clip, so it cannot paint
        // over its siblings' areas outside itself.
        target->setClipArea(childSize.intersectWith(clip));
        n->view->draw(target);
    }
    target->setClipArea(savedClip);

    if (viaOffscreen)
        context->copyFrom(target, size, CSpot(0, 0));
    setDirty(false);
}

void CViewContainer::drawArea(CDrawContext* context, const CArea& updateArea) {
    if (!context)
        return;
    makeOffscreen();
    const bool viaOffscreen = composesOffscreen();
    CDrawContext* target = viaOffscreen ? offscreen : context;
    ShiftedContext shifted(viaOffscreen ? nullptr : context, size.left, size.top);

    // updateArea is in the parent's coordinates. For size (10,10)-(110,60) and update
    // (0,0)-(50,50), clipped becomes (10,10)-(50,50) and local becomes (0,0)-(40,40).
    const CArea clipped = updateArea.intersection(size);
    const CArea local = clipped.offsetCopy(-size.left, -size.top);

    const CArea savedClip = savedClipFor(context, viaOffscreen);
    const CArea clip = local.intersection(savedClip);
    target->setClipArea(clip);

    drawBackgroundArea(target, local);

    // Scroll containers leave partly drawn children clean instead of marking them dirty again.
    const bool keepsPartialClean = isTypeOf("CScrollContainer");
    for (ChildNode* n = firstChild; n; n = n->next) {
        CView* child = n->view;
        if (!child->overlaps(local))
            continue;
        CArea childSize;
        child->getViewSize(childSize);
        const CArea childClip = childSize.intersection(clip);
        if (childClip.width() == 0 || childClip.height() == 0)
            continue;
        target->setClipArea(childClip);
        // The dirty state is read before drawing because the child's drawArea clears it.
        const bool wasDirty = child->isDirty();
        // local is passed on because it is in this container's coordinates, which are the child's
        // parent coordinates.
        child->drawArea(target, local);
        // Only partly drawn: the rest is still to be drawn later.
        if (wasDirty && !(childClip == childSize) && !keepsPartialClean)
            child->setDirty(true);
    }
    target->setClipArea(savedClip);

    if (viaOffscreen)
        context->copyFrom(target, clipped, CSpot(local.left, local.top));
    setDirty(false);
}

// --- events ------------------------------------------------------------------------

void CViewContainer::onMouseDown(CDrawContext* context, CSpot where, int32_t buttons) {
    const CSpot local(where.x - size.left, where.y - size.top);
    // -1 means the buttons are unknown; they are read from the frame, but only when there is a
    // context.
    if (buttons == -1 && context)
        frameReadButtonState(frame, buttons);
    // Children are tried topmost first, and only the first enabled hit gets the click. A click
    // that hits no child is dropped.
    for (ChildNode* n = lastChild; n; n = n->previous) {
        CView* child = n->view;
        if (child->getMouseEnabled() && child->hitTest(local, buttons)) {
            child->onMouseDown(context, local, buttons);
            return;
        }
    }
}

int32_t CViewContainer::onKeyDown(VstKeyCode& key) {
    // The newest child is asked first, and the first answer other than -1 ends the search.
    for (ChildNode* n = lastChild; n; n = n->previous) {
        const int32_t answer = n->view->onKeyDown(key);
        if (answer != -1)
            return answer;
    }
    return -1;
}

int32_t CViewContainer::onKeyUp(VstKeyCode& key) {
    for (ChildNode* n = lastChild; n; n = n->previous) {
        const int32_t answer = n->view->onKeyUp(key);
        if (answer != -1)
            return answer;
    }
    return -1;
}

bool CViewContainer::onWheelAxis(CDrawContext* context, CSpot where, int32_t axis, float distance) {
    // getViewAt takes `where` in the parent's coordinates, so the point is converted only for the
    // child's call. The context is shifted to match.
    CView* target = getViewAt(where, false);
    if (!target)
        return false;
    ShiftedContext shifted(context, size.left, size.top);
    return target->onWheelAxis(context, CSpot(where.x - size.left, where.y - size.top), axis, distance);
}

bool CViewContainer::onWheel(CDrawContext* context, CSpot where, float distance) {
    // Routing through the virtual onWheelAxis lets a derived container that overrides it handle
    // plain wheel events too.
    return onWheelAxis(context, where, 1, distance);
}

void CViewContainer::loseFocus(CDrawContext* context) {
    // Focus changes are broadcast to every child, not only to one.
    for (ChildNode* n = firstChild; n; n = n->next)
        n->view->loseFocus(context);
}

void CViewContainer::takeFocus(CDrawContext* context) {
    for (ChildNode* n = firstChild; n; n = n->next)
        n->view->takeFocus(context);
}

// --- drag and drop routing ---------------------------------------------------------

void CViewContainer::onDragEnter(CDrawContext* context, CDragContainer* drag, CSpot where) {
    // Every drag handler ignores events while the container has no frame, since getViewAt would
    // find nothing anyway.
    if (!frame)
        return;
    ShiftedContext shifted(context, size.left, size.top);
    const CSpot local(where.x - size.left, where.y - size.top);
    // A target left over from an earlier drag gets its leave before the new target is chosen.
    if (dragTarget)
        dragTarget->onDragLeave(context, drag, local);
    dragTarget = getViewAt(where, false);
    if (dragTarget)
        dragTarget->onDragEnter(context, drag, local);
}

void CViewContainer::onDragMove(CDrawContext* context, CDragContainer* drag, CSpot where) {
    if (!frame)
        return;
    ShiftedContext shifted(context, size.left, size.top);
    const CSpot local(where.x - size.left, where.y - size.top);
    CView* view = getViewAt(where, false);
    // When the child under the pointer changes, the old target gets a leave and the new one an
    // enter. That step sends no move; moves go only to an unchanged target.
    if (view != dragTarget) {
        if (dragTarget)
            dragTarget->onDragLeave(context, drag, local);
        if (view)
            view->onDragEnter(context, drag, local);
        dragTarget = view;
    } else if (view) {
        view->onDragMove(context, drag, local);
    }
}

void CViewContainer::onDragLeave(CDrawContext* context, CDragContainer* drag, CSpot where) {
    if (!frame)
        return;
    ShiftedContext shifted(context, size.left, size.top);
    const CSpot local(where.x - size.left, where.y - size.top);
    if (dragTarget)
        dragTarget->onDragLeave(context, drag, local);
    dragTarget = nullptr;
}

bool CViewContainer::onDrop(CDrawContext* context, CDragContainer* drag, CSpot where) {
    if (!frame)
        return false;
    ShiftedContext shifted(context, size.left, size.top);
    const CSpot local(where.x - size.left, where.y - size.top);
    CView* view = getViewAt(where, false);
    // If the pointer landed on a different child since the last move, the old target is left
    // first. The drop then goes to the current child, which also gets its leave.
    if (view != dragTarget) {
        if (dragTarget)
            dragTarget->onDragLeave(context, drag, local);
        dragTarget = view;
    }
    bool answer = false;
    if (dragTarget) {
        answer = dragTarget->onDrop(context, drag, local);
        dragTarget->onDragLeave(context, drag, local);
    }
    // The target is cleared after a drop whether or not a child took it.
    dragTarget = nullptr;
    return answer;
}

// --- lookup and focus --------------------------------------------------------------

CView* CViewContainer::getViewAt(CSpot where, bool deep) {
    if (!frame)
        return nullptr;
    const CSpot local(where.x - size.left, where.y - size.top);
    for (ChildNode* n = lastChild; n; n = n->previous) {
        CView* child = n->view;
        CArea area;
        child->getMouseArea(area);
        // The hit test uses mouse areas, not view sizes, so a child can answer outside its drawn
        // area.
        if (!area.containsPoint(local))
            continue;
        // `local` is in the sub-container's parent coordinates, as its getViewAt expects. Without
        // `deep`, the sub-container itself is returned.
        if (deep && child->isTypeOf("CViewContainer"))
            return static_cast<CViewContainer*>(child)->getViewAt(local, deep);
        return child;
    }
    return nullptr;
}

CView* CViewContainer::getViewUnderMouse() {
    if (!frame)
        return nullptr;
    CSpot where;
    frameGetCurrentLocation(frame, where);
    where = frameToLocal(where);
    for (ChildNode* n = lastChild; n; n = n->previous) {
        CArea area;
        n->view->getMouseArea(area);
        if (area.containsPoint(where))
            return n->view;
    }
    return nullptr;
}

bool CViewContainer::advanceFocus(CView* oldFocus, bool reverse) {
    // With no old focus, the first focusable child in the walk order is taken. Otherwise the walk
    // skips up to oldFocus and continues after it. oldFocus is matched only among direct children,
    // so a deeper one is never found and the call returns false.
    bool passed = oldFocus == nullptr;
    for (ChildNode* n = reverse ? lastChild : firstChild; n; n = reverse ? n->previous : n->next) {
        CView* child = n->view;
        if (!passed) {
            passed = child == oldFocus;
            continue;
        }
        if (child->isFocusable()) {
            frameSetFocusView(frame, child);
            return true;
        }
        // Sub-containers are searched from their own start. For example, going forward from child
        // B, a next child C that is a container holding focusable D gives focus to D.
        if (child->isTypeOf("CViewContainer") && static_cast<CViewContainer*>(child)->advanceFocus(nullptr, reverse))
            return true;
    }
    return false;
}

}  // namespace toolkit
