// Which face the system chooses for a font request: implemented once per
// system (fontconfig on Linux, the system's font mapper on Windows); fonts.cpp
// opens the face with FreeType and renders it, so text looks the same on both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"

namespace toolkit::platform {

struct ChosenFace {
    std::string file;            // the face's file, when it is read from disk
    std::vector<uint8_t> bytes;  // or the face's file in memory
    int32_t index = 0;           // the face within a collection
    std::string family;
    std::string style;
    bool bold = false;  // the face itself is bold (weight of 600 or more)
    bool italic = false;
};

// The face that stands in for `request`; false when none can be found.
bool chooseFace(const FontRequest& request, ChosenFace& chosen);

}  // namespace toolkit::platform
