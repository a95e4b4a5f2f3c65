// Cost of building the resonance assets, which preparation does on the host's main thread.

#include "stage/ResonanceAssets.h"

#include "tests/stage/AssetsFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times one buildAssets call per iteration at the sample rate given as the benchmark argument,
// with the geometry, parameters, bands and input curve made once before the loop so that their
// cost stays out of the figure.
void BM_BuildAssets(benchmark::State& state) {
    const double sampleRate = static_cast<double>(state.range(0));
    const tovin::AssetGeometry geometry = tovin::test::preparedGeometry(sampleRate);
    const tovin::ResonanceParams params = tovin::test::preparedParams();
    const auto bands = tovin::test::defaultBands();
    const auto inputCurve = tovin::test::zeroInputCurve(geometry);
    // Lives outside the loop, so each later iteration hands buildAssets whatever the previous call
    // left here.
    std::unique_ptr<tovin::ResonanceAssets> assets;
    for (auto _ : state) {
        const tovin::AssetsStatus code = tovin::buildAssets(geometry, params, bands, inputCurve, assets);
        if (code != tovin::AssetsStatus::ok) {
            state.SkipWithError("asset build failed");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
        benchmark::DoNotOptimize(assets.get());
    }
    state.counters["bins"] = static_cast<double>(geometry.windowLength + 1);
}

BENCHMARK(BM_BuildAssets)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace
