// The drag container: the item count of a drag, taken from the window
// system's description when the drag enters.
#include "toolkit/drag_container.h"

namespace toolkit {

CDragContainer* currentDrag = nullptr;

CDragContainer::CDragContainer(platform::DragData* data) : platformDrag(data) {
    if (!data)
        return;
    if (data->text)
        itemCount = 1;
    else if (data->fileList)
        itemCount = data->fileCount;
}

CDragContainer::~CDragContainer() { delete[] buffer; }

}  // namespace toolkit
