/*
 * Runs the command line tool from arguments to exit status. run() parses the options, checks every
 * setting and automation value against one plug-in instance, works out the output paths, and then
 * calls renderFile() for each input in turn. renderFile() starts a plug-in of its own, streams the
 * audio through a RenderLoop into a temporary file, commits it, and measures the written result if
 * a report or JSON asks for it. Results gather in a RunSummary, which supplies the batch totals,
 * the JSON and the final status. The early checks matter later: renderFile() dereferences
 * parameter ids without testing them again.
 */
#include "tools/render/RenderCommand.h"

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/AutomationScript.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderPlugin.h"
#include "tools/render/RenderReport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tovin::render {

namespace {

constexpr const char* programName = "varnel-render";

// Offline leaves the switch for the final return, so the function returns a name on every path.
std::string_view modeName(ProcessingMode mode) noexcept {
    switch (mode) {
    case ProcessingMode::realtime: return "realtime";
    case ProcessingMode::prefetch: return "prefetch";
    case ProcessingMode::offline: break;
    }
    return "offline";
}

// Replaces text with the file's bytes, read in chunks until fread returns 0. That happens both at
// the end and on an error, so ferror has to tell the two apart.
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
    // Saved before fclose, which may change errno.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot be read: " + std::strerror(readError);
        return false;
    }
    return true;
}

