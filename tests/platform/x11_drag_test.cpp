// Drags from another program onto an editor frame in a real X server: the
// program plays its side of the X drag-and-drop protocol from a connection
// of its own, the frame runs on idle calls as in a host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_views.h"
#include "tests/support/x11_drag_source.h"
#include "tests/support/x11_test_host.h"
#include "toolkit/bitmap.h"
#include "toolkit/drag_container.h"
#include "toolkit/frame.h"

namespace {

using testviews::DragProbe;
using toolkit::CArea;
using toolkit::CFrame;
using toolkit::CSpot;
using Log = std::vector<std::string>;
using Answer = x11test::DragSource::Answer;

// The parent window's origin on screen; a frame point is turned into a screen point by adding
// these, since the frame sits at the parent's top-left.
constexpr int16_t kParentX = 100;
constexpr int16_t kParentY = 80;
// Two children of the frame, and a point inside each (frame coordinates).
const CArea kAreaA(10, 10, 110, 90);
const CArea kAreaB(150, 50, 300, 180);
const CSpot kInA(60, 50);
const CSpot kInB(225, 115);
// The longest a host's idle call may take while a drag enters: the bounded
// wait for the file list, and some room for a slow machine.
constexpr auto kLongestIdle = std::chrono::milliseconds(200 + 150);

class X11Drag : public ::testing::Test {
protected:
    // Each test starts with a frame holding the two probes and a source that offers one file,
    // which is why the plain tests log "enter 1".
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << "An X server should be reachable or startable (is Xvfb installed?).";
        ASSERT_TRUE(source.ok()) << "The dragging program should reach the X server.";
        parent = host.makeWindow(kParentX, kParentY, 320, 200);
        frame = new CFrame(CArea(0, 0, 320, 200), reinterpret_cast<void*>(uintptr_t{parent}), nullptr);
        ASSERT_TRUE(frame->isOpen());
        a = new DragProbe("A", kAreaA, &log);
        b = new DragProbe("B", kAreaB, &log);
        frame->addView(a);
        frame->addView(b);
        // Drag messages are sent to the frame's own window, not to the host's parent window.
        target = static_cast<xcb_window_t>(frame->getWindow()->nativeId());
        source.offer({"text/uri-list"});
        source.setData("file:///a\r\n");
    }
    void TearDown() override {
        if (frame)
            frame->release();
        frame = nullptr;
        EXPECT_EQ(toolkit::currentDrag, nullptr) << "No drag should outlive the frame.";
    }

    // Puts the real pointer over a frame point, so the frame finds the view under it.
    void pointAt(CSpot where) {
        host.movePointer(static_cast<int16_t>(kParentX + where.x), static_cast<int16_t>(kParentY + where.y));
    }
    void positionAt(CSpot where) {
        pointAt(where);
        // The position message carries the same screen point that the pointer was just moved to,
        // so the two always agree.
        source.position(target, static_cast<int16_t>(kParentX + where.x), static_cast<int16_t>(kParentY + where.y));
    }
    bool idleUntil(const std::function<bool()>& done) { return testviews::idleUntil(*frame, done); }
    // Idle calls for a while, for checks that nothing happens.
    void idleFor(int milliseconds) {
        // With 2 ms sleeps, 60 ms gives about thirty idle calls in which a wrongly handled message
        // would have shown.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            frame->idle();
            usleep(2000);
        }
    }
    // True once the log holds at least `entries` lines, which lets a wait end as soon as enough
    // has arrived.
    bool logHas(size_t entries) const { return log.size() >= entries; }

    x11test::TestHost host;
    x11test::DragSource source;
    xcb_window_t parent = XCB_NONE;
    xcb_window_t target = XCB_NONE;
    CFrame* frame = nullptr;
    DragProbe* a = nullptr;
    DragProbe* b = nullptr;
    Log log;
};

