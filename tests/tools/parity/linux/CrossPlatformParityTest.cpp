// The Windows module under wine against the Linux module, on the same generated signals: each
// build's own renderer writes its files, and they must agree sample by sample. Skipped while the
// Windows build (its renderer and bundle) or wine is absent, so the native suite stands alone;
// fails instead when TOVIN_REQUIRE_PARITY is set (both builds then count as current).

#include "tools/parity/ParityCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Tolerance {
    std::string_view name;
    double maxDifference; // negative: measured and reported, not bounded
};

// Where the effect adds nothing the builds must agree closely; with resonances being reduced,
// per-frame filter design in different C libraries' maths is only measured.
constexpr Tolerance tolerances[] = {
    {"noise-auto", 1e-4},        {"noise-dry", 1e-4},       {"music-dry", 1e-4},
    {"noise-sweep-bypass", 1e-4}, {"music-auto-48k", -1.0}, {"music-auto-44k", -1.0},
};

// For the shell: single quotes, each quote inside closed, escaped and reopened.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<float> readFloats(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<float> samples;
    if (!file) return samples;
    file.seekg(0, std::ios::end);
    samples.resize(static_cast<std::size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

// The renderer's report: its "latency ..." lines as written, and "case NAME ..." lines by name.
struct Report {
    std::vector<std::string> latencies;
    std::map<std::string, std::string> cases;
};

Report readReport(const fs::path& path) {
    Report report;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // The Windows build writes text-mode line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "latency") report.latencies.push_back(line);
        if (kind == "case") report.cases[name] = line;
    }
    return report;
}

// The native bundle's binary (the bundle folder itself changes time with every file inside).
fs::path nativeBinary() {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(TOVIN_NATIVE_BUNDLE, ec)) {
        if (entry.is_regular_file()) return entry.path();
    }
    return TOVIN_NATIVE_BUNDLE;
}

bool windowsBuildPresent(std::string& why) {
    const fs::path build = TOVIN_WINDOWS_BUILD_DIR;
    if (!fs::is_regular_file(build / "varnel-parity.exe")) {
        why = "no Windows renderer in " + build.string();
        return false;
    }
    const fs::path windowsBundle = build / "Tovin Varnel.vst3" / "Contents" / "x86_64-win" / "Tovin Varnel.vst3";
    if (!fs::is_regular_file(windowsBundle)) {
        why = "no Windows bundle in " + build.string();
        return false;
    }
    // A Windows build left from before the sources changed would compare different code. Whoever
    // requires the comparison has just built both, and a native-only relink must not stop it.
    std::error_code ec;
    const auto windowsTime = fs::last_write_time(windowsBundle, ec);
    const auto nativeTime = fs::last_write_time(nativeBinary(), ec);
    if (!std::getenv("TOVIN_REQUIRE_PARITY") && !ec && windowsTime < nativeTime) {
        why = "the Windows build in " + build.string() + " is older than this build; rebuild it to compare";
        return false;
    }
    if (std::system("command -v wine >/dev/null 2>&1") != 0) {
        why = "wine is not installed";
        return false;
    }
    return true;
}