// Creates the file or replaces its contents. Success needs both a full write and a clean close,
// because buffered bytes may reach the disk only in fclose and a full disk can show up there.
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    // fclose stands first in the condition so that the file is closed even after a short write.
    // The message then uses the errno of whichever step failed first.
    if (std::fclose(file) != 0 || !written) {
        error = path + ": cannot be written: " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

// The sample at which a time in seconds falls, rounded to the nearest. Times far beyond any file
// are held at a sample no render reaches rather than overflowing.
std::int64_t sampleAt(double seconds, double sampleRate) noexcept {
    // The limit is applied while the value is still a double, since converting one beyond the
    // int64 range is undefined. At 44100 Hz, 1.5 s gives sample 66150.
    constexpr double unreachable = 4.0e18; // well inside int64, centuries past any input
    return static_cast<std::int64_t>(std::min(std::round(seconds * sampleRate), unreachable));
}

// A batch output: the input's name, with the suffix before its extension, in the output folder.
std::string batchOutputPath(const std::string& folder, const std::string& suffix, const std::string& input) {
    // With folder "out" and suffix "-wet", "in/take.wav" becomes "out/take-wet.wav". Only the last
    // extension is split off, so "a.b.wav" becomes "a.b-wet.wav".
    const std::filesystem::path name = std::filesystem::path(input).filename();
    return (std::filesystem::path(folder) / (name.stem().string() + suffix + name.extension().string())).string();
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Parameter table columns, padded to the widest entry.
void printTable(std::FILE* out, const std::vector<std::vector<std::string>>& rows) {
    // The first pass finds each column's widest entry, growing the list as longer rows appear; the
    // second pads to it. Widths are counted in bytes.
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += ' ';
            line += row[c];
            // The last cell gets no padding, so lines do not end in blanks. Together with the
            // blank put before each cell, columns stand at least two apart.
            if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 1, ' ');
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// The picture's comparison grids are one cell per pixel; the summary needs only the band levels.
constexpr int summaryColumns = 1;
constexpr int summaryRows = 1;

} // namespace

// Keeps the pointer to the interrupt flag rather than its value, so a signal handler can set it
// during a render. The flag and both streams must outlive the command.
RenderCommand::RenderCommand(std::string defaultPluginPath, std::FILE* out, std::FILE* err,
                             const volatile std::sig_atomic_t* interrupted) noexcept
    : defaultPluginPath(std::move(defaultPluginPath)), out(out), err(err), interrupted(interrupted) {}

// Prints the message and hands the code back, so callers can report and return in one statement.
// Only usage errors add the hint about --help, which would not help with a bad file or plug-in.
ExitCode RenderCommand::fail(ExitCode code, const std::string& message) {
    std::fprintf(err, "%s: %s\n", programName, message.c_str());
    if (code == ExitCode::usage) std::fprintf(err, "Try '%s --help' for more information.\n", programName);
    return code;
}

// Loads the plug-in without starting it, since titles, ranges and values can be asked for without
// processing audio.
ExitCode RenderCommand::listParameters(const std::string& pluginPath) {
    std::string error;
    const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(pluginPath, error);
    if (!plugin) return fail(ExitCode::plugin, error);
    const auto& parameters = plugin->parameters();
    std::fprintf(out, "%s: %zu parameter%s\n", plugin->name().c_str(), parameters.size(),
                 parameters.size() == 1 ? "" : "s");
    std::vector<std::vector<std::string>> rows{{"id", "title", "range", "default", "current", "kind"}};
    for (const ParameterDescription& p : parameters) {
        // stepCount is the number of steps between values, so a switch with stepCount 1 is listed
        // as "2 steps"; 0 means continuous.
        std::string kind = p.stepCount == 0 ? "continuous" : std::to_string(p.stepCount + 1) + " steps";
        if (p.id == plugin->bypassParameter()) kind += ", bypass";
        if (p.readOnly()) kind += ", read-only";
        else if (!p.automatable()) kind += ", not automatable";
        // The range is the plug-in's own text for the ends of the normalized scale, 0 and 1, so it
        // reads in the parameter's units.
        rows.push_back({std::to_string(p.id), p.title, plugin->textOf(p.id, 0.0) + " .. " + plugin->textOf(p.id, 1.0),
                        plugin->textOf(p.id, p.defaultNormalized), plugin->textOf(p.id, plugin->currentValue(p.id)),
                        kind});
    }
    printTable(out, rows);
    return ExitCode::done;
}

// Help comes first and needs no plug-in; listing parameters comes next and ignores automation and
// audio files. Anything wrong with the settings ends the run before an output folder or file is
// made.
ExitCode RenderCommand::run(std::span<const std::string_view> arguments) {
    std::string error;
    const std::optional<RenderOptions> parsed = RenderOptions::parse(arguments, error);
    if (!parsed) return fail(ExitCode::usage, error);
    const RenderOptions& options = *parsed;
    if (options.help) {
        std::fputs(std::string(RenderOptions::usage()).c_str(), out);
        return ExitCode::done;
    }
    const std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath : options.pluginPath;
    if (options.listParameters) return listParameters(pluginPath);

    std::vector<AutomationEvent> events;
    // A missing or malformed script counts as a usage error, which keeps the audio file status for
    // the audio and the files written from it.
    if (!options.automationPath.empty()) {
        std::string text;
        if (!readWholeFile(options.automationPath, text, error)) return fail(ExitCode::usage, error);
        auto script = AutomationScript::parse(text, error);
        if (!script) return fail(ExitCode::usage, options.automationPath + ": " + error);
        events = std::move(*script);
    }

    // Every setting is checked once, through the plug-in, before any file is touched: a typo is
    // one message, not one per file.
    std::vector<InitialValue> initial;
    RunSummary summary;
    summary.mode = modeName(options.mode);
    {
        // This instance lives only to the end of the block. It is there to check and caption the
        // settings; no audio passes through it.
        const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(pluginPath, error);
        if (!plugin) return fail(ExitCode::plugin, error);
        summary.pluginName = plugin->name();
        const bool automatesAmount = std::any_of(events.begin(), events.end(), [](const AutomationEvent& e) {
            return e.parameter == AutomatedParameter::amount;
        });
        const bool automatesBypass = std::any_of(events.begin(), events.end(), [](const AutomationEvent& e) {
            return e.parameter == AutomatedParameter::bypass;
        });
        // These two tests are what make the later dereferences of amountParameter() and
        // bypassParameter() valid, here and in renderFile(). They cover the option as well as the
        // script, because either one alone can need the parameter.
        if ((options.amountText || automatesAmount) && !plugin->amountParameter())
            return fail(ExitCode::plugin, plugin->name() + ": has no amount parameter");
        if ((options.bypass || automatesBypass) && !plugin->bypassParameter())
            return fail(ExitCode::plugin, plugin->name() + ": has no bypass parameter");
        // Falls back to the id as a number when no listed parameter has it, so a caption is not
        // left without a name.
        auto titleOf = [&](Steinberg::Vst::ParamID id) {
            for (const ParameterDescription& p : plugin->parameters())
                if (p.id == id) return p.title;
            return std::to_string(id);
        };
        // The plug-in reads the text and its own rendering of the result goes into the caption, so
        // the summary shows the value as understood, not as typed.
        if (options.amountText) {
            const std::optional<double> amount = plugin->amountFromText(*options.amountText);
            if (!amount)
                return fail(ExitCode::usage,
                            "--amount: " + plugin->name() + " does not take '" + *options.amountText + "'");
            initial.push_back({*plugin->amountParameter(), *amount,
                               titleOf(*plugin->amountParameter()) + " " + plugin->textOf(*plugin->amountParameter(), *amount)});
        }
        // Bypass goes in as normalized 1.0, the same value an automation line "bypass on" gets.
        if (options.bypass)
            initial.push_back({*plugin->bypassParameter(), 1.0,
                               titleOf(*plugin->bypassParameter()) + " " + plugin->textOf(*plugin->bypassParameter(), 1.0)});
        // These follow --amount and --bypass in the list, and renderFile() keeps that order when
        // it turns the list into points at sample 0.
        for (const ParameterSetting& setting : options.settings) {
            const ParameterDescription* parameter = plugin->findParameter(setting.name);
            if (parameter == nullptr) {
                // The message lists the titles the plug-in does have, so a misspelt name can be
                // put right without a separate listing.
                std::string titles;
                for (const ParameterDescription& p : plugin->parameters()) titles += (titles.empty() ? "" : ", ") + p.title;
                return fail(ExitCode::usage, "--set: " + plugin->name() + " has no parameter '" + setting.name +
                                                 "' (it has: " + titles + ")");
            }
            if (parameter->readOnly())
                return fail(ExitCode::usage, "--set: " + parameter->title + " is read-only");
            const std::optional<double> value = plugin->valueFromText(parameter->id, setting.text);
            if (!value)
                return fail(ExitCode::usage,
                            "--set: " + parameter->title + " does not take '" + setting.text + "'");
            initial.push_back({parameter->id, *value, parameter->title + " " + plugin->textOf(parameter->id, *value)});
        }
        // Only tests that each amount can be read; the values are dropped, and renderFile()
        // converts the text again with its own instance. The line number points back into the
        // script.
        for (const AutomationEvent& event : events)
            if (event.parameter == AutomatedParameter::amount && !plugin->amountFromText(event.amountText))
                return fail(ExitCode::usage, options.automationPath + ": line " + std::to_string(event.lineNumber) +
                                                 ": " + plugin->name() + " does not take amount '" + event.amountText +
                                                 "'");
        for (const InitialValue& value : initial)
            summary.settingsText += (summary.settingsText.empty() ? "" : ", ") + value.caption;
        // With no explicit settings the summary names the amount the plug-in starts with, so a
        // default render still says what it was made with.
        if (summary.settingsText.empty() && plugin->amountParameter()) {
            const auto id = *plugin->amountParameter();
            summary.settingsText = titleOf(id) + " " + plugin->textOf(id, plugin->currentValue(id));
        }
        if (!events.empty()) summary.settingsText += (summary.settingsText.empty() ? "" : ", ") + std::string("automated");
    }

    // Runs parallel to options.inputPaths: outputs[i] belongs to input i, which the render loop
    // below relies on.
    std::vector<std::string> outputs;
    if (options.batch()) {
        // An existing folder is used as it is; otherwise it is made along with any missing
        // parents. The second check catches a path that is still no folder although no error was
        // given.
        if (std::error_code made; !std::filesystem::is_directory(options.outputFolder, made)) {
            std::filesystem::create_directories(options.outputFolder, made);
            if (made || !std::filesystem::is_directory(options.outputFolder))
                return fail(ExitCode::audioFile, options.outputFolder + ": cannot be made a folder" +
                                                     (made ? ": " + made.message() : std::string()));
        }
        for (const std::string& input : options.inputPaths)
            outputs.push_back(batchOutputPath(options.outputFolder, options.outputSuffix, input));
    } else {
        outputs.push_back(options.outputPath);
    }

    // One bar over every file: their lengths are read from their headers first.
    double totalSeconds = 0.0;
    // Lengths are added in seconds because rates can differ: 441000 frames at 44100 Hz and 480000
    // at 48000 Hz count 10 s each. A file that cannot be opened adds nothing.
    for (const std::string& input : options.inputPaths) {
        std::string ignored; // an unreadable file is reported when its turn comes
        if (const auto reader = AudioFileReader::open(input, ignored))
            totalSeconds += static_cast<double>(reader->frames()) / reader->sampleRate();
    }
    ProgressBar bar(err, totalSeconds, ProgressBar::isTerminal(err));

    // Audio seconds rendered by the files before the current one, which is where its part of the
    // shared bar begins.
    double secondsBefore = 0.0;
    for (std::size_t i = 0; i < options.inputPaths.size(); ++i) {
        FileResult result =
            renderFile(options, pluginPath, initial, events, options.inputPaths[i], outputs[i],
                                       summary.settingsText, bar, secondsBefore);
        // The bar goes before anything is printed, so messages and result lines start on a clean
        // line. The next file's first update brings it back.
        bar.finish();
        // Ends the whole run, batch or not: the remaining inputs are not started, and the batch
        // totals and JSON are skipped.
        if (result.code == ExitCode::interrupted) {
            summary.files.push_back(std::move(result));
            return fail(ExitCode::interrupted, "interrupted; no output written");
        }
        // A batch reports the failure and goes on with the next file; a single render returns its
        // code at once, before the JSON is written.
        if (!result.done()) {
            std::fprintf(err, "%s: %s\n", programName, result.error.c_str());
            if (!options.batch()) {
                if (result.code == ExitCode::usage)
                    std::fprintf(err, "Try '%s --help' for more information.\n", programName);
                return result.code;
            }
        } else {
            // Samples to milliseconds at the file's own rate: 480 samples at 48000 Hz are 10 ms.
            const double latencyMs = 1000.0 * static_cast<double>(result.latencySamples) / result.sampleRate;
            std::fprintf(out, "%s: %.3f s, %d Hz, %d channel%s, latency %lld samples (%.1f ms), %.1fx real time (%s)\n",
                         result.outputPath.c_str(), result.seconds, result.sampleRate, result.channels,
                         result.channels == 1 ? "" : "s", static_cast<long long>(result.latencySamples), latencyMs,
                         result.speed(), summary.mode.c_str());
            secondsBefore += result.seconds;
        }
        // Output to a pipe or file is buffered in full, so without the flush the lines of a long
        // batch would show up late.
        std::fflush(out);
        summary.files.push_back(std::move(result));
    }

    // Failed files stay in summary.files, so the success count is the size less the failures: 5
    // files with 2 failures print "3 of 5". A wall time of 0 prints a speed of 0 instead of
    // dividing by it.
    if (options.batch()) {
        double audio = 0.0, wall = 0.0;
        for (const FileResult& file : summary.files) {
            audio += file.seconds;
            wall += file.wallSeconds;
        }
        std::fprintf(out, "%d of %zu files rendered, %d failed: %.1f s of audio in %.1f s (%.1fx real time)\n",
                     static_cast<int>(summary.files.size()) - summary.failures(), summary.files.size(),
                     summary.failures(), audio, wall, wall > 0.0 ? audio / wall : 0.0);
    }
    // Written last, when every result is in. If this fails, its status replaces the one the
    // renders would have given.
    if (!options.jsonPath.empty() && !writeWholeFile(options.jsonPath, summary.toJson(), error))
        return fail(ExitCode::audioFile, error);
    return summary.exitCode();
}

// Renders one input from start to finish and reports through the returned FileResult instead of
// printing, so run() can decide whether a failure ends the run. The steps depend on each other:
// the reader supplies the rate and channels for the plug-in, the started plug-in supplies the
// latency for the loop, and measuring needs the committed output.
FileResult RenderCommand::renderFile(const RenderOptions& options, const std::string& pluginPath,
                                     const std::vector<InitialValue>& initial,
                                     const std::vector<AutomationEvent>& events, const std::string& inputPath,
                                     const std::string& outputPath, const std::string& settingsText, ProgressBar& bar,
                                     double secondsBefore) {
    FileResult result;
    result.inputPath = inputPath;
    result.outputPath = outputPath;
    // Returns a copy of the result as filled so far, so a failure still carries the paths and
    // whatever figures were known by then.
    auto failed = [&result](ExitCode code, std::string message) {
        result.code = code;
        result.error = std::move(message);
        return result;
    };
    std::string error;

    const std::unique_ptr<AudioFileReader> reader = AudioFileReader::open(inputPath, error);
    if (!reader) return failed(ExitCode::audioFile, error);
    // The finished output would take the input's place, and the original would be gone. Compared as
    // files, so another spelling of the path, a link or a hard link is caught too.
    if (std::error_code notSame; std::filesystem::equivalent(inputPath, outputPath, notSame))
        return failed(ExitCode::usage, outputPath + ": is the input file; the output needs a name of its own");
    const double sampleRate = reader->sampleRate();
    result.sampleRate = reader->sampleRate();
    result.channels = reader->channels();

    // A fresh instance per file, so each render is the one it would be on its own.
    const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(pluginPath, error);
    if (!plugin) return failed(ExitCode::plugin, error);

    // Settings and automation become sample-stamped points; initial settings at sample 0 come first,
    // so automation at time 0 overrides them.
    std::vector<ParameterPoint> points;
    for (const InitialValue& value : initial) points.push_back({0, value.id, value.normalized});
    for (const AutomationEvent& event : events) {
        // Done per file because the sample depends on its rate: 1.5 s is sample 72000 at 48000 Hz
        // but 66150 at 44100 Hz.
        const std::int64_t sample = sampleAt(event.seconds, sampleRate);
        if (event.parameter == AutomatedParameter::bypass) {
            points.push_back({sample, *plugin->bypassParameter(), event.bypassOn ? 1.0 : 0.0});
            continue;
        }
        // Checked before the first file; the same plug-in reads the same text the same way.
        points.push_back({sample, *plugin->amountParameter(), plugin->amountFromText(event.amountText).value_or(0.5)});
    }

    // Mode, sample width, block size, rate and channels appear again in the loop's settings below.
    // Both must agree, since the loop drives the plug-in with what it was started for; change them
    // together.
    const RenderPlugin::Setup setup{options.mode, options.sampleBits, options.blockSize, sampleRate,
                                    reader->channels()};
    if (!plugin->start(setup, error)) return failed(ExitCode::plugin, error);
    const std::int64_t latency = plugin->latencySamples();
    result.latencySamples = latency;

    // The output takes the input's format, channels and rate. Created only once the plug-in has
    // started, so a refused setup does not touch the output folder.
    const std::unique_ptr<AudioFileWriter> writer =
        AudioFileWriter::create(outputPath, reader->format(), reader->channels(), reader->sampleRate(), error);
    if (!writer) return failed(ExitCode::audioFile, error);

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

    // The callback gets frames done in this file and adds the seconds of earlier files, so the bar
    // moves on across the batch. The interrupt flag goes in as a pointer for the loop to look at
    // while it runs.
    const RenderLoop::Outcome outcome = loop.run(
        *plugin, *reader, *writer,
        [&bar, secondsBefore, sampleRate](std::int64_t done) {
            bar.update(secondsBefore + static_cast<double>(done) / sampleRate);
        },
        interrupted);
    // Placed before the status is looked at, so the plug-in is stopped whether the loop finished,
    // failed or was interrupted.
    plugin->stop();

    // Only a finished loop reaches commit(). The other cases return with the writer uncommitted,
    // and its destruction removes the temporary file.
    switch (outcome.status) {
    case RenderLoop::Status::done: break;
    case RenderLoop::Status::audioFileError: return failed(ExitCode::audioFile, outcome.error);
    case RenderLoop::Status::pluginError: return failed(ExitCode::plugin, outcome.error);
    case RenderLoop::Status::interrupted: return failed(ExitCode::interrupted, "interrupted");
    }
    // Must come before measuring: until the rename, the output path holds no file or an older one.
    if (!writer->commit(error)) return failed(ExitCode::audioFile, error);
    // Length is taken from the input frames, so the speed and batch totals count source audio.
    result.seconds = static_cast<double>(outcome.inputFrames) / sampleRate;
    result.wallSeconds = outcome.wallSeconds;

    // The picture and the figures come from the files as written: what a listener gets.
    const bool report = !options.reportPath.empty();
    if (report || !options.jsonPath.empty()) {
        // With the latency kept, the output runs behind the input by that many samples, and the
        // comparison needs the shift to line them up; otherwise it starts at 0.
        const std::int64_t offset = options.keepLatency ? latency : 0;
        // A report needs a grid the size of its panels, while JSON alone makes do with a single
        // cell. One measurement serves both when both are asked for.
        result.comparison =
            RenderComparison::measure(inputPath, outputPath, offset, report ? ReportLayout::panelWidth : summaryColumns,
                                      report ? ReportLayout::panelHeight : summaryRows, error);
        if (!result.comparison) return failed(ExitCode::audioFile, error);
    }
    if (report) {
        const ReportCaption caption{fileName(inputPath), plugin->name(), settingsText,
                                    1000.0 * static_cast<double>(latency) / sampleRate};
        // The output is already committed here, so a report that cannot be written marks the file
        // as failed but leaves the rendered audio in place, as the message says.
        if (!writeRenderReport(options.reportPath, *result.comparison, caption, error))
            return failed(ExitCode::audioFile, error + " (the render itself is written)");
    }
    return result;
}

} // namespace tovin::render
