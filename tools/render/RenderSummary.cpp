/*
 * Turns the results of a render run into an exit status, a failure count and a JSON document. All
 * three read the same list of file results and judge each by its done() state, so they agree on
 * what failed. Nothing is cached: each call walks the list again, so a call made before the list
 * is complete describes only the entries present.
 */
#include "tools/render/RenderSummary.h"

#include "tools/render/AudioFormat.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tovin::render {

namespace {

// Two decimals are finer than any level a listener tells apart, and keep the file readable.
double rounded(double value) noexcept { return std::isfinite(value) ? std::round(value * 100.0) / 100.0 : 0.0; }

// Each inner pair starts with a string, so the JSON library builds an object from the braces, not
// an array of arrays.
nlohmann::ordered_json levels(const SignalLevels& l) {
    return {{"peakDbfs", rounded(l.peakDb)}, {"rmsDbfs", rounded(l.rmsDb)}};
}

} // namespace

ExitCode RunSummary::exitCode() const noexcept {
    // List order decides which code wins, not severity; an empty list yields done.
    const auto failed = std::find_if(files.begin(), files.end(), [](const FileResult& f) { return !f.done(); });
    return failed == files.end() ? ExitCode::done : failed->code;
}

int RunSummary::failures() const noexcept {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const FileResult& f) { return !f.done(); }));
}

std::string RunSummary::toJson() const {
    nlohmann::ordered_json document;
    document["plugin"] = pluginName;
    document["settings"] = settingsText;
    document["mode"] = mode;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    double audioSeconds = 0.0, wallSeconds = 0.0;
    for (const FileResult& file : files) {
        nlohmann::ordered_json entry;
        entry["input"] = file.inputPath;
        entry["output"] = file.outputPath;
        // An interrupted file gets its own status here, yet still counts under "failed" below,
        // since done() is false for it.
        entry["status"] = file.done() ? "done" : file.code == ExitCode::interrupted ? "interrupted" : "failed";
        entry["exitCode"] = static_cast<int>(file.code);
        // A file that isn't done ends here, so its entry lacks the measurement keys and its times
        // stay out of the totals.
        if (!file.done()) {
            entry["error"] = file.error;
            list.push_back(std::move(entry));
            continue;
        }
        audioSeconds += file.seconds;
        wallSeconds += file.wallSeconds;
        entry["durationSeconds"] = std::round(file.seconds * 1e6) / 1e6;
        entry["sampleRate"] = file.sampleRate;
        entry["channels"] = file.channels;
        entry["latencySamples"] = file.latencySamples;
        entry["speed"] = rounded(file.speed());
        entry["outputFormat"] = AudioFormat::describe(file.outputFormat);
        entry["changed"] = file.removal.changed;
        entry["removedDb"] = rounded(file.removal.removedDb);
        // A fraction needs the third decimal: 0.0042 is kept as 0.004, where two decimals would
        // give 0.
        entry["removedShare"] = std::round(file.removal.changedShare * 1000.0) / 1000.0;
        if (file.comparison) {
            entry["before"] = levels(file.comparison->inputLevels);
            entry["after"] = levels(file.comparison->outputLevels);
            nlohmann::ordered_json bands = nlohmann::ordered_json::array();
            for (const BandLevels& band : file.comparison->octaveBands)
                bands.push_back({{"centreHz", band.centreHz},
                                 {"beforeDb", rounded(band.beforeDb)},
                                 {"afterDb", rounded(band.afterDb)},
                                 {"changeDb", rounded(band.changeDb())}});
            entry["octaveBands"] = std::move(bands);
        }
        list.push_back(std::move(entry));
    }
    document["files"] = std::move(list);
    document["rendered"] = static_cast<int>(files.size()) - failures();
    document["failed"] = failures();
    document["audioSeconds"] = std::round(audioSeconds * 1e6) / 1e6;
    // Renders that overlap would be counted twice by the sum: two at once of 4 s each add up to 8,
    // while the run took about 4. The sum serves only when no elapsed time was set.
    document["wallSeconds"] = std::round((elapsedSeconds > 0.0 ? elapsedSeconds : wallSeconds) * 1e3) / 1e3;
    document["interrupted"] = interrupted;
    return document.dump(2) + "\n";
}

} // namespace tovin::render
