/*
 * Turns blocks of any length up to the prepared maximum into overlapping frames and back into a
 * continuous stream. Input samples go into rings; when the sample count reaches the next frame
 * position, the newest n samples are windowed and transformed, the callback may change the main
 * spectra, and their inverse transforms are added into an accumulator that the output is read
 * from. prepare must have succeeded before process can run. A failed frame stops processing until
 * reset.
 */
#include "dsp/spectral/SpectralFramer.h"

#include "dsp/spectral/FftKernels.h"
#include "dsp/spectral/Finite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace tovin {

// What one preparation decides and what the stream has reached, behind a single pointer so that a
// new state can be built whole and swapped in. The rings, accumulator and spectra hold channel 0
// first and channel 1 after it; the transform buffers are shared by the channels in turn.
struct SpectralFramer::State {
    FrameGeometry geometry;
    std::size_t channels = 0;
    std::size_t n = 0;    // frame length
    std::size_t size = 0; // transform length N
    std::size_t hop = 0;
    std::size_t bins = 0;
    std::size_t maxBlock = 0;
    FrameCallback callback = nullptr;
    void* context = nullptr;

    FftPlan plan;
    AlignedVector<float> analysisWindow;
    AlignedVector<float> synthesisWindow;
    AlignedVector<float> mainRing;                      // channels x n
    AlignedVector<float> detectorRing;                  // channels x n
    AlignedVector<float> accumulator;                   // channels x N
    AlignedVector<float> analysisFrame;                 // N: n windowed samples, then zeros that stay
    AlignedVector<float> frameBuffer;                   // N: the inverse transform's frame
    AlignedVector<float> outputFifo;                    // channels x maxBlock
    AlignedVector<std::complex<float>> mainSpectra;     // channels x bins
    AlignedVector<std::complex<float>> detectorSpectra; // channels x bins

    // Next ring slot to write, from 0 to n - 1, and so also the slot of the oldest sample.
    std::uint64_t writePos = 0;
    std::uint64_t readPos = 0;
    std::uint64_t sampleCount = 0;
    std::uint64_t nextFrameAt = 0;
    // Per channel, how many of the newest ring samples (at most n) the detector ring holds bit for
    // bit what the main ring holds. At n the two frames are the same, and so are their spectra:
    // the detector's transform is then a copy of the main one (the stage feeds both from one signal).
    std::array<std::size_t, 2> detectorSameFor{};
    bool failed = false;

    void clear() noexcept;
    bool computeFrame() noexcept;
    bool analyse(const float* ring, std::complex<float>* spectrum) noexcept;
    bool overlapAdd(float* channelAccumulator) noexcept;
};

namespace {

// A window of at most half the transform leaves room for a filter's tail: n samples filtered by a
// response of up to size / 2 + 1 samples fit without wrapping round. The hop divides the window,
// so a steady number of frames covers a sample: a window of 1024 with hop 256 gives 4.
bool validGeometry(const FrameGeometry& g) noexcept {
    const bool sizeOk =
        g.fftSize >= FftPlan::minSize && g.fftSize <= FftPlan::maxSize && std::has_single_bit(g.fftSize);
    return (g.channels == 1 || g.channels == 2) && g.windowLength >= 1 && sizeOk && g.windowLength <= g.fftSize / 2 &&
           g.hopSize >= 1 && g.hopSize <= g.windowLength && g.windowLength % g.hopSize == 0 && g.maxBlockSize >= 1 &&
           g.maxBlockSize <= SpectralFramer::maxBlockLimit && g.firstFrameOffset <= g.hopSize &&
           std::isfinite(g.overlapAddGain) && (g.windowMode == 1 || g.windowMode == 2);
}

bool validWindow(std::span<const float> window, std::uint64_t length) noexcept {
    return window.data() != nullptr && window.size() == length && allFinite(window);
}

template <typename Span>
bool validChannelSpans(std::span<const Span> spans, std::size_t channels, std::uint64_t count) noexcept {
    if (spans.size() != channels) return false;
    for (const Span& s : spans) {
        if (s.size() != count || (count > 0 && s.data() == nullptr)) return false;
    }
    return true;
}

// std::less gives a defined order for pointers into unrelated arrays, which the built-in < does
// not promise. The ranges are half open, so buffers that merely touch do not overlap.
bool overlaps(std::span<float> a, std::span<float> b) noexcept {
    if (a.empty() || b.empty()) return false;
    const std::less<const float*> before;
    return before(a.data(), b.data() + b.size()) && before(b.data(), a.data() + a.size());
}

bool allChannelsFinite(std::span<const std::span<const float>> spans, std::uint64_t count) noexcept {
    for (const std::span<const float>& s : spans) {
        if (count > 0 && !allFinite(s.first(static_cast<std::size_t>(count)))) return false;
    }
    return true;
}

// The detector channels are the main channels themselves (same memory), so scanning them again
// would find nothing new.
bool sameChannels(std::span<const std::span<const float>> a, std::span<const std::span<const float>> b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].data() != b[c].data()) return false;
    }
    return true;
}

