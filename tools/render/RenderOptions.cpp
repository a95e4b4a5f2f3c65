#include "tools/render/RenderOptions.h"

#include "tools/render/AudioFormat.h"

#include <charconv>
#include <string>
#include <vector>

namespace tovin::render {

namespace {

constexpr std::string_view usageHead =
    "usage: varnel-render [options] INPUT OUTPUT\n"
    "       varnel-render [options] --out-dir DIR INPUT...\n"
    "       varnel-render [--plugin PATH] --list-params\n"
    "\n"
    "Renders an audio file (WAV, FLAC or AIFF; mono or stereo; a sample rate listed below)\n"
    "through a VST 3 effect. OUTPUT keeps INPUT's container and sample type and, unless\n"
    "--keep-latency is given, its exact length: output sample i belongs to input sample i.\n"
    "OUTPUT must not be INPUT itself; an existing OUTPUT is replaced only by a finished render.\n"
    "Sample rates: ";

// The rates come from the signal path's limits and are spliced in between.
constexpr std::string_view usageText =
    ".\n"
    "\n"
    "options:\n"
    "  --plugin PATH          VST 3 bundle to load (default: Tovin Varnel.vst3 beside the renderer,\n"
    "                         else the one in /usr/lib/vst3)\n"
    "  --amount TEXT          amount as the plug-in writes it: Auto, +40, -100, 50%\n"
    "                         (another plug-in's amount is its first automatable parameter)\n"
    "  --set NAME=TEXT        set any parameter by its title, as the plug-in writes values,\n"
    "                         e.g. --set Varnel=+40 or --set Bypass=On; repeatable\n"
    "  --list-params          print the plug-in's parameters (range, default, current value)\n"
    "  --bypass               render with the plug-in's bypass on\n"
    "  --automation FILE      lines 'seconds parameter value', e.g. '1.5 amount +80' or\n"
    "                         '2.0 bypass on'; # starts a comment\n"
    "  --block N              samples per process call, 1 to 65536 (default 512)\n"
    "  --mode MODE            offline (default), realtime (paced in real time) or prefetch\n"
    "  --pace                 pace the blocks in real time in the other modes too\n"
    "  --sample-size 32|64    sample size handed to the plug-in (default 32)\n"
    "  --keep-latency         keep the plug-in's raw output: input length plus its latency\n"
    "  --out-dir DIR          render every INPUT into DIR under its own name; a file that\n"
    "                         fails is reported and the others go on\n"
    "  --suffix TEXT          with --out-dir: added to each name before its extension\n"
    "  --report FILE.png      picture of the render: spectrograms before and after, what was\n"
    "                         removed, and the long-term spectra (one input only)\n"
    "  --json FILE            the summary as JSON: per file level, peak, RMS and band changes\n"
    "  --help                 print this text\n"
    "\n"
    "exit status: 0 done, 1 usage error, 2 audio file error, 3 plug-in error, 130 interrupted;\n"
    "with several inputs, the status of the first file that failed\n";

bool parseBlockSize(std::string_view text, int& blockSize) noexcept {
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return false;
    if (value < 1 || value > RenderOptions::maxBlockSize) return false;
    blockSize = value;
    return true;
}

std::string quoted(std::string_view text);

// "NAME=TEXT": the name is everything before the first '=', so values may contain '='.
bool parseSetting(std::string_view text, ParameterSetting& setting, std::string& error) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        error = "--set takes NAME=TEXT, not " + quoted(text);
        return false;
    }
    setting.name = text.substr(0, equals);
    setting.text = text.substr(equals + 1);
    return true;
}

std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out += text;
    out += '\'';
    return out;
}

} // namespace

std::string_view RenderOptions::usage() noexcept {
    static const std::string text = std::string(usageHead) + AudioFormat::supportedRatesText() + std::string(usageText);
    return text;
}

