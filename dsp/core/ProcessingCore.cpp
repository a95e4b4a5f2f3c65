#include "dsp/core/ProcessingCore.h"

#include "dsp/core/AnalysisResampler.h"
#include "dsp/core/AutoAmountAnalyzer.h"
#include "dsp/core/StageRunListener.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SetupError.h"
#include "stage/StageLimits.h"
#include "stage/VarnelStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovin {

namespace {

constexpr std::size_t analysisFrames = AutoAmountAnalyzer::frameLength;
// An analysis every 256 samples of the 48 kHz stream follows the music within about 5 ms, at a
// cost that does not depend on the host rate.
constexpr std::int64_t analysisInterval = 256;
// The analysis publishes at most 0.6; the stage's full amount is 1.
constexpr double amountScale = 5.0 / 3.0;
// Input frames pushed before their 48 kHz frames are computed: at most 36 frames at 22.05 kHz,
// inside one batch, and the resampler's history still holds every input they need.
constexpr int feedGroup = 16;
constexpr int lowestRate = static_cast<int>(supportedSampleRates.front());
constexpr int highestRate = static_cast<int>(supportedSampleRates.back());
static_assert(feedGroup * AnalysisResampler::outputRateHz / lowestRate + 2 <=
              static_cast<int>(AnalysisResampler::maxBatch));
static_assert(feedGroup + 2 * resamplerHalfLength(highestRate) + 2 < AnalysisResampler::ringFrames);

} // namespace

class ProcessingCore::State {
public:
    bool prepared = false;
    int chunkLimit = 0;
    int latency = 0;
    int coreTail = 0;
    VarnelStage::Holder stage;
    std::unique_ptr<AnalysisResampler> resampler;
    std::unique_ptr<AutoAmountAnalyzer> analyzer;

    // The last analysisFrames 48 kHz frames, each stored twice so the window is contiguous.
    std::vector<double> analysisLeft = std::vector<double>(2 * analysisFrames);
    std::vector<double> analysisRight = std::vector<double>(2 * analysisFrames);
    std::size_t analysisWrite = 0;

    double heldAmount = 0.0;
    // Delays the published amount by latency - d host samples, so that it reaches the stage with
    // the audio it was measured on (the 48 kHz stream already lags by d).
    std::vector<double> controlDelay;
    std::size_t delayIndex = 0;
    std::vector<double> amounts;

    void clear() noexcept {
        resampler->reset();
        analyzer->reset();
        std::fill(analysisLeft.begin(), analysisLeft.end(), 0.0);
        std::fill(analysisRight.begin(), analysisRight.end(), 0.0);
        analysisWrite = 0;
        VarnelStage::reset(stage);
        std::fill(controlDelay.begin(), controlDelay.end(), 0.0);
        delayIndex = 0;
        std::fill(amounts.begin(), amounts.end(), 0.0);
        heldAmount = 0.0;
    }

    // Frames of the 48 kHz stream computed together from a group of inputs, then taken one by
    // one in the order the input frames made them ready.
    std::array<std::array<double, 2>, AnalysisResampler::maxBatch> batch{};
    std::array<std::int64_t, AnalysisResampler::maxBatch> readyAt{};

    void take(std::int64_t index, const std::array<double, 2>& frame) noexcept {
        if (index % analysisInterval == 0) {
            const std::span<const double> l(analysisLeft.data() + analysisWrite, analysisFrames);
            const std::span<const double> r(analysisRight.data() + analysisWrite, analysisFrames);
            if (const auto published = analyzer->analyse(l, r)) heldAmount = *published;
        }
        analysisLeft[analysisWrite] = analysisLeft[analysisWrite + analysisFrames] = frame[0];
        analysisRight[analysisWrite] = analysisRight[analysisWrite + analysisFrames] = frame[1];
        analysisWrite = (analysisWrite + 1) % analysisFrames;
    }

    // Feeds count input frames and writes the delayed amount that holds after each into
    // amounts: the same as taking every 48 kHz frame as soon as its input arrives.
    void feed(const float* left, const float* right, int count, double* amountsOut) noexcept {
        for (int groupStart = 0; groupStart < count; groupStart += feedGroup) {
            const int group = std::min(feedGroup, count - groupStart);
            const std::int64_t firstInput = resampler->inputsPushed();
            resampler->push(left + groupStart, right + groupStart, static_cast<std::size_t>(group));
            const std::int64_t firstOutput = resampler->outputCount();
            const std::size_t made = resampler->produceReady(batch, readyAt);
            std::size_t next = 0;
            for (int i = 0; i < group; ++i) {
                for (; next < made && readyAt[next] == firstInput + i; ++next) {
                    take(firstOutput + static_cast<std::int64_t>(next), batch[next]);
                }
                amountsOut[groupStart + i] = std::clamp(delayed(heldAmount) * amountScale, 0.0, 1.0);
            }
        }
    }