// Compares bits rather than values, so 0.0 and -0.0 count as different; shared memory is settled
// by the address alone.
bool sameBits(const float* a, const float* b, std::size_t count) noexcept {
    return a == b || std::memcmp(a, b, count * sizeof(float)) == 0;
}

} // namespace

SpectralFramer::SpectralFramer() noexcept = default;
SpectralFramer::~SpectralFramer() = default;
SpectralFramer::SpectralFramer(SpectralFramer&&) noexcept = default;
SpectralFramer& SpectralFramer::operator=(SpectralFramer&&) noexcept = default;

FramerStatus SpectralFramer::prepare(const FrameGeometry& geometry, std::span<const float> analysisWindow,
                                     std::span<const float> synthesisWindow, FrameCallback callback, void* context) {
    if (callback == nullptr) return FramerStatus::noCallback;
    if (!validGeometry(geometry)) return FramerStatus::invalidGeometry;
    if (!validWindow(analysisWindow, geometry.windowLength)) return FramerStatus::invalidWindow;
    if (geometry.windowMode == 2 ? !validWindow(synthesisWindow, geometry.windowLength) : !synthesisWindow.empty()) {
        return FramerStatus::invalidWindow;
    }

    // The current state is left alone until the last step, so a refusal or a throw leaves the
    // framer running as before.
    auto fresh = std::make_unique<State>();
    State& s = *fresh;
    s.geometry = geometry;
    s.channels = static_cast<std::size_t>(geometry.channels);
    s.n = static_cast<std::size_t>(geometry.windowLength);
    s.size = static_cast<std::size_t>(geometry.fftSize);
    s.hop = static_cast<std::size_t>(geometry.hopSize);
    s.bins = s.size / 2 + 1;
    s.maxBlock = static_cast<std::size_t>(geometry.maxBlockSize);
    s.callback = callback;
    s.context = context;
    if (s.plan.prepare(geometry.fftSize) != TransformStatus::ok) return FramerStatus::invalidGeometry;

    s.analysisWindow.assign(analysisWindow.begin(), analysisWindow.end());
    s.synthesisWindow.assign(synthesisWindow.begin(), synthesisWindow.end());
    s.mainRing.resize(s.channels * s.n);
    s.detectorRing.resize(s.channels * s.n);
    s.accumulator.resize(s.channels * s.size);
    s.analysisFrame.resize(s.size);
    s.frameBuffer.resize(s.size);
    s.outputFifo.resize(s.channels * s.maxBlock);
    s.mainSpectra.resize(s.channels * s.bins);
    s.detectorSpectra.resize(s.channels * s.bins);
    s.clear();

    state = std::move(fresh);
    return FramerStatus::ok;
}

// Back to the state after preparation; the plan, windows and geometry stay. With a
// firstFrameOffset of 0 the first frame, made of zeros, is due before the first sample enters.
void SpectralFramer::State::clear() noexcept {
    std::fill(mainRing.begin(), mainRing.end(), 0.0f);
    std::fill(detectorRing.begin(), detectorRing.end(), 0.0f);
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    std::fill(analysisFrame.begin(), analysisFrame.end(), 0.0f);
    std::fill(frameBuffer.begin(), frameBuffer.end(), 0.0f);
    std::fill(outputFifo.begin(), outputFifo.end(), 0.0f);
    std::fill(mainSpectra.begin(), mainSpectra.end(), std::complex<float>{});
    std::fill(detectorSpectra.begin(), detectorSpectra.end(), std::complex<float>{});
    sampleCount = 0;
    nextFrameAt = geometry.firstFrameOffset;
    detectorSameFor.fill(n); // both rings hold zeros
    writePos = 0;
    readPos = 0;
    failed = false;
}

void SpectralFramer::reset() noexcept {
    if (state) state->clear();
}

