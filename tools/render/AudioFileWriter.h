#pragma once
// An audio file written in blocks, in a given libsndfile format, that appears under its name only
// when it is complete: the samples go to a temporary file in the same folder, and commit() renames
// it over the destination. Destroying an uncommitted writer removes the temporary file, so a failed
// or interrupted render never leaves a partial output behind.

#include "tools/render/AudioFormat.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tovin::render {

class AudioFileWriter {
public:
    // Creates the temporary file for a destination path, which must be a regular file if it exists.
    // Null with a message on failure. Tags the container cannot hold are left out.
    static std::unique_ptr<AudioFileWriter> create(const std::string& path, int format, int channels, int sampleRate,
                                                   std::string& error, const std::vector<AudioTag>& tags = {});
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Appends interleaved frames (samples in -1..1 for integer files, which are rounded and clipped).
    bool write(std::span<const float> interleaved, std::string& error);
    bool write(std::span<const double> interleaved, std::string& error);

    // Finishes the file and moves it to the destination. After a failure nothing is left behind.
    bool commit(std::string& error);

    // The temporary file's path, until commit.
    const std::string& temporaryPath() const noexcept { return temporary; }

private:
    AudioFileWriter(SNDFILE* file, int descriptor, int channels, int format, std::string path, std::string temporary);

    template <typename Sample>
    bool writeFrames(std::span<const Sample> interleaved, std::string& error);
    void discard() noexcept;

    SNDFILE* file;
    int descriptor;
    int channels;
    int integerBits;
    std::string path;
    std::string temporary;
    std::vector<std::int32_t> scratch;
};

} // namespace tovin::render
