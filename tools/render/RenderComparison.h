#pragma once
// What a render did to a file, measured from the audio alone: the input and the output are read
// back and compared, so it works for any effect. Short-time spectra (Hann window, power averaged
// over the channels) are gathered onto a grid of time columns and log-frequency rows for the
// spectrograms, averaged over the whole file for the long-term spectra and the octave bands, and
// the samples give peak and RMS levels.
//
// Costs two reads of each file and one transform per channel and hop; holds only the grid.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovin::render {

// Powers in dB on a grid: rows run from the lowest frequency up, columns from the start in time.
struct SpectrumGrid {
    int columns = 0;
    int rows = 0;
    std::vector<float> powerDb; // row-major: powerDb[row * columns + column]

    float at(int row, int column) const noexcept {
        return powerDb[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                       static_cast<std::size_t>(column)];
    }
};

struct SignalLevels {
    double peakDb = 0.0; // dB full scale, of the largest sample of any channel
    double rmsDb = 0.0;  // dB full scale, over every sample of every channel
};

// An octave band's level in the long-term spectrum, before and after.
struct BandLevels {
    double centreHz = 0.0;
    double beforeDb = 0.0;
    double afterDb = 0.0;

    double changeDb() const noexcept { return afterDb - beforeDb; }
};

struct RenderComparison {
    // The frequency axis of every grid and spectrum: log-spaced from lowestHz to highestHz.
    static constexpr double lowestHz = 20.0;
    static constexpr double silenceDb = -200.0; // what an empty band reads as

    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    double highestHz = 0.0; // 20 kHz or the Nyquist frequency, whichever is lower
    SpectrumGrid before;
    SpectrumGrid after;
    std::vector<double> longTermBeforeDb; // one value per row of the grids' frequency axis
    std::vector<double> longTermAfterDb;
    SignalLevels inputLevels;
    SignalLevels outputLevels;
    std::vector<BandLevels> octaveBands; // 31.5 Hz to 16 kHz, those below highestHz

    double seconds() const noexcept {
        return sampleRate > 0 ? static_cast<double>(frames) / static_cast<double>(sampleRate) : 0.0;
    }
    // The frequency at a fractional row of the log axis (0 = lowestHz, rows = highestHz).
    double frequencyAtRow(double row, int rows) const noexcept;
    // The fractional row of a frequency on the same axis.
    double rowOfFrequency(double hz, int rows) const noexcept;

    // Measures input and output, skipping the output's first outputOffset frames (the latency of a
    // render that kept it). Nullopt with a message when a file cannot be read or the two differ in
    // rate or channels.
    static std::optional<RenderComparison> measure(const std::string& inputPath, const std::string& outputPath,
                                                   std::int64_t outputOffset, int columns, int rows,
                                                   std::string& error);
};

} // namespace tovin::render