bool SpectralFramer::failed() const noexcept { return state && state->failed; }

std::uint64_t SpectralFramer::latency() const noexcept { return state ? state->geometry.windowLength : 0; }

std::uint64_t SpectralFramer::sampleCount() const noexcept { return state ? state->sampleCount : 0; }

// The checks run before a sample is stored, so a refused block leaves rings and counters as they
// were and the caller may go on with the next one. A count of 0 with matching spans succeeds and
// does nothing, even when a frame is due.
FramerStatus SpectralFramer::process(std::span<const std::span<const float>> mainInputs,
                                     std::span<const std::span<const float>> detectorInputs,
                                     std::span<const std::span<float>> outputs, std::uint64_t count) noexcept {
    if (!state) return FramerStatus::noFramer;
    State& s = *state;
    if (s.failed) return FramerStatus::alreadyFailed;
    if (count > s.maxBlock) return FramerStatus::blockMismatch;
    const std::uint64_t headroom = count + s.n + s.size + s.hop; // small: every term is at most 2^20
    // Subtracting from the maximum keeps the test itself from wrapping; the headroom also covers
    // nextFrameAt, which runs at most one hop ahead.
    if (s.sampleCount > std::numeric_limits<std::uint64_t>::max() - headroom) return FramerStatus::counterOverflow;
    if (!validChannelSpans(mainInputs, s.channels, count) || !validChannelSpans(detectorInputs, s.channels, count) ||
        !validChannelSpans(outputs, s.channels, count)) {
        return FramerStatus::blockMismatch;
    }
    // Two outputs sharing memory would overwrite each other in the final copy.
    if (s.channels == 2 && overlaps(outputs[0], outputs[1])) return FramerStatus::blockMismatch;
    // One bad sample would stay in the ring for n samples and spoil the frames taken meanwhile.
    if (!allChannelsFinite(mainInputs, count) ||
        (!sameChannels(mainInputs, detectorInputs) && !allChannelsFinite(detectorInputs, count))) {
        return FramerStatus::nonFiniteInput;
    }

    // Runs of samples between frames, cut where a ring wraps, behave exactly like pushing one
    // sample at a time: a frame due at the current count is computed before that sample enters.
    const std::size_t total = static_cast<std::size_t>(count);
    std::size_t done = 0;
    while (done < total) {
        if (s.sampleCount == s.nextFrameAt) {
            if (!s.computeFrame()) {
                s.failed = true;
                return FramerStatus::frameFailed;
            }
            s.nextFrameAt += s.hop;
        }
        const std::size_t ringPos = static_cast<std::size_t>(s.writePos);
        const std::size_t accPos = static_cast<std::size_t>(s.readPos);
        // The shortest distance to a stop: end of block, next frame, or either wrap. It is at
        // least 1, because a due frame has just moved nextFrameAt on by a hop. With hop and first
        // offset 256, a block of 480, n 1024 and size 2048, the runs are 256 and 224 with a frame
        // between them, and the next frame is due 32 samples into the following block.
        const std::size_t run = std::min(
            {total - done, static_cast<std::size_t>(s.nextFrameAt - s.sampleCount), s.n - ringPos, s.size - accPos});
        for (std::size_t c = 0; c < s.channels; ++c) {
            float* acc = s.accumulator.data() + c * s.size + accPos;
            // Goes to the FIFO and not to the outputs, which may share memory with inputs that
            // later runs still read.
            std::copy(acc, acc + run, s.outputFifo.data() + c * s.maxBlock + done);
            // Emitted samples are cleared, or the ring would add old frames into new output.
            std::fill(acc, acc + run, 0.0f);
            const float* mainIn = mainInputs[c].data() + done;
            const float* detectorIn = detectorInputs[c].data() + done;
            std::copy(mainIn, mainIn + run, s.mainRing.data() + c * s.n + ringPos);
            std::copy(detectorIn, detectorIn + run, s.detectorRing.data() + c * s.n + ringPos);
            // A difference anywhere in the run counts as one at its end: an undercount only
            // costs a transform.
            s.detectorSameFor[c] = sameBits(mainIn, detectorIn, run) ? std::min(s.n, s.detectorSameFor[c] + run) : 0;
        }
        s.writePos = ringPos + run == s.n ? 0 : ringPos + run;
        s.readPos = accPos + run == s.size ? 0 : accPos + run;
        s.sampleCount += run;
        done += run;
    }

    for (std::size_t c = 0; c < s.channels; ++c) {
        const float* row = s.outputFifo.data() + c * s.maxBlock;
        std::copy(row, row + total, outputs[c].data());
    }
    return FramerStatus::ok;
}

