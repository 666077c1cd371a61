// CDropTarget: the frame's receiver of drags from other programs. The window
// system calls it; it keeps currentDrag and hands each event to the frame,
// which routes it through the view tree to the view under the pointer.
//
// Rules:
// - The target lives while it is registered with the frame's window: the
//   registration holds its one reference, revoking it releases it, and the
//   last Release destroys it.
// - The pointer position the views get is read from the pointer (the frame's
//   getMouseLocation), not taken from the point the window system passes.
// - Move, leave and drop without an enter before them do nothing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace toolkit {

class CFrame;

class CDropTarget : public platform::IDropTarget {
public:
    // Reference count 0: the registration takes the first reference.
    explicit CDropTarget(CFrame* frame);

    int32_t QueryInterface(const platform::InterfaceId& id, void*& object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // With data and a frame: a new currentDrag (one that is still there is
    // released first), routed to the frame's onDragEnter; effect move.
    // Otherwise effect none and nothing is made.
    int32_t DragEnter(platform::DragData* data, int32_t keyState, CSpot point, int32_t& effect) override;
    // The frame's onDragMove; effect move.
    int32_t DragOver(int32_t keyState, CSpot point, int32_t& effect) override;
    // The frame's onDragLeave, then currentDrag is released.
    int32_t DragLeave() override;
    // The frame's onDrop, then currentDrag is released. The effect stays as
    // the window system proposed it when a view took the drop; when none did
    // it becomes none, so that the dragging program keeps its data.
    int32_t Drop(platform::DragData* data, int32_t keyState, CSpot point, int32_t& effect) override;
    virtual ~CDropTarget();

    uint32_t getReferenceCount() const { return referenceCount; }

private:
    // Runs one routed drag event with a drawing context for the frame's
    // window and the pointer in frame coordinates.
    template <typename Route>
    auto routeToFrame(Route route);

    uint32_t referenceCount = 0;
    CFrame* frame;
};

}  // namespace toolkit
