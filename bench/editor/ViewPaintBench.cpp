// One editor repaint through the cairo canvas at the design size and at twice it: while dragging
// (every frame a new knob angle, so the lighting pass runs) and at rest (the lit knob comes from the
// cache). Setup, artwork loading and the off-screen bitmap are outside the timed loop.

#include "editor/ViewPainter.h"
#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "resources/EmbeddedResourceSource.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace tovin;

struct Fixture {
    CairoCanvasFactory factory;
    EmbeddedResourceSource resources;
    std::unique_ptr<KnobRenderer> renderer = KnobRenderer::create(factory, resources).renderer;
    ViewBackBuffer backBuffer;
    ViewPaintState state;

    explicit Fixture(const benchmark::State& s) {
        if (!renderer) std::abort();
        state.widthPx = static_cast<int>(s.range(0));
        state.heightPx = static_cast<int>(s.range(1));
        state.amount = 0.6;
        backBuffer.paint(factory, state, *renderer); // makes the bitmap
    }
};

void repaintWhileDragging(benchmark::State& s) {
    Fixture f(s);
    int step = 0;
    for (auto _ : s) {
        // One drag step of a pixel or so: a new angle every frame.
        f.state.amount = 0.6 + 0.002 * (step++ % 100);
        benchmark::DoNotOptimize(f.backBuffer.paint(f.factory, f.state, *f.renderer));
    }
    s.counters["lightingPasses"] = static_cast<double>(f.renderer->lightingPasses());
}

void repaintAtRest(benchmark::State& s) {
    Fixture f(s);
    for (auto _ : s) benchmark::DoNotOptimize(f.backBuffer.paint(f.factory, f.state, *f.renderer));
}

BENCHMARK(repaintWhileDragging)->Args({314, 317})->Args({628, 634})->Unit(benchmark::kMillisecond);
BENCHMARK(repaintAtRest)->Args({314, 317})->Args({628, 634})->Unit(benchmark::kMillisecond);

} // namespace
