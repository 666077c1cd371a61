// The Windows window system. Until the Win32 window backend is in place no
// window can be made: the editor answers that it cannot open, as on a Linux
// machine without a display. The clock and the pause are the system's.
#include <windows.h>

#include "platform/platform.h"

namespace toolkit::platform {

namespace {

class Win32WindowSystem final : public WindowSystem {
public:
    bool readPointer(PointerState& /*state*/) override { return false; }
    uint32_t ticks() override { return GetTickCount(); }
    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }

protected:
    bool openConnection() override { return false; }
    void closeConnection() override {}
    NativeWindow* makeChildWindow(uintptr_t, int32_t, int32_t, const char*, const char*) override { return nullptr; }
    void disposeWindow(NativeWindow* /*window*/) override {}
    void readEvents() override {}
};

}  // namespace

WindowSystem& platformWindowSystem() {
    static Win32WindowSystem system;
    return system;
}

}  // namespace toolkit::platform
