// What a frame asks of the object that owns it. The toolkit knows nothing of
// plug-ins, so a frame reaches its owner (the editor that made it) only
// through this interface: to bracket a user's gesture for the host, to keep
// the host and the window alive while a control tracks the mouse, and to have
// the host's window follow a new size.
//
// Every operation runs on the host's user-interface thread, the frame's own.
#pragma once

#include <cstdint>

namespace toolkit {

class FrameOwner {
public:
    // A control with this tag begins (ends) a gesture that changes its value;
    // answers whether the host took note.
    virtual bool beginEdit(int32_t tag) = 0;
    virtual bool endEdit(int32_t tag) = 0;
    // The rate-limited idle pass that controls pump while they track the
    // mouse: dirty views are redrawn and the host gets its idle time.
    virtual void throttledIdle() = 0;
    // The frame takes a new size: the owner asks the host to resize the
    // window that holds the frame, when the host can.
    virtual void sizeHostWindow(int32_t width, int32_t height) = 0;

protected:
    // Owners are not deleted through this interface.
    ~FrameOwner() = default;
};

}  // namespace toolkit
