// Bitmap resources that the system keeps in a module's resource section (the
// Windows build carries its bitmaps that way).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace toolkit::platform {

// The bitmap resource `resourceId` of `module` as a complete BMP file (the
// system stores it without the file header; it is put back once and kept);
// empty when the module has no such bitmap.
ResourceBytes readModuleBitmap(void* module, int32_t resourceId);

}  // namespace toolkit::platform