    double delayed(double amount) noexcept {
        if (controlDelay.empty()) return amount;
        const double out = controlDelay[delayIndex];
        controlDelay[delayIndex] = amount;
        delayIndex = delayIndex + 1 == controlDelay.size() ? 0 : delayIndex + 1;
        return out;
    }
};

ProcessingCore::ProcessingCore() : state(std::make_unique<State>()) {}

ProcessingCore::~ProcessingCore() = default;

bool ProcessingCore::prepare(double sampleRate, int blockSize) noexcept {
    State& s = *state;
    s.prepared = false;
    return attemptSetup([&] {
        requireArgument(blockSize > 0, "ProcessingCore needs a positive block size");
        const int chunk = std::min(blockSize, maxChunk);
        // The resampler refuses an unsupported rate before anything else is built.
        auto resampler = std::make_unique<AnalysisResampler>(sampleRate);
        const AnalysisResampler::Geometry& geometry = resampler->geometry();
        auto analyzer = std::make_unique<AutoAmountAnalyzer>();
        VarnelStage::prepareReplacing(s.stage, sampleRate, static_cast<std::uint32_t>(chunk));
        const auto stageLatency = static_cast<std::int64_t>(VarnelStage::latency(s.stage));
        if (stageLatency <= 0 || stageLatency < geometry.halfLength) {
            throw SetupError("ProcessingCore: the stage's latency is shorter than the resampler's delay");
        }
        std::vector<double> controlDelay(static_cast<std::size_t>(stageLatency - geometry.halfLength), 0.0);
        std::vector<double> amounts(static_cast<std::size_t>(chunk), 0.0);

        s.chunkLimit = chunk;
        s.latency = static_cast<int>(stageLatency);
        s.coreTail = geometry.rateHz + s.latency; // the rates are whole numbers: ceil is the rate
        s.resampler = std::move(resampler);
        s.analyzer = std::move(analyzer);
        s.controlDelay = std::move(controlDelay);
        s.amounts = std::move(amounts);
        s.prepared = true;
        s.clear();
        appliedAutomatic.store(0.0, std::memory_order_relaxed);
    });
}

void ProcessingCore::reset() noexcept {
    if (!state->prepared) return;
    state->clear();
    appliedAutomatic.store(0.0, std::memory_order_relaxed);
}

bool ProcessingCore::isPrepared() const noexcept { return state->prepared; }

int ProcessingCore::latency() const noexcept { return state->prepared ? state->latency : 0; }

int ProcessingCore::tail() const noexcept { return state->prepared ? state->coreTail : 0; }

int ProcessingCore::chunkLimit() const noexcept { return state->prepared ? state->chunkLimit : 0; }

double ProcessingCore::heldAmount() const noexcept { return state->prepared ? state->heldAmount : 0.0; }

void ProcessingCore::setStageRunListener(StageRunListener* newListener) noexcept { listener = newListener; }

void ProcessingCore::process(std::array<const float*, 2> in, std::array<float*, 2> out, int count,
                             double amount) noexcept {
    if (count <= 0) return;
    const double intensity = isFinite(amount) ? std::clamp(2.0 * (amount - 0.5), 0.0, 1.0) : 0.0;
    State& s = *state;
    if (!s.prepared) {
        std::fill(out[0], out[0] + count, 0.0f);
        std::fill(out[1], out[1] + count, 0.0f);
        return;
    }

    double lastAmount = 0.0;
    for (int chunkStart = 0; chunkStart < count; chunkStart += s.chunkLimit) {
        const int n = std::min(s.chunkLimit, count - chunkStart);
        const float* inL = in[0] + chunkStart;
        const float* inR = in[1] + chunkStart;
        s.feed(inL, inR, n, s.amounts.data());
        lastAmount = s.amounts[static_cast<std::size_t>(n - 1)];

        int runStart = 0;
        while (runStart < n) {
            const double runAmount = s.amounts[static_cast<std::size_t>(runStart)];
            int runEnd = runStart + 1;
            while (runEnd < n && s.amounts[static_cast<std::size_t>(runEnd)] == runAmount) ++runEnd;
            const int offset = chunkStart + runStart;
            s.stage->process({in[0] + offset, in[1] + offset}, {out[0] + offset, out[1] + offset}, runEnd - runStart,
                             runAmount, intensity);
            if (listener) listener->stageRun(offset, runEnd - runStart, runAmount, intensity);
            runStart = runEnd;
        }
    }
    appliedAutomatic.store(lastAmount, std::memory_order_relaxed);
}

} // namespace tovin