TEST_F(X11Drag, TheWindowAnnouncesDropsOnlyWhileTheyAreActive) {
    const xcb_atom_t aware = source.atom("XdndAware");
    // The four bytes of the protocol version 5 as the frame writes it, one 32-bit item.
    const std::string version5("\x05\x00\x00\x00", 4);
    EXPECT_EQ(host.textProperty(target, aware), version5) << "An open frame should announce protocol version 5.";
    // The frame's requests travel on a connection of their own: the host
    // looks until they have arrived.
    ASSERT_TRUE(frame->setDropActive(false));
    EXPECT_TRUE(idleUntil([&] { return host.textProperty(target, aware).empty(); }))
        << "Revoked drops should take the announcement away.";
    ASSERT_TRUE(frame->setDropActive(true));
    EXPECT_TRUE(idleUntil([&] { return host.textProperty(target, aware) == version5; }))
        << "Drops activated again should announce again.";
}

// What a drag offers, and the item count that the view under the pointer sees.
struct OfferCase {
    const char* name;
    std::vector<std::string> types;
    std::string data;
    // The property format in bits (8 or 32) that the source uses for its data; only 8 gives items.
    uint8_t format;
    // How the source reacts when the frame asks it for the list: hand over the data, refuse, or
    // never answer.
    Answer answer;
    int32_t items;
};

std::string manyFiles(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += "file:///tmp/" + std::to_string(i) + "\r\n";
    return list;
}

// Text counts as one item even when the list is never handed over, and so does text offered beside
// files. A list is counted only when it is converted as an 8-bit property.
const OfferCase kOffers[] = {
    {"three files give three items", {"text/uri-list"}, "file:///a\r\nfile:///b\r\nfile:///c\r\n", 8, Answer::data, 3},
    {"text gives one item", {"UTF8_STRING"}, "", 8, Answer::never, 1},
    {"text beside files gives one item",
     {"text/uri-list", "text/plain"},
     "file:///a\r\nfile:///b\r\n",
     8,
     Answer::data,
     1},
    {"more than three types are read from the type list",
     {"image/png", "application/x-one", "application/x-two", "text/uri-list"},
     "file:///a\r\nfile:///b\r\n",
     8,
     Answer::data,
     2},
    {"comments blank lines and a missing last end are no items",
     {"text/uri-list"},
     "# from the test\r\n\r\nfile:///a\r\n \t\r\nfile:///b",
     8,
     Answer::data,
     2},
    {"a list larger than one piece is counted whole", {"text/uri-list"}, manyFiles(60000), 8, Answer::data, 60000},
    {"a list of the wrong format counts nothing", {"text/uri-list"}, "file:///a\r\nfile:///b\r\n", 32, Answer::data, 0},
    {"a refused conversion counts nothing", {"text/uri-list"}, "", 8, Answer::refuse, 0},
    {"neither text nor files count nothing", {"image/png"}, "", 8, Answer::never, 0},
};

class X11DragOffer : public X11Drag, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(X11DragOffer, TheViewUnderThePointerSeesTheItemCount) {
    const OfferCase& offer = GetParam();
    // Each case replaces the offer and data set in SetUp; setData names the uri-list type with the
    // case's format.
    source.offer(offer.types);
    source.setData(offer.data, "text/uri-list", offer.format);
    source.setAnswer(offer.answer);
    // The pointer is over A before the enter, so A is the view that hears the enter.
    pointAt(kInA);
    source.enter(target);
    ASSERT_TRUE(idleUntil([&] { return logHas(1); })) << "The enter should reach the view under the pointer.";
    EXPECT_EQ(log[0], "A enter " + std::to_string(offer.items) + " 60,50") << offer.name;
    ASSERT_NE(toolkit::currentDrag, nullptr) << "An entered drag should be the current drag.";
    // The item count in the log comes from the current drag, which exists only between enter and
    // leave.
    EXPECT_EQ(toolkit::currentDrag->getCount(), offer.items);
    source.leave(target);
    ASSERT_TRUE(idleUntil([&] { return logHas(2); }));
    EXPECT_EQ(log[1], "A leave");
    EXPECT_EQ(toolkit::currentDrag, nullptr) << "A drag that left should be released.";
}

INSTANTIATE_TEST_SUITE_P(Offers, X11DragOffer, ::testing::ValuesIn(kOffers), testviews::NameOfCase());

