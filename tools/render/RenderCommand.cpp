/*
 * Carries out one command line of the renderer: it answers help, version or a parameter listing,
 * or else checks every output name and setting and then renders the files. run() gathers the
 * checked settings in one Job, which renderFile() reads for each file, and passes the job runner
 * one callback that prints results and one that moves the bar. The results also form the summary
 * behind the JSON file and the exit code. In renderFile() one lock guards making, starting and
 * destroying a plug-in instance, while the audio loop runs outside it.
 */
#include "tools/render/RenderCommand.h"

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/AudioFormat.h"
#include "tools/render/AutomationScript.h"
#include "tools/render/ParameterVocabulary.h"
#include "tools/render/PluginSearch.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderJobs.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderPlugin.h"
#include "tools/render/RenderReport.h"

#include "tools/host/PluginModule.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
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

// fread returns 0 both at the end and on an error, so ferror decides afterwards which it was. On
// failure text may hold the part read so far.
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
    // Kept before fclose, which may set errno itself.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot be read: " + std::strerror(readError);
        return false;
    }
    return true;
}

// The file is closed whether or not the write succeeded, and the close is checked too: it flushes
// what is still buffered, so a full disk may show only there.
bool writeWholeFile(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // If the write fell short its own errno is reported; if only the close failed, the errno of
    // fclose is.
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        error = path + ": cannot be written: " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

// The sample at which a time in seconds falls, rounded to the nearest. Times far beyond any file
// are held at a sample no render reaches rather than overflowing.
std::int64_t sampleAt(double seconds, double sampleRate) noexcept {
    constexpr double unreachable = 4.0e18; // well inside int64, centuries past any input
    // The limit is applied while the value is still a double, because converting one too large for
    // int64 is undefined. At 44100 Hz, 0.5 s gives sample 22050.
    return static_cast<std::int64_t>(std::min(std::round(seconds * sampleRate), unreachable));
}

// A batch output: the input's name, with the suffix before its extension, in the output folder.
std::string batchOutputPath(const std::string& folder, const std::string& suffix, const std::string& input) {
    // Only the last extension moves behind the suffix: folder out, suffix -dry and input
    // takes/a.b.wav give out/a.b-dry.wav.
    const std::filesystem::path name = std::filesystem::path(input).filename();
    return (std::filesystem::path(folder) / (name.stem().string() + suffix + name.extension().string())).string();
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Parameter table columns, padded to the widest entry.
void printTable(std::FILE* out, const std::vector<std::vector<std::string>>& rows) {
    // Two passes: the first finds each column's width, the second prints. Rows may differ in
    // length; a column gets its width when a row first reaches it.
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
            // The padding fills the column and adds one space, and the next cell brings another,
            // so columns stand at least two spaces apart. The last cell is not padded, which keeps
            // line ends free of blanks.
            if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 1, ' ');
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// The picture's comparison grids are one cell per pixel; the summary needs only the band levels.
constexpr int summaryColumns = 1;
constexpr int summaryRows = 1;

} // namespace

RenderCommand::RenderCommand(std::vector<std::string> pluginPlaces, std::string bundleName, std::FILE* out,
                             std::FILE* err, const InterruptFlag* interrupted) noexcept
    : pluginPlaces(std::move(pluginPlaces)), bundleName(std::move(bundleName)), out(out), err(err),
      interrupted(interrupted) {}

// Prints the message and hands the code back, so that a caller can report and leave in one return
// statement.
ExitCode RenderCommand::fail(ExitCode code, const std::string& message) {
    std::fprintf(err, "%s: %s\n", programName, message.c_str());
    if (code == ExitCode::usage) std::fprintf(err, "Try '%s --help' for more information.\n", programName);
    return code;
}

// A path given by the user is returned unchecked; loading it shows whether it is any good. When
// the search fails the message is already printed here, so callers return ExitCode::plugin for an
// empty path without a message of their own.
std::string RenderCommand::pluginPathFor(const RenderOptions& options) {
    if (!options.pluginPath.empty()) return options.pluginPath;
    if (const std::optional<std::string> found = PluginSearch::first(pluginPlaces)) return *found;
    fail(ExitCode::plugin, PluginSearch::notFound(bundleName, pluginPlaces));
    return {};
}

// The program's own line goes out before the plug-in is looked for, so it appears even when the
// plug-in is not found or does not load.
ExitCode RenderCommand::printVersion(const RenderOptions& options) {
    std::fprintf(out, "%s %s\n", programName, TOVIN_RENDER_VERSION);
    const std::string pluginPath = pluginPathFor(options);
    if (pluginPath.empty()) return ExitCode::plugin;
    std::string error;
    const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(pluginPath, error);
    if (!plugin) return fail(ExitCode::plugin, error);
    std::fprintf(out, "%s %s (%s)\n", plugin->name().c_str(), plugin->version().c_str(), pluginPath.c_str());
    return ExitCode::done;
}

ExitCode RenderCommand::listParameters(const std::string& pluginPath) {
    std::string error;
    const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::load(pluginPath, error);
    if (!plugin) return fail(ExitCode::plugin, error);
    const auto& parameters = plugin->parameters();
    std::fprintf(out, "%s: %zu parameter%s\n", plugin->name().c_str(), parameters.size(),
                 parameters.size() == 1 ? "" : "s");
    // The headings are an ordinary first row, so they count towards the column widths.
    std::vector<std::vector<std::string>> rows{{"id", "title", "short", "range", "default", "current", "kind"}};
    ParameterVocabulary vocabulary(*plugin);
    for (const ParameterDescription& p : parameters) {
        // Steps lie between positions, hence the plus one: a switch with stepCount 1 is shown as
        // "2 steps".
        std::string kind = p.stepCount == 0 ? "continuous" : std::to_string(p.stepCount + 1) + " steps";
        // A plug-in without a bypass gives an empty optional, which equals no id.
        if (p.id == plugin->bypassParameter()) kind += ", bypass";
        if (p.readOnly()) kind += ", read-only";
        else if (!p.automatable()) kind += ", not automatable";
        rows.push_back({std::to_string(p.id), p.title, p.shortTitle.empty() ? "-" : p.shortTitle,
                        vocabulary.accepted(p), plugin->textOf(p.id, p.defaultNormalized),
                        plugin->textOf(p.id, plugin->currentValue(p.id)), kind});
    }
    printTable(out, rows);
    return ExitCode::done;
}

ExitCode RenderCommand::run(std::span<const std::string_view> arguments) {
    // Taken before parsing, so the elapsed time in the summary includes loading the plug-in and
    // checking the settings.
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    const std::optional<RenderOptions> parsed = RenderOptions::parse(arguments, error);
    if (!parsed) return fail(ExitCode::usage, error);
    const RenderOptions& options = *parsed;
    // Answered before the plug-in is looked for, so help works without one installed.
    if (options.help) {
        std::fputs(RenderOptions::usage().c_str(), out);
        return ExitCode::done;
    }
    if (options.version) return printVersion(options);
    const std::string pluginPath = pluginPathFor(options);
    if (pluginPath.empty()) return ExitCode::plugin;
    if (options.listParameters) return listParameters(pluginPath);

    std::vector<AutomationEvent> events;
    // A script that cannot be read or parsed ends the run as a usage error, before the plug-in is
    // loaded.
    if (!options.automationPath.empty()) {
        std::string text;
        if (!readWholeFile(options.automationPath, text, error)) return fail(ExitCode::usage, error);
        auto script = AutomationScript::parse(text, error);
        if (!script) return fail(ExitCode::usage, options.automationPath + ": " + error);
        events = std::move(*script);
    }

    // Outputs are named and checked before anything is loaded or rendered: a batch that would write
    // one file over another, or a name whose container is unknown, is refused whole.
    std::vector<std::string> outputs;
    // outputs runs parallel to inputPaths: renderFile() uses one index for both, so the order must
    // stay the same.
    if (options.batch()) {
        for (const std::string& input : options.inputPaths)
            outputs.push_back(batchOutputPath(options.outputFolder, options.outputSuffix, input));
    } else {
        outputs.push_back(options.outputPath);
    }
    for (const std::string& output : outputs)
        if (AudioFormat::containerForName(output) == 0)
            return fail(ExitCode::usage, output + ": the output's extension names its container: .wav, .flac, "
                                                  ".aif, .aiff or .aifc");
    if (options.batch()) {
        // Maps each resolved output path to the index of the first input that claims it, so the
        // refusal can name both inputs. With the folder out, a/x.wav and b/x.wav both lead to
        // out/x.wav.
        std::map<std::string, std::size_t> claimed;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // The names as they will be, links resolved, so that two spellings of one folder meet.
            std::error_code ignored;
            // absolute() comes first so that relative and full spellings compare equal.
            // weakly_canonical() then resolves the part of the path that exists and only tidies
            // the rest, as an output need not exist yet.
            const std::string key =
                std::filesystem::weakly_canonical(std::filesystem::absolute(outputs[i], ignored), ignored).string();
            // emplace leaves an existing entry alone, so when fresh is false, at still points to
            // the earlier input.
            const auto [at, fresh] = claimed.emplace(key, i);
            if (!fresh)
                return fail(ExitCode::usage,
                            outputs[i] + " would be written for both " + options.inputPaths[at->second] + " and " +
                                options.inputPaths[i] +
                                "; render one of them in a run of its own (another --out-dir or --suffix)");
        }
    }

    // Every setting is checked once, through the plug-in, before any file is touched: a typo is
    // one message, not one per file. The module stays loaded for every render.
    Job job{options, RenderPlugin::loadModule(pluginPath, error), pluginPath, {}, {}, outputs};
    if (!job.module) return fail(ExitCode::plugin, error);
    RunSummary summary;
    summary.mode = modeName(options.mode);
    {
        // A trial instance for checking settings and reading names and texts. It lives only in
        // this block and is gone before the renders create their own.
        const std::unique_ptr<RenderPlugin> plugin = RenderPlugin::create(job.module, pluginPath, error);
        if (!plugin) return fail(ExitCode::plugin, error);
        summary.pluginName = plugin->name();
        ParameterVocabulary vocabulary(*plugin);
        std::vector<std::string> captions;
        auto describedAs = [&](Steinberg::Vst::ParamID id) -> const ParameterDescription* {
            for (const ParameterDescription& p : plugin->parameters())
                if (p.id == id) return &p;
            return nullptr;
        };
        // The parameter given, or else the one the name means.
        auto setting = [&](const std::string& where, const ParameterDescription* parameter, std::string_view name,
                           std::string_view text, double seconds, bool automated) -> std::optional<ExitCode> {
            // A returned code means failure with the message already printed, so the callers below
            // just pass it on; nullopt means the value was added to job.values.
            if (parameter == nullptr) parameter = vocabulary.find(name, error);
            if (parameter == nullptr) return fail(ExitCode::usage, where + error);
            if (parameter->readOnly()) return fail(ExitCode::usage, where + parameter->title + " is read-only");
            if (automated && !parameter->automatable())
                return fail(ExitCode::usage, where + parameter->title + " cannot be automated");
            const std::optional<double> value = vocabulary.value(*parameter, text, error);
            if (!value) return fail(ExitCode::usage, where + error);
            job.values.push_back({seconds, parameter->id, *value});
            // The caption uses the plug-in's text for the accepted value, not what the user typed.
            // Automated values get no caption each; one word, "automated", stands for them all.
            if (!automated) captions.push_back(parameter->title + " " + plugin->textOf(parameter->id, *value));
            return std::nullopt;
        };
        // Both roles are checked before the optionals are dereferenced below. A missing one is a
        // plug-in error, since the same option may suit another plug-in.
        if (options.amountText && !plugin->amountParameter())
            return fail(ExitCode::plugin, plugin->name() + ": has no amount parameter");
        if (options.bypass && !plugin->bypassParameter())
            return fail(ExitCode::plugin, plugin->name() + ": has no bypass parameter");
        // The order of these groups matters, as job.values keeps it: amount, bypass, --set, then
        // automation. For values at time 0 the last one holds, so a --set of the amount parameter
        // overrides --amount wherever the two stood on the command line.
        if (options.amountText)
            if (auto failed = setting("--amount: ", describedAs(*plugin->amountParameter()), {}, *options.amountText,
                                      0.0, false))
                return *failed;
        if (options.bypass)
            if (auto failed = setting("--bypass: ", describedAs(*plugin->bypassParameter()), {}, "on", 0.0, false))
                return *failed;
        for (const ParameterSetting& s : options.settings)
            if (auto failed = setting("--set: ", nullptr, s.name, s.text, 0.0, false)) return *failed;
        for (const AutomationEvent& event : events)
            if (auto failed = setting(options.automationPath + ": line " + std::to_string(event.lineNumber) + ": ",
                                      nullptr, event.parameter, event.valueText, event.seconds, true))
                return *failed;
        for (const std::string& caption : captions)
            summary.settingsText += (summary.settingsText.empty() ? "" : ", ") + caption;
        // Without fixed settings the text shows where the amount stands now, so a run with only
        // automation reads like "Amount 50 %, automated".
        if (summary.settingsText.empty() && plugin->amountParameter()) {
            const auto id = *plugin->amountParameter();
            if (const ParameterDescription* knob = describedAs(id))
                summary.settingsText = knob->title + " " + plugin->textOf(id, plugin->currentValue(id));
        }
        if (!events.empty()) summary.settingsText += (summary.settingsText.empty() ? "" : ", ") + std::string("automated");
        job.settingsText = summary.settingsText;
        if (const auto amount = plugin->amountParameter()) {
            const ParameterDescription* knob = describedAs(*amount);
            // Decides whether an unchanged file gets the hint about Auto: only if the plug-in
            // words the amount's default as exactly "Auto".
            job.blameAuto = knob != nullptr && plugin->textOf(*amount, knob->defaultNormalized) == "Auto";
            // What holds from the first sample: the last value given for time 0, as in the render.
            bool dry = false, bypassed = false;
            for (const TimedValue& value : job.values) {
                // Later automation does not alter the state at the start, so only values at time 0
                // are looked at.
                if (value.seconds != 0.0) continue;
                // There is no early exit: each further value at time 0 replaces the verdict.
                // Amount 0 followed by amount 0.5 ends with dry false.
                if (value.id == *amount) dry = value.normalized == 0.0;
                if (value.id == plugin->bypassParameter()) bypassed = value.normalized == 1.0;
            }
            // With the amount at 0 or the effect bypassed, an unchanged file is what was asked
            // for, and the hint would mislead.
            if (dry || bypassed) job.blameAuto = false;
        }
    }

    // Made only after every setting has passed, so a refused command leaves no empty folder
    // behind.
    if (options.batch()) {
        if (std::error_code made; !std::filesystem::is_directory(options.outputFolder, made)) {
            std::filesystem::create_directories(options.outputFolder, made);
            // The folder is looked for again after creating it; if it is absent although no error
            // was given, the message simply has no reason attached.
            if (made || !std::filesystem::is_directory(options.outputFolder))
                return fail(ExitCode::audioFile, options.outputFolder + ": cannot be made a folder" +
                                                     (made ? ": " + made.message() : std::string()));
        }
    }

    // One bar over every file: their lengths are read from their headers first.
    double totalSeconds = 0.0;
    // Summed in seconds because rates may differ: 96000 frames at 48000 Hz add 2 s. A file that
    // does not open adds nothing.
    for (const std::string& input : options.inputPaths) {
        std::string ignored; // an unreadable file is reported when its turn comes
        if (const auto reader = AudioFileReader::open(input, ignored))
            totalSeconds += static_cast<double>(reader->frames()) / reader->sampleRate();
    }
    ProgressBar bar(err, totalSeconds, ProgressBar::isTerminal(err));

    bool stopSingle = false; // a single render's failure ends the run at once
    ExitCode singleCode = ExitCode::done;
    auto finished = [&](std::size_t, const FileResult& result) {
        // The bar goes first, so that the lines printed below start on a clean line.
        bar.finish();
        // Nothing is printed per interrupted file; one message after the run speaks for all of
        // them.
        if (result.code == ExitCode::interrupted) return;
        if (!result.done()) {
            std::fprintf(err, "%s: %s\n", programName, result.error.c_str());
            // In a batch a failure is only printed here and counted later from the summary. A
            // single render also keeps its code for run() to return.
            if (!options.batch()) {
                if (result.code == ExitCode::usage)
                    std::fprintf(err, "Try '%s --help' for more information.\n", programName);
                stopSingle = true;
                singleCode = result.code;
            }
        } else {
            if (!result.note.empty()) std::fprintf(err, "%s: %s\n", programName, result.note.c_str());
            // For example, 2048 samples at 48000 Hz are 42.7 ms.
            const double latencyMs = 1000.0 * static_cast<double>(result.latencySamples) / result.sampleRate;
            // Both texts fit with room to spare: the level is held within -200 to 200 dB and the
            // share within 0 to 1, and the longer fixed text has about 50 characters.
            char removed[128];
            if (result.removal.changed)
                std::snprintf(removed, sizeof removed, "removed %.1f dB over %.0f%% of the file",
                              result.removal.removedDb, 100.0 * result.removal.changedShare);
            else
                std::snprintf(removed, sizeof removed, "nothing was changed%s",
                              job.blameAuto ? " (Auto found nothing to reduce?)" : "");
            std::fprintf(out,
                         "%s: %.3f s, %d Hz, %d channel%s, latency %lld samples (%.1f ms), %.1fx real time (%s); %s\n",
                         result.outputPath.c_str(), result.seconds, result.sampleRate, result.channels,
                         result.channels == 1 ? "" : "s", static_cast<long long>(result.latencySamples), latencyMs,
                         result.speed(), summary.mode.c_str(), removed);
        }
        // Lets a reader of a pipe or log see each file as it finishes instead of when the buffer
        // fills.
        std::fflush(out);
    };
    // A count of 0 or less means as many jobs as there are available cores.
    const int jobs = options.jobs > 0 ? options.jobs : RenderJobs::availableCores();
    // The lambdas hold references to job, bar and summary, so these must live until the call
    // returns. The result and progress callbacks both touch the bar without a lock and must not
    // run at the same time.
    summary.files = RenderJobs::run(
        options.inputPaths.size(), jobs,
        [&](std::size_t index, std::atomic<double>& secondsDone) { return renderFile(job, index, secondsDone); },
        finished, [&](double secondsDone) { bar.update(secondsDone); }, interrupted);
    // A progress update may have redrawn the bar since the last result.
    bar.finish();
    summary.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const int written = static_cast<int>(
        std::count_if(summary.files.begin(), summary.files.end(), [](const FileResult& f) { return f.done(); }));
    summary.interrupted = interruptRequested(interrupted);
    // Tested before a single render's failure, so an interrupt decides the exit code. A JSON file
    // that cannot be written is reported here, but the run still ends as interrupted.
    if (summary.interrupted) {
        // What was finished stays, and so does the account of it.
        if (!options.jsonPath.empty() && !writeWholeFile(options.jsonPath, summary.toJson(), error))
            fail(ExitCode::audioFile, error);
        if (!options.batch()) return fail(ExitCode::interrupted, "interrupted; no output written");
        return fail(ExitCode::interrupted, "interrupted: " + std::to_string(written) + " of " +
                                               std::to_string(options.inputPaths.size()) + " written");
    }
    // Leaves before the JSON file is written; the error itself was printed when the result came
    // in.
    if (stopSingle) return singleCode;

    if (options.batch()) {
        // The speed sets the audio of all files against the wall time of the whole run, so
        // parallel jobs raise it: 600 s of audio in 60 s is 10.0x. A wall time of 0 prints 0.0
        // instead of dividing by it.
        double audio = 0.0;
        for (const FileResult& file : summary.files) audio += file.seconds;
        const double wall = summary.elapsedSeconds;
        std::fprintf(out, "%d of %zu files rendered, %d failed: %.1f s of audio in %.1f s (%.1fx real time)\n", written,
                     summary.files.size(), summary.failures(), audio, wall, wall > 0.0 ? audio / wall : 0.0);
    }
    // Failing here gives an audio file error even if every render succeeded.
    if (!options.jsonPath.empty() && !writeWholeFile(options.jsonPath, summary.toJson(), error))
        return fail(ExitCode::audioFile, error);
    return summary.exitCode();
}

