/*
 * Checks how the automatic amount comes out of a stereo frame: from band contrast and pitch,
 * through scores and histories, to the smoothed and then the published value. Some tests hand the
 * analyzer single frames and work out its report independently, others stream a generated signal
 * through AnalysisStream and judge the recorded steps. The analyzer carries its histories and
 * amounts from one analyse() call to the next, so the expected numbers depend on how many calls
 * came before and in what order. One analysis stands for 256 samples at 48 kHz, or 5.33 ms, and
 * the decay constants used here are built on that step.
 */
#include "dsp/core/AutoAmountAnalyzer.h"

#include "dsp/core/DoubleFft.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tovin {
namespace {

using Pitch = AutoAmountAnalyzer::Pitch;

// Decay per analysis of the 12 ms fall that applies while the gate is shut: exp(-(256 / 48000) /
// 0.012) = exp(-0.4444) = 0.6412. A different hop or time constant changes this number.
constexpr double fastFall = 0.6411803884299546;

// Feeds a 48 kHz stereo signal to the analyzer the way the core does: every 256 samples, the last
// 2048, and records what it published.
class AnalysisStream {
public:
    using Signal = std::function<std::array<double, 2>(std::int64_t)>;

    // What one analysis left behind. The report is held by value, because the analyzer's own one
    // describes just the latest call. An empty published means that nothing was published, which
    // is not the same as publishing 0.0.
    struct Step {
        std::optional<double> published;
        double smoothed;
        AutoAmountAnalyzer::Report report;
    };

    // Runs the given number of analyses, each after 256 new samples. Buffers, position and
    // analyzer live on between calls, so a second run() continues the first: the time index goes
    // on and the early windows still contain the previous signal. A test that wants a steady state
    // has to skip those.
    std::vector<Step> run(const Signal& signal, int analyses) {
        std::vector<Step> steps;
        for (int a = 0; a < analyses; ++a) {
            for (int i = 0; i < 256; ++i, ++position) {
                const auto frame = signal(position);
                // Dropping the oldest sample before adding the new one keeps the length at
                // frameLength, with the oldest sample first. The buffers start as zeros, so the
                // first seven windows of a fresh stream are partly silence.
                left.erase(left.begin());
                right.erase(right.begin());
                left.push_back(frame[0]);
                right.push_back(frame[1]);
            }
            const auto published = analyzer.analyse(left, right);
            steps.push_back({published, analyzer.smoothedAmount(), analyzer.lastReport()});
        }
        return steps;
    }

    // Public so that tests can reset it or read its amounts between runs, while the sample buffers
    // stay as they are.
    AutoAmountAnalyzer analyzer;

private:
    std::vector<double> left = std::vector<double>(AutoAmountAnalyzer::frameLength);
    std::vector<double> right = std::vector<double>(AutoAmountAnalyzer::frameLength);
    std::int64_t position = 0;
};

// n is an absolute sample index at 48 kHz, not an offset into a window, so a tone stays continuous
// in phase across hops and across run() calls.
double tone(double hz, std::int64_t n) {
    return std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / 48000.0);
}

// A steady 4 kHz resonance over a faint noise floor: above the pitch search's band, below the
// brightness band, so nothing but the peak decides.
AnalysisStream::Signal resonance(double gain, std::uint32_t seed = 1) {
    // The generator changes with each draw, while the lambda is const and std::function may copy
    // it. The shared pointer solves both: all copies advance the same sequence, and the two
    // channels take alternate draws from it.
    auto noise = std::make_shared<test::SeededNoise<double>>(test::SeededNoise<double>::normal(seed, 1e-3));
    return [gain, noise](std::int64_t n) {
        const double peak = 0.3 * tone(4000.0, n);
        return std::array<double, 2>{gain * (peak + (*noise)()), gain * (peak + (*noise)())};
    };
}

// Gives 0.0 when nothing was published, so an upper bound on the result also holds for a stream
// that stayed quiet. Tests that need a rise must check for it separately.
double maxPublished(const std::vector<AnalysisStream::Step>& steps) {
    double highest = 0.0;
    for (const auto& s : steps)
        if (s.published) highest = std::max(highest, *s.published);
    return highest;
}

