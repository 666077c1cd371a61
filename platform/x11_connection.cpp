// The X11 window system: one xcb connection per process, the pointer, the
// cursors, the clock, and the translation of X events into window events.
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/x11_internal.h"

namespace toolkit::platform {

// A function-local static, so the single X11 system is built on first use and lives until the
// process ends or the library unloads.
WindowSystem& platformWindowSystem() {
    static x11::X11WindowSystem system;
    return system;
}

}  // namespace toolkit::platform

namespace toolkit::platform::x11 {

namespace {

// The cast holds because platformWindowSystem always returns the X11 instance. The test hooks
// therefore reach it even while another system is installed.
X11WindowSystem& theSystem() { return static_cast<X11WindowSystem&>(platformWindowSystem()); }

// Modifier and button bits of an X event's state and of a pointer query.
constexpr uint16_t kStateShift = 1;
constexpr uint16_t kStateControl = 4;
constexpr uint16_t kStateAlt = 8;  // mod1
constexpr uint16_t kStateButton1 = 256;
constexpr uint16_t kStateButton2 = 512;
constexpr uint16_t kStateButton3 = 1024;

// The toolkit's mask for an X state. The server reports logical buttons (its
// pointer mapping, which is where a user swaps the buttons, is already
// applied), so button 1 is the primary button.
int32_t maskOfState(uint16_t state) {
    // Buttons and modifiers map bit by bit. For example, state 256|4 (button 1 with control) gives
    // kLButton|kControl.
    int32_t mask = 0;
    if (state & kStateButton1)
        mask |= kLButton;
    if (state & kStateButton2)
        mask |= kMButton;
    if (state & kStateButton3)
        mask |= kRButton;
    if (state & kStateShift)
        mask |= kShift;
    if (state & kStateControl)
        mask |= kControl;
    if (state & kStateAlt)
        mask |= kAlt;
    return mask;
}

int32_t maskOfButton(uint8_t button) {
    switch (button) {
        case 1:
            return kLButton;
        case 2:
            return kMButton;
        case 3:
            return kRButton;
        default:
            // Wheel buttons (4 to 7) and extra buttons map to 0. queueEvent handles 4 and 5 itself
            // and drops the rest.
            return 0;
    }
}

// Glyphs of the core cursor font for each cursor shape.
int cursorGlyph(int32_t shape) {
    switch (shape) {
        case kCursorWait:
            return 150;  // watch
        case kCursorHSize:
            return 108;  // sb_h_double_arrow
        case kCursorVSize:
            return 116;  // sb_v_double_arrow
        case kCursorSizeAll:
            return 52;  // fleur
        case kCursorNESWSize:
            return 136;  // top_right_corner
        case kCursorNWSESize:
            return 134;  // top_left_corner
        case kCursorNotAllowed:
            return 0;  // X_cursor
        case kCursorHand:
            return 60;  // hand2
        default:
            // -1 marks a shape with no glyph, such as the default arrow; cursorFor then returns
            // XCB_NONE.
            return -1;
    }
}

}  // namespace

X11WindowSystem::~X11WindowSystem() {
    // A host that unloads the library with an editor still open: the
    // connection goes with the library.
    while (!openWindows().empty())
        destroyWindow(openWindows().back());
    if (link)
        closeConnection();
}

bool X11WindowSystem::openConnection() {
    int screenNumber = 0;
    // xcb_connect reads the display from the environment and returns a connection object even on
    // failure. That object must still be disconnected.
    xcb_connection_t* candidate = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(candidate)) {
        xcb_disconnect(candidate);
        return false;
    }
    link = candidate;
    brokenReported = false;
    const xcb_setup_t* setup = xcb_get_setup(link);
    lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // The first screen's root is the fallback. The loop then steps to the screen the display
    // named; for example, screen 1 of 2 advances once and takes the second root.
    defaultRoot = screens.data ? screens.data->root : XCB_NONE;
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        defaultRoot = screens.data->root;
    // The server counts the limit in 4-byte units. For example, 65535 units give 262140 bytes.
    maximumRequestBytes = xcb_get_maximum_request_length(link) * 4u;

