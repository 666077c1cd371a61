// CView: the defaults every view inherits, coordinate conversion through the
// parents, and redrawing through the parents.
#include "toolkit/view.h"

#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame_calls.h"
#include "toolkit/view_container.h"

namespace toolkit {

// A view sends this to its parent's notify; parentIsContainer takes an answer of exactly 1 to mean
// the parent is a container, and the base notify answers 0.
const char* const containerCheckMessage = "kMsgCheckIfViewContainer";

CView::CView(const CArea& area) : size(area), mouseArea(area) {}

CView::~CView() {
    if (background)
        background->release();
    background = nullptr;
}

void CView::draw(CDrawContext* context) {
    if (background) {
        if (transparent)
            background->drawTransparent(context, size, CSpot(0, 0));
        else
            background->drawBitmap(context, size, CSpot(0, 0));
    }
    setDirty(false);
}

void CView::drawArea(CDrawContext* context, const CArea&) { draw(context); }

bool CView::overlaps(const CArea& area) { return size.overlaps(area); }

void CView::onMouseDown(CDrawContext*, CSpot, int32_t) {}

void CView::setBackground(CBitmap* bitmap) {
    // Retain first: setting the bitmap the view already holds must not free it.
    if (bitmap)
        bitmap->retain();
    if (background)
        background->release();
    background = bitmap;
    // The view is marked dirty even when the same bitmap is set again.
    setDirty(true);
}

CBitmap* CView::getBackground() { return background; }

int32_t CView::onKeyDown(VstKeyCode&) { return -1; }
int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

// The axis is dropped, so every axis reaches onWheel and a view that overrides only onWheel
// handles them all.
bool CView::onWheelAxis(CDrawContext* context, CSpot where, int32_t, float distance) {
    return onWheel(context, where, distance);
}

bool CView::onWheel(CDrawContext*, CSpot, float) { return false; }

bool CView::onDrop(CDrawContext*, CDragContainer*, CSpot) { return false; }
void CView::onDragEnter(CDrawContext*, CDragContainer*, CSpot) {}
void CView::onDragLeave(CDrawContext*, CDragContainer*, CSpot) {}
void CView::onDragMove(CDrawContext*, CDragContainer*, CSpot) {}

void CView::loseFocus(CDrawContext*) {}
void CView::takeFocus(CDrawContext*) {}

bool CView::isDirty() { return dirty; }
void CView::setDirty(bool value) { dirty = value; }

void CView::setMouseEnabled(bool enabled) { mouseEnabled = enabled; }
bool CView::getMouseEnabled() { return mouseEnabled; }

void CView::setMouseArea(const CArea& area) { mouseArea = area; }
void CView::getMouseArea(CArea& area) { area = mouseArea; }

// Hit testing uses mouseArea, not `size`; they start equal, but setViewSize leaves mouseArea
// alone, so after a resize the two differ until setMouseArea is called.
bool CView::hitTest(CSpot where, int32_t) { return mouseArea.containsPoint(where); }

void CView::setTransparency(bool value) { transparent = value; }
bool CView::getTransparency() { return transparent; }

void CView::setViewSize(const CArea& area) {
    size = area;
    setDirty(true);
}

void CView::getViewSize(CArea& area) { area = size; }

bool CView::onRemoved(CView*) { return true; }
bool CView::onAttached(CView*) { return true; }

bool CView::parentIsContainer() { return parentView && parentView->notify(this, containerCheckMessage) == 1; }

// The call climbs through container parents, each step shifting the context's windowOrigin and
// drawOffset by that parent's top-left and restoring them on the way back; at the top the
// pointer's screen position minus windowOrigin is the answer. With a parent at (10, 20) and an
// origin of (100, 50), the top sees (110, 70), and a pointer at (150, 90) gives (40, 20). A null
// context leaves `where` unchanged.
void CView::getMouseLocation(CDrawContext* context, CSpot& where) {
    if (!context)
        return;
    if (!parentIsContainer()) {
        CSpot screen;
        frameGetPointerScreenPosition(frame, screen);
        where = CSpot(screen.x - context->windowOrigin.x, screen.y - context->windowOrigin.y);
        return;
    }
    // Ask the parent with the context moved into the parent's own coordinates.
    CArea parentSize;
    parentView->getViewSize(parentSize);
    const CSpot savedOrigin = context->windowOrigin;
    const CSpot savedOffset = context->drawOffset;
    context->windowOrigin.offset(parentSize.left, parentSize.top);
    context->drawOffset.offset(parentSize.left, parentSize.top);
    parentView->getMouseLocation(context, where);
    context->windowOrigin = savedOrigin;
    context->drawOffset = savedOffset;
}

// A view does no converting of its own: it forwards to a container parent, and without one the
// point comes back unchanged.
CSpot CView::frameToLocal(CSpot point) {
    if (parentView && parentView->isTypeOf("CViewContainer"))
        return parentView->frameToLocal(point);
    return point;
}

CSpot CView::localToFrame(CSpot point) {
    if (parentView && parentView->isTypeOf("CViewContainer"))
        return parentView->localToFrame(point);
    return point;
}

FrameOwner* CView::getEditor() {
    CViewContainer* root = frameAsContainer(frame);
    // The frame answers for itself; a view that is the root has no editor of its own.
    if (!root || root == static_cast<CView*>(this))
        return nullptr;
    return root->getEditor();
}

int32_t CView::notify(CView*, const char*) { return 0; }

// The area climbs to the topmost view; a view without a parent has the frame's root draw the area
// at once, and without a frame as well nothing happens.
void CView::invalidateArea(CDrawContext* context, const CArea& area) {
    if (parentView)
        parentView->invalidateArea(context, area);
    else if (CViewContainer* root = frameAsContainer(frame))
        root->drawArea(context, area);
}

bool CView::isFocusable() { return focusable; }
void CView::setFocusable(bool value) { focusable = value; }

// Only the exact name matches here; subclasses test their own name and then call this, so "CView"
// matches every view.
bool CView::isTypeOf(const char* className) const { return className && std::strcmp(className, "CView") == 0; }

// Nothing happens for a clean view. With a context the view's area is invalidated through its
// parents; without one the frame draws the view straight to its window. Either way the view is
// marked clean afterwards.
void CView::refresh(CDrawContext* context) {
    if (!isDirty())
        return;
    if (context)
        invalidateArea(context, size);
    else
        frameDrawView(frame, this);
    setDirty(false);
}

}  // namespace toolkit