TEST(AutoAmountAnalyzer, BandsSpanThePeakRegion) {
    EXPECT_DOUBLE_EQ(AutoAmountAnalyzer::bandCentreHz(0), 1350.0);
    // Both centres agree with 1350 x 2^(band / 24), that is 24 bands to the octave: 1350 x 2^(56 /
    // 24) = 6803.57 Hz.
    EXPECT_NEAR(AutoAmountAnalyzer::bandCentreHz(56), 6803.57, 0.01);
    const AutoAmountAnalyzer analyzer;
    std::size_t widestInner = 0, widestFlank = 0;
    for (std::size_t band = 0; band < AutoAmountAnalyzer::bandCount; ++band) {
        const auto inner = analyzer.innerBins(band);
        const auto flank = analyzer.flankBins(band);
        // An empty set would make the mean power of a band a division by zero, so each band needs
        // at least one inner and one flank bin, even at the low end where the bands cover the
        // fewest bins.
        ASSERT_FALSE(inner.empty());
        ASSERT_FALSE(flank.empty());
        EXPECT_TRUE(std::is_sorted(inner.begin(), inner.end()));
        widestInner = std::max(widestInner, inner.size());
        widestFlank = std::max(widestFlank, flank.size());
    }
    // The exact maxima pin the band layout: any storage or loop sized for the widest band depends
    // on 19 inner and 58 flank bins.
    EXPECT_EQ(widestInner, 19u);
    EXPECT_EQ(widestFlank, 58u);
}

