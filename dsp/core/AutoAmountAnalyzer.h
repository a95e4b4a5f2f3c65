#pragma once
// Decides from the music itself how much resonance reduction is wanted. Each call looks at the last
// 2048 stereo samples of the 48 kHz stream and asks whether narrow peaks stand out from their
// flanks between 1350 and 6800 Hz (57 bands, 1/24 octave apart), discounts peaks that are just
// harmonics of a clearly pitched sound, gates the result by level and by how bright and noise-like
// the signal is, smooths it with separate rise and fall times and publishes an amount in 0..0.6.
//
// Everything runs in double precision. Cost per call: a 2048-point transform (both channels'
// spectra come out of one, as the real and imaginary part of its input), a 1024-point one for the
// autocorrelation (its real spectrum packed two bins to a value) plus O(bins) band work;
// the core calls it 187.5 times per second. The constructor builds all tables; reset() and
// analyse() never allocate.

#include "dsp/core/DoubleFft.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovin {

class AutoAmountAnalyzer {
public:
    static constexpr std::size_t frameLength = 2048;
    static constexpr std::size_t binCount = frameLength / 2 + 1;
    static constexpr std::size_t bandCount = 57;
    static constexpr double analysisRateHz = 48000.0;
    static constexpr double maxAmount = 0.6;

    struct Pitch {
        bool found = false;
        double f0Hz = 0.0;
        double voicing = 0.0; // normalised autocorrelation at the chosen lag (or the best one)
    };

    // What the last analysis saw; for tests and diagnostics.
    struct Report {
        Pitch pitch;
        double levelGate = 0.0;
        double brightness = 0.0;
        double flatness = 0.0;
        double gate = 0.0;
        double largestHistory = 0.0;
        double target = 0.0;
        std::array<double, bandCount> contrastDb{};
        std::array<double, bandCount> peakHz{}; // refined peak frequency; 0 when no pitch was found
        std::array<double, bandCount> bandScore{};
    };

    AutoAmountAnalyzer();

    // Clears band histories and the smoothed and published amounts.
    void reset() noexcept;

    // left and right: the last frameLength samples of each channel, oldest first, finite.
    // Returns the newly published amount, or nothing when the amount did not move enough (or the
    // spans have the wrong length).
    std::optional<double> analyse(std::span<const double> left, std::span<const double> right) noexcept;

    double publishedAmount() const noexcept { return published; }
    double smoothedAmount() const noexcept { return smoothed; }
    const Report& lastReport() const noexcept { return report; }

    // Band centre in Hz and the transform bins that make up its peak region and its flanks.
    static double bandCentreHz(std::size_t band) noexcept;
    std::span<const int> innerBins(std::size_t band) const noexcept;
    std::span<const int> flankBins(std::size_t band) const noexcept;

    // Score of one band from its contrast, its peak frequency and the pitch found (0..0.8).
    static double bandScore(double contrastDb, double peakHz, const Pitch& pitch) noexcept;

    // Smoothstep from a to b: 0 at or below a, 1 at or above b.
    static double ramp(double x, double a, double b) noexcept;

private:
    // Sums over the power spectrum that the gate and the contrast floor need, each in ascending
    // bin order.
    struct SpectrumSums {
        double total = 0.0;   // all bins
        double wide = 0.0;    // the gate's wide range
        double bright = 0.0;  // its bright part
        double flat = 0.0;    // the flatness range
        double flatLog = 0.0; // sum of ln(P + floor) over the flatness range
    };

    void powerSpectrum(std::span<const double> left, std::span<const double> right) noexcept;
    Pitch findPitch() noexcept;
    double peakFrequencyHz(std::span<const int> inner) noexcept;
    double logPower(int bin) noexcept;
    void bandMeans() noexcept;
    SpectrumSums spectrumSums() const noexcept;
    double gate(const SpectrumSums& sums) noexcept;

    DoubleFft fft;
    // The autocorrelation's spectrum is real, so it goes through a transform of half the length:
    // even bins as the real part, odd bins as the imaginary part, split apart again with the
    // twiddles e^(i pi n / (frameLength / 2)) (cosines and sines, n below frameLength / 2).
    DoubleFft halfFft;
    std::vector<double> splitCos, splitSin;
    std::vector<double> packedRe, packedIm;
    std::vector<double> autocorrelation; // lags 0 .. longest searched + 1
    std::vector<double> window;
    double windowEnergy = 0.0;   // sum of the squared window
    double windowedEnergy = 0.0; // sum of both channels' squared windowed samples, this analysis

    // Bins of all bands, flat; band i's bins are [start[i], start[i + 1]).
    std::vector<int> innerFlat, flankFlat;
    std::array<std::size_t, bandCount + 1> innerStart{}, flankStart{};

    // Band sums run a group of bands side by side, each band's bins in ascending order, so the
    // additions of different bands overlap while every band keeps its own order. A group's table
    // holds, per step, one bin per band; bands shorter than the group's longest read zeroBin,
    // which holds 0 and leaves their sums as they are.
    static constexpr std::size_t bandGroup = 4;
    static constexpr std::size_t groupCount = (bandCount + bandGroup - 1) / bandGroup;
    static constexpr int zeroBin = static_cast<int>(binCount);
    std::vector<int> innerSteps, flankSteps;
    std::array<std::size_t, groupCount + 1> innerStepStart{}, flankStepStart{};
    std::array<double, groupCount * bandGroup> innerMean{}, flankMean{};

    std::vector<double> windowedLeft, windowedRight;
    std::vector<double> power; // binCount values, then zeroBin
    // ln(max(P, floor)) per bin, valid where logStamp equals this analysis' stamp.
    std::vector<double> logCache;
    std::vector<std::uint32_t> logStamp;
    std::uint32_t stamp = 0;

    std::array<double, bandCount> bandHistory{};
    double smoothed = 0.0;
    double published = 0.0;
    Report report;
};

} // namespace tovin
