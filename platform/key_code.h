// The key record: a key as it reaches the editor and the view tree. The host
// hands it over in the editor's key opcodes, so its layout is fixed by the
// plug-in interface (the static asserts below); the views read it without
// knowing where it came from.
#pragma once

#include <cstddef>
#include <cstdint>

struct VstKeyCode {
    int32_t character;  // the character, when the key has one
    uint8_t virt;       // virtual key number, when it has none
    uint8_t modifier;   // modifier bits (1 shift)
};

static_assert(sizeof(VstKeyCode) == 8);
static_assert(offsetof(VstKeyCode, virt) == 4);
static_assert(offsetof(VstKeyCode, modifier) == 5);