TEST(AutoAmountAnalyzer, BandScoreFromContrastAndHarmonicity) {
    const Pitch none;
    // Voicing separates these two: both have a pitch of 500 Hz, but just the strongly voiced one
    // earns the gradual discount near a harmonic. The hard cut close to a harmonic applies to
    // both.
    const Pitch voiced{true, 500.0, 0.99};
    const Pitch weak{true, 500.0, 0.5};
    struct Case {
        double contrastDb;
        double peakHz;
        Pitch pitch;
        double score;
        const char* label;
    };
    // With f0 = 500 Hz the cut reaches 0.13 x 500 = 65 Hz from a harmonic, so 2060 scores 0 and
    // 2070 does not. At 2070 the distance of 70 Hz lies between the ramp's ends of 37.5 and 80 Hz,
    // which leaves part of the 0.92 discount; at 2100 the distance of 100 Hz is past the ramp and
    // the full 0.8 remains.
    const Case cases[] = {
        {0.0, 4000.0, none, 0.0, "flat"},
        {8.99, 4000.0, none, 0.0, "below 9 dB"},
        {12.0, 4000.0, none, 0.4, "half way up the contrast ramp"},
        {15.0, 4000.0, none, 0.8, "15 dB without pitch"},
        {40.0, 4000.0, none, 0.8, "saturates at 0.8"},
        {15.0, 2000.0, voiced, 0.0, "on the 4th harmonic"},
        {15.0, 2060.0, voiced, 0.0, "within 0.13 f0 of a harmonic"},
        {15.0, 2000.0, weak, 0.0, "harmonic of a weakly voiced pitch"},
        {15.0, 2250.0, voiced, 0.8, "half way between harmonics"},
        {15.0, 2100.0, voiced, 0.8, "beyond the discount's reach"},
        {15.0, 2070.0, voiced, 0.8 * (1.0 - 0.92 * (1.0 - AutoAmountAnalyzer::ramp(70.0, 37.5, 80.0))),
         "near a harmonic: discounted"},
        {15.0, 2070.0, weak, 0.8, "near a harmonic of a weak pitch: no discount"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AutoAmountAnalyzer::bandScore(c.contrastDb, c.peakHz, c.pitch), c.score, 1e-12) << c.label;
}

// The band and gate figures straight from their definitions, one bin at a time, over the
// analysis' own power spectrum (the stereo pair as one complex transform): the same bits, whatever
// grouping of the sums the analysis uses.
TEST(AutoAmountAnalyzer, BandsAndGateFollowTheirDefinitionsBitForBit) {
    constexpr std::size_t n = AutoAmountAnalyzer::frameLength;
    std::vector<double> window(n);
    // A Hann window with n - 1 in the divisor, so that both end samples are zero. Dividing by n
    // would shift every later figure and break the exact comparisons.
    for (std::size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    using Noise = test::SeededNoise<double>;
    struct Case {
        const char* name;
        double noiseRms;
        // Takes the sample index and the case's own generator, so each case starts from the same
        // seed and its noise does not depend on the cases before it.
        std::function<std::array<double, 2>(std::size_t, Noise&)> signal;
    };
    const Case cases[] = {
        {"noise", 0.1,
         [](std::size_t, Noise& noise) {
             return std::array<double, 2>{noise(), noise()};
         }},
        {"pitched", 1.0, // unused: the tones alone
         [](std::size_t i, Noise&) {
             double x = 0.0;
             for (int h = 1; h < 30; ++h) x += 0.1 / h * tone(181.0 * h, static_cast<std::int64_t>(i));
             return std::array<double, 2>{x, 0.5 * x};
         }},
        {"resonance", 0.01,
         [](std::size_t i, Noise& noise) {
             const double peak = 0.3 * tone(5200.0, static_cast<std::int64_t>(i));
             // The peak has opposite signs in the two channels. It would cancel in a mono sum, so
             // this case shows that the power of the channels is added and not their samples.
             return std::array<double, 2>{peak + noise(), -peak + noise()};
         }},
    };
    for (const auto& c : cases) {
        Noise noise = Noise::normal(9, c.noiseRms);
        std::vector<double> left(n), right(n), wl(n), wr(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto frame = c.signal(i, noise);
            left[i] = frame[0];
            right[i] = frame[1];
            wl[i] = left[i] * window[i];
            wr[i] = right[i] * window[i];
        }
        DoubleFft fft(n);
        // Left goes in as the real part and right as the imaginary part, so a single transform
        // serves both channels. The channels are separated again through the mirrored bins below.
        fft.forward(wl, wr);
        const auto re = fft.real();
        const auto im = fft.imag();
        std::vector<double> power(AutoAmountAnalyzer::binCount);
        for (std::size_t k = 0; k < power.size(); ++k) {
            // The remainder matters for k = 0 alone, where n - k would be one past the end: bin 0
            // is its own mirror.
            const std::size_t mirror = (n - k) % n;
            // For the spectrum Z of left + i x right, |Z[k]|^2 + |Z[n - k]|^2 = 2 (|L[k]|^2 +
            // |R[k]|^2). A quarter of that sum is therefore the mean power of the two channels.
            // The grouping of the additions is part of the expected bits.
            power[k] = 0.25 * ((re[k] * re[k] + im[k] * im[k]) + (re[mirror] * re[mirror] + im[mirror] * im[mirror]));
        }

        AutoAmountAnalyzer analyzer;
        analyzer.analyse(left, right);
        const auto& report = analyzer.lastReport();
        const auto sum = [&power](int from, int to) {
            double s = 0.0;
            for (int k = from; k <= to; ++k) s += power[static_cast<std::size_t>(k)];
            return s;
        };
        // A floor 90 dB under the mean bin power, plus a tiny constant for silence. It is added to
        // both sides of the contrast ratio, so a band far below the rest of the spectrum reads as
        // flat: with an inner mean of a thousandth of the floor and empty flanks, the contrast is
        // 10 log10(1.001), about 0.004 dB.
        const double floor = 1e-18 + 1e-9 * (sum(0, 1024) / 1025.0);
        const auto mean = [&power](std::span<const int> bins) {
            double s = 0.0;
            for (const int k : bins) s += power[static_cast<std::size_t>(k)];
            return s / static_cast<double>(bins.size());
        };
        const auto logPower = [&power](int k) { return std::log(std::max(power[static_cast<std::size_t>(k)], 1e-24)); };
        EXPECT_EQ(report.pitch.found, std::string_view(c.name) == "pitched") << c.name;
        for (std::size_t band = 0; band < AutoAmountAnalyzer::bandCount; ++band) {
            const auto inner = analyzer.innerBins(band);
            const double contrast = 10.0 * std::log10((mean(inner) + floor) / (mean(analyzer.flankBins(band)) + floor));
            ASSERT_EQ(report.contrastDb[band], contrast) << c.name << " band " << band;
            // Without a pitch the contrast is the one band figure compared here; the refined peak
            // is checked for the pitched case.
            if (!report.pitch.found) continue;
            const int peak = *std::max_element(inner.begin(), inner.end(), [&power](int a, int b) {
                return power[static_cast<std::size_t>(a)] < power[static_cast<std::size_t>(b)];
            });
            const double below = logPower(peak - 1), at = logPower(peak), above = logPower(peak + 1);
            const double curvature = below - 2.0 * at + above;
            // Vertex of the parabola through three log powers, in bins from the peak. With below
            // -1, at 0 and above -0.5 the curvature is -1.5 and delta = 0.5 x (-0.5) / (-1.5) =
            // +0.17, towards the stronger neighbour. A nearly flat triple has no usable vertex and
            // keeps delta 0, and the clamp stops a peak at the edge of the inner bins from moving
            // further than half a bin.
            const double delta =
                std::abs(curvature) > 1e-12 ? std::clamp(0.5 * (below - above) / curvature, -0.5, 0.5) : 0.0;
            ASSERT_EQ(report.peakHz[band], (peak + delta) * 48000.0 / 2048.0) << c.name << " band " << band;
        }
        // Bins are 23.4375 Hz apart, so this is the power from 4500 to about 9984 Hz as a share of
        // that from about 164 Hz up. The lower bound on the divisor keeps silence at 0 rather than
        // 0 / 0.
        EXPECT_EQ(report.brightness, sum(192, 426) / std::max(sum(7, 426), 1e-18)) << c.name;
        double logs = 0.0;
        for (int k = 56; k <= 426; ++k) logs += std::log(power[static_cast<std::size_t>(k)] + 1e-18);
        // Geometric mean over arithmetic mean of the 371 bins 56 to 426, which is 1 for equal
        // powers and falls towards 0 as single peaks dominate. It is compared with a relative
        // tolerance, unlike the figures above.
        const double flatness = std::exp(logs / 371.0) / std::max(sum(56, 426) / 371.0, 1e-18);
        EXPECT_NEAR(report.flatness, flatness, 1e-12 * flatness) << c.name;
    }
}

TEST(AutoAmountAnalyzer, SilencePublishesNothing) {
    AnalysisStream stream;
    const auto steps = stream.run([](std::int64_t) { return std::array<double, 2>{0.0, 0.0}; }, 40);
    for (const auto& s : steps) {
        // Tests for the presence of a value, so even a published 0.0 would fail: an amount that
        // starts at zero and stays there is no news.
        EXPECT_FALSE(s.published);
        EXPECT_EQ(s.smoothed, 0.0);
        EXPECT_FALSE(s.report.pitch.found);
        EXPECT_EQ(s.report.pitch.voicing, 0.0);
        EXPECT_EQ(s.report.gate, 0.0);
        for (const double c : s.report.contrastDb) EXPECT_EQ(c, 0.0);
    }
}

// Random peaks do lift single bands for a moment. Over 400 analyses, about 2.1 s, the amount must
// ride over them, so the smoothed value is checked as well as the published one.
TEST(AutoAmountAnalyzer, WhiteNoiseStaysNearZero) {
    auto noise = test::SeededNoise<double>::normal(42, 0.1);
    AnalysisStream stream;
    const auto steps = stream.run([&](std::int64_t) { return std::array<double, 2>{noise(), noise()}; }, 400);
    EXPECT_LE(maxPublished(steps), 0.05);
    for (const auto& s : steps) EXPECT_LE(s.smoothed, 0.05);
}

TEST(AutoAmountAnalyzer, PersistentResonanceRisesToTheCeilingAndNoFurther) {
    AnalysisStream stream;
    const auto steps = stream.run(resonance(1.0), 200);
    const auto& report = steps.back().report;
    EXPECT_FALSE(report.pitch.found);
    EXPECT_NEAR(report.gate, 1.0, 1e-9);
    const double best = *std::max_element(report.bandScore.begin(), report.bandScore.end());
    // 0.8 is the most that contrast can earn. It lies above 0.78, the upper end of the ramp from
    // history to amount, so a lasting resonance can reach the full amount and not just approach
    // it.
    EXPECT_DOUBLE_EQ(best, 0.8);
    // It settles within one publishing step of the ceiling.
    EXPECT_LE(maxPublished(steps), AutoAmountAnalyzer::maxAmount);
    EXPECT_GT(stream.analyzer.publishedAmount(), AutoAmountAnalyzer::maxAmount - 5e-5);

    // Published values are the smoothed amount at 6 decimals, and only moves of 5e-5 or more.
    double last = 0.0;
    for (const auto& s : steps) {
        EXPECT_LE(s.smoothed, AutoAmountAnalyzer::maxAmount);
        if (!s.published) continue;
        EXPECT_DOUBLE_EQ(*s.published, std::nearbyint(s.smoothed * 1e6) / 1e6);
        EXPECT_GE(std::abs(*s.published - last), 5e-5);
        last = *s.published;
    }
}

TEST(AutoAmountAnalyzer, QuietSignalFallsFastToAnExactZero) {
    AnalysisStream stream;
    stream.run(resonance(1.0), 200);
    ASSERT_GT(stream.analyzer.publishedAmount(), AutoAmountAnalyzer::maxAmount - 5e-5);

    // -62 dBFS: just under the level gate. The first eight windows still overlap the loud part.
    auto steps = stream.run(resonance(std::pow(10.0, -62.0 / 20.0) / 0.3 * std::sqrt(2.0)), 60);
    steps.erase(steps.begin(), steps.begin() + 8);
    double previous = steps.front().smoothed;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const auto& s = steps[i];
        EXPECT_EQ(s.report.gate, 0.0);
        EXPECT_EQ(s.report.target, 0.0);
        const double expected = previous * fastFall;
        // Pure decay would approach zero without arriving there for a long time, so an amount
        // below 1e-6 becomes exactly 0. From then on the expected value stays 0 as well.
        if (expected < 1e-6)
            EXPECT_EQ(s.smoothed, 0.0) << i;
        else
            EXPECT_NEAR(s.smoothed, expected, 1e-15) << i;
        previous = s.smoothed;
    }
    // Published every time it moved by 5e-5 or more, and once more on reaching zero.
    std::vector<double> published;
    for (const auto& s : steps)
        if (s.published) published.push_back(*s.published);
    ASSERT_GE(published.size(), 10u);
    EXPECT_EQ(published.back(), 0.0);
    EXPECT_EQ(stream.analyzer.publishedAmount(), 0.0);
    EXPECT_GT(published[published.size() - 2], 0.0);
    // A value p moves by p x (1 - 0.6412) in the next step. From 5e-5 / 0.3588 = 1.39e-4 upwards
    // that step would itself have been published, so the last value before zero must be smaller.
    // The extra 1e-6 allows for rounding to 6 decimals.
    EXPECT_LT(published[published.size() - 2], 5e-5 / (1.0 - fastFall) + 1e-6);
}

TEST(AutoAmountAnalyzer, HarmonicsOfAPitchedToneAreNotResonances) {
    // 500 Hz with twelve harmonics: strong isolated peaks in the band region, all of them harmonic.
    auto noise = test::SeededNoise<double>::normal(3, 1e-4);
    const auto signal = [&](std::int64_t n) {
        double x = 0.0;
        for (int h = 1; h <= 12; ++h) x += 0.2 / h * tone(500.0 * h, n);
        return std::array<double, 2>{x + noise(), x + noise()};
    };
    AnalysisStream stream;
    const auto steps = stream.run(signal, 200);
    const auto& report = steps.back().report;
    ASSERT_TRUE(report.pitch.found);
    EXPECT_NEAR(report.pitch.f0Hz, 500.0, 2.0);
    EXPECT_GT(report.pitch.voicing, 0.95);
    const double strongest = *std::max_element(report.contrastDb.begin(), report.contrastDb.end());
    EXPECT_GT(strongest, 15.0); // without the pitch these bands would score 0.8
    // All bands are checked, not just the strongest: a harmonic that escaped the pitch test in a
    // single band would be enough to raise the amount.
    for (std::size_t band = 0; band < AutoAmountAnalyzer::bandCount; ++band)
        EXPECT_LT(report.bandScore[band], 0.05) << "band " << band << " contrast " << report.contrastDb[band];
    EXPECT_LE(maxPublished(steps), 0.05);
}

// Harmonic complexes whose periods fall between lags and whose harmonics fall between bins: both
// parabolic refinements must land on the true values (a mirrored vertex is off by up to a bin).
TEST(AutoAmountAnalyzer, PitchAndPeaksAreRefinedBetweenLagsAndBins) {
    auto noise = test::SeededNoise<double>::normal(4, 1e-4);
    // Each lag is far enough from a whole number that rounding it would miss the 0.1 % tolerance
    // below: 81 instead of 81.35 is 0.43 % off, and 234 instead of 233.7 still 0.13 %.
    for (const double lag : {81.35, 96.4, 150.3, 233.7}) {
        const double f0 = 48000.0 / lag;
        std::vector<double> frame(AutoAmountAnalyzer::frameLength);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            double x = 0.0;
            for (int h = 1; h * f0 < 7500.0; ++h)
                x += 0.1 / h * std::sin(2.0 * std::numbers::pi * h * f0 * static_cast<double>(i) / 48000.0 + 0.7 * h);
            frame[i] = x + noise();
        }
        AutoAmountAnalyzer analyzer;
        analyzer.analyse(frame, frame);
        const auto& report = analyzer.lastReport();
        ASSERT_TRUE(report.pitch.found) << lag;
        EXPECT_NEAR(report.pitch.f0Hz, f0, 1e-3 * f0) << lag;
        int checked = 0;
        for (std::size_t band = 0; band < AutoAmountAnalyzer::bandCount; ++band) {
            const double centre = AutoAmountAnalyzer::bandCentreHz(band);
            const double nearCentre = std::round(centre / f0) * f0;
            if (std::abs(nearCentre - centre) > 0.025 * centre) continue; // no harmonic among its inner bins
            // The strongest harmonic among the inner bins need not be the one nearest the centre.
            const double peakHz = report.peakHz[band];
            // Bins are 23.4 Hz apart, so the bare peak bin can be up to 11.7 Hz from the true
            // frequency. Staying within 1.5 Hz needs the refinement.
            EXPECT_NEAR(peakHz, std::round(peakHz / f0) * f0, 1.5) << "lag " << lag << " band " << band;
            ++checked;
        }
        // Guards against a pass without evidence, should the filter above skip nearly all bands.
        EXPECT_GT(checked, 5) << lag;
    }
}

