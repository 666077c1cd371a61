// The drop target: the window system's drag events become the frame's drag
// operations, with currentDrag as the drag container.
#include "toolkit/drop_target.h"

#include "toolkit/drag_container.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"

namespace toolkit {

namespace {

// Clears currentDrag before releasing the container, so the shared pointer never refers to a
// released container; with no drag held it does nothing.
void releaseCurrentDrag() {
    if (!currentDrag)
        return;
    CDragContainer* drag = currentDrag;
    currentDrag = nullptr;
    drag->release();
}

}  // namespace

CDropTarget::CDropTarget(CFrame* frame_) : frame(frame_) {}

CDropTarget::~CDropTarget() = default;

int32_t CDropTarget::QueryInterface(const platform::InterfaceId& id, void*& object) {
    // Either interface id gives this same object, and each successful query adds one reference
    // that the caller must Release.
    if (id == platform::kDropTargetInterfaceId || id == platform::kBaseInterfaceId) {
        object = this;
        AddRef();
        return platform::kResultOk;
    }
    object = nullptr;
    return platform::kResultNoInterface;
}

uint32_t CDropTarget::AddRef() { return ++referenceCount; }

uint32_t CDropTarget::Release() {
    // A Release at count 0 destroys the target instead of wrapping the unsigned count below zero,
    // so a target that was never added to is still freed.
    if (referenceCount == 0 || --referenceCount == 0) {
        delete this;
        return 0;
    }
    return referenceCount;
}

template <typename Route>
auto CDropTarget::routeToFrame(Route route) {
    // Each routed event gets its own drawing context, released only after the route returns; the
    // route's result becomes the caller's answer, as the bool from onDrop does in Drop.
    CDrawContext* context = frame->createDrawContext();
    CSpot where;
    frame->getMouseLocation(context, where);
    auto answer = route(context, where);
    context->release();
    return answer;
}

int32_t CDropTarget::DragEnter(platform::DragData* data, int32_t, CSpot, int32_t& effect) {
    if (!data || !frame) {
        effect = platform::kDropEffectNone;
        return platform::kResultOk;
    }
    // A drag that never left (its program vanished) gives way to the new one.
    releaseCurrentDrag();
    // The container wraps the window system's data for the whole drag; move, leave and drop reuse
    // it until it is released.
    currentDrag = new CDragContainer(data);
    routeToFrame([&](CDrawContext* context, CSpot where) {
        frame->onDragEnter(context, currentDrag, where);
        return true;
    });
    effect = platform::kDropEffectMove;
    return platform::kResultOk;
}

int32_t CDropTarget::DragOver(int32_t, CSpot, int32_t& effect) {
    if (!currentDrag || !frame)
        return platform::kResultOk;
    routeToFrame([&](CDrawContext* context, CSpot where) {
        frame->onDragMove(context, currentDrag, where);
        return true;
    });
    effect = platform::kDropEffectMove;
    return platform::kResultOk;
}

int32_t CDropTarget::DragLeave() {
    if (!currentDrag || !frame)
        return platform::kResultOk;
    routeToFrame([&](CDrawContext* context, CSpot where) {
        frame->onDragLeave(context, currentDrag, where);
        return true;
    });
    // Released only after onDragLeave returns, so the views still see the container during the
    // call.
    releaseCurrentDrag();
    return platform::kResultOk;
}

int32_t CDropTarget::Drop(platform::DragData*, int32_t, CSpot, int32_t& effect) {
    if (!currentDrag || !frame)
        return platform::kResultOk;
    const bool taken =
        routeToFrame([&](CDrawContext* context, CSpot where) { return frame->onDrop(context, currentDrag, where); });
    // Released after onDrop has answered, whether or not a view took the drop.
    releaseCurrentDrag();
    if (!taken)
        effect = platform::kDropEffectNone;
    return platform::kResultOk;
}

}  // namespace toolkit
