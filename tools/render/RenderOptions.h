#pragma once
// The renderer's command line: what to render, through which plug-in and how. Parsing is pure (no
// files are touched), so every rule here is checked before anything is opened.

#include "stage/StageLimits.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {

// How the plug-in is told it is driven: the VST 3 process modes.
enum class ProcessingMode { offline, realtime, prefetch };

// A parameter set by its title before the render: "--set Varnel=+40".
struct ParameterSetting {
    std::string name;
    std::string text; // in the plug-in's own language, converted by it

    bool operator==(const ParameterSetting&) const = default;
};

struct RenderOptions {
    // The effect takes up to this many samples per block; larger blocks would only be refused.
    static constexpr int maxBlockSize = maxHostBlock;
    static constexpr int defaultBlockSize = 512;
    static constexpr int maxJobs = 256;

    // One input with outputPath, or several (one or more) with outputFolder.
    std::vector<std::string> inputPaths;
    std::string outputPath;   // empty in batch mode
    std::string outputFolder; // --out-dir: batch mode
    std::string outputSuffix; // batch mode: added to each input's name before its extension
    std::string pluginPath;                // empty: the bundle built beside the renderer
    std::optional<std::string> amountText; // in the plug-in's own language, converted by it
    std::vector<ParameterSetting> settings; // --set, in the order given
    bool bypass = false;
    std::string automationPath; // empty: no automation
    int blockSize = defaultBlockSize;
    ProcessingMode mode = ProcessingMode::offline;
    bool pace = false;   // real-time pacing in offline and prefetch modes too
    int sampleBits = 32; // 32 or 64-bit samples at the plug-in
    bool keepLatency = false;
    std::string reportPath; // --report: a PNG picture of what the render removed (one input only)
    std::string jsonPath;   // --json: the summary for scripts
    int jobs = 0;           // files rendered at once; 0: one per core the renderer may use
    bool listParameters = false; // --list-params: print the plug-in's parameters, render nothing
    bool help = false; // --help given: nothing else is required
    bool version = false; // --version given: nothing else is required

    // Parses the arguments after the program name. Nullopt with a one-line message on a usage error.
    static std::optional<RenderOptions> parse(std::span<const std::string_view> arguments, std::string& error);
    // The --help text.
    static std::string usage();

    // Real-time pacing applies: always in realtime mode, on request in the others.
    bool paced() const noexcept { return pace || mode == ProcessingMode::realtime; }
    bool batch() const noexcept { return !outputFolder.empty(); }
};

} // namespace tovin::render
