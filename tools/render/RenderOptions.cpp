/*
 * Turns the command-line arguments into a RenderOptions value or a one-line error. A single pass
 * applies each option as it is met and sets the other arguments aside, because whether they are
 * inputs or an input and an output depends on --out-dir, which may come after them. Rules that
 * join several options are therefore checked once the pass is over. A new option needs both an
 * entry in RenderHelp's list and a branch in parse().
 */
#include "tools/render/RenderOptions.h"

#include "text/AsciiText.h"
#include "tools/render/RenderHelp.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tovin::render {

namespace {

// Leaves number untouched on failure, so a caller may pass the option's own field. The range
// includes both ends.
bool parseWholeNumber(std::string_view text, int least, int most, int& number) noexcept {
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12x" yields 12 but stops at the x, and a number too large
    // for an int sets error. from_chars skips no blanks and takes no plus sign, so " 5" and "+5"
    // are refused too.
    if (text.empty() || error != std::errc{} || stop != end) return false;
    if (value < least || value > most) return false;
    number = value;
    return true;
}

// Declared ahead of its definition because parseSetting() needs it for its message.
std::string quoted(std::string_view text);

// "NAME=TEXT": the name is everything before the first '=', so values may contain '='.
bool parseSetting(std::string_view text, ParameterSetting& setting, std::string& error) {
    const std::size_t equals = text.find('=');
    // "=5" has no name and is refused, while "Varnel=" passes with an empty text, which is left to
    // the plug-in to judge.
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

std::string RenderOptions::usage() { return RenderHelp::helpText(); }

// An option given twice keeps its last value, except --set, which adds to the list. error is
// written just on the paths that return nullopt.
std::optional<RenderOptions> RenderOptions::parse(std::span<const std::string_view> arguments, std::string& error) {
    RenderOptions options;
    // Views into the caller's arguments; they are copied into strings before the options are
    // returned.
    std::vector<std::string_view> positional;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // An empty argument and a lone "-" are too short to be options and count as file names, as
        // does anything after "--".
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
        // Kept optional so that "--amount=" (an empty value) differs from "--amount" (the value is
        // the next argument).
        std::optional<std::string_view> inlineValue;
        // Splits at the first '=', so "--set=Varnel=+40" becomes the name "--set" and the value
        // "Varnel=+40", which parseSetting() splits again.
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // Refuses "--pace=1" instead of dropping the value silently.
        auto flag = [&](bool& target) {
            if (inlineValue) {
                error = std::string(name) + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        // Takes the next argument whatever it starts with, so "--amount -6" works. It moves the
        // loop's own index past that argument, so a branch must call it once at most.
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

        // Only what --help lists is an option, so the two cannot drift apart.
        const auto listed = RenderHelp::options();
        // "-h" is the one name accepted without being listed; a branch below for any other
        // unlisted name would never be reached.
        if (name != "-h" && std::none_of(listed.begin(), listed.end(),
                                         [&](const RenderHelp::Option& option) { return option.name == name; })) {
            error = "unknown option " + quoted(name);
            return std::nullopt;
        }

        std::string_view text;
        if (name == "--help" || name == "-h") {
            if (!flag(options.help)) return std::nullopt;
        } else if (name == "--version") {
            if (!flag(options.version)) return std::nullopt;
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
            // An empty folder would leave batch() false and an empty report path reads as no
            // report, so an empty value would be taken for an option that was not given.
            if (text.empty()) {
                error = std::string(name) + (name == "--out-dir" ? " needs a folder" : " needs a file");
                return std::nullopt;
            }
            (name == "--out-dir" ? options.outputFolder : name == "--report" ? options.reportPath : options.jsonPath) =
                text;
        } else if (name == "--suffix") {
            if (!value(text)) return std::nullopt;
            // A slash would move the output into another folder than the one --out-dir names.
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
            // An empty text is still stored: the optional tells it from an absent --amount.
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
            if (!parseWholeNumber(text, 1, maxBlockSize, options.blockSize)) {
                error =
                    "--block takes a whole number from 1 to " + std::to_string(maxBlockSize) + ", not " + quoted(text);
                return std::nullopt;
            }
        } else if (name == "--jobs") {
            // The default of 0 (one per core) cannot be asked for by number: "--jobs 0" is
            // refused.
            if (!value(text)) return std::nullopt;
            // More than a few hundred at once would only exhaust memory: each holds an instance.
            if (!parseWholeNumber(text, 1, maxJobs, options.jobs)) {
                error = "--jobs takes a whole number from 1 to " + std::to_string(maxJobs) + ", not " + quoted(text);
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
            // Reached when an option was added to RenderHelp's list without a branch here.
            error = std::string(name) + " is listed in --help but not handled";
            return std::nullopt;
        }
    }

    // Returned before the checks on files, so --help alone is enough. An error met during the pass
    // still wins: "--help --nonsense" fails.
    if (options.help || options.version) return options;
    if (options.listParameters) {
        if (!positional.empty()) {
            error = "--list-params renders nothing; unexpected argument " + quoted(positional[0]);
            return std::nullopt;
        }
        return options;
    }
    // An empty suffix changes no name and is let through without --out-dir.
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
            // The test for too few comes first, so positional[2] is read only when a third
            // argument exists.
            error = positional.size() < 2 ? "an input and an output file are needed (or --out-dir DIR INPUT...)"
                                          : "unexpected argument " + quoted(positional[2]) +
                                                " (several inputs need --out-dir DIR)";
            return std::nullopt;
        }
        // A single input goes into the same list as a batch, so readers of inputPaths need no
        // second case.
        options.inputPaths.assign(1, std::string(positional[0]));
        options.outputPath = positional[1];
    }
    if (!options.reportPath.empty() && !text::endsWithIgnoringCase(options.reportPath, ".png")) {
        error = "--report writes a PNG picture; its name must end in .png, not " + quoted(options.reportPath);
        return std::nullopt;
    }
    // Counts inputs and not the mode, so --out-dir with one input may have a report. It has to
    // follow the assignment of inputPaths above.
    if (!options.reportPath.empty() && options.inputPaths.size() != 1) {
        error = "--report pictures one render; give one input";
        return std::nullopt;
    }
    return options;
}

} // namespace tovin::render
