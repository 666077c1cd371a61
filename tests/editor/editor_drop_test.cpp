// Files dropped onto the plug-in's own editor in a real X server: no view of
// the editor takes drops, so every drop is answered as refused, and nothing
// that the editor shows or the host hears changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "editor/marl_edit.h"
#include "effect/vazoz_evi.h"
#include "tests/support/plugin_host.h"
#include "tests/support/x11_drag_source.h"
#include "tests/support/x11_test_host.h"
#include "toolkit/drag_container.h"
#include "toolkit/frame.h"

namespace {

// Where the parent window sits on the root; every pointer move and Xdnd position adds this offset
// to the editor coordinates the test walks.
constexpr int16_t kParentX = 40;
constexpr int16_t kParentY = 30;

class EditorDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << "An X server should be reachable or startable (is Xvfb installed?).";
        ASSERT_TRUE(source.ok());
        parent = host.makeWindow(kParentX, kParentY, 640, 400);
        effect = new VazozEvi(testhost::RecordingHost::callback);
        // The editor opens as a child of `parent` and answers 1 when it opened; the frame's native
        // window read next is the drop target of every test.
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{parent}), 0.0f), 1);
        auto* editor = dynamic_cast<MarlEdit*>(effect->getEditor());
        ASSERT_NE(editor, nullptr);
        target = static_cast<xcb_window_t>(editor->getFrame()->getWindow()->nativeId());
        // Let the editor paint itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        uint32_t pixel = 0;
        // Idles until the pixel at (5, 5) can be read and no longer equals 0xD4D0C8, or until 3 s
        // pass; the 20 further idles after the loop give the editor more rounds before any pixel
        // is sampled.
        while (std::chrono::steady_clock::now() < deadline && (!host.pixel(target, 5, 5, pixel) || pixel == 0xD4D0C8))
            idle();
        for (int i = 0; i < 20; ++i)
            idle();
    }
    void TearDown() override {
        // The editor is closed before the effect is deleted; this is skipped when SetUp failed
        // before the effect existed.
        if (effect)
            effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
        delete effect;
    }
    void idle() {
        // One editor idle, then 1 ms, so loops of idles move real time toward their deadlines.
        effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        usleep(1000);
    }
    // Every fifth pixel of the window.
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> values;
        // A 128 by 80 grid, 10240 samples; a pixel that cannot be read is stored as 0xFFFFFFFF, so
        // a failed read before or after the drops also shows as a difference.
        for (int16_t y = 0; y < 400; y += 5) {
            for (int16_t x = 0; x < 640; x += 5) {
                uint32_t value = 0;
                values.push_back(host.pixel(target, x, y, value) ? value : 0xFFFFFFFFu);
            }
        }
        return values;
    }

    x11test::TestHost host;
    x11test::DragSource source;
    testhost::RecordingHost hostCalls;
    VazozEvi* effect = nullptr;
    xcb_window_t parent = XCB_NONE;
    xcb_window_t target = XCB_NONE;
};

TEST_F(EditorDrop, ADropAnywhereOnTheEditorIsRefusedAndChangesNothing) {
    // Every drop offers three file URIs as text/uri-list.
    source.offer({"text/uri-list"});
    source.setData("file:///tmp/a.wav\r\nfile:///tmp/b.wav\r\nfile:///tmp/c.wav\r\n");
    std::vector<float> parameters;
    for (int32_t i = 0; i < effect->record().numParams; ++i)
        parameters.push_back(effect->getParameter(i));
    const std::vector<uint32_t> before = pixels();
    // Cleared after the snapshots, so only calls made during the drops are checked at the end.
    hostCalls.clear();

    const xcb_atom_t status = source.atom("XdndStatus");
    const xcb_atom_t finished = source.atom("XdndFinished");
    // `expected` counts the replies the source should hold so far, two per drop.
    size_t expected = 0;
    int drops = 0;
    // Over knobs, displays, the button, the band display and the background.
    for (int16_t y = 15; y < 400; y += 45) {
        for (int16_t x = 20; x < 640; x += 50) {
            host.movePointer(static_cast<int16_t>(kParentX + x), static_cast<int16_t>(kParentY + y));
            source.enter(target);
            source.position(target, static_cast<int16_t>(kParentX + x), static_cast<int16_t>(kParentY + y));
            source.drop(target);
            // The position is answered by XdndStatus and the drop by XdndFinished, so each drop
            // adds two replies in that order.
            expected += 2;
            ++drops;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (source.replies().size() < expected && std::chrono::steady_clock::now() < deadline)
                idle();
            ASSERT_EQ(source.replies().size(), expected)
                << "Every position and drop should be answered at " << x << "," << y;
            const auto replies = source.replies();
            const auto& statusReply = replies[expected - 2];
            const auto& finishedReply = replies[expected - 1];
            EXPECT_EQ(statusReply.type, status);
            EXPECT_EQ(finishedReply.type, finished);
            EXPECT_EQ(finishedReply.words[0], target);
            // words[1] is 0 when the drop was not accepted, and words[2] names no action.
            EXPECT_EQ(finishedReply.words[1], 0u) << "No view should take the drop at " << x << "," << y;
            EXPECT_EQ(finishedReply.words[2], uint32_t{XCB_NONE}) << "No action should be done at " << x << "," << y;
            // No toolkit drag may be left running after a refused drop.
            EXPECT_EQ(toolkit::currentDrag, nullptr);
        }
    }
    for (int i = 0; i < 20; ++i)
        idle();

    // The loops make 117 drops; this check fails if they end early.
    EXPECT_GT(drops, 100);
    for (int32_t i = 0; i < effect->record().numParams; ++i)
        EXPECT_EQ(effect->getParameter(i), parameters[size_t(i)]) << "Parameter " << i << " should be unchanged.";
    for (int32_t opcode : {audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit})
        EXPECT_TRUE(hostCalls.callsOf(opcode).empty()) << "The host should hear no edit (opcode " << opcode << ").";
    EXPECT_TRUE(pixels() == before) << "The window should show what it showed before the drops.";
}

}  // namespace