TEST_F(X11Drag, MovingFromOneChildToAnotherLeavesTheFirstBeforeEnteringTheSecond) {
    const xcb_atom_t status = source.atom("XdndStatus");
    const xcb_atom_t move = source.atom("XdndActionMove");
    pointAt(kInA);
    source.enter(target);
    // The enter itself gets no reply; the first reply awaited below is the answer to this
    // position.
    positionAt(kInA);
    ASSERT_TRUE(source.waitForReplies(0, 0).empty()) << "An enter is not answered.";
    ASSERT_TRUE(idleUntil([&] { return source.replies().size() >= 1; }));
    // The frame answers every position, so the second reply is the status for the move into B.
    positionAt(kInB);
    ASSERT_TRUE(idleUntil([&] { return source.replies().size() >= 2; }));
    source.leave(target);
    ASSERT_TRUE(idleUntil([&] { return logHas(5); }));
    // The position that moved into B is logged only as A's leave and B's enter, with no move for
    // B.
    EXPECT_EQ(log, (Log{"A enter 1 60,50", "A move 60,50", "A leave", "B enter 1 225,115", "B leave"}));

    for (const auto& reply : source.replies()) {
        EXPECT_EQ(reply.type, status) << "Each position should be answered with a status.";
        EXPECT_EQ(reply.words[0], target) << "The status should name the frame's window.";
        // In XdndStatus, bit 0 accepts the drop and bit 1 asks for every further position; 3 sets
        // both.
        EXPECT_EQ(reply.words[1], 3u) << "The status should accept and ask for every position.";
        // Word 4 of the status is the action the target accepts.
        EXPECT_EQ(reply.words[4], move) << "The status should accept the drag as a move.";
    }
}

// A drop answers the source with finished: accepted as a move only when a
// view took it.
struct DropCase {
    const char* name;
    bool takesDrops;
    // Word 1 of XdndFinished: 1 when the drop was taken, 0 when it was refused.
    uint32_t accepted;
    const char* action;  // null: none
};

const DropCase kDrops[] = {
    {"a drop that no view takes is finished as refused", false, 0, nullptr},
    {"a drop that a view takes is finished as a move", true, 1, "XdndActionMove"},
};

class X11DragDrop : public X11Drag, public ::testing::WithParamInterface<DropCase> {};

TEST_P(X11DragDrop, FinishedCarriesTheWindowAndTheAction) {
    const DropCase& drop = GetParam();
    a->takesDrops = drop.takesDrops;
    pointAt(kInA);
    source.enter(target);
    positionAt(kInA);
    // The first reply is the status for the position; only after it is the drop sent.
    ASSERT_TRUE(idleUntil([&] { return source.replies().size() >= 1; }));
    source.drop(target);
    ASSERT_TRUE(idleUntil([&] { return source.replies().size() >= 2; })) << "A drop should be answered.";
    // Index 1 is the finished message, after the position's status.
    const auto reply = source.replies()[1];
    EXPECT_EQ(reply.type, source.atom("XdndFinished")) << drop.name;
    EXPECT_EQ(reply.words[0], target) << "Finished should name the frame's window.";
    EXPECT_EQ(reply.words[1], drop.accepted) << drop.name;
    EXPECT_EQ(reply.words[2], drop.action ? source.atom(drop.action) : uint32_t{XCB_NONE}) << drop.name;
    // The leave follows the drop whether or not the view took it.
    EXPECT_EQ(log, (Log{"A enter 1 60,50", "A move 60,50", "A drop 60,50", "A leave"}));
    EXPECT_EQ(toolkit::currentDrag, nullptr) << "A dropped drag should be released.";
}

INSTANTIATE_TEST_SUITE_P(Drops, X11DragDrop, ::testing::ValuesIn(kDrops), testviews::NameOfCase());

// Messages that belong to no drag: nothing reaches a view, nothing is answered.
struct StrayCase {
    const char* name;
    std::function<void()> send;
};

