// The plug-in in a real host: Debian's Ardour 7, headless, driven by session.lua. Ardour records a
// test signal into a stereo track, runs the effect on it and exports; the renderer processes the same
// recording, and the exports must agree with it (fixed amounts, a saved and reopened session) or
// show each automation point where it was placed.
//
// Ardour runs once for the whole suite (three processes, about half a minute). Without Ardour the
// suite is skipped, unless TOVIN_REQUIRE_ARDOUR=1 (the full test script) makes that a failure.

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovin::hosts::test {
namespace {

using render::test::Audio;
using render::test::readAudio;
using render::test::readText;
using render::test::ScratchFolder;
using render::test::shellQuoted;
using render::test::writeAudio;

namespace fs = std::filesystem;

const std::string luaRunner = "/usr/bin/ardour7-lua";
const std::string ardourLibraries = "/usr/lib/ardour7";
const std::string vst3Scanner = ardourLibraries + "/ardour-vst3-scanner";

constexpr double rate = 48000.0;
constexpr std::size_t latency = 6144;     // what the effect reports at 48 kHz for Ardour's 1024-sample cycle
constexpr std::size_t coreLatency = 2048; // the part of it before the dry/processed blend
constexpr std::size_t bypassRamp = 240;   // 5 ms

// Ardour 7's headless runner now and then dies of a signal as it finishes exporting a loaded session,
// with or without the effect in it (about one run in four); such a run is repeated. A script error
// is never repeated.
constexpr int attemptsPerPhase = 10;

struct Stereo {
    std::vector<double> left, right;
    std::size_t size() const { return left.size(); }
};

Stereo fromAudio(const Audio& audio) {
    Stereo s;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        s.left.push_back(audio.at(i, 0));
        s.right.push_back(audio.at(i, audio.channels > 1 ? 1 : 0));
    }
    return s;
}

// sqrt(sum (a - b)^2 / sum b^2) over both channels; infinite when the lengths differ.
double relativeDifference(const Stereo& a, const Stereo& b) {
    if (a.size() != b.size() || b.size() == 0) return INFINITY;
    double difference = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        difference +=
            (a.left[i] - b.left[i]) * (a.left[i] - b.left[i]) + (a.right[i] - b.right[i]) * (a.right[i] - b.right[i]);
        energy += b.left[i] * b.left[i] + b.right[i] * b.right[i];
    }
    return std::sqrt(difference / energy);
}

// The resonance the test source carries: a narrow band-pass (RBJ, constant 0 dB peak) at 4 kHz,
// both channels summed in power.
std::vector<double> resonantBand(const Stereo& s) {
    const double w0 = 2.0 * std::numbers::pi * 4000.0 / rate;
    const double alpha = std::sin(w0) / (2.0 * 16.0);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> power(s.size(), 0.0);
    for (const auto* channel : {&s.left, &s.right}) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < channel->size(); ++i) {
            const double x = (*channel)[i];
            const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            power[i] += y * y;
        }
    }
    return power;
}

// Level of the resonant band between two times (seconds), in dB relative to the source's.
double bandChangeDb(const std::vector<double>& band, const std::vector<double>& sourceBand, double from, double to) {
    const auto first = static_cast<std::size_t>(from * rate), last = static_cast<std::size_t>(to * rate);
    double out = 0.0, in = 0.0;
    for (std::size_t i = first; i < last && i < band.size(); ++i) out += band[i], in += sourceBand[i];
    return 10.0 * std::log10(out / in);
}

// The longest stretch where `a` equals `b` sample for sample, as [first, end).
std::pair<std::size_t, std::size_t> longestEqualRun(const Stereo& a, const Stereo& b) {
    std::pair<std::size_t, std::size_t> best{0, 0};
    std::size_t start = 0;
    for (std::size_t i = 0; i <= a.size(); ++i) {
        const bool equal = i < a.size() && i < b.size() && a.left[i] == b.left[i] && a.right[i] == b.right[i];
        if (equal) continue;
        if (i - start > best.second - best.first) best = {start, i};
        start = i + 1;
    }
    return best;
}

// What one run of session.lua printed: "result NAME VALUE..." lines by name.
using Results = std::map<std::string, std::vector<std::string>>;

class ArdourSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(luaRunner) || !fs::exists(vst3Scanner)) {
            const char* required = std::getenv("TOVIN_REQUIRE_ARDOUR");
            setupFailure = required != nullptr && std::string(required) == "1"
                               ? "Ardour 7 is not installed (package ardour, see scripts/bootstrap.sh)"
                               : "";
            skipped = setupFailure.empty();
            return;
        }
        state = new State();
        setupFailure = state->run();
    }
    static void TearDownTestSuite() {
        delete state;
        state = nullptr;
    }
    void SetUp() override {
        if (skipped) GTEST_SKIP() << "Ardour 7 is not installed";
        ASSERT_TRUE(setupFailure.empty()) << setupFailure;
    }

    struct State {
        ScratchFolder folder;
        std::string work, environment;
        std::map<std::string, Results> results; // by phase
        std::map<std::string, Stereo> exports;  // by name
        Stereo source;
        std::map<std::string, Stereo> rendered; // by amount text

        std::string run() {
            if (!folder.valid()) return "no scratch folder";
            work = folder.path("work");
            if (const std::string error = prepareHome(); !error.empty()) return error;
            for (const std::string phase : {"create", "reopen", "reopen-on"})
                if (const std::string error = runPhase(phase); !error.empty()) return error;
            for (const std::string name : {"auto", "plus60", "automation", "saved", "reopened", "reopened-on"}) {
                Audio audio;
                if (!readAudio(work + "/exports/" + name + ".wav", audio)) return "no export " + name;
                if (audio.sampleRate != 48000 || audio.channels != 2) return "export " + name + " not 48 kHz stereo";
                exports[name] = fromAudio(audio);
            }
            if (const std::string error = readSource(); !error.empty()) return error;
            for (const std::string amount : {"Auto", "+60", "+40"})
                if (const std::string error = render(amount); !error.empty()) return error;
            return "";
        }

        // A home of its own: Ardour's configuration, caches, the test source script, the export
        // preset, and the bundle scanned where VST3_PATH points.
        std::string prepareHome() {
            const std::string home = folder.path("home");
            const std::string config = home + "/.config", cache = home + "/.cache", data = home + "/.local/share";
            const std::string plugins = folder.path("vst3");
            const fs::path files = TOVIN_TEST_ARDOUR_FILES;
            std::error_code error;
            for (const std::string& dir :
                 {config + "/ardour7/scripts", config + "/ardour7/export", cache, data, plugins, work + "/exports"})
                fs::create_directories(dir, error);
            fs::copy_file(files / "TestSource.lua", config + "/ardour7/scripts/TestSource.lua", error);
            for (const char* name : {"Tovin Float.format", "Tovin Float.preset"})
                fs::copy_file(files / "export" / name, config + "/ardour7/export/" + name, error);
            const fs::path bundle = TOVIN_TEST_BUNDLE_PATH;
            const std::string copied = plugins + "/" + bundle.filename().string();
            fs::copy(bundle, copied, fs::copy_options::recursive, error);
            if (error) return "cannot prepare Ardour's home: " + error.message();

            environment = "env HOME=" + shellQuoted(home) + " XDG_CONFIG_HOME=" + shellQuoted(config) +
                          " XDG_CACHE_HOME=" + shellQuoted(cache) + " XDG_DATA_HOME=" + shellQuoted(data) +
                          " VST3_PATH=" + shellQuoted(plugins);
            // The scanner's cache entry only holds for files at least a second old.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const std::string scan = environment + " LD_LIBRARY_PATH=" + shellQuoted(ardourLibraries) + " " +
                                     shellQuoted(vst3Scanner) + " -q " + shellQuoted(copied) + " >" +
                                     shellQuoted(folder.path("scan.txt")) + " 2>&1";
            if (std::system(scan.c_str()) != 0) return "the VST3 scanner failed: " + readText(folder.path("scan.txt"));
            return "";
        }

        std::string runPhase(const std::string& phase) {
            const std::string log = folder.path(phase + ".txt");
            const std::string command = environment + " timeout 150 " + shellQuoted(luaRunner) + " " +
                                        shellQuoted(std::string(TOVIN_TEST_ARDOUR_FILES) + "/session.lua") + " " +
                                        shellQuoted(work) + " " + phase + " >" + shellQuoted(log) + " 2>&1";
            for (int attempt = 1; attempt <= attemptsPerPhase; ++attempt) {
                if (phase == "create") {
                    std::error_code ignored;
                    fs::remove_all(work + "/session", ignored);
                }
                const int status = std::system(command.c_str());
                const int code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : 255;
                Results parsed = parse(readText(log));
                if (code == 0 && parsed.count("done") != 0) {
                    results[phase] = std::move(parsed);
                    if (attempt > 1) std::printf("Ardour phase %s: %d attempts\n", phase.c_str(), attempt);
                    return "";
                }
                // timeout passes a crash on as 128 + signal; anything else is the script's verdict.
                if (code < 128 || code == 255) return "Ardour phase " + phase + " failed:\n" + readText(log);
            }
            return "Ardour phase " + phase + " crashed " + std::to_string(attemptsPerPhase) + " times";
        }

        static Results parse(const std::string& text) {
            Results parsed;
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("result ", 0) != 0) continue;
                std::istringstream words(line.substr(7));
                std::string name;
                words >> name;
                std::vector<std::string> values;
                // Paths may hold spaces: the source's path is the rest of its line.
                if (name == "source") {
                    std::string channel, path;
                    words >> channel;
                    std::getline(words >> std::ws, path);
                    parsed["source" + channel] = {path};
                    continue;
                }
                for (std::string value; words >> value;) values.push_back(value);
                parsed[name] = values;
            }
            return parsed;
        }

        // Ardour records a stereo track as one mono file per channel; the renderer gets them as one,
        // cut to the region the session plays (the recording runs a little longer).
        std::string readSource() {
            const Results& created = results["create"];
            Audio left, right;
            if (created.count("source0") == 0 || created.count("source1") == 0 || created.count("range") == 0)
                return "no source reported";
            if (!readAudio(created.at("source0")[0], left) || !readAudio(created.at("source1")[0], right))
                return "cannot read the recorded source";
            const auto frames = static_cast<std::size_t>(std::stoll(created.at("range").at(1)));
            if (left.frames() < frames || right.frames() < frames) return "the recording is shorter than its region";
            Audio stereo;
            stereo.samples.resize(frames * 2);
            for (std::size_t i = 0; i < frames; ++i) {
                stereo.samples[2 * i] = left.samples[i];
                stereo.samples[2 * i + 1] = right.samples[i];
            }
            if (!writeAudio(folder.path("source.wav"), stereo)) return "cannot write source.wav";
            source = fromAudio(stereo);
            return "";
        }

        std::string render(const std::string& amount) {
            const std::string out = folder.path("render" + amount + ".wav");
            const std::string command = shellQuoted(TOVIN_TEST_RENDER_PATH) + " --amount " + amount + " " +
                                        shellQuoted(folder.path("source.wav")) + " " + shellQuoted(out) +
                                        " >/dev/null 2>&1";
            Audio audio;
            if (std::system(command.c_str()) != 0 || !readAudio(out, audio)) return "varnel-render failed at " + amount;
            rendered[amount] = fromAudio(audio);
            return "";
        }
    };

    static const Results& results(const std::string& phase) { return state->results.at(phase); }
    static double number(const std::string& phase, const std::string& name, std::size_t index) {
        return std::stod(results(phase).at(name).at(index));
    }

    static inline State* state = nullptr;
    static inline std::string setupFailure;
    static inline bool skipped = false;
};