bool SpectralFramer::State::analyse(const float* ring, std::complex<float>* spectrum) noexcept {
    // Oldest sample first: the ring's oldest entry sits at the write position.
    const std::size_t start = static_cast<std::size_t>(writePos);
    const std::size_t firstPart = n - start;
    // Only the first n samples are ever written, so the zero padding is there from the last clear.
    float* frame = analysisFrame.data();
    const float* window = analysisWindow.data();
    // With n 8 and writePos 3, ring slots 3 to 7 fill frame 0 to 4 and slots 0 to 2 fill frame 5
    // to 7.
    for (std::size_t j = 0; j < firstPart; ++j) frame[j] = ring[start + j] * window[j];
    for (std::size_t j = firstPart; j < n; ++j) frame[j] = ring[j - firstPart] * window[j];
    return plan.forwardReal(std::span<const float>(frame, size), std::span<std::complex<float>>(spectrum, bins)) ==
           TransformStatus::ok;
}

// Adds the channel's inverse-transformed frame into its accumulator from readPos on. The frame's
// first sample arrived n samples ago and is the next to be emitted, which makes the latency n. In
// mode 2 the synthesis window shapes the first n samples and the rest is dropped; otherwise the
// full size, filter tail included, is added.
bool SpectralFramer::State::overlapAdd(float* channelAccumulator) noexcept {
    float* frame = frameBuffer.data();
    std::size_t length = size;
    if (geometry.windowMode == 2) {
        length = n;
        for (std::size_t j = 0; j < n; ++j) frame[j] *= synthesisWindow[j];
    }
    const float gain = geometry.overlapAddGain;
    const std::size_t start = static_cast<std::size_t>(readPos);
    // With size 2048 and readPos 1536, a full frame puts 512 samples at the end and 1536 at the
    // start.
    const std::size_t firstPart = std::min(length, size - start);
    const bool finiteFirst = fft::multiplyAdd(plan.width(), channelAccumulator + start, frame, firstPart, gain);
    const bool finiteSecond =
        fft::multiplyAdd(plan.width(), channelAccumulator, frame + firstPart, length - firstPart, gain);
    return finiteFirst && finiteSecond;
}

// Analyses the channels first, since the callback sees them together, then transforms the main
// spectra back. A failure part way can leave one channel added and the other not; process then
// marks the framer failed, and clearing is what makes it usable again.
bool SpectralFramer::State::computeFrame() noexcept {
    // A detector frame equal to the main one is shown as the main spectrum itself, not a copy.
    std::array<const std::complex<float>*, 2> detectorFor{};
    for (std::size_t c = 0; c < channels; ++c) {
        std::complex<float>* main = mainSpectra.data() + c * bins;
        std::complex<float>* detector = detectorSpectra.data() + c * bins;
        if (!analyse(mainRing.data() + c * n, main)) return false;
        // After a differing run it takes n equal samples in a row, such as four runs of 256 for n
        // 1024, until the second transform is spared again. The callback must then read the
        // detector before it changes the main spectrum, as both are the same memory.
        if (detectorSameFor[c] == n) {
            detectorFor[c] = main;
        } else if (!analyse(detectorRing.data() + c * n, detector)) {
            return false;
        } else {
            detectorFor[c] = detector;
        }
    }

    FrameView view;
    static_cast<FrameGeometry&>(view) = geometry;
    view.sampleCount = sampleCount;
    for (std::size_t c = 0; c < channels; ++c) {
        view.mainSpectra[c] = std::span<std::complex<float>>(mainSpectra.data() + c * bins, bins);
        view.detectorSpectra[c] = std::span<const std::complex<float>>(detectorFor[c], bins);
    }
    if (!callback(context, view)) return false;

    for (std::size_t c = 0; c < channels; ++c) {
        // Reads the spectrum as the callback left it. frameBuffer serves both channels, so one
        // channel's frame has to be added before the next inverse transform overwrites it.
        const std::span<const std::complex<float>> spectrum(mainSpectra.data() + c * bins, bins);
        if (plan.inverseReal(spectrum, std::span<float>(frameBuffer.data(), size)) != TransformStatus::ok) return false;
        if (!overlapAdd(accumulator.data() + c * size)) return false;
    }
    return true;
}

} // namespace tovin
