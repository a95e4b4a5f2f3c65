#include "tools/render/RenderCommand.h"

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/AutomationScript.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderPlugin.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tovin::render {

namespace {

constexpr const char* programName = "varnel-render";

std::string_view modeName(ProcessingMode mode) noexcept {
    switch (mode) {
    case ProcessingMode::realtime: return "realtime";
    case ProcessingMode::prefetch: return "prefetch";
    case ProcessingMode::offline: break;
    }
    return "offline";
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    char chunk[4096];
    std::size_t got = 0;
    text.clear();
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    // A folder opens like a file and fails only on reading.
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot be read: " + std::strerror(readError);
        return false;
    }
    return true;
}

// The sample at which a time in seconds falls, rounded to the nearest. Times far beyond any file
// are held at a sample no render reaches rather than overflowing.
std::int64_t sampleAt(double seconds, double sampleRate) noexcept {
    constexpr double unreachable = 4.0e18; // well inside int64, centuries past any input
    return static_cast<std::int64_t>(std::min(std::round(seconds * sampleRate), unreachable));
}

} // namespace

RenderCommand::RenderCommand(std::string defaultPluginPath, std::FILE* out, std::FILE* err,
                             const volatile std::sig_atomic_t* interrupted) noexcept
    : defaultPluginPath(std::move(defaultPluginPath)), out(out), err(err), interrupted(interrupted) {}

ExitCode RenderCommand::fail(ExitCode code, const std::string& message) {
    std::fprintf(err, "%s: %s\n", programName, message.c_str());
    if (code == ExitCode::usage) std::fprintf(err, "Try '%s --help' for more information.\n", programName);
    return code;
}

ExitCode RenderCommand::run(std::span<const std::string_view> arguments) {
    std::string error;
    const std::optional<RenderOptions> parsed = RenderOptions::parse(arguments, error);
    if (!parsed) return fail(ExitCode::usage, error);
    const RenderOptions& options = *parsed;
    if (options.help) {
        std::fputs(std::string(RenderOptions::usage()).c_str(), out);
        return ExitCode::done;
    }

    std::vector<AutomationEvent> events;
    if (!options.automationPath.empty()) {
        std::string text;
        if (!readWholeFile(options.automationPath, text, error)) return fail(ExitCode::usage, error);
        auto script = AutomationScript::parse(text, error);
        if (!script) return fail(ExitCode::usage, options.automationPath + ": " + error);
        events = std::move(*script);
    }

    const std::unique_ptr<AudioFileReader> reader = AudioFileReader::open(options.inputPath, error);
    if (!reader) return fail(ExitCode::audioFile, error);
    // The finished output would take the input's place, and the original would be gone. Compared as
    // files, so another spelling of the path, a link or a hard link is caught too.
    if (std::error_code notSame; std::filesystem::equivalent(options.inputPath, options.outputPath, notSame))
        return fail(ExitCode::usage, options.outputPath + ": is the input file; the output needs a name of its own");
    const double sampleRate = reader->sampleRate();

    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath : options.pluginPath;
    const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(pluginPath, error);
    if (!plugin) return fail(ExitCode::plugin, error);

    // Settings and automation become sample-stamped points; initial settings at sample 0 come first,
    // so automation at time 0 overrides them.
    std::vector<ParameterPoint> points;
    const bool needsAmount =
        options.amountText.has_value() || std::any_of(events.begin(), events.end(), [](const AutomationEvent& e) {
            return e.parameter == AutomatedParameter::amount;
        });
    const bool needsBypass = options.bypass || std::any_of(events.begin(), events.end(), [](const AutomationEvent& e) {
                                 return e.parameter == AutomatedParameter::bypass;
                             });
    if (needsAmount && !plugin->amountParameter())
        return fail(ExitCode::plugin, plugin->name() + ": has no amount parameter");
    if (needsBypass && !plugin->bypassParameter())
        return fail(ExitCode::plugin, plugin->name() + ": has no bypass parameter");
    if (options.amountText) {
        const std::optional<double> amount = plugin->amountFromText(*options.amountText);
        if (!amount)
            return fail(ExitCode::usage,
                        "--amount: " + plugin->name() + " does not take '" + *options.amountText + "'");
        points.push_back({0, *plugin->amountParameter(), *amount});
    }
    if (options.bypass) points.push_back({0, *plugin->bypassParameter(), 1.0});
    for (const AutomationEvent& event : events) {
        const std::int64_t sample = sampleAt(event.seconds, sampleRate);
        if (event.parameter == AutomatedParameter::bypass) {
            points.push_back({sample, *plugin->bypassParameter(), event.bypassOn ? 1.0 : 0.0});
            continue;
        }
        const std::optional<double> amount = plugin->amountFromText(event.amountText);
        if (!amount)
            return fail(ExitCode::usage, options.automationPath + ": line " + std::to_string(event.lineNumber) + ": " +
                                             plugin->name() + " does not take amount '" + event.amountText + "'");
        points.push_back({sample, *plugin->amountParameter(), *amount});
    }

    const RenderPlugin::Setup setup{options.mode, options.sampleBits, options.blockSize, sampleRate,
                                    reader->channels()};
    if (!plugin->start(setup, error)) return fail(ExitCode::plugin, error);
    const std::int64_t latency = plugin->latencySamples();

    const std::unique_ptr<AudioFileWriter> writer =
        AudioFileWriter::create(options.outputPath, reader->format(), reader->channels(), reader->sampleRate(), error);
    if (!writer) return fail(ExitCode::audioFile, error);

    RenderLoop::Settings settings;
    settings.blockSize = options.blockSize;
    settings.channels = reader->channels();
    settings.sampleRate = sampleRate;
    settings.mode = options.mode;
    settings.sampleBits = options.sampleBits;
    settings.paced = options.paced();
    settings.keepLatency = options.keepLatency;
    settings.latencySamples = latency;
    RenderLoop loop(settings, std::move(points));

    ProgressBar bar(err, reader->frames(), sampleRate, ProgressBar::isTerminal(err));
    const RenderLoop::Outcome outcome = loop.run(
        *plugin, *reader, *writer, [&bar](std::int64_t done) { bar.update(done); }, interrupted);
    bar.finish();
    plugin->stop();

    switch (outcome.status) {
    case RenderLoop::Status::done: break;
    case RenderLoop::Status::audioFileError: return fail(ExitCode::audioFile, outcome.error);
    case RenderLoop::Status::pluginError: return fail(ExitCode::plugin, outcome.error);
    case RenderLoop::Status::interrupted: return fail(ExitCode::interrupted, "interrupted; no output written");
    }
    if (!writer->commit(error)) return fail(ExitCode::audioFile, error);

    const double seconds = static_cast<double>(outcome.inputFrames) / sampleRate;
    const double speed = outcome.wallSeconds > 0.0 ? seconds / outcome.wallSeconds : 0.0;
    std::fprintf(out, "%s: %.3f s, %d Hz, %d channel%s, latency %lld samples (%.1f ms), %.1fx real time (%s)\n",
                 options.outputPath.c_str(), seconds, reader->sampleRate(), reader->channels(),
                 reader->channels() == 1 ? "" : "s", static_cast<long long>(latency),
                 1000.0 * static_cast<double>(latency) / sampleRate, speed,
                 std::string(modeName(options.mode)).c_str());
    return ExitCode::done;
}

} // namespace tovin::render
