// What the plug-in's editor costs on a real X server (shared memory), each
// beside its floor measured in the same run:
// - open to first complete paint, beside opening a frame that only paints
//   its background;
// - a full repaint of the editor, beside a full paint of the background
//   alone (one copy of 640 x 400 pixels to the server);
// - one knob turn from the value change to pixels on the server, beside the
//   idle redraw of one plain 48 x 48 view.
// Each iteration ends with a round trip, so the server's share is counted.
#include <benchmark/benchmark.h>

#include "editor/marl_edit.h"
#include "effect/vazoz_evi.h"
#include "platform/x11_testing.h"
#include "tests/support/test_views.h"
#include "tests/support/x11_test_host.h"
#include "toolkit/bitmap.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"

namespace {

using toolkit::CArea;
using toolkit::CFrame;
namespace x11 = toolkit::platform::x11;

intptr_t noHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Waits until the server has handled what the frame sent.
void settle(CFrame* frame) {
    toolkit::CSpot where;
    frame->getCurrentLocation(where);
}

void* windowOf(xcb_window_t window) { return reinterpret_cast<void*>(uintptr_t{window}); }

const CArea kEditorArea(0, 0, 640, 400);

struct Server {
    Server() {
        if (host.ok()) {
            x11::allowSharedMemory(true);
            parent = host.makeWindow(0, 0, 640, 400);
        }
    }
    // Whether the benchmark can run; tells it why not.
    bool ready(benchmark::State& state) const {
        if (!host.ok())
            state.SkipWithError("no X server");
        return host.ok();
    }
    // A frame in the parent window that has only the background to draw.
    CFrame* backgroundFrame() const {
        auto* background = new toolkit::CBitmap(128);
        auto* frame = new CFrame(kEditorArea, windowOf(parent), nullptr);
        frame->setBackground(background);
        background->release();
        return frame;
    }
    x11test::TestHost host;
    xcb_window_t parent = XCB_NONE;
};

void BM_EditorOpenToFirstPaint(benchmark::State& state) {
    Server server;
    if (!server.ready(state))
        return;
    VazozEvi effect(noHost);
    for (auto _ : state) {
        effect.dispatcher(effEditOpen, 0, 0, windowOf(server.parent), 0);
        CFrame* frame = effect.getEditor() ? static_cast<MarlEdit*>(effect.getEditor())->getFrame() : nullptr;
        frame->drawArea(nullptr, kEditorArea);  // the first expose
        settle(frame);
        state.PauseTiming();
        effect.dispatcher(effEditClose, 0, 0, nullptr, 0);
        state.ResumeTiming();
    }
}

void BM_FloorBackgroundFrameOpenToFirstPaint(benchmark::State& state) {
    Server server;
    if (!server.ready(state))
        return;
    auto* background = new toolkit::CBitmap(128);
    for (auto _ : state) {
        auto* frame = new CFrame(kEditorArea, windowOf(server.parent), nullptr);
        frame->setBackground(background);
        frame->drawArea(nullptr, kEditorArea);
        settle(frame);
        state.PauseTiming();
        frame->release();
        state.ResumeTiming();
    }
    background->release();
}

void BM_EditorFullRepaint(benchmark::State& state) {
    Server server;
    if (!server.ready(state))
        return;
    VazozEvi effect(noHost);
    effect.dispatcher(effEditOpen, 0, 0, windowOf(server.parent), 0);
    CFrame* frame = static_cast<MarlEdit*>(effect.getEditor())->getFrame();
    for (auto _ : state) {
        frame->drawArea(nullptr, kEditorArea);
        settle(frame);
    }
    effect.dispatcher(effEditClose, 0, 0, nullptr, 0);
}

void BM_FloorBackgroundFullPaint(benchmark::State& state) {
    Server server;
    if (!server.ready(state))
        return;
    CFrame* frame = server.backgroundFrame();
    for (auto _ : state) {
        frame->drawArea(nullptr, kEditorArea);
        settle(frame);
    }
    frame->release();
}

void BM_EditorKnobTurn(benchmark::State& state) {
    Server server;
    if (!server.ready(state))
        return;
    VazozEvi effect(noHost);
    effect.dispatcher(effEditOpen, 0, 0, windowOf(server.parent), 0);
    auto* editor = static_cast<MarlEdit*>(effect.getEditor());
    CFrame* frame = editor->getFrame();
    frame->drawArea(nullptr, kEditorArea);                             // painted once: idle now redraws
    auto* knob = dynamic_cast<toolkit::CControl*>(frame->getView(5));  // the first shift knob
    float value = 0.2f;
    for (auto _ : state) {
        value = value == 0.2f ? 0.8f : 0.2f;
        knob->setValue(value);
        editor->idle();
        settle(frame);
    }
    effect.dispatcher(effEditClose, 0, 0, nullptr, 0);
}

void BM_FloorIdleRedrawOfOnePlainView(benchmark::State& state) {
    Server server;
    if (!server.ready(state))
        return;
    CFrame* frame = server.backgroundFrame();
    auto* view = new testviews::ColourView(CArea(51, 133, 99, 181), toolkit::CRgb(80, 90, 100, 255));
    frame->addView(view);
    frame->drawArea(nullptr, kEditorArea);
    for (auto _ : state) {
        view->setDirty(true);
        frame->idle();
        settle(frame);
    }
    frame->release();
}

BENCHMARK(BM_EditorOpenToFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorBackgroundFrameOpenToFirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorBackgroundFullPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorKnobTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorIdleRedrawOfOnePlainView)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