    sharedMemory = false;
    // Extension data is cached by xcb and is not freed. The version query confirms that shared
    // memory really answers.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(link, &xcb_shm_id);
    if (shm && shm->present) {
        xcb_shm_query_version_reply_t* version =
            xcb_shm_query_version_reply(link, xcb_shm_query_version(link), nullptr);
        sharedMemory = version != nullptr;
        std::free(version);
    }
    learnDragAtoms();
    return true;
}

void X11WindowSystem::learnDragAtoms() {
    struct Name {
        const char* text;
        xcb_atom_t* atom;
    };
    // The atoms are reset first, so any name whose intern fails stays XCB_NONE.
    atoms = DragAtoms{};
    const Name names[] = {
        {"XdndAware", &atoms.aware},           {"XdndEnter", &atoms.enter},
        {"XdndPosition", &atoms.position},     {"XdndStatus", &atoms.status},
        {"XdndLeave", &atoms.leave},           {"XdndDrop", &atoms.drop},
        {"XdndFinished", &atoms.finished},     {"XdndSelection", &atoms.selection},
        {"XdndTypeList", &atoms.typeList},     {"XdndActionMove", &atoms.actionMove},
        {"INCR", &atoms.incremental},          {"text/uri-list", &atoms.types.uriList},
        {"text/plain", &atoms.types.text[0]},  {"text/plain;charset=utf-8", &atoms.types.text[1]},
        {"UTF8_STRING", &atoms.types.text[2]}, {"TEXT", &atoms.types.text[4]},
    };
    // All questions first, then all answers: one round trip.
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(link, 0, static_cast<uint16_t>(std::strlen(names[i].text)), names[i].text);
    for (size_t i = 0; i < std::size(names); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(link, cookies[i], nullptr);
        if (reply)
            *names[i].atom = reply->atom;
        std::free(reply);
    }
    // STRING is a predefined atom and needs no intern.
    atoms.types.text[3] = XCB_ATOM_STRING;
}

xcb_atom_t X11WindowSystem::waitForSelection(xcb_window_t requestor, uint32_t milliseconds) {
    if (!link)
        return XCB_NONE;
    const uint32_t start = ticks();
    for (;;) {
        // Events that are not the awaited notification are translated into window events rather
        // than lost.
        while (xcb_generic_event_t* event = xcb_poll_for_event(link)) {
            // The high bit marks events delivered through SendEvent, so it is masked off before
            // the type is compared.
            if ((event->response_type & ~0x80) == XCB_SELECTION_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                if (notify->requestor == requestor && notify->selection == atoms.selection) {
                    const xcb_atom_t property = notify->property;
                    std::free(event);
                    return property;
                }
            }
            queueEvent(event);
            std::free(event);
        }
        // The subtraction is unsigned, so it survives the wrap of ticks(). For example, start
        // 0xFFFFFF00 and now 0x64 give 356 ms spent.
        const uint32_t spent = ticks() - start;
        if (xcb_connection_has_error(link) || spent >= milliseconds)
            return XCB_NONE;
        pollfd wait{xcb_get_file_descriptor(link), POLLIN, 0};
        // The poll sleeps at most the remaining time and its result is ignored. The loop drains
        // again and rechecks the error and the deadline.
        poll(&wait, 1, static_cast<int>(milliseconds - spent));
    }
}

void X11WindowSystem::closeConnection() {
    if (!link)
        return;
    // Cursors and the font are freed while the link still exists. Resetting them to XCB_NONE lets
    // a later connection build them afresh.
    for (xcb_cursor_t& cursor : cursors) {
        if (cursor != XCB_NONE)
            xcb_free_cursor(link, cursor);
        cursor = XCB_NONE;
    }
    if (cursorFont != XCB_NONE)
        xcb_close_font(link, cursorFont);
    cursorFont = XCB_NONE;
    xcb_disconnect(link);
    link = nullptr;
    defaultRoot = XCB_NONE;
    atoms = DragAtoms{};
}

xcb_screen_t* X11WindowSystem::screenOf(xcb_window_t root) const {
    if (!link)
        return nullptr;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(link)); it.rem > 0; xcb_screen_next(&it))
        if (it.data->root == root)
            return it.data;
    return nullptr;
}