TEST_F(ArdourSession, ReportsTheLatencyAndExportsTheRecordingWhole) {
    EXPECT_EQ(number("create", "latency", 0), static_cast<double>(latency));
    const auto& range = results("create").at("range");
    EXPECT_EQ(std::stod(range.at(0)), 0.0) << "the recording starts the session";
    EXPECT_EQ(std::stod(range.at(2)), 0.0) << "the region starts at the file's first sample";
    EXPECT_EQ(std::stod(range.at(1)), 8 * rate) << "the region is cut to the seconds recorded for";
    for (const auto& [name, audio] : state->exports) EXPECT_EQ(audio.size(), state->source.size()) << name;
}

// Ardour sets up for real time and exports freewheeling, with offline blocks: the export must be the
// processed signal, aligned as the renderer aligns it.
TEST_F(ArdourSession, ExportAtAFixedAmountIsWhatTheRendererGives) {
    const auto sourceBand = resonantBand(state->source);
    const struct {
        const char* exportName;
        const char* amount;
    } cases[] = {{"auto", "Auto"}, {"plus60", "+60"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportName);
        const Stereo& exported = state->exports.at(c.exportName);
        const Stereo& rendered = state->rendered.at(c.amount);
        const double difference = relativeDifference(exported, rendered);
        EXPECT_LE(difference, 1e-5);
        EXPECT_GE(relativeDifference(exported, state->source), 0.05) << "the export is the dry signal";
        const double end = static_cast<double>(state->source.size()) / rate;
        const double ardourDb = bandChangeDb(resonantBand(exported), sourceBand, 0.5, end);
        const double rendererDb = bandChangeDb(resonantBand(rendered), sourceBand, 0.5, end);
        std::printf("%s: resonant band %.2f dB in Ardour, %.2f dB by the renderer; relative difference %.2e\n",
                    c.amount, ardourDb, rendererDb, difference);
        EXPECT_LT(ardourDb, -1.0) << "the resonance must be lowered";
    }
    EXPECT_NEAR(number("create", "plus60", 0), 60.0, 1e-3) << "read back through Ardour's parameter interface";
}