// Repeating one frame keeps every band's score constant, so the histories follow 1 - c^n exactly;
// the amount then rises with the 25 ms coefficient and, once the peak is gone but the gate is still
// above a quarter, falls with the 120 ms one (not the gated 12 ms one).
TEST(AutoAmountAnalyzer, HistoriesRiseAndFallWithTheirTimeConstants) {
    // Decay factors for one analysis of 5.33 ms, exp(-5.33 / T) with T in ms: T = 55 for the band
    // histories, 25 for the rise and 120 for the slow fall.
    constexpr double history = 0.9075835082471247;
    constexpr double rise = 0.8078867967299912;
    constexpr double fall = 0.9565287391030293;
    const auto frameOf = [](const AnalysisStream::Signal& signal) {
        std::array<std::vector<double>, 2> frame;
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(AutoAmountAnalyzer::frameLength); ++n) {
            const auto x = signal(n);
            frame[0].push_back(x[0]);
            frame[1].push_back(x[1]);
        }
        return frame;
    };
    const auto peak = frameOf(resonance(1.0));
    auto noise = test::SeededNoise<double>::normal(8, 1e-5);
    // A low tone at about -54.6 dBFS: no band stands out and the level gate is partly open.
    const auto quiet = frameOf([&](std::int64_t n) {
        const double x = 0.00263 * tone(200.0, n);
        return std::array<double, 2>{x + noise(), x + noise()};
    });

    AutoAmountAnalyzer analyzer;
    double largest = 0.0;
    double smoothed = 0.0;
    for (int n = 1; n <= 120; ++n) {
        analyzer.analyse(peak[0], peak[1]);
        const auto& report = analyzer.lastReport();
        ASSERT_EQ(report.gate, 1.0);
        const double strongest = *std::max_element(report.bandScore.begin(), report.bandScore.end());
        ASSERT_EQ(strongest, 0.8);
        // Closed form of a history that starts at 0 and is fed 0.8 each time. It first exceeds
        // 0.3, where the amount's ramp begins, at n = 5 (0.307 after 0.257), and exceeds 0.78 from
        // n = 39, after which the target is the full 0.6.
        largest = strongest * (1.0 - std::pow(history, n));
        ASSERT_NEAR(report.largestHistory, largest, 1e-12) << n;
        const double target = AutoAmountAnalyzer::ramp(largest, 0.3, 0.78) * 0.6;
        // The target comes from the history already updated in this analysis. Using the previous
        // one would delay the rise by a step and miss the 1e-12 tolerance.
        smoothed = (smoothed - target) * rise + target;
        ASSERT_NEAR(analyzer.smoothedAmount(), smoothed, 1e-12) << n;
    }
    ASSERT_GT(smoothed, 0.59);

    for (int n = 1; n <= 40; ++n) {
        analyzer.analyse(quiet[0], quiet[1]);
        const auto& report = analyzer.lastReport();
        ASSERT_GT(report.gate, 0.25);
        ASSERT_LT(report.gate, 0.5);
        // The whole window changes at once here, with no overlap as in a stream, so the scores
        // drop to zero in the first quiet analysis while the histories fade.
        for (const double score : report.bandScore) ASSERT_EQ(score, 0.0);
        largest *= history;
        ASSERT_NEAR(report.largestHistory, largest, 1e-12) << n;
        // The history still pushes the target up for a while: 0.8 x 0.9076^n is 0.303 at n = 10
        // and 0.275 at n = 11. From there the target is 0 and the amount simply decays by the slow
        // factor.
        const double target = AutoAmountAnalyzer::ramp(largest, 0.3, 0.78) * 0.6 * report.gate;
        smoothed = (smoothed - target) * fall + target;
        ASSERT_NEAR(analyzer.smoothedAmount(), smoothed, 1e-12) << n;
    }
}

