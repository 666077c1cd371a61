// The library's bitmap resources on Windows: ids 1, 100, 128 and 129, kept by
// the system in the module's resource section (bitmaps.rc), found through the
// module handle.
#include "platform/module_resources.h"
#include "platform/platform.h"

namespace toolkit::platform {

ResourceBytes findBitmapResource(void* module, int32_t resourceId) { return readModuleBitmap(module, resourceId); }

}  // namespace toolkit::platform
