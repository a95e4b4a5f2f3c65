/*
 * Measures two audio files and expresses their spectra and levels in dB. measure() opens both,
 * refuses a mismatch, fixes the frequency axis and runs one SpectraGatherer over input and output
 * in turn, so both share columns, rows and hop. The gatherer pushes samples into one ring per
 * channel and at each hop adds the windowed power spectrum to a time column and to the whole-file
 * mean. toGrid(), longTerm() and bandDb() then convert to dB, so spectra are averaged as linear
 * power. highestHz must be set before the gatherer is built, because its constructor computes the
 * row map from the axis.
 */
#include "tools/render/RenderComparison.h"

#include "tools/render/AudioFileReader.h"

#include "dsp/spectral/FftPlan.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tovin::render {

namespace {

constexpr double powerFloor = 1e-20; // -200 dB: keeps log10 finite for digital silence
// Octave band centres of the usual analyser scale.
constexpr double octaveCentresHz[] = {31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};

double toDb(double power) noexcept { return 10.0 * std::log10(std::max(power, powerFloor)); }

// About 11 Hz resolution at 44.1 and 48 kHz and the same at the double rates.
int frameLengthFor(int sampleRate) noexcept { return sampleRate > 50000 ? 8192 : 4096; }

// Which bins make up each row of the log-frequency axis. A row narrower than a bin (low
// frequencies) reads the spectrum between its two nearest bins instead.
struct RowMap {
    struct Row {
        int firstBin = 0;
        int lastBin = -1;       // inclusive; below firstBin: interpolate
        double fractionalBin = 0.0;
    };
    std::vector<Row> rows;
    int binCount = 0;

    RowMap(const RenderComparison& axis, int rowCount, double binHz, int binCount) : binCount(binCount) {
        rows.resize(static_cast<std::size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            Row& row = rows[static_cast<std::size_t>(r)];
            const double low = axis.frequencyAtRow(r, rowCount);
            const double high = axis.frequencyAtRow(r + 1, rowCount);
            // Rows are half open, low <= bin < high, so neighbouring rows share no bin. At 48 kHz
            // with 512 rows a bin is 11.72 Hz wide and row 0 spans 20 to 20.27 Hz, or bins 1.71 to
            // 1.73: firstBin becomes 2 and lastBin 1, so rowPower() interpolates at bin 1.72.
            row.firstBin = static_cast<int>(std::ceil(low / binHz));
            row.lastBin = std::min(static_cast<int>(std::ceil(high / binHz)) - 1, binCount - 1);
            row.fractionalBin = std::min(axis.frequencyAtRow(r + 0.5, rowCount) / binHz, binCount - 1.0);
        }
    }

