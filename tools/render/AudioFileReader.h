#pragma once
// An audio file opened for streaming through libsndfile: WAV, AIFF or FLAC, mono or stereo, at one
// of the four sample rates the renderer takes. Frames are read in blocks, interleaved, as 32- or
// 64-bit floating-point samples in -1..1 for integer files; the whole file is never held.

#include "tools/render/AudioFormat.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tovin::render {

class AudioFileReader {
public:
    // Opens and checks a file. Null with a message naming the file when it cannot be read or is not
    // of a kind the renderer takes.
    static std::unique_ptr<AudioFileReader> open(const std::string& path, std::string& error);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    int channels() const noexcept { return info.channels; }
    int sampleRate() const noexcept { return info.samplerate; }
    // Frames as the header gives them.
    std::int64_t frames() const noexcept { return info.frames; }
    // libsndfile's container and sample type, to be kept by the output.
    int format() const noexcept { return info.format; }
    // The text tags libsndfile found in the file, to be carried into the output.
    std::vector<AudioTag> tags() const;

    // Reads the next frames into an interleaved span (a whole number of frames long). Returns the
    // frames read, fewer than asked only at the end of the file, or -1 with a message on an error.
    std::int64_t read(std::span<float> interleaved, std::string& error);
    std::int64_t read(std::span<double> interleaved, std::string& error);
    // Frames read so far, those a failed read got before its error included.
    std::int64_t framesDone() const noexcept { return framesRead; }

private:
    AudioFileReader(SNDFILE* file, const SF_INFO& info, std::string path);

    template <typename Sample>
    std::int64_t readFrames(std::span<Sample> interleaved, std::string& error);

    SNDFILE* file;
    SF_INFO info;
    std::string path;
    int integerBits;                   // 0: libsndfile converts
    std::int64_t framesRead = 0;
    std::vector<std::int32_t> scratch; // integer samples before conversion
};

} // namespace tovin::render