uint32_t X11WindowSystem::requestLimit() const {
    // The override applies only when it is nonzero and smaller than the server's limit. For
    // example, with a server limit of 262140, an override of 1000 gives 1000, and 500000 gives
    // 262140.
    if (requestLimitOverride != 0 && requestLimitOverride < maximumRequestBytes)
        return requestLimitOverride;
    return maximumRequestBytes;
}

uint8_t X11WindowSystem::bitsPerPixel(uint8_t depth) const {
    if (!link)
        return 0;
    const xcb_setup_t* setup = xcb_get_setup(link);
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel;
    return 0;
}

xcb_cursor_t X11WindowSystem::cursorFor(int32_t shape) {
    const int glyph = cursorGlyph(shape);
    // Shapes without a glyph, or outside the cursors array's range, give XCB_NONE. A window with
    // cursor None shows its parent's cursor.
    if (!link || glyph < 0 || shape < 0 || shape >= static_cast<int32_t>(cursors.size()))
        return XCB_NONE;
    xcb_cursor_t& cursor = cursors[static_cast<size_t>(shape)];
    if (cursor != XCB_NONE)
        return cursor;
    // The cursor font is opened once, on the first cursor, and kept until closeConnection.
    if (cursorFont == XCB_NONE) {
        cursorFont = xcb_generate_id(link);
        static const char name[] = "cursor";
        xcb_open_font(link, cursorFont, sizeof name - 1, name);
    }
    cursor = xcb_generate_id(link);
    const auto index = static_cast<uint16_t>(glyph);
    // The glyph is drawn with the next glyph of the same font as its mask, in black on white.
    xcb_create_glyph_cursor(link, cursor, cursorFont, cursorFont, index, static_cast<uint16_t>(index + 1), 0, 0, 0,
                            0xFFFF, 0xFFFF, 0xFFFF);
    return cursor;
}

void X11WindowSystem::roundTrip() {
    if (!link)
        return;
    // A reply to any request proves that the server has handled every earlier one. The reply is
    // freed unread.
    std::free(xcb_get_input_focus_reply(link, xcb_get_input_focus(link), nullptr));
}

bool X11WindowSystem::readPointer(PointerState& state) {
    if (!link || defaultRoot == XCB_NONE)
        return false;
    xcb_generic_error_t* error = nullptr;
    // The root is the default screen's, so the pointer position comes in that root's coordinates.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(link, xcb_query_pointer(link, defaultRoot), &error);
    std::free(error);
    if (!reply)
        return false;
    state.screen = CSpot(reply->root_x, reply->root_y);
    state.buttons = maskOfState(reply->mask);
    std::free(reply);
    return true;
}

uint32_t X11WindowSystem::ticks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds of the monotonic clock, truncated to 32 bits. The value wraps about every 49.7
    // days, so callers should compare only differences.
    const uint64_t milliseconds = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);
}

void X11WindowSystem::sleep(uint32_t milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    timespec rest{};
    // A signal interrupts nanosleep; the wait then resumes with the time left. Any other failure
    // ends the wait early.
    while (nanosleep(&wait, &rest) != 0 && errno == EINTR)
        wait = rest;
}

NativeWindow* X11WindowSystem::makeChildWindow(uintptr_t parent, int32_t width, int32_t height, const char* title,
                                               const char* className) {
    // Window ids are 29-bit numbers; anything else cannot name a window.
    if (!link || parent == 0 || parent > 0x1FFFFFFFu)
        return nullptr;
    return X11Window::create(*this, static_cast<xcb_window_t>(parent), width, height, title, className);
}

// Server-side cleanup happens in the X11Window destructor.
void X11WindowSystem::disposeWindow(NativeWindow* window) { delete static_cast<X11Window*>(window); }