TEST(CrossPlatformParity, WindowsModuleUnderWineRendersWhatTheLinuxModuleRenders) {
    std::string why;
    if (!windowsBuildPresent(why)) {
        // CI sets this after building both, so a comparison that cannot run fails there.
        if (std::getenv("TOVIN_REQUIRE_PARITY")) FAIL() << why;
        GTEST_SKIP() << why;
    }

    const fs::path output = TOVIN_PARITY_OUTPUT_DIR;
    const fs::path build = TOVIN_WINDOWS_BUILD_DIR;
    for (const char* side : {"linux", "windows"}) {
        fs::remove_all(output / side);
        fs::create_directories(output / side);
    }
    // The prefix is the Windows build's own unless the caller chose one.
    const char* chosenPrefix = std::getenv("TOVIN_WINEPREFIX");
    const std::string prefix = chosenPrefix ? chosenPrefix : (build / "wineprefix").string();

    const std::string linuxCommand = quoted(TOVIN_NATIVE_RENDERER) + " " + quoted(TOVIN_NATIVE_BUNDLE) + " " +
                                     quoted((output / "linux").string()) + " > " +
                                     quoted((output / "linux.txt").string());
    const std::string windowsCommand =
        "TOVIN_WINEPREFIX=" + quoted(prefix) + " " + quoted(TOVIN_WINE_RUN) + " " +
        quoted((build / "varnel-parity.exe").string()) + " " + quoted("Z:" + (build / "Tovin Varnel.vst3").string()) +
        " " + quoted("Z:" + (output / "windows").string()) + " > " + quoted((output / "windows.txt").string());
    // The two renders are independent; running them side by side halves the wait.
    auto windowsRun = std::async(std::launch::async, [&] { return std::system(windowsCommand.c_str()); });
    const int linuxStatus = std::system(linuxCommand.c_str());
    const int windowsStatus = windowsRun.get();
    ASSERT_EQ(linuxStatus, 0) << linuxCommand;
    ASSERT_EQ(windowsStatus, 0) << windowsCommand;

    const Report linuxReport = readReport(output / "linux.txt");
    const Report windowsReport = readReport(output / "windows.txt");
    // Every rate and block size reports the same latency on both.
    EXPECT_FALSE(linuxReport.latencies.empty());
    EXPECT_EQ(windowsReport.latencies, linuxReport.latencies);

    std::printf("%-20s %14s %14s\n", "case", "max |diff|", "bound");
    for (const tovin::parity::ParityCase& c : tovin::parity::parityCases()) {
        const std::string name(c.name);
        const auto tolerance = std::find_if(std::begin(tolerances), std::end(tolerances),
                                            [&](const Tolerance& t) { return t.name == c.name; });
        ASSERT_NE(tolerance, std::end(tolerances)) << "no tolerance for " << name;
        ASSERT_TRUE(linuxReport.cases.count(name)) << name;
        // Same latency and length.
        EXPECT_EQ(windowsReport.cases.count(name) ? windowsReport.cases.at(name) : "", linuxReport.cases.at(name));

        // The generated signals are bit-identical, so any difference is the module's.
        const std::vector<float> linuxIn = readFloats(output / "linux" / (name + ".in.f32"));
        const std::vector<float> windowsIn = readFloats(output / "windows" / (name + ".in.f32"));
        ASSERT_FALSE(linuxIn.empty()) << name;
        ASSERT_TRUE(linuxIn == windowsIn) << name << ": the inputs differ";

        const std::vector<float> linuxOut = readFloats(output / "linux" / (name + ".out.f32"));
        const std::vector<float> windowsOut = readFloats(output / "windows" / (name + ".out.f32"));
        ASSERT_EQ(linuxOut.size(), linuxIn.size()) << name;
        ASSERT_EQ(windowsOut.size(), linuxOut.size()) << name;
        double largest = 0.0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < linuxOut.size(); ++i) {
            ASSERT_TRUE(std::isfinite(linuxOut[i]) && std::isfinite(windowsOut[i])) << name << " sample " << i;
            const double difference = std::abs(double(linuxOut[i]) - double(windowsOut[i]));
            if (difference > largest) {
                largest = difference;
                at = i;
            }
        }
        std::printf("%-20s %14.3g %14s\n", name.c_str(), largest,
                    tolerance->maxDifference < 0 ? "measured" : std::to_string(tolerance->maxDifference).c_str());
        ::testing::Test::RecordProperty(name + "_max_difference", std::to_string(largest));
        if (tolerance->maxDifference >= 0) {
            EXPECT_LE(largest, tolerance->maxDifference)
                << name << ": frame " << at / 2 << ", channel " << at % 2 << " of " << linuxOut.size() / 2;
        }
    }
}

} // namespace
