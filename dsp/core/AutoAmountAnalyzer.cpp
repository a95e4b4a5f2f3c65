#include "dsp/core/AutoAmountAnalyzer.h"

#include "dsp/core/PowerSpectrumLoops.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>

namespace tovin {

namespace {

constexpr double binHz = AutoAmountAnalyzer::analysisRateHz / AutoAmountAnalyzer::frameLength;

// Peak region 1350..6800 Hz, where resonances are most audible: 57 bands, 1/24 octave apart.
constexpr double lowestBandHz = 1350.0;
constexpr double bandsPerOctave = 24.0;
// Relative distance from the band centre of its inner bins and of its flank bins.
constexpr double innerReach = 0.033;
constexpr double flankNear = 0.08;
constexpr double flankFar = 0.18;

// Pitch search: autocorrelation of bins 4..149 (94..3492 Hz) over lags 73..684 (657..70 Hz).
constexpr int pitchLowBin = 4;
constexpr int pitchHighBin = 149;
constexpr int shortestLag = 73;
constexpr int longestLag = 684;
constexpr double silentAutocorrelation = 1e-16;
constexpr double minVoicing = 0.38;     // below this the signal counts as unpitched
constexpr double firstPeakShare = 0.92; // earliest lag this close to the best avoids octave errors
// Curvatures below which a peak counts as flat and is not refined: far under any real peak's, for
// the autocorrelation (power units) and for the log power spectrum.
constexpr double flatLagPeak = 1e-15;
constexpr double flatBinPeak = 1e-12;

// Floors that keep logarithms and divisions finite on silence.
constexpr double powerFloor = 1e-18;
// Share of the frame's mean bin power added to both sides of a band's contrast.
constexpr double contrastFloorShare = 1e-9;
constexpr double logPowerFloor = 1e-24;
constexpr double rmsFloor = 1e-15;

// Per-analysis one-pole coefficients, e^(-(256 / 48000 s) / tau).
constexpr double bandSmoothing = 0.9075835082471247; // 55 ms
constexpr double riseCoef = 0.8078867967299912;      // 25 ms
constexpr double fallCoef = 0.9565287391030293;      // 120 ms
constexpr double fastFallCoef = 0.6411803884299546;  // 12 ms, once the gate has closed

constexpr double flushBelow = 1e-6;
constexpr double quantum = 1e6;      // published with 6 decimals
constexpr double publishStep = 5e-5; // smaller moves are not worth a change downstream

// Gate ranges: window-weighted RMS from -59 to -48 dBFS; brightness is the share of 4500..9984 Hz
// in 164..9984 Hz; flatness over 1312..9984 Hz.
constexpr int brightLowBin = 192;
constexpr int wideLowBin = 7;
constexpr int gateHighBin = 426;
constexpr int flatLowBin = 56;

// Vertex of the parabola through three equally spaced values, relative to the middle one; 0 when
// the three are too close to a line for the vertex to mean anything, else within half a step.
double vertexOffset(double before, double at, double after, double flatBelow) noexcept {
    const double denominator = before - 2.0 * at + after;
    if (!(std::abs(denominator) > flatBelow)) return 0.0;
    return std::clamp(0.5 * (before - after) / denominator, -0.5, 0.5);
}

// Scales a positive normal x into [0.5, 1) and returns the power of two taken out; leaves other
// values (an infinity or a NaN) as they are.
std::int64_t splitPowerOfTwo(double& x) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto exponent = static_cast<std::int64_t>((bits >> 52) & 0x7ffu);
    if (exponent == 0 || exponent == 0x7ff) return 0;
    x = std::bit_cast<double>((bits & ~(std::uint64_t{0x7ff} << 52)) | (std::uint64_t{1022} << 52));
    return exponent - 1022;
}

double roundHalfEven(double x) noexcept {
    const double lower = std::floor(x);
    const double fraction = x - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

} // namespace

AutoAmountAnalyzer::AutoAmountAnalyzer()
    : fft(frameLength), halfFft(frameLength / 2), splitCos(frameLength / 2), splitSin(frameLength / 2),
      packedRe(frameLength / 2), packedIm(frameLength / 2), autocorrelation(longestLag + 2), window(frameLength),
      windowedLeft(frameLength), windowedRight(frameLength), power(binCount + 1), logCache(binCount),
      logStamp(binCount) {
    {
        // The full-length transform's last stage holds e^(-i pi n / (frameLength / 2)): the same
        // twiddles the transforms themselves use, on every platform.
        std::vector<double> cosines(frameLength - 1), sines(frameLength - 1);
        std::vector<std::uint32_t> order(frameLength);
        fft::fillTables(frameLength, cosines.data(), sines.data(), order.data());
        for (std::size_t n = 0; n < frameLength / 2; ++n) {
            splitCos[n] = cosines[frameLength / 2 - 1 + n];
            splitSin[n] = -sines[frameLength / 2 - 1 + n];
        }
    }
    for (std::size_t i = 0; i < frameLength; ++i) {
        // Symmetric Hann: zero at both ends of the 2048 samples.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                         static_cast<double>(frameLength - 1));
        windowEnergy += window[i] * window[i];
    }
    for (std::size_t band = 0; band < bandCount; ++band) {
        const double centre = bandCentreHz(band);
        innerStart[band] = innerFlat.size();
        flankStart[band] = flankFlat.size();
        for (std::size_t k = 0; k < binCount; ++k) {
            const double distance = std::abs(static_cast<double>(k) * binHz - centre) / centre;
            if (distance <= innerReach) innerFlat.push_back(static_cast<int>(k));
        }
        for (std::size_t k = 0; k < binCount; ++k) {
            const double distance = std::abs(static_cast<double>(k) * binHz - centre) / centre;
            if (distance >= flankNear && distance <= flankFar) flankFlat.push_back(static_cast<int>(k));
        }
    }
    innerStart[bandCount] = innerFlat.size();
    flankStart[bandCount] = flankFlat.size();

    // Interleave each group's bins step by step, padding the shorter bands with zeroBin.
    const auto interleave = [](auto binsOf, std::vector<int>& steps, auto& stepStart) {
        for (std::size_t group = 0; group < groupCount; ++group) {
            stepStart[group] = steps.size();
            std::size_t longest = 0;
            for (std::size_t b = 0; b < bandGroup; ++b)
                longest = std::max(longest, binsOf(group * bandGroup + b).size());
            for (std::size_t step = 0; step < longest; ++step) {
                for (std::size_t b = 0; b < bandGroup; ++b) {
                    const auto bins = binsOf(group * bandGroup + b);
                    steps.push_back(step < bins.size() ? bins[step] : zeroBin);
                }
            }
        }
        stepStart[groupCount] = steps.size();
    };
    interleave([this](std::size_t band) { return innerBins(band); }, innerSteps, innerStepStart);
    interleave([this](std::size_t band) { return flankBins(band); }, flankSteps, flankStepStart);
}

void AutoAmountAnalyzer::reset() noexcept {
    bandHistory.fill(0.0);
    smoothed = 0.0;
    published = 0.0;
    report = Report{};
}

double AutoAmountAnalyzer::bandCentreHz(std::size_t band) noexcept {
    return lowestBandHz * std::exp2(static_cast<double>(band) / bandsPerOctave);
}

std::span<const int> AutoAmountAnalyzer::innerBins(std::size_t band) const noexcept {
    if (band >= bandCount) return {};
    return std::span<const int>(innerFlat).subspan(innerStart[band], innerStart[band + 1] - innerStart[band]);
}

std::span<const int> AutoAmountAnalyzer::flankBins(std::size_t band) const noexcept {
    if (band >= bandCount) return {};
    return std::span<const int>(flankFlat).subspan(flankStart[band], flankStart[band + 1] - flankStart[band]);
}

double AutoAmountAnalyzer::ramp(double x, double a, double b) noexcept {
    const double y = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return y * y * (3.0 - 2.0 * y);
}

double AutoAmountAnalyzer::bandScore(double contrastDb, double peakHz, const Pitch& pitch) noexcept {
    double discount = 0.0;
    bool harmonic = false;
    if (pitch.found) {
        const double f0 = pitch.f0Hz;
        const double nearest = roundHalfEven(peakHz / f0);
        const double distance = std::abs(peakHz - nearest * f0);
        // A peak that merely carries a pitched sound's harmonic is the instrument, not a resonance.
        harmonic = contrastDb > 3.5 && distance <= std::max(0.13 * f0, 28.0);
        discount = 0.92 * ramp(pitch.voicing, 0.84, 0.95) *
                   (1.0 - ramp(distance, std::max(0.075 * f0, 16.0), std::max(0.16 * f0, 34.0)));
    }
    const double weight = harmonic ? 0.0 : 0.8;
    // Contrast from 9 dB (just noticeable) to 15 dB (clearly resonant).
    return (1.0 - discount) * weight * ramp(contrastDb, 9.0, 15.0);
}

void AutoAmountAnalyzer::powerSpectrum(std::span<const double> left, std::span<const double> right) noexcept {
    // Both channels in one transform: with z = l + i r, X_l[k] = (Z[k] + conj Z[N - k]) / 2 and
    // X_r[k] = (Z[k] - conj Z[N - k]) / 2i, so |X_l[k]|^2 + |X_r[k]|^2 = (|Z[k]|^2 + |Z[N - k]|^2) / 2.
    namespace loops = powerSpectrumLoops;
    const bool wide = fft.usesAvx2();
    const loops::Frame frame{left.data(), right.data(), window.data(), windowedLeft.data(), windowedRight.data(),
                             frameLength};
    static_assert(frameLength % 4 == 0);
    windowedEnergy = wide ? loops::windowFrameWide(frame) : loops::windowFrame<loops::Double2>(frame);
    fft.forward(windowedLeft, windowedRight);
    const double* re = fft.real().data();
    const double* im = fft.imag().data();
    // Bin 0 is its own mirror (N - 0 wraps to 0); so is the last, N / 2.
    power[0] = 0.25 * ((re[0] * re[0] + im[0] * im[0]) + (re[0] * re[0] + im[0] * im[0]));
    if (wide) {
        loops::powerFromTransformWide(re, im, frameLength, binCount, power.data());
    } else {
        loops::powerFromTransform<loops::Double2>(re, im, frameLength, binCount, power.data());
    }
    power[zeroBin] = 0.0;
}

AutoAmountAnalyzer::Pitch AutoAmountAnalyzer::findPitch() noexcept {
    // The inverse transform of the band-limited power spectrum is the band-limited autocorrelation.
    // Bin k (and its mirror N - k) goes to value k / 2 of the packed half-length input, real part
    // for even k, imaginary for odd; only these are ever written, the rest stay 0 from construction.
    constexpr std::size_t half = frameLength / 2;
    static_assert(pitchLowBin % 2 == 0 && pitchHighBin % 2 == 1);
    for (std::size_t k = pitchLowBin; k <= pitchHighBin; k += 2) {
        packedRe[k / 2] = packedRe[half - k / 2] = power[k];
        packedIm[k / 2] = packedIm[half - 1 - k / 2] = power[k + 1];
    }
    halfFft.inverse(packedRe, packedIm);
    // With Z the half-length inverse (scaled by 2 / N), the even bins' part is (Z[n] + conj Z[M - n])
    // / 2 and the odd bins' (Z[n] - conj Z[M - n]) / 2i; the autocorrelation is the real part of
    // even + e^(2 pi i n / N) odd, halved once more for the full length's scale.
    {
        const double* zr = halfFft.real().data();
        const double* zi = halfFft.imag().data();
        static_assert(longestLag + 1 < half);
        // Lag 0 is its own mirror; the search reads only the lags next to its range.
        autocorrelation[0] = 0.25 * ((zr[0] + zr[0]) + splitCos[0] * (zi[0] + zi[0]) + splitSin[0] * (zr[0] - zr[0]));
        for (std::size_t n = shortestLag - 1; n < autocorrelation.size(); ++n) {
            const std::size_t mirror = half - n;
            autocorrelation[n] =
                0.25 * ((zr[n] + zr[mirror]) + splitCos[n] * (zi[n] + zi[mirror]) + splitSin[n] * (zr[n] - zr[mirror]));
        }
    }
    const auto r = [this](int lag) { return autocorrelation[static_cast<std::size_t>(lag)]; };

    Pitch pitch;
    const double r0 = r(0);
    if (!(r0 >= silentAutocorrelation)) return pitch;

    const auto isPeak = [&](int lag) { return r(lag) > r(lag - 1) && r(lag) >= r(lag + 1); };
    bool anyPeak = false;
    double best = 0.0;
    for (int lag = shortestLag; lag <= longestLag; ++lag) {
        if (!isPeak(lag)) continue;
        const double ratio = r(lag) / r0;
        if (!anyPeak || ratio > best) best = ratio;
        anyPeak = true;
    }
    if (!anyPeak) return pitch;
    if (best < minVoicing) {
        pitch.voicing = best;
        return pitch;
    }
    for (int lag = shortestLag; lag <= longestLag; ++lag) {
        if (!isPeak(lag) || r(lag) / r0 < firstPeakShare * best) continue;
        const double offset = vertexOffset(r(lag - 1), r(lag), r(lag + 1), flatLagPeak);
        pitch.found = true;
        pitch.f0Hz = analysisRateHz / (static_cast<double>(lag) + offset);
        pitch.voicing = r(lag) / r0;
        break;
    }
    return pitch;
}

double AutoAmountAnalyzer::logPower(int bin) noexcept {
    // Neighbouring bands often share their peak bin or its neighbours: each logarithm once.
    const auto k = static_cast<std::size_t>(bin);
    if (logStamp[k] != stamp) {
        logStamp[k] = stamp;
        logCache[k] = std::log(std::max(power[k], logPowerFloor));
    }
    return logCache[k];
}

double AutoAmountAnalyzer::peakFrequencyHz(std::span<const int> inner) noexcept {
    int peak = inner.front();
    for (const int k : inner)
        if (power[static_cast<std::size_t>(k)] > power[static_cast<std::size_t>(peak)]) peak = k;
    const double delta = vertexOffset(logPower(peak - 1), logPower(peak), logPower(peak + 1), flatBinPeak);
    return (static_cast<double>(peak) + delta) * binHz;
}

void AutoAmountAnalyzer::bandMeans() noexcept {
    const auto run = [this](const std::vector<int>& steps, const auto& stepStart, auto binsOf, auto& means) {
        const double* p = power.data();
        for (std::size_t group = 0; group < groupCount; ++group) {
            std::array<double, bandGroup> sum{};
            for (std::size_t at = stepStart[group]; at < stepStart[group + 1]; at += bandGroup) {
                for (std::size_t b = 0; b < bandGroup; ++b) sum[b] += p[steps[at + b]];
            }
            for (std::size_t b = 0; b < bandGroup; ++b) {
                const std::size_t band = group * bandGroup + b;
                if (band < bandCount) means[band] = sum[b] / static_cast<double>(binsOf(band).size());
            }
        }
    };
    run(
        innerSteps, innerStepStart, [this](std::size_t band) { return innerBins(band); }, innerMean);
    run(
        flankSteps, flankStepStart, [this](std::size_t band) { return flankBins(band); }, flankMean);
}

AutoAmountAnalyzer::SpectrumSums AutoAmountAnalyzer::spectrumSums() const noexcept {
    // One pass over the bins for every sum, in ranges where the same sums run: each sum keeps its
    // ascending order, and the independent sums overlap.
    static_assert(0 < wideLowBin && wideLowBin < flatLowBin && flatLowBin < brightLowBin &&
                  brightLowBin <= gateHighBin && gateHighBin < static_cast<int>(binCount));
    const double* p = power.data();
    SpectrumSums sums;
    // The sum of the logarithms as the logarithm of one product, its powers of two split off
    // whenever it leaves 2^-500 .. 2^500 so it stays in range: one logarithm instead of one per
    // bin. A factor is at most about 2^280 (from float samples) and at least the floor, so the
    // product stays normal; scaling by powers of two is exact, so where the splits fall changes
    // no bit of the mantissa, and the split after the last factor leaves it as splitting at every
    // factor would. The test is off the multiplications' chain, unlike a split per factor.
    double product = 1.0;
    std::int64_t twos = 0;
    constexpr double splitAbove = 0x1p500;
    constexpr double splitBelow = 0x1p-500;
    const auto flatTerm = [&](int k) {
        product *= p[k] + powerFloor;
        sums.flat += p[k];
        if (product > splitAbove || product < splitBelow) [[unlikely]]
            twos += splitPowerOfTwo(product);
    };
    int k = 0;
    for (; k < wideLowBin; ++k) sums.total += p[k];
    for (; k < flatLowBin; ++k) {
        sums.total += p[k];
        sums.wide += p[k];
    }
    for (; k < brightLowBin; ++k) {
        sums.total += p[k];
        sums.wide += p[k];
        flatTerm(k);
    }
    for (; k <= gateHighBin; ++k) {
        sums.total += p[k];
        sums.wide += p[k];
        sums.bright += p[k];
        flatTerm(k);
    }
    for (; k < static_cast<int>(binCount); ++k) sums.total += p[k];
    twos += splitPowerOfTwo(product);
    sums.flatLog = std::log(product) + static_cast<double>(twos) * std::numbers::ln2;
    return sums;
}

double AutoAmountAnalyzer::gate(const SpectrumSums& sums) noexcept {
    const double rms = std::sqrt(windowedEnergy / (2.0 * windowEnergy));
    report.levelGate = ramp(20.0 * std::log10(std::max(rms, rmsFloor)), -59.0, -48.0);
    report.brightness = sums.bright / std::max(sums.wide, powerFloor);
    const double count = static_cast<double>(gateHighBin - flatLowBin + 1);
    report.flatness = std::exp(sums.flatLog / count) / std::max(sums.flat / count, powerFloor);

    // Quiet signals, and signals both bright and noise-like, switch the analysis off.
    return report.levelGate * (1.0 - ramp(report.brightness, 0.38, 0.68) * ramp(report.flatness, 0.12, 0.34));
}

std::optional<double> AutoAmountAnalyzer::analyse(std::span<const double> left,
                                                  std::span<const double> right) noexcept {
    if (left.size() != frameLength || right.size() != frameLength) return std::nullopt;

    powerSpectrum(left, right);
    report.pitch = findPitch();

    if (++stamp == 0) {
        std::fill(logStamp.begin(), logStamp.end(), 0u);
        stamp = 1;
    }
    bandMeans();
    const SpectrumSums sums = spectrumSums();
    // The contrast's floor follows the frame's level: far below the music, yet high enough that a
    // resampler's images around a pure tone (some 120 dB down) cannot stand out of nothing.
    const double contrastFloor = powerFloor + contrastFloorShare * (sums.total / static_cast<double>(binCount));
    for (std::size_t band = 0; band < bandCount; ++band) {
        const double contrast =
            10.0 * std::log10((innerMean[band] + contrastFloor) / (flankMean[band] + contrastFloor));
        const double peakHz = report.pitch.found ? peakFrequencyHz(innerBins(band)) : 0.0;
        report.contrastDb[band] = contrast;
        report.peakHz[band] = peakHz;
        report.bandScore[band] = bandScore(contrast, peakHz, report.pitch);
    }

    report.gate = gate(sums);

    double strongest = 0.0;
    for (std::size_t band = 0; band < bandCount; ++band) {
        bandHistory[band] =
            report.bandScore[band] * report.gate * (1.0 - bandSmoothing) + bandHistory[band] * bandSmoothing;
        strongest = std::max(strongest, bandHistory[band]);
    }

    report.largestHistory = strongest;
    const double target = ramp(strongest, 0.3, 0.78) * maxAmount * report.gate;
    report.target = target;

    double coefficient = fallCoef;
    if (report.gate < 0.25 && target < smoothed)
        coefficient = fastFallCoef;
    else if (target > smoothed)
        coefficient = riseCoef;
    smoothed = (smoothed - target) * coefficient + target;
    if (smoothed < flushBelow) smoothed = 0.0;

    const double quantised = roundHalfEven(smoothed * quantum) / quantum;
    if (std::abs(quantised - published) >= publishStep || (quantised == 0.0 && published != 0.0)) {
        published = std::clamp(quantised, 0.0, maxAmount);
        return published;
    }
    return std::nullopt;
}

} // namespace tovin