void X11WindowSystem::readEvents() {
    if (!link)
        return;
    // The queue is drained without blocking. Each event is translated, then freed, because xcb
    // hands ownership to the caller.
    while (xcb_generic_event_t* event = xcb_poll_for_event(link)) {
        queueEvent(event);
        std::free(event);
    }
    // A lost connection (the server went away) takes every window with it.
    if (xcb_connection_has_error(link) && !brokenReported) {
        brokenReported = true;
        for (NativeWindow* window : openWindows()) {
            static_cast<X11Window*>(window)->markDestroyed();
            WindowEvent gone;
            gone.kind = WindowEvent::destroyed;
            window->queueEvent(gone);
        }
    }
}

void X11WindowSystem::queueEvent(const xcb_generic_event_t* event) {
    switch (event->response_type & ~0x80) {
        // Type 0 is an error reply from the server, which is only counted.
        case 0:
            ++statistics.errors;
            break;
        case XCB_EXPOSE: {
            const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (NativeWindow* window = findWindow(expose->window)) {
                WindowEvent paint;
                paint.kind = WindowEvent::expose;
                // The expose is turned from a position and size into edges. For example, x 10 and
                // width 20 give left 10 and right 30.
                paint.area = CArea(expose->x, expose->y, expose->x + expose->width, expose->y + expose->height);
                window->queueEvent(paint);
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            NativeWindow* window = findWindow(press->event);
            if (!window)
                break;
            WindowEvent input;
            input.where = CSpot(press->event_x, press->event_y);
            // Buttons 4 and 5 are the vertical wheel, one notch each: 4 gives +1 and 5 gives -1.
            // Wheel events carry no button mask.
            if (press->detail == 4 || press->detail == 5) {
                input.kind = WindowEvent::wheel;
                input.distance = press->detail == 4 ? 1.0f : -1.0f;
            } else if (const int32_t button = maskOfButton(press->detail); button != 0) {
                input.kind = WindowEvent::buttonPress;
                // X reports the state as it was just before the press, so the pressed button
                // itself is ORed in.
                input.buttons = button | maskOfState(press->state);
            } else {
                break;  // horizontal wheel and extra buttons have no use here
            }
            window->queueEvent(input);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (NativeWindow* window = findWindow(destroy->window)) {
                // Marked gone, the window skips its own destroy request and drawing later.
                static_cast<X11Window*>(window)->markDestroyed();
                WindowEvent gone;
                gone.kind = WindowEvent::destroyed;
                window->queueEvent(gone);
                break;
            }
            // The window of a program that drags over one of ours: its drag
            // ends there.
            for (NativeWindow* window : openWindows()) {
                auto* x11Window = static_cast<X11Window*>(window);
                if (destroy->window != XCB_NONE && x11Window->dragSourceWindow() == destroy->window)
                    x11Window->queueDragMessage(XCB_NONE, {destroy->window, 0, 0, 0, 0});
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            const xcb_atom_t type = message->type;
            // The XCB_NONE check keeps a message of type None from matching when the atoms were
            // never learnt.
            const bool isDrag = type != XCB_NONE && (type == atoms.enter || type == atoms.position ||
                                                     type == atoms.leave || type == atoms.drop);
            // The words are read as 32-bit data, so any other format is ignored.
            if (!isDrag || message->format != 32)
                break;
            if (NativeWindow* window = findWindow(message->window)) {
                std::array<uint32_t, 5> words;
                std::memcpy(words.data(), message->data.data32, sizeof(uint32_t) * words.size());
                static_cast<X11Window*>(window)->queueDragMessage(type, words);
            }
            break;
        }
        default:
            break;
    }
}

// --- test hooks --------------------------------------------------------------

bool connectionIsOpen() { return theSystem().connection() != nullptr; }
Statistics statistics() { return theSystem().statistics; }
void resetStatistics() { theSystem().statistics = Statistics{}; }
void allowSharedMemory(bool allowed) { theSystem().allowSharedMemory = allowed; }
void limitRequestSize(uint32_t bytes) { theSystem().requestLimitOverride = bytes; }

bool usesSharedMemory(NativeWindow* window) {
    auto* x11Window = dynamic_cast<X11Window*>(window);
    // dynamic_cast gives null for a window of another backend, which reads as false.
    return x11Window && x11Window->usesSharedMemory();
}

}  // namespace toolkit::platform::x11