    // Takes the mean of the bins, not their sum, so a row's level does not rise merely because
    // rows cover more bins towards high frequencies. bandDb() sums instead.
    double rowPower(const Row& row, const double* power) const noexcept {
        if (row.lastBin >= row.firstBin) {
            double sum = 0.0;
            for (int k = row.firstBin; k <= row.lastBin; ++k) sum += power[k];
            return sum / (row.lastBin - row.firstBin + 1);
        }
        // fractionalBin is capped at the last bin; there the weight is 0 and the clamped neighbour
        // keeps the read in bounds.
        const int below = static_cast<int>(row.fractionalBin);
        const double weight = row.fractionalBin - below;
        return power[below] * (1.0 - weight) + power[std::min(below + 1, binCount - 1)] * weight;
    }
};

// Everything gathered from one file.
struct FileSpectra {
    std::vector<double> columnSums; // rows x columns of power
    std::vector<int> columnFrames;  // frames per column
    // Holds a running sum while frames are analysed; gather() divides it by the frame count at the
    // end.
    std::vector<double> meanBinPower;
    SignalLevels levels;
    std::int64_t frames = 0;
};

// Serves several files in succession: gather() resets the ring and the counters, while the window,
// the plan and the row map carry over.
class SpectraGatherer {
public:
    // The hop aims at one frame per column: 480000 frames over 800 columns give 600. The lower
    // limit of 64 can leave columns of a short file empty, which toGrid() fills; the upper limit
    // of half a frame keeps windows overlapping in long files, where several frames then share a
    // column.
    SpectraGatherer(const RenderComparison& axis, int sampleRate, int channels, std::int64_t totalFrames, int columns,
                    int rows)
        : axis(axis), channels(channels), totalFrames(std::max<std::int64_t>(totalFrames, 1)), columns(columns),
          rows(rows), frameLength(frameLengthFor(sampleRate)),
          hop(static_cast<int>(std::clamp<std::int64_t>(totalFrames / std::max(columns, 1), 64, frameLength / 2))),
          binCount(frameLength / 2 + 1), binHz(static_cast<double>(sampleRate) / frameLength),
          rowMap(axis, rows, binHz, binCount) {
        plan.prepare(static_cast<std::uint64_t>(frameLength));
        window.resize(static_cast<std::size_t>(frameLength));
        double windowSum = 0.0;
        for (int i = 0; i < frameLength; ++i) {
            window[static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / frameLength));
            // An unscaled transform gives a full-scale sine centred on a bin the magnitude
            // windowSum / 2, so multiplying its power by 4 / windowSum² yields 1.
            windowSum += window[static_cast<std::size_t>(i)];
        }
        // A full-scale sine reads 0 dB at its bin.
        powerScale = 4.0 / (windowSum * windowSum);
        history.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frameLength)));
        frame.resize(static_cast<std::size_t>(frameLength));
        spectrum.resize(static_cast<std::size_t>(binCount));
        power.resize(static_cast<std::size_t>(binCount));
    }

    // Reads a whole file, dropping its first `offset` frames.
    bool gather(AudioFileReader& reader, std::int64_t offset, FileSpectra& out, std::string& error) {
        out.columnSums.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0);
        out.columnFrames.assign(static_cast<std::size_t>(columns), 0);
        out.meanBinPower.assign(static_cast<std::size_t>(binCount), 0.0);
        // Frames are centred on multiples of the hop: the first window reaches half a frame before the
        // start, so the history starts as that much silence.
        filled = frameLength / 2;
        ringStart = 0;
        for (auto& channel : history) std::fill(channel.begin(), channel.end(), 0.0f);
        framesDone = 0;
        frameCount = 0;
        double peak = 0.0, sumSquares = 0.0;

        std::vector<double> block(static_cast<std::size_t>(hop) * static_cast<std::size_t>(channels));
        std::int64_t skip = offset;
        while (true) {
            const std::int64_t got = reader.read(std::span<double>(block), error);
            if (got < 0) return false;
            // The offset may span several blocks: with an offset of 1000 and a hop of 600, the
            // first block is dropped whole and the second from frame 400 on.
            std::int64_t start = std::min(skip, got);
            skip -= start;
            // Frames beyond totalFrames are read but not measured, so an output longer than the
            // input is compared over the input's length.
            for (std::int64_t i = start; i < got && framesDone < totalFrames; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const double sample = block[static_cast<std::size_t>(i * channels + c)];
                    // A single NaN or infinity would otherwise spread through the sums and every
                    // bin of the transforms it falls into.
                    const double value = std::isfinite(sample) ? sample : 0.0;
                    peak = std::max(peak, std::abs(value));
                    sumSquares += value * value;
                    push(c, static_cast<float>(value));
                }
                advance(out);
            }
            if (got < hop) break;
        }
        // Taken before the trailing silence, because advance() counts those frames in framesDone
        // too.
        out.frames = framesDone;
        // Silence after the end until the last frame's centre has passed the last sample.
        for (int i = 0; i < frameLength / 2; ++i) {
            for (int c = 0; c < channels; ++c) push(c, 0.0f);
            advance(out);
        }
        // The peak is an amplitude, so the factor is 20 and the floor 1e-10, which lands on the
        // same -200 dB as powerFloor.
        out.levels.peakDb = 20.0 * std::log10(std::max(peak, 1e-10));
        const double samples = static_cast<double>(std::max<std::int64_t>(framesDone, 1)) * channels;
        out.levels.rmsDb = 10.0 * std::log10(std::max(sumSquares / samples, powerFloor));
        for (double& p : out.meanBinPower) p /= std::max<std::int64_t>(frameCount, 1);
        return true;
    }

    const RowMap& map() const noexcept { return rowMap; }
    double binWidthHz() const noexcept { return binHz; }

