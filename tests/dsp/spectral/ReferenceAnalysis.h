/*
 * Turns the complex spectra of one frame into a gain per bin, using plain loops that carry state
 * between frames. The constructor sizes that state and derives the time coefficient. frame() then
 * smooths the magnitudes over bins and time, links a stereo pair, follows what rises above a
 * smoothed envelope and maps it to gains. Frames must come in order, because each starts from
 * smoothedPrev and followerPrev; frame() replaces these and gain only after every channel has
 * succeeded.
 */
#pragma once
// The resonance analysis written out step by step with the C library's functions: the yardstick
// for the analyzer's vectorised loops, in tests (tolerance) and benchmarks (speed).

#include "dsp/spectral/SpectralControls.h"
#include "dsp/spectral/SpectralTables.h"
#include "tests/dsp/spectral/EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace tovin::test {

// One channel after the other, each step over all bins before the next.
struct Reference {
    std::size_t channels, bins, n;
    std::uint32_t passes;
    float x;
    std::vector<std::vector<float>> smoothedPrev, followerPrev, gain;

    Reference(std::size_t channelCount, std::size_t binCount, std::size_t windowLength, std::uint32_t overlap,
              double rate, std::uint32_t smoothingPasses)
        : channels(channelCount), bins(binCount), n(windowLength), passes(smoothingPasses) {
        const auto frames = static_cast<float>(overlap * rate / static_cast<double>(windowLength));
        // The coefficient falls to a tenth over 0.05 seconds of frames. With overlap 4, rate 48000
        // and window 2048 there are 93.75 frames a second, so x = 0.1^(1 / 4.6875), about 0.612.
        x = static_cast<float>(std::pow(static_cast<double>(0.1f), 1.0 / (frames * 50.0 * 0.001)));
        smoothedPrev.assign(channels, std::vector<float>(bins, 0.0f));
        followerPrev.assign(channels, std::vector<float>(bins, 0.0f));
        gain.assign(channels, std::vector<float>(bins, 1.0f));
    }

    // Runs a one-pole filter up the bins and then back down, in place, so the smear goes both
    // ways. b is negative in the usual pair, which makes "- b * prev" an addition: {0.7, -0.3}
    // turns 1, 0, 0 into 0.7, 0.21, 0.063 on the way up. The last bin keeps its upward value. y
    // must hold at least one bin, since y.size() - 1 wraps at zero.
    static void smooth(std::vector<float>& y, const std::vector<SmoothingPair>& p) {
        float prev = 0.0f;
        for (std::size_t m = 0; m < y.size(); ++m) {
            prev = p[m].a * y[m] - p[m].b * prev;
            y[m] = prev;
        }
        for (std::size_t m = y.size() - 1; m-- > 0;) y[m] = p[m].a * y[m] - p[m].b * y[m + 1];
    }

