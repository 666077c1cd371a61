// The dragging program of the drag-and-drop tests.
#include "tests/support/x11_drag_source.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/support/x11_test_host.h"

namespace x11test {

DragSource::DragSource() {
    xcb_screen_t* screen = nullptr;
    // On failure link stays null: no window, atom or thread is made, and ok() answers false.
    link = connectToDisplay(screen);
    if (link == nullptr)
        return;
    root = screen->root;
    source = xcb_generate_id(link);
    // An input-only 1x1 window: it names this source in every drag message and owns the drag
    // selection.
    xcb_create_window(link, XCB_COPY_FROM_PARENT, source, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    selection = atom("XdndSelection");
    quit = atom("TEST_SOURCE_QUIT");
    // The data type a conversion reports until setData changes it.
    dataType = atom("text/uri-list");
    xcb_set_selection_owner(link, source, selection, XCB_CURRENT_TIME);
    // The round trip makes the ownership take effect at the server before the constructor returns.
    sync();
    // Started last, after every field the thread reads has been set.
    server = std::thread([this] { serve(); });
}

DragSource::~DragSource() {
    if (!link)
        return;
    // A message to a window of our own wakes the thread: it stops there. The
    // source window may be gone, so a fresh one takes it.
    xcb_client_message_event_t stop{};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.type = quit;
    const xcb_window_t helper = xcb_generate_id(link);
    xcb_create_window(link, XCB_COPY_FROM_PARENT, helper, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    stop.window = helper;
    xcb_send_event(link, 0, helper, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&stop));
    xcb_flush(link);
    // Joined before disconnecting, since the thread is still blocked on this connection until the
    // stop message reaches it.
    server.join();
    xcb_disconnect(link);
}

xcb_atom_t DragSource::atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(link, xcb_intern_atom(link, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return value;
}

// A round trip: the server replies only after handling every earlier request, so all requests sent
// before are done when this returns.
void DragSource::sync() { std::free(xcb_get_input_focus_reply(link, xcb_get_input_focus(link), nullptr)); }

void DragSource::offer(const std::vector<std::string>& typeNames) {
    types.clear();
    for (const std::string& name : typeNames)
        types.push_back(atom(name.c_str()));
    const xcb_atom_t list = atom("XdndTypeList");
    // The property is written only when the flag in enter() will be set; otherwise it is deleted
    // so a list from an earlier offer cannot be read.
    if (types.size() > 3)
        xcb_change_property(link, XCB_PROP_MODE_REPLACE, source, list, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(types.size()), types.data());
    else
        xcb_delete_property(link, source, list);
    sync();
}

void DragSource::setData(const std::string& bytes, const char* typeName, uint8_t format) {
    const xcb_atom_t type = atom(typeName);
    // The atom is interned before taking the lock, so the server thread is not held up during the
    // round trip.
    std::lock_guard<std::mutex> guard(lock);
    data = bytes;
    dataType = type;
    dataFormat = format;
}

void DragSource::setAnswer(Answer value) {
    std::lock_guard<std::mutex> guard(lock);
    answer = value;
}

void DragSource::send(xcb_window_t target, xcb_atom_t type, const std::array<uint32_t, 5>& words) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = type;
    std::memcpy(message.data.data32, words.data(), sizeof(uint32_t) * 5);
    // With an empty event mask and no propagation the event goes to the client that made the
    // target window.
    xcb_send_event(link, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    sync();
}

void DragSource::enter(xcb_window_t target, uint32_t version) {
    // Second word: protocol version in the top byte, bit 0 set when the types are in the property;
    // version 5 with four types gives 0x05000001. Up to three types fill words 2 to 4, unused ones
    // stay 0.
    std::array<uint32_t, 5> words{source, (version << 24) | (types.size() > 3 ? 1u : 0u), 0, 0, 0};
    for (size_t i = 0; i < types.size() && i < 3; ++i)
        words[2 + i] = types[i];
    send(target, atom("XdndEnter"), words);
}

void DragSource::position(xcb_window_t target, int16_t rootX, int16_t rootY) {
    // Root x in the high half, y in the low half; each goes through uint16_t first so a negative
    // value keeps only 16 bits, e.g. (-1, 10) gives 0xFFFF000A.
    const uint32_t where = (uint32_t(uint16_t(rootX)) << 16) | uint16_t(rootY);
    send(target, atom("XdndPosition"), {source, 0, where, XCB_CURRENT_TIME, atom("XdndActionCopy")});
}

void DragSource::leave(xcb_window_t target) { send(target, atom("XdndLeave"), {source, 0, 0, 0, 0}); }

void DragSource::drop(xcb_window_t target) { send(target, atom("XdndDrop"), {source, 0, XCB_CURRENT_TIME, 0, 0}); }

void DragSource::destroyWindow() {
    // Under X rules, destroying the owner window leaves the selection without an owner.
    xcb_destroy_window(link, source);
    sync();
}

std::vector<DragSource::Reply> DragSource::waitForReplies(size_t count, int milliseconds) {
    std::unique_lock<std::mutex> guard(lock);
    // On timeout it answers whatever has arrived, possibly fewer than `count`; the list always
    // holds every reply since construction, not only new ones.
    arrived.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return received.size() >= count; });
    return received;
}

std::vector<DragSource::Reply> DragSource::replies() {
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

int DragSource::conversionsAsked() {
    std::lock_guard<std::mutex> guard(lock);
    return conversions;
}

void DragSource::serve() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(link)) {
        // The top bit marks events delivered by SendEvent; masking it lets the target's sent
        // messages be seen as client messages.
        const uint8_t kind = event->response_type & ~0x80;
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // The stop message from the destructor; the thread ends here.
            if (message->type == quit) {
                std::free(event);
                return;
            }
            Reply reply{message->type, {}};
            std::memcpy(reply.words.data(), message->data.data32, sizeof(uint32_t) * 5);
            std::lock_guard<std::mutex> guard(lock);
            received.push_back(reply);
            // Wakes waitForReplies so it can recheck its count.
            arrived.notify_all();
        } else if (kind == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            std::unique_lock<std::mutex> guard(lock);
            ++conversions;
            const Answer how = answer;
            const std::string bytes = data;
            const xcb_atom_t type = dataType;
            const uint8_t format = dataFormat;
            // The copies let the server requests below run without holding the lock, so setData
            // and setAnswer are not blocked.
            guard.unlock();
            // With `never` no notify is sent at all; `refuse`, or a request with property None,
            // gets a notify whose property is None.
            if (how != Answer::never) {
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = XCB_NONE;
                if (how == Answer::data && request->property != XCB_NONE) {
                    // Elements are bytes divided by bytes per unit: format 32 gives 4, so 12 bytes
                    // are 3 elements; a format below 8 gives 0 and is treated as 1.
                    const uint32_t unit = format / 8u ? format / 8u : 1u;
                    xcb_change_property(link, XCB_PROP_MODE_REPLACE, request->requestor, request->property, type,
                                        format, static_cast<uint32_t>(bytes.size() / unit), bytes.data());
                    notify.property = request->property;
                }
                xcb_send_event(link, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&notify));
                xcb_flush(link);
            }
        }
        // Every other event kind, and each handled one, is freed here.
        std::free(event);
    }
}

}  // namespace x11test
