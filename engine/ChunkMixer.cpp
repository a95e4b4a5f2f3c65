#include "engine/ChunkMixer.h"

#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SetupError.h"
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

// One output sample at a share of the processed signal (a non-finite processed sample counts as
// 0). At either end one signal passes untouched, not through the blend's rounding.
double blend(double dry, float processed, double share) noexcept {
    const double wet = finiteOrZero(static_cast<double>(processed));
    if (share == 0.0) return dry;
    if (share == 1.0) return wet;
    return dry + share * (wet - dry);
}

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
    const bool sized = attemptSetup([&] {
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
    });
    if (!sized) return false;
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
    // Plain loops over whole pieces, one channel at a time: the selects below are branch-free, so
    // they run several samples per instruction.
    const auto load = [n, offset](const double* source, StereoFrame* frames, double StereoFrame::*side,
                                  float* core) noexcept {
        if (source == nullptr) {
            for (int i = 0; i < n; ++i) frames[i].*side = 0.0;
            std::fill(core, core + n, 0.0f);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const double x = finiteOrZero(source[offset + i]);
            frames[i].*side = x;
            core[i] = static_cast<float>(std::clamp(x, -coreInputLimit, coreInputLimit));
        }
    };
    load(sources[0], dryFrames.data(), &StereoFrame::left, coreInL.data());
    load(sources[1], dryFrames.data(), &StereoFrame::right, coreInR.data());
    processor.process({coreInL.data(), coreInR.data()}, {coreOutL.data(), coreOutR.data()}, n, coreAmount);

    // The piece's frames give way to the dry signal delayed by the processor's latency.
    for (int i = 0; i < n; ++i) dryFrames[i] = dryDelay.push(dryFrames[i]);

    const std::array<const float*, 2> processed{coreOutL.data(), coreOutR.data()};
    const std::array<double StereoFrame::*, 2> sides{&StereoFrame::left, &StereoFrame::right};
    // While the ramp runs, the share moves every sample.
    int i = 0;
    for (; i < n && rampRemainingSamples > 0; ++i) {
        mixCurrent += mixStep;
        // Land exactly on the target so "fully dry" and "fully processed" are exact.
        if (--rampRemainingSamples == 0) mixCurrent = mixTarget;
        for (int c = 0; c < mixChannels; ++c) {
            if (out[c] == nullptr) continue;
            out[c][offset + i] = blend(dryFrames[i].*sides[c], processed[c][i], mixCurrent);
        }
    }
    // Then it holds for the rest of the piece.
    const int held = i;
    const double share = mixCurrent;
    for (int c = 0; c < mixChannels; ++c) {
        if (out[c] == nullptr) continue;
        double* y = out[c] + offset;
        const float* wet = processed[c];
        const double StereoFrame::*side = sides[c];
        if (share == 0.0) {
            for (i = held; i < n; ++i) y[i] = dryFrames[i].*side;
        } else if (share == 1.0) {
            for (i = held; i < n; ++i) y[i] = finiteOrZero(static_cast<double>(wet[i]));
        } else {
            for (i = held; i < n; ++i) y[i] = blend(dryFrames[i].*side, wet[i], share);
        }
    }
}

} // namespace tovin