std::optional<RenderOptions> RenderOptions::parse(std::span<const std::string_view> arguments, std::string& error) {
    RenderOptions options;
    std::vector<std::string_view> positional;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        // Both "--name value" and "--name=value".
        std::string_view name = argument;
        std::optional<std::string_view> inlineValue;
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        auto flag = [&](bool& target) {
            if (inlineValue) {
                error = std::string(name) + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        auto value = [&](std::string_view& target) {
            if (inlineValue) {
                target = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) {
                error = std::string(name) + " needs a value";
                return false;
            }
            target = arguments[++i];
            return true;
        };

        std::string_view text;
        if (name == "--help" || name == "-h") {
            if (!flag(options.help)) return std::nullopt;
        } else if (name == "--bypass") {
            if (!flag(options.bypass)) return std::nullopt;
        } else if (name == "--pace") {
            if (!flag(options.pace)) return std::nullopt;
        } else if (name == "--keep-latency") {
            if (!flag(options.keepLatency)) return std::nullopt;
        } else if (name == "--list-params") {
            if (!flag(options.listParameters)) return std::nullopt;
        } else if (name == "--set") {
            if (!value(text)) return std::nullopt;
            ParameterSetting setting;
            if (!parseSetting(text, setting, error)) return std::nullopt;
            options.settings.push_back(std::move(setting));
        } else if (name == "--out-dir" || name == "--report" || name == "--json") {
            if (!value(text)) return std::nullopt;
            if (text.empty()) {
                error = std::string(name) + (name == "--out-dir" ? " needs a folder" : " needs a file");
                return std::nullopt;
            }
            (name == "--out-dir" ? options.outputFolder : name == "--report" ? options.reportPath : options.jsonPath) =
                text;
        } else if (name == "--suffix") {
            if (!value(text)) return std::nullopt;
            if (text.find('/') != std::string_view::npos) {
                error = "--suffix is part of a file name and cannot hold '/'";
                return std::nullopt;
            }
            options.outputSuffix = text;
        } else if (name == "--plugin") {
            if (!value(text)) return std::nullopt;
            if (text.empty()) {
                error = "--plugin needs a path";
                return std::nullopt;
            }
            options.pluginPath = text;
        } else if (name == "--amount") {
            if (!value(text)) return std::nullopt;
            options.amountText = std::string(text);
        } else if (name == "--automation") {
            if (!value(text)) return std::nullopt;
            if (text.empty()) {
                error = "--automation needs a file";
                return std::nullopt;
            }
            options.automationPath = text;
        } else if (name == "--block") {
            if (!value(text)) return std::nullopt;
            if (!parseBlockSize(text, options.blockSize)) {
                error = "--block takes a whole number from 1 to 65536, not " + quoted(text);
                return std::nullopt;
            }
        } else if (name == "--mode") {
            if (!value(text)) return std::nullopt;
            if (text == "offline")
                options.mode = ProcessingMode::offline;
            else if (text == "realtime")
                options.mode = ProcessingMode::realtime;
            else if (text == "prefetch")
                options.mode = ProcessingMode::prefetch;
            else {
                error = "--mode takes offline, realtime or prefetch, not " + quoted(text);
                return std::nullopt;
            }
        } else if (name == "--sample-size") {
            if (!value(text)) return std::nullopt;
            if (text == "32")
                options.sampleBits = 32;
            else if (text == "64")
                options.sampleBits = 64;
            else {
                error = "--sample-size takes 32 or 64, not " + quoted(text);
                return std::nullopt;
            }
        } else {
            error = "unknown option " + quoted(name);
            return std::nullopt;
        }
    }

    if (options.help) return options;
    if (options.listParameters) {
        if (!positional.empty()) {
            error = "--list-params renders nothing; unexpected argument " + quoted(positional[0]);
            return std::nullopt;
        }
        return options;
    }
    if (!options.outputSuffix.empty() && !options.batch()) {
        error = "--suffix names the files of --out-dir";
        return std::nullopt;
    }
    if (options.batch()) {
        if (positional.empty()) {
            error = "--out-dir needs at least one input file";
            return std::nullopt;
        }
        options.inputPaths.assign(positional.begin(), positional.end());
    } else {
        if (positional.size() != 2) {
            error = positional.size() < 2 ? "an input and an output file are needed (or --out-dir DIR INPUT...)"
                                          : "unexpected argument " + quoted(positional[2]) +
                                                " (several inputs need --out-dir DIR)";
            return std::nullopt;
        }
        options.inputPaths.assign(1, std::string(positional[0]));
        options.outputPath = positional[1];
    }
    if (!options.reportPath.empty() && options.inputPaths.size() != 1) {
        error = "--report pictures one render; give one input";
        return std::nullopt;
    }
    return options;
}

} // namespace tovin::render
