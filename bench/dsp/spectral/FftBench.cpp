// Transform-layer costs: complex and real FFTs at the engine's sizes for every butterfly kernel,
// FFTW's single-precision complex and real-data transforms of the same sizes (FFTW_MEASURE plans)
// registered right after ours so each run shows both side by side, the same for the automatic amount's
// double-precision size, the minimum-phase design and one framer block. "GFlops" is the usual
// 5 N log2(N) per complex transform, for comparison across sizes.

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/FftPlan.h"
#include "dsp/spectral/MinimumPhaseDesigner.h"
#include "dsp/spectral/SpectralFramer.h"
#include "dsp/spectral/SplitFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tovin {
namespace {

using Kernel = FftPlan::Kernel;

// The fixed seed makes the data repeatable: the same n and seed give the same samples on every
// call, so our transform and FFTW's can be timed on identical input.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// The count is for one transform; the counter flag multiplies it by the iterations and divides by
// the elapsed time. For n = 2048 it is 5 * 2048 * 11 = 112640 operations, so a pass of 10 us shows
// as about 11.3 GFlops. The real transforms use the same complex count, so their figures compare
// with each other but overstate the arithmetic done.
void setFlops(benchmark::State& state, std::size_t n) {
    const double flops = 5.0 * static_cast<double>(n) * std::log2(static_cast<double>(n));
    state.counters["GFlops"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void complexOurs(benchmark::State& state, std::size_t n, Kernel kernel) {
    FftPlan plan;
    // A kernel that cannot be prepared here is reported as skipped, so the other benchmarks still
    // run.
    if (plan.prepare(n, kernel) != TransformStatus::ok) {
        state.SkipWithError("kernel not available");
        return;
    }
    // Unit-size data, renewed by the inverse every other pass so values stay bounded.
    std::vector<float> re = noise(n, 1), im = noise(n, 2);
    bool forward = true;
    for (auto _ : state) {
        // Works in place on re and im, so each pass starts from the result of the last. The time
        // is therefore the mean of forward and inverse, whereas the FFTW counterpart runs forward
        // only.
        const TransformStatus status = forward ? plan.forwardComplex(re, im) : plan.inverseComplex(re, im);
        benchmark::DoNotOptimize(status);
        // Makes the compiler treat the written arrays as read, so the transform's stores cannot be
        // dropped.
        benchmark::ClobberMemory();
        forward = !forward;
    }
    setFlops(state, n);
}

void complexFftw(benchmark::State& state, std::size_t n) {
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    // Planning with FFTW_MEASURE runs trial transforms that overwrite both arrays, so the input
    // must be filled after this line. It is also slow, which is why it stays outside the timed
    // loop.
    const fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<float> re = noise(n, 1), im = noise(n, 2);
    for (std::size_t i = 0; i < n; ++i) {
        in[i][0] = re[i];
        in[i][1] = im[i];
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setFlops(state, n);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// The automatic amount's double-precision transform through the shared butterflies, beside FFTW's.
void complexDoubleOurs(benchmark::State& state, std::size_t n) {
    AlignedVector<double> twiddleCos(n - 1), twiddleSin(n - 1), workRe(n), workIm(n);
    AlignedVector<std::uint32_t> bitReverse(n);
    fft::fillTables(n, twiddleCos.data(), twiddleSin.data(), bitReverse.data());
    // This holds plain pointers into the vectors above, so they must stay alive and keep their
    // size until the loop ends.
    const fft::TransformTables<double> tables{n, twiddleCos.data(), twiddleSin.data(), bitReverse.data()};
    const std::vector<float> re = noise(n, 1), im = noise(n, 2);
    // Noise is drawn as float and then widened, which gives exactly the values the FFTW double
    // benchmark stores from the same seeds.
    const std::vector<double> sourceRe(re.begin(), re.end()), sourceIm(im.begin(), im.end());
    const fft::Width width = simd::widest();
    for (auto _ : state) {
        // Reads the source arrays and writes to the work arrays, so every pass transforms the same
        // values and needs no renewal.
        fft::transform(width, tables, sourceRe.data(), sourceIm.data(), workRe.data(), workIm.data(), false);
        benchmark::DoNotOptimize(workRe.data());
        benchmark::ClobberMemory();
    }
    setFlops(state, n);
}

void complexDoubleFftw(benchmark::State& state, std::size_t n) {
    auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
    // As in the single-precision case, measuring overwrites the arrays, so they are filled only
    // afterwards.
    const fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<float> re = noise(n, 1), im = noise(n, 2);
    for (std::size_t i = 0; i < n; ++i) {
        in[i][0] = re[i];
        in[i][1] = im[i];
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    setFlops(state, n);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

void realForward(benchmark::State& state, std::size_t n, Kernel kernel) {
    FftPlan plan;
    if (plan.prepare(n, kernel) != TransformStatus::ok) {
        state.SkipWithError("kernel not available");
        return;
    }
    const std::vector<float> x = noise(n, 3);
    // The spectrum of n real samples is fixed by its first n / 2 + 1 bins, the others being their
    // conjugates: 2048 samples need 1025 bins.
    std::vector<std::complex<float>> spectrum(n / 2 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan.forwardReal(x, spectrum));
        benchmark::ClobberMemory();
    }
    setFlops(state, n);
}

void realInverse(benchmark::State& state, std::size_t n, Kernel kernel) {
    FftPlan plan;
    if (plan.prepare(n, kernel) != TransformStatus::ok) {
        state.SkipWithError("kernel not available");
        return;
    }
    const std::vector<float> x = noise(n, 4);
    std::vector<std::complex<float>> spectrum(n / 2 + 1);
    // The bins come from a real signal, so they form a spectrum that a real inverse can reproduce,
    // unlike independent random bins. This runs once, outside the timing.
    plan.forwardReal(x, spectrum);
    std::vector<float> out(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan.inverseReal(spectrum, out));
        benchmark::ClobberMemory();
    }
    setFlops(state, n);
}

// FFTW's real-data transforms of the same size (r2c and c2r, FFTW_MEASURE), beside ours. The
// inverse keeps its input (FFTW_PRESERVE_INPUT), as ours does, so every pass sees the same bins.
void realFftw(benchmark::State& state, std::size_t n, bool inverse) {
    auto* samples = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    auto* bins = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    const int size = static_cast<int>(n);
    const fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d(size, bins, samples, FFTW_MEASURE | FFTW_PRESERVE_INPUT)
                                    : fftwf_plan_dft_r2c_1d(size, samples, bins, FFTW_MEASURE);
    const std::vector<float> x = noise(n, 3);
    // Must follow the planning above, which overwrites samples and bins.
    std::copy(x.begin(), x.end(), samples);
    if (inverse) { // the signal's own spectrum as the input
        // FFTW_ESTIMATE plans without touching the arrays; FFTW_MEASURE here would destroy the
        // samples just copied in.
        const fftwf_plan forward = fftwf_plan_dft_r2c_1d(size, samples, bins, FFTW_ESTIMATE);
        fftwf_execute(forward);
        fftwf_destroy_plan(forward);
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(samples);
        benchmark::DoNotOptimize(bins);
        benchmark::ClobberMemory();
    }
    setFlops(state, n);
    fftwf_destroy_plan(plan);
    fftwf_free(samples);
    fftwf_free(bins);
}

void designer(benchmark::State& state, std::size_t n) {
    MinimumPhaseDesigner design;
    design.prepare(n, n);
    // A gain curve with a few narrow cuts, as the resonance filter asks for.
    std::vector<float> magnitude(n / 2 + 1, 1.0f);
    for (std::size_t k = 0; k < magnitude.size(); ++k) {
        // The pattern repeats every 300 bins with its centre at 150, so n = 4096 (2049 bins) gets
        // seven cuts, at 150, 450 and on to 1950. The gain is 0.5 at a centre and about 0.82 four
        // bins away.
        const double cut = 0.5 * std::exp(-std::pow((static_cast<double>(k % 300) - 150.0) / 4.0, 2.0));
        magnitude[k] = static_cast<float>(1.0 - cut);
    }
    std::vector<float> window(n / 2);
    for (std::size_t j = 0; j < window.size(); ++j) {
        // Half a cosine falling from 1 at j = 0 through 0.5 in the middle to just above 0 at the
        // last entry.
        window[j] = static_cast<float>(
            0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(window.size())));
    }
    std::vector<std::complex<float>> response(n / 2 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(design.design(magnitude, window, response));
        benchmark::ClobberMemory();
    }
}

// Reports success and leaves the frame as it is, so the framer benchmark times the framing and
// transforms without any spectral work.
bool passThrough(void*, const FrameView&) { return true; }

// One 512-sample stereo block at the 48 kHz geometry: one frame per block on average.
void framerBlock(benchmark::State& state, std::size_t n) {
    constexpr std::size_t block = 512;
    FrameGeometry geometry;
    geometry.channels = 2;
    geometry.windowLength = n;
    geometry.fftSize = 2 * n;
    // With n = 2048 the hop is 512 and each block completes one frame. With n = 4096 it is 1024,
    // so a frame falls due every second block and the time per iteration is an average over both
    // kinds.
    geometry.hopSize = n / 4;
    geometry.maxBlockSize = block;
    // Hann windows a quarter of their length apart add up to 2 at every sample, and 0.5 brings
    // that back to 1.
    geometry.overlapAddGain = 0.5f;
    std::vector<float> window(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Dividing by n rather than n - 1 gives the periodic Hann window, whose shifted copies add
        // up to a constant.
        window[j] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n)));
    }
    SpectralFramer framer;
    framer.prepare(geometry, window, {}, passThrough, nullptr);
    const std::vector<float> left = noise(block, 5), right = noise(block, 6);
    std::vector<float> outLeft(block), outRight(block);
    const std::span<const float> inputs[] = {left, right};
    const std::span<float> outputs[] = {outLeft, outRight};
    for (auto _ : state) {
        benchmark::DoNotOptimize(framer.process(inputs, inputs, outputs, block));
        benchmark::ClobberMemory();
    }
    // Counts sample positions, not channels: a stereo block adds 512 items, not 1024.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block));
}

// The constant exists for its initialiser, which registers the benchmarks before main runs.
// Registration by call is needed because the names are built from the size in a loop, and the
// order of the calls is what puts each FFTW row beside ours.
const bool registered = [] {
    for (const std::size_t n : {2048u, 4096u, 8192u}) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("Complex/" + size + "/ours").c_str(), complexOurs, n, Kernel::automatic);
        benchmark::RegisterBenchmark(("Complex/" + size + "/fftw").c_str(), complexFftw, n);
        benchmark::RegisterBenchmark(("Complex/" + size + "/ours-sse2").c_str(), complexOurs, n, Kernel::sse2);
        benchmark::RegisterBenchmark(("Complex/" + size + "/ours-scalar").c_str(), complexOurs, n, Kernel::scalar);
    }
    benchmark::RegisterBenchmark("ComplexDouble/2048/ours", complexDoubleOurs, std::size_t{2048});
    benchmark::RegisterBenchmark("ComplexDouble/2048/fftw", complexDoubleFftw, std::size_t{2048});
    for (const std::size_t n : {2048u, 4096u, 8192u}) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("RealForward/" + size + "/ours").c_str(), realForward, n, Kernel::automatic);
        benchmark::RegisterBenchmark(("RealForward/" + size + "/fftw").c_str(), realFftw, n, false);
        benchmark::RegisterBenchmark(("RealForward/" + size + "/ours-sse2").c_str(), realForward, n, Kernel::sse2);
        benchmark::RegisterBenchmark(("RealInverse/" + size + "/ours").c_str(), realInverse, n, Kernel::automatic);
        benchmark::RegisterBenchmark(("RealInverse/" + size + "/fftw").c_str(), realFftw, n, true);
        benchmark::RegisterBenchmark(("RealInverse/" + size + "/ours-sse2").c_str(), realInverse, n, Kernel::sse2);
    }
    benchmark::RegisterBenchmark("MinimumPhaseDesign/4096", designer, std::size_t{4096});
    benchmark::RegisterBenchmark("FramerStereoBlock512/2048", framerBlock, std::size_t{2048});
    benchmark::RegisterBenchmark("FramerStereoBlock512/4096", framerBlock, std::size_t{4096});
    return true;
}();

} // namespace
} // namespace tovin