// May run on several threads at once, so reader, writer, plug-in and meter are its own and job is
// only read. Nothing is printed here: errors travel in the result to the callback in run().
FileResult RenderCommand::renderFile(const Job& job, std::size_t index, std::atomic<double>& secondsDone) {
    const RenderOptions& options = job.options;
    const std::string& inputPath = options.inputPaths[index];
    const std::string& outputPath = job.outputs[index];
    FileResult result;
    result.inputPath = inputPath;
    result.outputPath = outputPath;
    // Returns a copy of the result, so the paths and whatever else was filled in before the
    // failure go with it.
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
    // The container is known at this point, because run() has refused output names without one.
    result.outputFormat = AudioFormat::outputFormat(reader->format(), AudioFormat::containerForName(outputPath));
    // The substr skips the container's name and the two characters after it, leaving the sample
    // wording of the input's format. It relies on describe() beginning that way; a text shorter
    // than that would make substr throw.
    if (AudioFormat::narrows(result.outputFormat, reader->format()))
        result.note =
            outputPath + ": " + std::string(AudioFormat::containerName(result.outputFormat)) + " has no " +
            AudioFormat::describe(reader->format()).substr(AudioFormat::containerName(reader->format()).size() + 2) +
            " samples; written as " + AudioFormat::describe(result.outputFormat);

    // A fresh instance per file, so each render is the one it would be on its own. Set up as a
    // host's main thread would, one instance at a time; only the processing runs side by side.
    std::unique_ptr<RenderPlugin> plugin;
    std::int64_t latency = 0;
    {
        // Held over creation, start and the latency query, and let go at the end of the block so
        // that other files can set up while this one renders.
        const std::lock_guard lock(hostCalls);
        plugin = RenderPlugin::create(job.module, job.pluginPath, error);
        if (!plugin) return failed(ExitCode::plugin, error);
        const RenderPlugin::Setup setup{options.mode, options.sampleBits, options.blockSize, sampleRate,
                                        reader->channels()};
        if (!plugin->start(setup, error)) {
            // Destroyed while the lock is still held. Left to the unique_ptr, it would go only
            // after the lock, which belongs to the inner block, had been released.
            plugin.reset();
            return failed(ExitCode::plugin, error);
        }
        latency = plugin->latencySamples();
    }
    // Copied because the report needs the name after the instance is gone.
    const std::string pluginName = plugin->name();
    // Stopped and destroyed under the same rule, whichever way this function is left.
    auto release = [&] {
        // Has to be called before every later return, and plugin is null afterwards. Leaving the
        // destruction to the end of the function would do it without the lock.
        const std::lock_guard lock(hostCalls);
        plugin.reset();
    };
    result.latencySamples = latency;

    // Settings at sample 0 come first, so automation at time 0 overrides them.
    std::vector<ParameterPoint> points;
    // Job keeps times in seconds because the sample depends on the file's rate: 2 s is sample
    // 88200 at 44100 Hz but 96000 at 48000 Hz.
    for (const TimedValue& value : job.values)
        points.push_back({sampleAt(value.seconds, sampleRate), value.id, value.normalized});

    // Created only once the plug-in has started, so a plug-in that fails to start never gets as
    // far as the output. The input's tags are handed on to it.
    const std::unique_ptr<AudioFileWriter> writer = AudioFileWriter::create(
        outputPath, result.outputFormat, reader->channels(), reader->sampleRate(), error, reader->tags());
    if (!writer) {
        release();
        return failed(ExitCode::audioFile, error);
    }

    // With a latency of 2048 and blocks of 512, the meter has room for 2560 waiting input frames.
    // If the latency is kept in the output, it passes over the first 2048 output frames, which
    // belong to no input.
    RemovalMeter removal(reader->channels(), sampleRate, options.keepLatency ? latency : 0, latency + options.blockSize,
                         reader->frames());
    RenderLoop::Settings settings;
    settings.blockSize = options.blockSize;
    settings.channels = reader->channels();
    settings.sampleRate = sampleRate;
    settings.mode = options.mode;
    settings.sampleBits = options.sampleBits;
    settings.paced = options.paced();
    settings.keepLatency = options.keepLatency;
    settings.latencySamples = latency;
    // Only a pointer is handed over, so the meter must outlive the loop; its result is read after
    // the loop has ended.
    settings.removal = &removal;
    RenderLoop loop(settings, std::move(points));

    const RenderLoop::Outcome outcome = loop.run(
        *plugin, *reader, *writer,
        [&secondsDone, sampleRate](std::int64_t done) {
            // Frames become seconds, the unit of the bar's total. The number stands alone and
            // announces no other data, so relaxed order is enough.
            secondsDone.store(static_cast<double>(done) / sampleRate, std::memory_order_relaxed);
        },
        interrupted);
    // Done before the status is looked at, so every branch below may return directly, and the
    // instance is not kept through the commit and the measuring.
    release();

    switch (outcome.status) {
    case RenderLoop::Status::done: break;
    case RenderLoop::Status::audioFileError: return failed(ExitCode::audioFile, outcome.error);
    case RenderLoop::Status::pluginError: return failed(ExitCode::plugin, outcome.error);
    case RenderLoop::Status::interrupted: return failed(ExitCode::interrupted, "interrupted");
    }
    // The only commit: a render that failed or was interrupted has returned above without it.
    if (!writer->commit(error)) return failed(ExitCode::audioFile, error);
    // Counted from the frames the loop took in, not from the length in the header.
    result.seconds = static_cast<double>(outcome.inputFrames) / sampleRate;
    result.wallSeconds = outcome.wallSeconds;
    result.removal = removal.result();

    // The picture and the figures come from the files as written: what a listener gets.
    const bool report = !options.reportPath.empty();
    // JSON alone needs the figures but no picture, so it measures on a grid of one cell; a report
    // asks for the full panel size.
    if (report || !options.jsonPath.empty()) {
        // A kept latency shifts the output against the input, and the comparison has to allow for
        // it; otherwise the two start together.
        const std::int64_t offset = options.keepLatency ? latency : 0;
        result.comparison =
            RenderComparison::measure(inputPath, outputPath, offset, report ? ReportLayout::panelWidth : summaryColumns,
                                      report ? ReportLayout::panelHeight : summaryRows, error);
        // The output is already committed here, so the file stays although its result counts as
        // failed.
        if (!result.comparison) return failed(ExitCode::audioFile, error);
    }
    if (report) {
        const ReportCaption caption{fileName(inputPath), pluginName, job.settingsText,
                                    1000.0 * static_cast<double>(latency) / sampleRate};
        // The added words tell the user that only the report is lacking.
        if (!writeRenderReport(options.reportPath, *result.comparison, caption, error))
            return failed(ExitCode::audioFile, error + " (the render itself is written)");
    }
    return result;
}

} // namespace tovin::render
