/*
 * Opens a sound file through libsndfile, turns it away with a message if a check fails, and
 * otherwise hands out its audio block by block. The reader owns the libsndfile handle from
 * construction to destruction. Both read overloads go through one template, which moves the
 * handle's position on and adds to a running frame count. That count is compared with the header's
 * length to tell a normal end of file from lost audio.
 */
#include "tools/render/AudioFileReader.h"

#include "tools/render/AudioFormat.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace tovin::render {

namespace {

// libsndfile reads a WAV or AIFF file that was cut short (an interrupted copy or download) as if it
// were complete, shortened to what is there, and notes the difference only in its log: a data
// chunk whose header size is followed by "(should be ...)".
bool headerPromisesMore(SNDFILE* file) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::string_view text(log);
    // The last line may lack a newline: find then gives npos, min turns that into the text's size,
    // and start moves past the end to stop the loop.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size())); // AIFF's chunks are indented
        if ((line.starts_with("data :") || line.starts_with("SSND :")) && line.find("(should be") != line.npos)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path, std::string& error) {
    // Only a regular file is measured, so a missing path or a folder falls through to sf_open,
    // whose error text is reported instead.
    if (std::error_code sizeError; std::filesystem::is_regular_file(path, sizeError) &&
                                   std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
        error = path + ": cannot be read as audio: the file is empty";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = path + ": cannot be read as audio: " + sf_strerror(nullptr);
        return nullptr;
    }
    // From here the reader owns the handle, so each early return below closes it through the
    // destructor.
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader(file, info, path));
    if (AudioFormat::containerName(info.format).empty()) {
        error = path + ": not a WAV, AIFF or FLAC file";
        // A file named .wav may be RF64 or Wave64, which libsndfile keeps apart from WAV: say which.
        SF_FORMAT_INFO container{};
        // The mask drops the sample type and byte order bits, leaving the container type to look
        // up.
        container.format = info.format & SF_FORMAT_TYPEMASK;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &container, sizeof container) == 0 && container.name != nullptr)
            error.append(" (libsndfile reads it as ").append(container.name).append(")");
        return nullptr;
    }
    if (headerPromisesMore(file)) {
        error = path + ": is cut short: its header promises more audio than the file holds";
        return nullptr;
    }
    if (info.channels != 1 && info.channels != 2) {
        error = path + ": " + std::to_string(info.channels) + " channels; only mono and stereo files can be rendered";
        return nullptr;
    }
    if (!AudioFormat::supportedSampleRate(info.samplerate)) {
        error = path + ": sample rate " + std::to_string(info.samplerate) + " Hz is not supported (" +
                AudioFormat::supportedRatesText() + ")";
        return nullptr;
    }
    return reader;
}

AudioFileReader::AudioFileReader(SNDFILE* file, const SF_INFO& info, std::string path)
    : file(file), info(info), path(std::move(path)), integerBits(AudioFormat::integerBits(info.format)) {}

AudioFileReader::~AudioFileReader() { sf_close(file); }

std::vector<AudioTag> AudioFileReader::tags() const {
    std::vector<AudioTag> found;
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind)
        if (const char* text = sf_get_string(file, kind); text != nullptr && *text != '\0')
            found.push_back({kind, text});
    return found;
}

std::int64_t AudioFileReader::read(std::span<float> interleaved, std::string& error) {
    return readFrames(interleaved, error);
}

std::int64_t AudioFileReader::read(std::span<double> interleaved, std::string& error) {
    return readFrames(interleaved, error);
}

// Both callers are in this file, so the template can be defined here rather than in the header.
template <typename Sample>
std::int64_t AudioFileReader::readFrames(std::span<Sample> interleaved, std::string& error) {
    const auto channelCount = static_cast<std::size_t>(info.channels);
    // Counted in whole frames: 1024 stereo samples ask for 512. The division relies on open having
    // refused channel counts other than 1 and 2.
    const auto wanted = static_cast<sf_count_t>(interleaved.size() / channelCount);
    sf_count_t got = 0;
    if (integerBits != 0) {
        scratch.resize(interleaved.size());
        got = sf_readf_int(file, scratch.data(), wanted);
        // Converts only what arrived; after a short read the rest of the caller's span keeps its
        // old contents.
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) * channelCount; ++i)
            interleaved[i] = static_cast<Sample>(AudioFormat::fromInteger(scratch[i]));
    } else if constexpr (std::is_same_v<Sample, float>) {
        got = sf_readf_float(file, interleaved.data(), wanted);
    } else {
        got = sf_readf_double(file, interleaved.data(), wanted);
    }
    // Must come before the length check below, which needs this block included. With 1000 frames
    // and blocks of 512, the reads give 512, then 488, then 0, and the total of 1000 passes; a
    // second read of 400 would stop at 912 and fail.
    framesRead += got;
    // A short read alone may just be the end of the file, so libsndfile's error state decides.
    if (got < wanted && sf_error(file) != SF_ERR_NO_ERROR) {
        error = path + ": read failed: " + sf_strerror(file);
        return -1;
    }
    // A FLAC stream states its length up front; ending before it means frames were lost.
    if (got < wanted && info.frames > 0 && framesRead < info.frames) {
        error = path + ": ends after " + std::to_string(framesRead) + " of its " + std::to_string(info.frames) +
                " frames: the file is damaged or cut short";
        return -1;
    }
    return got;
}

} // namespace tovin::render
