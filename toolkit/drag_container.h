// CDragContainer: what is being dragged over the frame's window, as the views
// see it, and currentDrag, the drag in progress.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "toolkit/reference_counter.h"

namespace toolkit {

class CDragContainer : public CReferenceCounter {
public:
    // One reference (the creator's). The item count is 1 when the data
    // offers text, otherwise the number of files in its file list, 0 when it
    // offers neither (or when there is no data).
    explicit CDragContainer(platform::DragData* data);
    // Frees the text buffer, when there is one.
    ~CDragContainer() override;

    int32_t getCount() const { return itemCount; }
    // The window system's description of the drag; not owned, and valid only
    // while the drag is in progress.
    platform::DragData* getPlatformDrag() const { return platformDrag; }

private:
    platform::DragData* platformDrag;
    int32_t itemCount = 0;
    // For walking the items; nothing walks them yet.
    [[maybe_unused]] int32_t iterator = 0;
    char* buffer = nullptr;
};

// The drag in progress over a frame of this process (one at a time), null
// when none: made when a drag enters, released when it leaves or drops.
extern CDragContainer* currentDrag;

}  // namespace toolkit
