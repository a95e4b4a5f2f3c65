#include "dsp/core/AnalysisResampler.h"

#include "dsp/core/ResamplerSums.h"
#include "dsp/simd/Width.h"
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

AnalysisResampler::AnalysisResampler(double rateHz) : wide(simd::widest() == simd::Width::wide) {
    const auto g = geometryFor(rateHz);
    requireArgument(g.has_value(), "AnalysisResampler: unsupported sample rate");
    shape = *g;
    const auto phases = static_cast<std::size_t>(shape.phases);
    const auto taps = static_cast<std::size_t>(shape.taps);
    coefficients.assign(phases * taps, 0.0);
    // With g = gcd(rate, 48000) = 48000 / phases, every remainder is a multiple of g: counted in
    // units of g the remainder is the phase itself, with no division per output.
    remainderStep = shape.rateHz / (outputRateHz / shape.phases);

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

void AnalysisResampler::push(const float* left, const float* right, std::size_t count) noexcept {
    // The ring position kept from frame to frame instead of a remainder per frame.
    auto slot = static_cast<std::size_t>(inputCount % ringFrames);
    for (std::size_t i = 0; i < count; ++i) {
        ring[2 * slot] = ring[2 * (slot + ringFrames)] = sanitise(left[i]);
        ring[2 * slot + 1] = ring[2 * (slot + ringFrames) + 1] = sanitise(right[i]);
        slot = slot + 1 == ringFrames ? 0 : slot + 1;
    }
    inputCount += static_cast<std::int64_t>(count);
}

AnalysisResampler::Job AnalysisResampler::nextJob() noexcept {
    const auto taps = static_cast<std::size_t>(shape.taps);
    const auto j = static_cast<std::size_t>(remainder);
    // Oldest tap first: input nextInput - (taps - 1) up to nextInput.
    const std::size_t first = static_cast<std::size_t>(nextInput % ringFrames) + ringFrames + 1 - taps;
    const Job job{reversedCoefficients.data() + j * taps, ring.data() + 2 * first};

    ++outputs;
    remainder -= remainderStep;
    while (remainder < 0) {
        remainder += shape.phases;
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

std::size_t AnalysisResampler::produceReady(std::span<std::array<double, 2>> frames,
                                            std::span<std::int64_t> readyAt) noexcept {
    const std::size_t capacity = std::min({frames.size(), readyAt.size(), maxBatch});
    std::array<resamplerSums::SumJob, maxBatch> jobs;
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
        resamplerSums::sumWide(jobs.data(), count, taps, out);
    else
        resamplerSums::sumRest(jobs.data(), 0, count, taps, out);
    return count;
}

} // namespace tovin
