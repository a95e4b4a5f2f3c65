// The 32-byte sums take and return vectors by value; they are all inlined into the one AVX2
// function (flatten), so none crosses a function boundary and GCC's ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/core/AnalysisResampler.h"

#include "dsp/spectral/CpuFeatures.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SetupError.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <type_traits>
#include <cstring>

namespace tovin {

namespace {

// Pass band as a share of the lower Nyquist frequency: keeps 22.5 kHz at 48 kHz output while the
// Kaiser window (beta 10, about 100 dB stop band) removes what would alias into the analysis.
constexpr double passShare = 0.46875;
constexpr double kaiserBeta = 10.0;
constexpr double sampleClamp = 1e6;

double besselI0(double z) noexcept {
    const double half = 0.5 * z;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 64; ++k) {
        const double factor = half / static_cast<double>(k);
        term *= factor * factor;
        sum += term;
        if (term < 1e-18 * sum) break;
    }
    return sum;
}

double sanitise(double x) noexcept { return std::clamp(finiteOrZero(x), -sampleClamp, sampleClamp); }

} // namespace

std::optional<AnalysisResampler::Geometry> AnalysisResampler::geometryFor(double rateHz) noexcept {
    if (!isSupportedSampleRate(rateHz)) return std::nullopt;
    const int rate = static_cast<int>(rateHz); // every supported rate is a whole number of hertz

    Geometry g;
    g.rateHz = rate;
    if (rate == outputRateHz) {
        g.phases = 1;
        g.halfLength = 0;
        g.taps = 1;
        return g;
    }
    g.phases = outputRateHz / std::gcd(rate, outputRateHz);
    g.halfLength = resamplerHalfLength(rate);
    // With one phase the last of the 2d + 2 taps is always zero.
    g.taps = g.phases == 1 ? 2 * g.halfLength + 1 : 2 * g.halfLength + 2;
    g.cutoffHz = std::min(outputRateHz, rate) * passShare;
    return g;
}

AnalysisResampler::AnalysisResampler(double rateHz) : wide(cpu::hasAvx2()) {
    const auto g = geometryFor(rateHz);
    requireArgument(g.has_value(), "AnalysisResampler: unsupported sample rate");
    shape = *g;
    const auto phases = static_cast<std::size_t>(shape.phases);
    const auto taps = static_cast<std::size_t>(shape.taps);
    coefficients.assign(phases * taps, 0.0);
    remainderPerPhase = outputRateHz / shape.phases;

    if (shape.halfLength == 0) {
        coefficients[0] = 1.0;
    } else {
        const double d = shape.halfLength;
        const double rate = shape.rateHz;
        const double f = std::min(static_cast<double>(outputRateHz), rate) * passShare * 2.0 / rate;
        const double windowNorm = besselI0(kaiserBeta);
        for (std::size_t j = 0; j < phases; ++j) {
            double* c = coefficients.data() + j * taps;
            double sum = 0.0;
            for (std::size_t k = 0; k < taps; ++k) {
                const double m = static_cast<double>(k) - static_cast<double>(j) / shape.phases;
                if (m < 0.0 || m > 2.0 * d) continue;
                const double x = m - d;
                const double arg = std::numbers::pi * f * x;
                const double h = x == 0.0 ? f : f * std::sin(arg) / arg;
                const double r = x / d;
                const double w = besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / windowNorm;
                c[k] = h * w;
                sum += c[k];
            }
            // Unity gain at DC for every phase, so a constant never ripples with the phase.
            for (std::size_t k = 0; k < taps; ++k) c[k] /= sum;
        }
    }
    reversedCoefficients.resize(coefficients.size());
    for (std::size_t j = 0; j < phases; ++j)
        for (std::size_t k = 0; k < taps; ++k)
            reversedCoefficients[j * taps + k] = coefficients[j * taps + (taps - 1 - k)];
}

std::span<const double> AnalysisResampler::phase(int j) const noexcept {
    if (j < 0 || j >= shape.phases) return {};
    return std::span<const double>(coefficients)
        .subspan(static_cast<std::size_t>(j) * static_cast<std::size_t>(shape.taps),
                 static_cast<std::size_t>(shape.taps));
}

void AnalysisResampler::reset() noexcept {
    ring.fill(0.0);
    inputCount = 0;
    nextInput = 0;
    remainder = 0;
    outputs = 0;
}

void AnalysisResampler::push(double left, double right) noexcept {
    const auto slot = static_cast<std::size_t>(inputCount % ringFrames);
    ring[2 * slot] = ring[2 * (slot + ringFrames)] = sanitise(left);
    ring[2 * slot + 1] = ring[2 * (slot + ringFrames) + 1] = sanitise(right);
    ++inputCount;
}

AnalysisResampler::Job AnalysisResampler::nextJob() noexcept {
    const auto taps = static_cast<std::size_t>(shape.taps);
    const auto j = static_cast<std::size_t>(remainder / remainderPerPhase);
    // Oldest tap first: input nextInput - (taps - 1) up to nextInput.
    const std::size_t first = static_cast<std::size_t>(nextInput % ringFrames) + ringFrames + 1 - taps;
    const Job job{reversedCoefficients.data() + j * taps, ring.data() + 2 * first};

    ++outputs;
    remainder -= shape.rateHz;
    while (remainder < 0) {
        remainder += outputRateHz;
        ++nextInput;
    }
    return job;
}