TEST(AutoAmountAnalyzer, ResetClearsTheState) {
    AnalysisStream stream;
    stream.run(resonance(1.0), 100);
    ASSERT_GT(stream.analyzer.publishedAmount(), 0.5);
    // Clears the analyzer alone. The stream's buffers still hold the resonance, so the next
    // analysis sees a full loud window and a small amount can come just from cleared state.
    stream.analyzer.reset();
    EXPECT_EQ(stream.analyzer.publishedAmount(), 0.0);
    EXPECT_EQ(stream.analyzer.smoothedAmount(), 0.0);
    // With the histories cleared the rise starts over: one analysis moves 0.6 x (1 - rise) x the
    // band history's first step at most.
    const auto steps = stream.run(resonance(1.0), 1);
    // The bound mentioned above in numbers: 0.6 x 0.192 x 0.074 = 0.0085.
    EXPECT_LT(steps[0].smoothed, 0.01);
}

TEST(AutoAmountAnalyzer, WrongLengthsPublishNothing) {
    AutoAmountAnalyzer analyzer;
    // Each channel is too short in turn, because a check of one length alone would let the other
    // through.
    std::vector<double> shortFrame(100, 0.5), frame(AutoAmountAnalyzer::frameLength, 0.5);
    EXPECT_FALSE(analyzer.analyse(shortFrame, frame));
    EXPECT_FALSE(analyzer.analyse(frame, shortFrame));
}

} // namespace
} // namespace tovin