private:
    // Into the ring: while it fills, after the newest sample; once full, over the oldest one,
    // which advance() then steps past.
    void push(int channel, float value) noexcept {
        history[static_cast<std::size_t>(channel)][static_cast<std::size_t>((ringStart + filled) % frameLength)] = value;
    }

    // Call once per frame, after push() for every channel: all rings share ringStart and filled,
    // so moving on earlier would put the remaining channels' samples one place late.
    void advance(FileSpectra& out) {
        if (filled < frameLength) {
            ++filled;
        } else {
            ringStart = (ringStart + 1) % frameLength;
        }
        ++framesDone;
        // Frames are centred on multiples of the hop; the first one on the file's first sample.
        if (filled < frameLength || (framesDone - frameLength / 2) % hop != 0) return;
        analyse(out);
    }

    void analyse(FileSpectra& out) {
        std::fill(power.begin(), power.end(), 0.0);
        for (int c = 0; c < channels; ++c) {
            // Reading from ringStart unrolls the ring oldest sample first, which lines the window
            // up with time.
            const auto& h = history[static_cast<std::size_t>(c)];
            for (int i = 0; i < frameLength; ++i)
                frame[static_cast<std::size_t>(i)] =
                    h[static_cast<std::size_t>((ringStart + i) % frameLength)] * window[static_cast<std::size_t>(i)];
            if (plan.forwardReal(frame, spectrum) != TransformStatus::ok) continue;
            for (int k = 0; k < binCount; ++k) power[static_cast<std::size_t>(k)] += std::norm(spectrum[static_cast<std::size_t>(k)]);
        }
        for (double& p : power) p *= powerScale / channels;
        for (int k = 0; k < binCount; ++k) out.meanBinPower[static_cast<std::size_t>(k)] += power[static_cast<std::size_t>(k)];
        ++frameCount;

        // The frame's centre, in the file's time, picks its column.
        const std::int64_t centre = framesDone - frameLength / 2;
        // With 480000 frames and 800 columns, a centre at 1200 gives column 2. A centre exactly at
        // the end would give column 800, one too many, hence the clamp.
        const auto column = static_cast<int>(std::clamp<std::int64_t>(centre * columns / totalFrames, 0, columns - 1));
        out.columnFrames[static_cast<std::size_t>(column)] += 1;
        for (int r = 0; r < rows; ++r)
            out.columnSums[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] +=
                rowMap.rowPower(rowMap.rows[static_cast<std::size_t>(r)], power.data());
    }

    const RenderComparison& axis;
    int channels;
    std::int64_t totalFrames;
    int columns;
    int rows;
    // From here to rowMap the declaration order matters: members are initialised in this order,
    // and each of hop, binCount, binHz and rowMap is computed from earlier ones.
    int frameLength;
    int hop;
    int binCount;
    double binHz;
    RowMap rowMap;
    FftPlan plan;
    std::vector<float> window;
    double powerScale = 1.0;
    std::vector<std::vector<float>> history; // per channel, a ring of the last frameLength samples
    int ringStart = 0;
    int filled = 0;
    std::int64_t framesDone = 0;
    std::int64_t frameCount = 0;
    std::vector<float> frame;
    std::vector<std::complex<float>> spectrum;
    std::vector<double> power;
};

// Columns no frame fell into (files shorter than the picture is wide) take their left neighbour's.
SpectrumGrid toGrid(const FileSpectra& spectra, int columns, int rows) {
    SpectrumGrid grid{columns, rows, std::vector<float>(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns))};
    // Column 0 is a valid first source, since the first frame is centred on sample 0 and falls
    // into it.
    int source = 0;
    for (int c = 0; c < columns; ++c) {
        if (spectra.columnFrames[static_cast<std::size_t>(c)] > 0) source = c;
        const int frames = std::max(spectra.columnFrames[static_cast<std::size_t>(source)], 1);
        for (int r = 0; r < rows; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
            grid.powerDb[at + static_cast<std::size_t>(c)] =
                static_cast<float>(toDb(spectra.columnSums[at + static_cast<std::size_t>(source)] / frames));
        }
    }
    return grid;
}

// Uses the same row map as the grids, so entry r here and row r there cover the same frequencies.
std::vector<double> longTerm(const FileSpectra& spectra, const RowMap& map) {
    std::vector<double> levels;
    levels.reserve(map.rows.size());
    for (const RowMap::Row& row : map.rows) levels.push_back(toDb(map.rowPower(row, spectra.meanBinPower.data())));
    return levels;
}

