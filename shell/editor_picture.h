// A request of this plug-in's own, sent through the vendor-specific opcode:
// draw the editor as it looks now into the caller's pixels, with no window
// and no display. The host tool uses it for screenshots; other hosts never
// send this index, and the plug-in answers 0 to any index it does not know.
//
//   dispatcher(effVendorSpecific, kEditorPictureRequest, 0, &picture, 0)
//   answers 1 when the picture was drawn, 0 when there is no editor or the
//   buffer is smaller than the editor's rectangle.
#pragma once

#include <cstdint>

#include "shell/vst_interface.h"

constexpr int32_t kEditorPictureRequest = fourCharacters('L', 'v', 'x', 'P');

struct EditorPicture {
    uint32_t* pixels;  // 0x00RRGGBB, top row first
    int32_t width;
    int32_t height;
    int32_t stride;  // pixels from one row to the next
};
