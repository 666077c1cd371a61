// A program that drags things onto a window by the X drag-and-drop protocol
// (version 5), for tests: a connection and a window of its own, the owner of
// the drag selection. A thread of its own answers conversions of the
// selection (or, when told, never answers them) and records the status and
// finished messages that the target sends back.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace x11test {

class DragSource {
public:
    DragSource();
    ~DragSource();
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    bool ok() const { return link != nullptr; }
    xcb_window_t window() const { return source; }
    xcb_atom_t atom(const char* name);

    // --- What the program offers and how it answers --------------------------
    // The types (by name) that the next enter offers; more than three go
    // into the type-list property of the source window.
    void offer(const std::vector<std::string>& typeNames);
    // The bytes that a conversion of the selection hands over, their type
    // and format (8 for bytes).
    void setData(const std::string& bytes, const char* typeName = "text/uri-list", uint8_t format = 8);
    enum class Answer { data, refuse, never };
    void setAnswer(Answer answer);

    // --- Messages to the target ----------------------------------------------
    void enter(xcb_window_t target, uint32_t version = 5);
    void position(xcb_window_t target, int16_t rootX, int16_t rootY);
    void leave(xcb_window_t target);
    void drop(xcb_window_t target);
    // Sends the five words as a drag message of that type from this source.
    void send(xcb_window_t target, xcb_atom_t type, const std::array<uint32_t, 5>& words);
    // The source window goes away, as when the dragging program quits.
    void destroyWindow();

    // --- What came back ------------------------------------------------------
    struct Reply {
        xcb_atom_t type;
        std::array<uint32_t, 5> words;
    };
    // Waits up to `milliseconds` until `count` replies have arrived; answers
    // those there are.
    std::vector<Reply> waitForReplies(size_t count, int milliseconds);
    std::vector<Reply> replies();
    int conversionsAsked();

private:
    void serve();
    void sync();

    xcb_connection_t* link = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_window_t source = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t quit = XCB_NONE;
    std::vector<xcb_atom_t> types;

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Reply> received;
    std::string data;
    xcb_atom_t dataType = XCB_NONE;
    uint8_t dataFormat = 8;
    Answer answer = Answer::data;
    int conversions = 0;
    std::thread server;
};

}  // namespace x11test