double bandDb(const FileSpectra& spectra, double binHz, double centreHz) {
    // The edges lie half an octave either side of the centre. For 1000 Hz at 48 kHz they are 707.1
    // and 1414.2 Hz, or 60.34 and 120.68 bins, so bins 61 to 120 are summed.
    const int first = static_cast<int>(std::ceil(centreHz / std::numbers::sqrt2 / binHz));
    const int last = std::min(static_cast<int>(std::floor(centreHz * std::numbers::sqrt2 / binHz)),
                              static_cast<int>(spectra.meanBinPower.size()) - 1);
    double sum = 0.0;
    // Starts at bin 1 at the lowest, which keeps a constant offset in the signal out of the band.
    for (int k = std::max(first, 1); k <= last; ++k) sum += spectra.meanBinPower[static_cast<std::size_t>(k)];
    return toDb(sum);
}

} // namespace

// Equal row steps are equal frequency ratios: from 20 to 20000 Hz, the middle row is 20 *
// sqrt(1000), about 632 Hz.
double RenderComparison::frequencyAtRow(double row, int rows) const noexcept {
    return lowestHz * std::pow(highestHz / lowestHz, row / rows);
}

// The inverse of frequencyAtRow(), not clamped: a frequency below lowestHz gives a negative row,
// and hz must be above zero.
double RenderComparison::rowOfFrequency(double hz, int rows) const noexcept {
    return rows * std::log(hz / lowestHz) / std::log(highestHz / lowestHz);
}

std::optional<RenderComparison> RenderComparison::measure(const std::string& inputPath, const std::string& outputPath,
                                                          std::int64_t outputOffset, int columns, int rows,
                                                          std::string& error) {
    const std::unique_ptr<AudioFileReader> input = AudioFileReader::open(inputPath, error);
    if (!input) return std::nullopt;
    const std::unique_ptr<AudioFileReader> output = AudioFileReader::open(outputPath, error);
    if (!output) return std::nullopt;
    // One gatherer handles both files, so its bin width and its interleaved block layout have to
    // fit both.
    if (input->sampleRate() != output->sampleRate() || input->channels() != output->channels()) {
        error = outputPath + ": differs from " + inputPath + " in rate or channels";
        return std::nullopt;
    }
    // Zero rows would divide by zero on the axis, and zero columns would leave the column clamp
    // with its upper limit below its lower one.
    if (columns < 1 || rows < 1) {
        error = "an empty picture was asked for";
        return std::nullopt;
    }

    RenderComparison comparison;
    comparison.sampleRate = input->sampleRate();
    comparison.channels = input->channels();
    comparison.highestHz = std::min(20000.0, 0.5 * comparison.sampleRate);
    comparison.frames = input->frames();

    SpectraGatherer gatherer(comparison, comparison.sampleRate, comparison.channels, comparison.frames, columns, rows);
    FileSpectra before, after;
    if (!gatherer.gather(*input, 0, before, error) || !gatherer.gather(*output, outputOffset, after, error))
        return std::nullopt;
    // Replaces the length the reader announced with the number of frames actually measured.
    comparison.frames = before.frames;
    comparison.before = toGrid(before, columns, rows);
    comparison.after = toGrid(after, columns, rows);
    comparison.longTermBeforeDb = longTerm(before, gatherer.map());
    comparison.longTermAfterDb = longTerm(after, gatherer.map());
    comparison.inputLevels = before.levels;
    comparison.outputLevels = after.levels;
    for (const double centre : octaveCentresHz) {
        // The centres ascend, so the first band whose upper edge passes the Nyquist frequency ends
        // the list. The 16 kHz band reaches 22627 Hz: it is kept at 48 kHz, but left out at 44.1
        // kHz, where the limit is 22050 Hz.
        if (centre * std::numbers::sqrt2 > 0.5 * comparison.sampleRate) break;
        comparison.octaveBands.push_back(
            {centre, bandDb(before, gatherer.binWidthHz(), centre), bandDb(after, gatherer.binWidthHz(), centre)});
    }
    return comparison;
}

} // namespace tovin::render
