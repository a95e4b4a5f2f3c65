#pragma once
// What the renderer's tests share: a scratch folder per test, audio files written and read back
// with libsndfile, and the programs run as a user would run them.

#include "tools/render/demo/DemoSignal.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace tovin::render::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-render-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool valid() const { return !root.empty(); }
    std::string path(const std::string& name) const { return (root / name).string(); }
    // Every entry's name, hidden ones included.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path root;
};

struct Audio {
    int sampleRate = 48000;
    int channels = 2;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<double> samples; // interleaved

    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
    double at(std::size_t frame, int channel) const {
        return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
};

// Writes a file; for integer types the values must lie on the type's grid (multiples of
// 2^-(bits-1)), so that what is stored is exactly what the test meant.
inline bool writeAudio(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<sf_count_t>(audio.frames());
    const int sub = audio.format & SF_FORMAT_SUBMASK;
    bool ok = false;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
        ok = sf_writef_double(file, audio.samples.data(), frames) == frames;
    } else {
        std::vector<int> integers(audio.samples.size());
        for (std::size_t i = 0; i < integers.size(); ++i)
            integers[i] =
                static_cast<int>(std::max(-2147483648.0, std::min(2147483647.0, audio.samples[i] * 2147483648.0)));
        ok = sf_writef_int(file, integers.data(), frames) == frames;
    }
    return sf_close(file) == 0 && ok;
}

// Reads a whole file; integer samples come back as exact multiples of 2^-(bits-1).
inline bool readAudio(const std::string& path, Audio& audio) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    std::vector<int> integers(static_cast<std::size_t>(info.frames * info.channels));
    audio.samples.assign(integers.size(), 0.0);
    bool ok = false;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
        ok = sf_readf_double(file, audio.samples.data(), info.frames) == info.frames;
    } else {
        ok = sf_readf_int(file, integers.data(), info.frames) == info.frames;
        for (std::size_t i = 0; i < integers.size(); ++i) audio.samples[i] = integers[i] / 2147483648.0;
    }
    sf_close(file);
    return ok;
}

inline std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments, capturing its output streams in files of the scratch folder.
inline RunResult run(const ScratchFolder& folder, const std::string& program,
                     const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(program);
    for (const std::string& argument : arguments) command.append(" ").append(shellQuoted(argument));
    const std::string outPath = folder.path("stdout.txt"), errPath = folder.path("stderr.txt");
    command.append(" >").append(shellQuoted(outPath)).append(" 2>").append(shellQuoted(errPath));
    const int status = std::system(command.c_str());
    RunResult result;
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readText(outPath);
    result.err = readText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

inline RunResult render(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
    return run(folder, TOVIN_TEST_RENDER_PATH, arguments);
}

// Something for the resonance reduction to work on: the demo signal at half scale, on the 16-bit
// grid (which every integer type holds) for integer formats.
inline Audio demoMusic(std::size_t frames, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    Audio audio{48000, 2, format, std::vector<double>(2 * frames)};
    demo::DemoSignal signal;
    std::vector<float> left(frames), right(frames);
    signal.generate(left, right);
    const bool integer = (format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT;
    for (std::size_t i = 0; i < frames; ++i) {
        double l = 0.5 * left[i], r = 0.5 * right[i];
        if (integer) {
            l = std::nearbyint(l * 32768.0) / 32768.0;
            r = std::nearbyint(r * 32768.0) / 32768.0;
        }
        audio.samples[2 * i] = l;
        audio.samples[2 * i + 1] = r;
    }
    return audio;
}

// Damages a file as a crashed copy or a bad download leaves it: cut in half, or 64 bytes in its
// middle scrambled.
inline void damage(const std::string& path, bool cut) {
    std::string bytes = readText(path);
    if (cut)
        bytes.resize(bytes.size() / 2);
    else
        for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
    writeText(path, bytes);
}

// Files this process writes fail past a size, as on a full disk: a write past it gets an error
// (EFBIG) instead of the signal that would end the process. Restored on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*previousHandler)(int);
    rlimit previous{};
};

// The threads this process has now.
inline std::size_t threadCount() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// Runs the renderer as Ctrl-C would meet it: started with the arguments (its messages into
// errPath, its summary discarded), sent SIGINT once `underWay` holds, waited for. The wait is
// bounded (20 s), so a render that never gets under way is interrupted anyway and fails its test.
// Returns the exit status, or -1 when it did not exit by itself.
inline int interruptedRender(std::vector<std::string> arguments, const std::string& errPath,
                             const std::function<bool()>& underWay) {
    arguments.insert(arguments.begin(), TOVIN_TEST_RENDER_PATH);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    const auto givingUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!underWay() && std::chrono::steady_clock::now() < givingUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(child, SIGINT);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace tovin::render::test