// Each channel's sum is accumulated oldest tap first, one rounding per step: y += c[t] * x[t].
// produceReady does the same with the two channels in the lanes of one vector.
std::array<double, 2> AnalysisResampler::produce() noexcept {
    const auto taps = static_cast<std::size_t>(shape.taps);
    const Job job = nextJob();
    double yl = 0.0;
    double yr = 0.0;
    for (std::size_t t = 0; t < taps; ++t) {
        yl += job.coefficients[t] * job.input[2 * t];
        yr += job.coefficients[t] * job.input[2 * t + 1];
    }
    return {yl, yr};
}

namespace {

// The sums of produceReady as one body over a lane type: Pair (16 bytes) holds one output frame,
// left and right; Pairs2 (32 bytes, only inside the AVX2 function below) two consecutive output
// frames. Every lane adds its taps in order, one rounding per product and per sum, so the bits are
// those of produce() at either width.
using Pair = double __attribute__((vector_size(16)));
using Pairs2 = double __attribute__((vector_size(32)));

struct SumJob {
    const double* coefficients;
    const double* input;
};

template <class V>
constexpr std::size_t framesPerVector = sizeof(V) / (2 * sizeof(double));

// Tap t of the frames one vector holds, starting at job g: inputs and coefficients.
inline Pair loadPair(const double* p) noexcept {
    Pair v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <class V>
inline V tapInputs(const SumJob* g, std::size_t t) noexcept {
    if constexpr (std::is_same_v<V, Pair>)
        return loadPair(g[0].input + 2 * t);
    else
        return __builtin_shufflevector(loadPair(g[0].input + 2 * t), loadPair(g[1].input + 2 * t), 0, 1, 2, 3);
}

template <class V>
inline V tapCoefficients(const SumJob* g, std::size_t t) noexcept {
    if constexpr (std::is_same_v<V, Pair>)
        return Pair{g[0].coefficients[t], g[0].coefficients[t]};
    else
        return Pairs2{g[0].coefficients[t], g[0].coefficients[t], g[1].coefficients[t], g[1].coefficients[t]};
}

// Eight vectors of sums side by side, enough additions in flight to hide their latency.
template <class V>
inline void sumGroup(const SumJob* g, std::size_t taps, double* out) noexcept {
    constexpr std::size_t vectors = 8;
    constexpr std::size_t frames = vectors * framesPerVector<V>;
    bool onePhase = true;
    for (std::size_t j = 1; j < frames; ++j) onePhase = onePhase && g[j].coefficients == g[0].coefficients;
    V y[vectors] = {};
    if (onePhase) { // 96 kHz: every output uses the same phase, so each coefficient is read once
        for (std::size_t t = 0; t < taps; ++t) {
            const V c = V{} + g[0].coefficients[t];
            for (std::size_t j = 0; j < vectors; ++j) y[j] = y[j] + c * tapInputs<V>(g + j * framesPerVector<V>, t);
        }
    } else {
        for (std::size_t t = 0; t < taps; ++t) {
            for (std::size_t j = 0; j < vectors; ++j) {
                const SumJob* at = g + j * framesPerVector<V>;
                y[j] = y[j] + tapCoefficients<V>(at, t) * tapInputs<V>(at, t);
            }
        }
    }
    std::memcpy(out, y, sizeof(y));
}

// Whole groups at the widest lane type, the rest one frame per vector, then one frame at a time.
template <class V>
inline std::size_t sumAll(const SumJob* jobs, std::size_t count, std::size_t taps, double* out) noexcept {
    constexpr std::size_t frames = 8 * framesPerVector<V>;
    std::size_t i = 0;
    for (; i + frames <= count; i += frames) sumGroup<V>(jobs + i, taps, out + 2 * i);
    return i;
}

inline void sumRest(const SumJob* jobs, std::size_t from, std::size_t count, std::size_t taps, double* out) noexcept {
    std::size_t i = from;
    for (; i + 8 <= count; i += 8) sumGroup<Pair>(jobs + i, taps, out + 2 * i);
    for (; i < count; ++i) {
        Pair y{};
        for (std::size_t t = 0; t < taps; ++t)
            y = y + tapCoefficients<Pair>(jobs + i, t) * tapInputs<Pair>(jobs + i, t);
        std::memcpy(out + 2 * i, &y, sizeof(y));
    }
}

__attribute__((target("avx2"), flatten)) void sumWide(const SumJob* jobs, std::size_t count, std::size_t taps,
                                                      double* out) noexcept {
    sumRest(jobs, sumAll<Pairs2>(jobs, count, taps, out), count, taps, out);
}

void sumNarrow(const SumJob* jobs, std::size_t count, std::size_t taps, double* out) noexcept {
    sumRest(jobs, 0, count, taps, out);
}

} // namespace

std::size_t AnalysisResampler::produceReady(std::span<std::array<double, 2>> frames,
                                            std::span<std::int64_t> readyAt) noexcept {
    const std::size_t capacity = std::min({frames.size(), readyAt.size(), maxBatch});
    std::array<SumJob, maxBatch> jobs;
    std::size_t count = 0;
    for (; count < capacity && outputReady(); ++count) {
        readyAt[count] = nextInput;
        const Job job = nextJob();
        jobs[count] = {job.coefficients, job.input};
    }
    static_assert(sizeof(std::array<double, 2>) == 2 * sizeof(double));
    double* out = frames.data()->data();
    const auto taps = static_cast<std::size_t>(shape.taps);
    if (wide)
        sumWide(jobs.data(), count, taps, out);
    else
        sumNarrow(jobs.data(), count, taps, out);
    return count;
}

} // namespace tovin
