// Redraw costs of the controls against the floor of one plain copy of a
// knob's 48 x 48 pixels, measured in the same run: a film-strip knob redrawn
// after a value change (through the container's refresh, as the idle pass
// does) and a value display redrawn after a change of its text.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/raster_surface.h"
#include "toolkit/anim_knob.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/param_display.h"
#include "toolkit/view_container.h"

namespace {

using toolkit::CArea;
using toolkit::CSpot;

// The editor's setting: the 640 x 400 background and the 52 x 1874 film
// strip of 39 images of 48 rows, from the library's resources.
struct Editor {
    toolkit::platform::RasterSurface window{640, 400};
    toolkit::CDrawContext* context = new toolkit::CDrawContext(nullptr, nullptr, &window);
    toolkit::CViewContainer* container = new toolkit::CViewContainer(CArea(0, 0, 640, 400));
    toolkit::CBitmap* background = new toolkit::CBitmap(128);
    toolkit::CBitmap* strip = new toolkit::CBitmap(100);
    toolkit::CAnimKnob* knob = new toolkit::CAnimKnob(CArea(51, 133, 99, 181), nullptr, 0, 39, 48, strip);
    toolkit::CParamDisplay* display = new toolkit::CParamDisplay(CArea(51, 190, 99, 204));

    Editor() {
        container->setBackground(background);
        container->addView(knob);
        display->setBackColour(toolkit::CRgb(168, 203, 131, 0));
        display->setFontColour(toolkit::CRgb(0, 0, 0, 0));
        display->setFont(6);
        container->addView(display);
        container->draw(context);
    }
    ~Editor() {
        container->release();
        context->release();
        background->release();
        strip->release();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
};

// The floor: one plain copy of 48 x 48 pixels from the strip to the window.
void PlainCopy48(benchmark::State& state) {
    Editor editor;
    const toolkit::platform::RasterSurface& strip = *editor.strip->getPixels();
    int32_t image = 0;
    for (auto _ : state) {
        editor.window.copyFrom(strip, CArea(51, 133, 99, 181), CSpot(0, 48 * image));
        image = (image + 1) % 39;
        benchmark::DoNotOptimize(editor.window.pixels());
    }
}
BENCHMARK(PlainCopy48);

// A value change that moves the knob to another image, then the refresh.
void FilmStripKnobRedraw(benchmark::State& state) {
    Editor editor;
    int32_t step = 0;
    for (auto _ : state) {
        editor.knob->setValue(float(step) / 38.0f);
        step = (step + 7) % 39;
        editor.container->refresh(editor.context);
        benchmark::DoNotOptimize(editor.window.pixels());
    }
}
BENCHMARK(FilmStripKnobRedraw);

// A display whose text changes (its conversion writes a new text), then the
// refresh.
void DisplayRedraw(benchmark::State& state) {
    Editor editor;
    editor.display->setConversion([](float value, char* text) { std::snprintf(text, 256, "%+.0f st", value); });
    int32_t step = 0;
    for (auto _ : state) {
        editor.display->setValue(float(step % 25 - 12));
        ++step;
        editor.container->refresh(editor.context);
        benchmark::DoNotOptimize(editor.window.pixels());
    }
}
BENCHMARK(DisplayRedraw);

}  // namespace

BENCHMARK_MAIN();
