#pragma once
// What a run of the renderer did, file by file, for the summary lines and for scripts (--json).

#include "tools/render/ExitCode.h"
#include "tools/render/RenderComparison.h"
#include "tools/render/RemovalMeter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovin::render {

struct FileResult {
    std::string inputPath;
    std::string outputPath;
    ExitCode code = ExitCode::done;
    std::string error; // empty when done
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0.0;     // of audio rendered
    double wallSeconds = 0.0; // spent rendering
    std::int64_t latencySamples = 0;
    int outputFormat = 0;                       // libsndfile's format of the file written
    std::string note;                           // said beside the summary line: the container narrowed the samples
    Removal removal;                            // what the render took away
    std::optional<RenderComparison> comparison; // with --json or --report

    bool done() const noexcept { return code == ExitCode::done; }
    double speed() const noexcept { return wallSeconds > 0.0 ? seconds / wallSeconds : 0.0; }
};

struct RunSummary {
    std::string pluginName;
    std::string settingsText;
    std::string mode;
    std::vector<FileResult> files;
    bool interrupted = false;    // stopped by a signal: files holds what was done
    double elapsedSeconds = 0.0; // of the whole run, renders at once counted once

    // The exit status of the whole run: done, or the first failure's.
    ExitCode exitCode() const noexcept;
    int failures() const noexcept;
    // The summary as a JSON document (UTF-8, indented).
    std::string toJson() const;
};

} // namespace tovin::render
