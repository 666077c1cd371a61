// The window that the host gives a plug-in's editor: a top-level X11 window of
// the editor's size on a connection of the host's own, which the host watches
// for the user closing it (the window manager's delete request) or for its
// destruction by someone else.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

class HostWindow {
public:
    // Opens the display named by $DISPLAY and shows a window there at the
    // top-left of the screen. Throws HostError without a display.
    HostWindow(int width, int height, const std::string& title);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;  // owns the connection
    HostWindow& operator=(const HostWindow&) = delete;

    // The window's id, as a plug-in expects it in effEditOpen's pointer.
    void* handle() const;
    // Reads the window's events without waiting; false once the window was
    // closed or destroyed.
    bool handleEvents();

private:
    xcb_connection_t* connection = nullptr;
    uint32_t window = 0;
    uint32_t deleteAtom = 0;
    bool open = true;        // not yet closed by the user or destroyed
    bool destroyed = false;  // gone already: not to be destroyed again
};
