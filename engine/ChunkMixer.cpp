#include "engine/ChunkMixer.h"

#include "engine/KnobAmount.h"
#include "stage/StageLimits.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tovin {

namespace {

// Short enough to feel immediate, long enough that a step of the blend does not click.
constexpr double rampSeconds = 0.005;
// Keeps absurd but finite input representable in single precision for the processor.
constexpr double coreInputLimit = 1e12;

double finiteOrZero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

} // namespace

int ChunkMixer::rampLengthFor(double sampleRate) noexcept {
    return std::max(1, static_cast<int>(std::lround(sampleRate * rampSeconds)));
}

bool ChunkMixer::prepare(double sampleRate, int blockSize, int channels) noexcept {
    coreLatencySamples = 0;
    coreTailSamples = 0;
    chunkSamples = 0;
    if (channels != 1 && channels != 2) return false;
    if (blockSize <= 0 || !isSupportedSampleRate(sampleRate)) return false;
    const int size = std::min(blockSize, maxChunkSamples);
    if (!processor.prepare(sampleRate, size)) return false;
    const int latency = processor.latency();
    const int tail = processor.tail();
    if (latency < 0 || tail < 0) return false;
    try {
        std::vector<float> inL(size), inR(size), outL(size), outR(size);
        std::vector<StereoFrame> frames(size);
        FrameDelay delay;
        delay.prepare(static_cast<std::size_t>(latency));
        coreInL.swap(inL);
        coreInR.swap(inR);
        coreOutL.swap(outL);
        coreOutR.swap(outR);
        dryFrames.swap(frames);
        dryDelay = std::move(delay);
    } catch (const std::exception&) {
        return false;
    }
    coreLatencySamples = latency;
    coreTailSamples = tail;
    chunkSamples = size;
    mixChannels = channels;
    rampLengthSamples = rampLengthFor(sampleRate);
    reset();
    return true;
}

void ChunkMixer::reset() noexcept {
    if (chunkSamples == 0) return;
    processor.reset();
    dryDelay.clear();
    rampRemainingSamples = 0;
    mixCurrent = 0.0;
    mixStep = 0.0;
    mixTarget = 0.0;
    rampStarted = false;
}

void ChunkMixer::run(std::array<const double*, 2> in, std::array<double*, 2> out, int count, double amount,
                     bool bypass) noexcept {
    if (count <= 0 || chunkSamples == 0) return;
    amount = sanitisedAmount(amount);
    // The knob's lower half fades the processed share in, from none at 0 to all of it at the centre.
    rampTowards(bypass ? 0.0 : std::min(amount / autoAmount, 1.0));
    // The processor's own amount only covers the upper half; below it, the blend does the work.
    const double coreAmount = std::max(amount, autoAmount);
    // With one channel the right input is the left one: the stereo processor sees it on both sides.
    const std::array<const double*, 2> sources{in[0], mixChannels == 1 ? in[0] : in[1]};

    for (int done = 0; done < count;) {
        const int n = std::min(chunkSamples, count - done);
        runPiece(sources, out, done, n, coreAmount);
        done += n;
    }
}

void ChunkMixer::rampTowards(double target) noexcept {
    if (!rampStarted) {
        mixCurrent = target;
        mixTarget = target;
        rampStarted = true;
    } else if (target != mixTarget) {
        // Restarting from the current value keeps the blend continuous when a change comes mid-ramp.
        mixTarget = target;
        rampRemainingSamples = rampLengthSamples;
        mixStep = (target - mixCurrent) / rampLengthSamples;
    }
}

void ChunkMixer::runPiece(const std::array<const double*, 2>& sources, const std::array<double*, 2>& out, int offset,
                          int n, double coreAmount) noexcept {
    for (int i = 0; i < n; ++i) {
        const double left = sources[0] ? finiteOrZero(sources[0][offset + i]) : 0.0;
        const double right = sources[1] ? finiteOrZero(sources[1][offset + i]) : 0.0;
        dryFrames[i] = {left, right};
        coreInL[i] = static_cast<float>(std::clamp(left, -coreInputLimit, coreInputLimit));
        coreInR[i] = static_cast<float>(std::clamp(right, -coreInputLimit, coreInputLimit));
    }
    processor.process({coreInL.data(), coreInR.data()}, {coreOutL.data(), coreOutR.data()}, n, coreAmount);
    const std::array<const float*, 2> processed{coreOutL.data(), coreOutR.data()};
    for (int i = 0; i < n; ++i) {
        const StereoFrame dryFrame = dryDelay.push(dryFrames[i]);
        if (rampRemainingSamples > 0) {
            mixCurrent += mixStep;
            // Land exactly on the target so "fully dry" and "fully processed" are exact.
            if (--rampRemainingSamples == 0) mixCurrent = mixTarget;
        }
        const std::array<double, 2> dry{dryFrame.left, dryFrame.right};
        for (int c = 0; c < mixChannels; ++c) {
            if (out[c] == nullptr) continue;
            const double wet = finiteOrZero(static_cast<double>(processed[c][i]));
            // At either end one signal passes untouched, not through the blend's rounding.
            double y;
            if (mixCurrent == 0.0)
                y = dry[c];
            else if (mixCurrent == 1.0)
                y = wet;
            else
                y = dry[c] + mixCurrent * (wet - dry[c]);
            out[c][offset + i] = y;
        }
    }
}

} // namespace tovin
