#include "tools/render/AudioFileWriter.h"

#include "tools/render/AudioFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace tovin::render {

namespace {

std::string systemError() { return std::strerror(errno); }

} // namespace

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const std::string& path, int format, int channels,
                                                         int sampleRate, std::string& error,
                                                         const std::vector<AudioTag>& tags) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    if (!sf_format_check(&info)) {
        error = path + ": libsndfile cannot write " + AudioFormat::describe(format);
        return nullptr;
    }

    const std::filesystem::path destination(path);
    if (destination.filename().empty()) {
        error = path + ": not a file name";
        return nullptr;
    }
    // Renaming over a device such as /dev/null or a pipe would replace it with a plain file, and
    // over a folder fails only after the whole render: both are refused here.
    std::error_code ignored;
    if (std::filesystem::exists(destination, ignored) && !std::filesystem::is_regular_file(destination, ignored)) {
        error = path + ": exists and is not a regular file";
        return nullptr;
    }
    // Same folder as the destination, so the final rename stays on one file system.
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    std::string hidden(".");
    hidden += destination.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        error = path + ": cannot create a file in " + folder.string() + ": " + systemError();
        return nullptr;
    }
    // mkstemp makes the file private; the output gets the permissions any new file would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);

    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        error = path + ": cannot write " + AudioFormat::describe(format) + ": " + sf_strerror(nullptr);
        close(descriptor);
        unlink(pattern.c_str());
        return nullptr;
    }
    // Only encoded sample types go through libsndfile's own conversion; clip there rather than wrap.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No PEAK chunk: it carries the time of writing, so two renders of the same input would differ.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Before any audio: some containers write their tags in the header.
    for (const AudioTag& tag : tags) sf_set_string(file, tag.kind, tag.text.c_str());
    return std::unique_ptr<AudioFileWriter>(new AudioFileWriter(file, descriptor, channels, format, path, pattern));
}

AudioFileWriter::AudioFileWriter(SNDFILE* file, int descriptor, int channels, int format, std::string path,
                                 std::string temporary)
    : file(file), descriptor(descriptor), channels(channels), integerBits(AudioFormat::integerBits(format)),
      path(std::move(path)), temporary(std::move(temporary)) {}

AudioFileWriter::~AudioFileWriter() { discard(); }

void AudioFileWriter::discard() noexcept {
    if (file != nullptr) sf_close(file);
    file = nullptr;
    if (descriptor >= 0) {
        close(descriptor);
        unlink(temporary.c_str());
    }
    descriptor = -1;
}

bool AudioFileWriter::write(std::span<const float> interleaved, std::string& error) {
    return writeFrames(interleaved, error);
}

bool AudioFileWriter::write(std::span<const double> interleaved, std::string& error) {
    return writeFrames(interleaved, error);
}

template <typename Sample>
bool AudioFileWriter::writeFrames(std::span<const Sample> interleaved, std::string& error) {
    if (file == nullptr) {
        error = path + ": already finished";
        return false;
    }
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    sf_count_t written = 0;
    if (integerBits != 0) {
        scratch.resize(interleaved.size());
        for (std::size_t i = 0; i < interleaved.size(); ++i)
            scratch[i] = AudioFormat::toInteger(static_cast<double>(interleaved[i]), integerBits);
        written = sf_writef_int(file, scratch.data(), frames);
    } else if constexpr (std::is_same_v<Sample, float>) {
        written = sf_writef_float(file, interleaved.data(), frames);
    } else {
        written = sf_writef_double(file, interleaved.data(), frames);
    }
    if (written != frames) {
        error = path + ": write failed: " + sf_strerror(file);
        return false;
    }
    return true;
}

bool AudioFileWriter::commit(std::string& error) {
    if (file == nullptr) {
        error = path + ": already finished";
        return false;
    }
    // sf_close writes the final header sizes; its result is the last chance to see a full disk.
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0) {
        error = path + ": finishing the file failed: " + sf_error_number(closed);
        discard();
        return false;
    }
    // On disk before it takes the destination's name, so a crash cannot leave a truncated output.
    const bool synced = fsync(descriptor) == 0;
    const std::string syncError = synced ? std::string() : systemError();
    const bool released = close(descriptor) == 0;
    const std::string closeError = released ? std::string() : systemError();
    descriptor = -1;
    if (!synced || !released) {
        error = path + ": finishing the file failed: " + (synced ? closeError : syncError);
        unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot be written: " + systemError();
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace tovin::render
