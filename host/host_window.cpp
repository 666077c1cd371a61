/*
 * Opens an X11 connection of the host's own, creates a black top-level window of the requested
 * size, names it, asks for the window manager's delete request and shows it. handleEvents empties
 * the event queue without waiting. A delete request clears open, while a DestroyNotify for the
 * window or a broken connection clears open and sets destroyed. The destructor reads destroyed so
 * that it destroys the window only if it still exists, then disconnects.
 */
#include "host/host_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "host/host_error.h"

namespace {

// Passing 0 as only_if_exists creates the atom if needed. A failed request gives XCB_ATOM_NONE.
// XCB replies are allocated with malloc, so the caller frees them.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

HostWindow::HostWindow(int width, int height, const std::string& title) {
    int screenNumber = 0;
    // A null name means $DISPLAY is used, and screenNumber receives the screen it names.
    // xcb_connect returns a connection object even on failure, so it is disconnected before
    // throwing.
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        throw HostError("cannot open the display (is DISPLAY set?)");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The loop steps the iterator to that screen but stops at the last one available.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_screen_t* screen = screens.data;
    window = xcb_generate_id(connection);
    // The values must follow the order of the mask bits, back pixel before event mask.
    // STRUCTURE_NOTIFY is what delivers DestroyNotify.
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    // Ask the window manager for a delete request instead of a killed
    // connection when the user closes the window.
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    deleteAtom = internAtom(connection, "WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteAtom);
    xcb_map_window(connection, window);
    // XCB buffers requests, so nothing reaches the server until this flush.
    xcb_flush(connection);
}

HostWindow::~HostWindow() {
    if (connection) {
        if (!destroyed) {
            xcb_destroy_window(connection, window);
        }
        xcb_flush(connection);
        xcb_disconnect(connection);
    }
}

void* HostWindow::handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

bool HostWindow::handleEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // The 0x80 bit marks events delivered through SendEvent, which is how the window manager's
        // client messages arrive, so it is masked off before matching.
        switch (event->response_type & ~0x80) {
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->window == window && message->data.data32[0] == deleteAtom) {
                    open = false;  // destroyed by the destructor, after the editor has closed
                }
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window) {
                    open = false;
                    destroyed = true;
                }
                break;
            default:
                break;
        }
        // Every event is freed, whether it was handled or not.
        std::free(event);
    }
    if (xcb_connection_has_error(connection)) {
        open = false;
        destroyed = true;
    }
    return open;
}
