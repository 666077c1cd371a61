// Loading a library the way a host of this system does: dlopen on Linux,
// LoadLibrary on Windows.
#pragma once

#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // keeps the system headers' short names (byte) out
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

// The library at `path`, loaded; null on failure, with the reason in `error`.
inline void* openLibrary(const char* path, std::string* error = nullptr) {
#if defined(_WIN32)
    void* library = reinterpret_cast<void*>(LoadLibraryA(path));
    if (!library && error)
        *error = "error " + std::to_string(GetLastError());
#else
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library && error)
        *error = dlerror();
#endif
    return library;
}

inline void* librarySymbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

inline void closeLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

// Whether the library at `path` is still in the process.
inline bool libraryIsLoaded(const char* path) {
#if defined(_WIN32)
    return GetModuleHandleA(path) != nullptr;
#else
    void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
#endif
}

}  // namespace testhost
