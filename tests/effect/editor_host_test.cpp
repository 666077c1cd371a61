// Hosts that break the rules around the editor, on a private X server: idle
// and close with no open editor, close twice, open twice, effClose while the
// editor is open, and calls after the X server went away. Each call answers
// as defined, and afterwards no window, connection or thread of the plug-in
// is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/engine/signals.h"
#include "tests/support/plugin_host.h"
#include "tests/support/x11_test_host.h"

using testhost::Instance;
using testhost::RecordingHost;

namespace {

// Calls the editor opcodes in orders a host should not use, on a private X server. After each case
// it compares the process's X windows, open descriptors and threads with counts taken in SetUp,
// before any instance existed. SetUp skips the test when no server starts, makes a 700 by 450
// parent window for effEditOpen, and syncs so that window is part of the baseline. The last test
// stops the server and checks that processing, parameter changes and editor calls still answer,
// and that closing leaves nothing open.
size_t entriesIn(const char* folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Each open descriptor, an X connection included, is one entry of /proc/self/fd, and each thread
// one entry of /proc/self/task.
size_t openFiles() { return entriesIn("/proc/self/fd"); }
size_t threads() { return entriesIn("/proc/self/task"); }

class EditorHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x11test::ensureDisplay() || !server.ok())
            GTEST_SKIP() << "No private X server could be started.";
        // The parent is made and synced before the baselines are taken, so only the plug-in's own
        // windows count as extra.
        parent = server.makeWindow(0, 0, 700, 450);
        server.sync();
        windowsBefore = server.countWindows();
        filesBefore = openFiles();
        threadsBefore = threads();
    }

    // An xcb window id is an integer; it is widened to uintptr_t before it becomes the pointer
    // that effEditOpen receives as the host's window.
    void* parentWindow() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }

    // Syncing first means the requests already sent have been handled by the server before windows
    // are counted.
    void expectNothingLeft(const char* after) {
        server.sync();
        EXPECT_EQ(server.countWindows(), windowsBefore) << "A window was left after " << after << ".";
        EXPECT_EQ(openFiles(), filesBefore) << "A connection or file was left open after " << after << ".";
        EXPECT_EQ(threads(), threadsBefore) << "A thread was left after " << after << ".";
    }

    RecordingHost host;
    x11test::TestHost server;
    xcb_window_t parent = 0;
    size_t windowsBefore = 0;
    size_t filesBefore = 0;
    size_t threadsBefore = 0;
};

struct Call {
    int32_t opcode;
    intptr_t answer;
};

TEST_F(EditorHost, CallsOutOfOrderAnswerAsDefined) {
    struct Case {
        const char* breach;
        std::vector<Call> calls;  // an open gets the host's window
    };
    // effEditOpen answers 1 even when an editor is already open; every other editor call answers 0
    // in every order listed.
    const Case cases[] = {
        {"idle with no open editor", {{effEditIdle, 0}, {effEditIdle, 0}}},
        {"close with no open editor", {{effEditClose, 0}}},
        {"keys with no open editor", {{effEditKeyDown, 0}, {effEditKeyUp, 0}}},
        {"close twice", {{effEditOpen, 1}, {effEditIdle, 0}, {effEditClose, 0}, {effEditClose, 0}}},
        {"idle after close", {{effEditOpen, 1}, {effEditClose, 0}, {effEditIdle, 0}}},
        {"open twice", {{effEditOpen, 1}, {effEditOpen, 1}, {effEditIdle, 0}, {effEditClose, 0}}},
        {"open after close", {{effEditOpen, 1}, {effEditClose, 0}, {effEditOpen, 1}, {effEditClose, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.breach);
        // A new instance per case starts with no editor, so the leak check measures one whole
        // lifetime.
        Instance plugin(host);
        for (const Call& call : c.calls)
            EXPECT_EQ(plugin.dispatch(call.opcode, 0, 0, call.opcode == effEditOpen ? parentWindow() : nullptr),
                      call.answer)
                << "opcode " << call.opcode;
        // close() sends effClose, which must answer 1 whatever state the editor was left in.
        EXPECT_EQ(plugin.close(), 1);
        expectNothingLeft(c.breach);
    }
}

// The instance lives in an inner block, so it is gone before the counts are compared. The window
// count must rise while the editor is open and fall back after effClose alone, with no
// effEditClose.
TEST_F(EditorHost, EffCloseWhileTheEditorIsOpenClosesItsWindow) {
    {
        Instance plugin(host);
        plugin.dispatch(effMainsChanged, 0, 1);
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, parentWindow()), 1);
        plugin.dispatch(effEditIdle);
        server.sync();
        EXPECT_GT(server.countWindows(), windowsBefore) << "The editor's window should be there while it is open.";
        EXPECT_EQ(plugin.close(), 1);
    }
    expectNothingLeft("effClose with the editor open");
    // The next instance opens its editor as usual.
    Instance next(host);
    EXPECT_EQ(next.dispatch(effEditOpen, 0, 0, parentWindow()), 1);
    EXPECT_EQ(next.close(), 1);
    expectNothingLeft("a second open and effClose");
}

// Defined last: it stops the process's X server.
TEST_F(EditorHost, CallsAfterTheServerWentAwayAnswerAndCloseCleanly) {
    Instance plugin(host);
    plugin.dispatch(effMainsChanged, 0, 1);
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, parentWindow()), 1);
    plugin.dispatch(effEditIdle);
    // stopDisplay ends the server while the editor is open, which is why this test has to run
    // last.
    x11test::stopDisplay();

    const std::vector<float> input = signals::sine(1000.0, 0.5, 2048);
    std::vector<float> output(input.size());
    const Call calls[] = {
        {effEditIdle, 0},  {effEditIdle, 0}, {effEditKeyDown, 0},
        {effEditClose, 0}, {effEditIdle, 0}, {effEditOpen, 0},  // no server to open a window on
        {effEditClose, 0},
    };
    // Each editor call follows a parameter change and a 2048-sample block, so audio and parameters
    // are exercised with the connection gone too. Every call answers 0, effEditOpen included.
    for (const Call& call : calls) {
        plugin.setParameter(0, 0.75f);
        plugin.process(input.data(), output.data(), static_cast<int32_t>(input.size()));
        EXPECT_EQ(plugin.dispatch(call.opcode, 0, 0, call.opcode == effEditOpen ? parentWindow() : nullptr),
                  call.answer)
            << "opcode " << call.opcode << " after the server went away";
    }
    EXPECT_EQ(plugin.close(), 1);
    // Windows are not counted here because no server is left to count them on.
    EXPECT_EQ(openFiles(), filesBefore) << "The plug-in kept its connection to the server that went away.";
    EXPECT_EQ(threads(), threadsBefore);
}

}  // namespace