    // Returns false where the analyzer must report an invalid value.
    bool frame(const std::vector<std::vector<std::complex<float>>>& spectra, const std::vector<std::vector<float>>& weights,
               const SpectralControls& ctl, const TableSet& t) {
        std::vector<std::vector<float>> smoothed(channels, std::vector<float>(bins));
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<float> m(bins);
            for (std::size_t k = 0; k < bins; ++k) m[k] = std::hypot(spectra[c][k].real(), spectra[c][k].imag());
            for (std::uint32_t pass = 0; bins >= 2 && pass < passes; ++pass) {
                std::vector<float> a = m;
                // Averaging with the upper and then the lower neighbour weighs an inner bin 1/4,
                // 1/2, 1/4, without shifting peaks. Separate copies keep each half-step reading
                // unmodified input.
                for (std::size_t i = 0; i + 1 < bins; ++i) a[i] = (m[i] + m[i + 1]) * 0.5f;
                std::vector<float> b = a;
                for (std::size_t i = 1; i < bins; ++i) b[i] = (a[i - 1] + a[i]) * 0.5f;
                m = b;
            }
            float peak = 0.0f;
            for (const float v : m) peak = std::max(peak, v);
            // The floor scales with the channel's own peak: position 0.3 gives exp(-81 * 0.1151),
            // about 9e-5 of it. A silent channel has peak 0 and so floor 0.
            const float floor = peak * std::exp((30.0f * ctl.floorPosition - 90.0f) * 0.115129255f);
            for (float& v : m) v = std::max(v, floor);
            for (std::size_t k = 0; k < bins; ++k) smoothed[c][k] = std::fma(1.0f - x, m[k], x * smoothedPrev[c][k]);
        }
        std::vector<std::vector<float>> linked = smoothed;
        if (channels == 2) {
            const float w = ctl.stereoLink * ctl.stereoLink;
            for (std::size_t k = 0; k < bins; ++k) {
                const float mean = (smoothed[0][k] + smoothed[1][k]) * 0.5f;
                for (std::size_t c = 0; c < 2; ++c) linked[c][k] = std::fma(w, mean, (1.0f - w) * smoothed[c][k]);
            }
        }
        const bool logMode = ctl.detectionMode == 0;
        std::vector<std::vector<float>> follower(channels), gains(channels);
        for (std::size_t c = 0; c < channels; ++c) {
            const float s = (1.0f / static_cast<float>(n)) * ctl.detectorLevel * ctl.detectorTrim;
            std::vector<float> work(bins);
            for (std::size_t k = 0; k < bins; ++k) {
                work[k] = linked[c][k] * s;
                if (logMode) work[k] = std::log(1.0f + work[k]);
            }
            std::vector<float> env = work;
            smooth(env, t.envelopeSmoothing);
            if (logMode) smooth(env, t.envelopeSmoothing);
            for (std::size_t k = 0; k < bins; ++k) work[k] -= env[k];
            smooth(work, t.detailSmoothing);
            follower[c] = followerPrev[c];
            for (std::size_t k = 0; k < bins; ++k) {
                float v = std::max(work[k], 0.0f);
                if (!logMode) v = std::pow(v, t.binExponent[k]);
                const float d = v - followerPrev[c][k];
                // One of the two updates adds nothing, as d has one sign. From 1 towards 3 with
                // attack 0.5 the follower reaches 2.
                follower[c][k] = std::fma(std::max(d, 0.0f), t.attack[k], follower[c][k]);
                follower[c][k] = std::fma(std::min(d, 0.0f), t.release[k], follower[c][k]);
                const float w = follower[c][k];
                // Written as a negated test so that NaN, which fails every comparison, is refused
                // too.
                if (!(w >= 0.0f && std::isfinite(w))) return false;
                const float weight = weights[c][k];
                // Log mode weighs the excess outside the logarithm: a scaled follower of ln 3 and
                // a total weight of 0.5 give log(1 + 2 * 0.5) = ln 2.
                work[k] = logMode ? std::log(1.0f + (std::exp(w * t.binExponent[k]) - 1.0f) * weight * t.binWeight[k])
                                  : w * weight * t.binWeight[k];
            }
            smooth(work, t.detailSmoothing);
            smooth(work, t.detailSmoothing);
            const float q = ctl.depth[c] * (logMode ? -0.7f : -0.5f);
            for (std::size_t k = 0; k < bins; ++k) {
                float g = logMode ? std::exp(work[k] * q) : std::pow(work[k] + 1.0f, q);
                if (!(ctl.gainExponent == 1.0f)) g = std::pow(g, ctl.gainExponent);
                if (!(g >= 0.0f && std::isfinite(g))) return false;
                work[k] = g;
            }
            gains[c] = work;
        }
        // Committing after both loops means an early return in the second channel leaves the first
        // untouched as well.
        for (std::size_t c = 0; c < channels; ++c) {
            smoothedPrev[c] = smoothed[c];
            followerPrev[c] = follower[c];
            gain[c] = gains[c];
        }
        return true;
    }
};

} // namespace tovin::test