// Steps of the amount (Auto -> +80 -> Auto) and of the bypass (on, off) on Ardour's automation lanes.
// The resonant band's level, before and after each point, shows each step where it was placed.
TEST_F(ArdourSession, AutomationIsHeardWhereItWasPlaced) {
    const auto& points = results("create").at("automation");
    const double toPlus80 = std::stod(points.at(0)), backToAuto = std::stod(points.at(1));
    const double bypassOn = std::stod(points.at(2)), bypassOff = std::stod(points.at(3));
    const auto sourceBand = resonantBand(state->source);
    const auto band = resonantBand(state->exports.at("automation"));
    const auto autoBand = resonantBand(state->exports.at("auto"));
    // Half a second on either side, clear of the point by the effect's latency and its smoothing.
    const auto before = [&](const std::vector<double>& b, double t) {
        return bandChangeDb(b, sourceBand, t - 0.6, t - 0.15);
    };
    const auto after = [&](const std::vector<double>& b, double t) {
        return bandChangeDb(b, sourceBand, t + 0.3, t + 0.8);
    };

    std::printf("resonant band around the points (dB): +80 at %.1f s: %.2f -> %.2f; Auto at %.1f s: %.2f -> %.2f; "
                "bypass on at %.1f s: %.2f -> %.2f; off at %.1f s: %.2f -> %.2f\n",
                toPlus80, before(band, toPlus80), after(band, toPlus80), backToAuto, before(band, backToAuto),
                after(band, backToAuto), bypassOn, before(band, bypassOn), after(band, bypassOn), bypassOff,
                before(band, bypassOff), after(band, bypassOff));
    EXPECT_NEAR(before(band, toPlus80), before(autoBand, toPlus80), 1e-6) << "at Auto until the first point";
    EXPECT_LT(after(band, toPlus80), after(autoBand, toPlus80) - 3.0) << "+80 lowers the resonance further";
    EXPECT_LT(before(band, backToAuto), before(autoBand, backToAuto) - 3.0);
    EXPECT_NEAR(after(band, backToAuto), after(autoBand, backToAuto), 0.5) << "back at Auto";
    EXPECT_LT(before(band, bypassOn), -0.5) << "processed before the bypass";
    EXPECT_NEAR(after(band, bypassOn), 0.0, 1e-6) << "bypassed: the dry signal";
    EXPECT_NEAR(before(band, bypassOff), 0.0, 1e-6);
    EXPECT_LT(after(band, bypassOff), -0.5) << "processed again";

    // Bypassed, the export is the dry signal sample for sample, from the end of the 5 ms fade on. The
    // effect blends its core's output with the dry signal, so a switch leads the compensated output
    // by up to the core's latency; Ardour 7 hands a plug-in its automation at the transport position,
    // so the switch lags by up to the latency it compensates.
    const auto [first, end] = longestEqualRun(state->exports.at("automation"), state->source);
    const auto on = static_cast<std::size_t>(bypassOn * rate), off = static_cast<std::size_t>(bypassOff * rate);
    std::printf("dry from sample %zu to %zu (bypass points %zu, %zu)\n", first, end, on, off);
    EXPECT_GE(first + coreLatency, on + bypassRamp);
    EXPECT_LE(first, on + latency + bypassRamp);
    EXPECT_GE(end + coreLatency, off);
    EXPECT_LE(end, off + latency);
}

// Saved with +40 and Ardour's bypass on, closed, opened again: both values come back through Ardour's
// parameter interface, the export is the same, and with the bypass off the +40 is what is heard.
TEST_F(ArdourSession, SavedSessionComesBackWithItsValues) {
    EXPECT_NEAR(number("create", "saved", 0), 40.0, 1e-3);
    EXPECT_EQ(number("create", "saved", 1), 1.0);
    EXPECT_NEAR(number("reopen", "reopened", 0), 40.0, 1e-3);
    EXPECT_EQ(number("reopen", "reopened", 1), 1.0);
    EXPECT_EQ(results("reopen").at("reopened").at(2), "false") << "Ardour shows the plug-in bypassed";

    EXPECT_LE(relativeDifference(state->exports.at("reopened"), state->exports.at("saved")), 1e-5);
    EXPECT_LE(relativeDifference(state->exports.at("saved"), state->source), 1e-5) << "bypassed: the dry signal";
    const double difference = relativeDifference(state->exports.at("reopened-on"), state->rendered.at("+40"));
    std::printf("+40 after reopening: relative difference %.2e\n", difference);
    EXPECT_LE(difference, 1e-5);
}

} // namespace
} // namespace tovin::hosts::test