TEST_F(X11Drag, MessagesWithoutAnEnterOfTheirOwnDoNothing) {
    // The strays run in turn against one frame, so any state that one left behind would show in
    // the next one's checks.
    const StrayCase strays[] = {
        {"a position without an enter", [&] { positionAt(kInA); }},
        {"a drop without an enter", [&] { source.drop(target); }},
        {"a leave without an enter", [&] { source.leave(target); }},
        {"an enter of a later protocol version, then a position",
         [&] {
             // Version 6 is above the 5 that the frame announces, so this enter starts no drag,
             // and the following position has none to belong to.
             source.enter(target, 6);
             positionAt(kInA);
         }},
    };
    for (const StrayCase& stray : strays) {
        stray.send();
        idleFor(60);
        EXPECT_TRUE(log.empty()) << stray.name << ": no view should hear of it.";
        EXPECT_TRUE(source.replies().empty()) << stray.name << ": nothing should be answered.";
        EXPECT_EQ(toolkit::currentDrag, nullptr) << stray.name;
    }

    // Once one program has entered, another one's messages are not its.
    pointAt(kInA);
    source.enter(target);
    ASSERT_TRUE(idleUntil([&] { return logHas(1); }));
    // A second source on a connection and window of its own; its messages name a source window
    // that did not send the enter.
    x11test::DragSource other;
    ASSERT_TRUE(other.ok());
    other.position(target, static_cast<int16_t>(kParentX + kInA.x), static_cast<int16_t>(kParentY + kInA.y));
    other.drop(target);
    idleFor(60);
    EXPECT_EQ(log, (Log{"A enter 1 60,50"})) << "Another program's messages should not touch the drag.";
    EXPECT_TRUE(other.replies().empty()) << "Another program should get no answer.";
    // The first source ends its drag so that TearDown finds no current drag.
    source.leave(target);
    ASSERT_TRUE(idleUntil([&] { return logHas(2); }));
}

TEST_F(X11Drag, ASourceThatNeverHandsOverItsFilesCostsAtMostTheBoundedWait) {
    source.setAnswer(Answer::never);
    pointAt(kInA);
    source.enter(target);
    const auto start = std::chrono::steady_clock::now();
    // A single idle call measured on its own: the enter and the wait for the list that never comes
    // happen inside it.
    frame->idle();
    const auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(log, (Log{"A enter 0 60,50"})) << "The drag should enter with no items when the list never comes.";
    EXPECT_EQ(source.conversionsAsked(), 1) << "The file list should have been asked for once.";
    // Between 150 ms and kLongestIdle (350 ms): long enough to have given the source its chance,
    // and short enough to be bounded.
    EXPECT_LT(spent, kLongestIdle) << "The idle call should not wait longer than the bounded wait.";
    EXPECT_GE(spent, std::chrono::milliseconds(150)) << "The wait should give the source its time.";

    // The drag goes on as usual.
    positionAt(kInA);
    ASSERT_TRUE(idleUntil([&] { return source.replies().size() >= 1; })) << "Positions should still be answered.";
}

TEST_F(X11Drag, ASourceWindowDestroyedDuringTheDragEndsIt) {
    pointAt(kInA);
    source.enter(target);
    positionAt(kInA);
    ASSERT_TRUE(idleUntil([&] { return source.replies().size() >= 1; }));
    // The id is kept so that a drop naming the vanished window can still be sent afterwards.
    const xcb_window_t gone = source.window();
    source.destroyWindow();
    ASSERT_TRUE(idleUntil([&] { return logHas(3); })) << "The view should hear that the drag left.";
    EXPECT_EQ(log, (Log{"A enter 1 60,50", "A move 60,50", "A leave"}));
    EXPECT_EQ(toolkit::currentDrag, nullptr);
    // The first word of XdndDrop names the source window, here the one that is gone.
    source.send(target, source.atom("XdndDrop"), {gone, 0, 0, 0, 0});
    idleFor(60);
    EXPECT_EQ(log.size(), 3u) << "A drop from the vanished source should do nothing.";
}

TEST_F(X11Drag, AFrameClosedDuringTheDragEndsItFirst) {
    pointAt(kInA);
    source.enter(target);
    ASSERT_TRUE(idleUntil([&] { return logHas(1); }));
    // The frame goes while the drag is still in it; TearDown sees a null frame and only checks
    // that no drag is left.
    frame->release();
    frame = nullptr;
    EXPECT_EQ(log, (Log{"A enter 1 60,50", "A leave"})) << "The view should hear the drag leave before it goes.";
    EXPECT_EQ(toolkit::currentDrag, nullptr);
}

}  // namespace
