// The library's own handle on Windows: the module that holds this very
// variable, asked of the system without taking a reference (the library must
// stay unloadable).
#include <windows.h>

#include "platform/module_handle.h"

void* moduleHandle = nullptr;

namespace {

// Runs when the library is loaded, before the host can call the entry point.
__attribute__((constructor)) void storeModuleHandle() {
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&moduleHandle), &module)) {
        moduleHandle = module;
    }
}

}  // namespace
