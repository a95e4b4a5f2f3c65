// The command line: every option with its accepted and refused values, and the positional rules.

#include "tools/render/RenderOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {
namespace {

// Argument lists go through RenderOptions::parse, and what comes back is either a set of options
// or nothing plus a message. The helper takes a vector so that each call can be written as a
// braced list. Accepted command lines are paired with a condition on the parsed options, refused
// ones with a piece of the message the user would read. No file is opened and no plug-in loaded,
// so the paths and parameter names in the tables need not exist.
std::optional<RenderOptions> parse(const std::vector<std::string_view>& arguments, std::string& error) {
    return RenderOptions::parse(arguments, error);
}

TEST(RenderOptions, DefaultsWithJustTwoFiles) {
    std::string error;
    const auto options = parse({"in.wav", "out.wav"}, error);
    // Stops here on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->inputPaths, std::vector<std::string>{"in.wav"});
    EXPECT_EQ(options->outputPath, "out.wav");
    EXPECT_TRUE(options->pluginPath.empty());
    // The amount is an optional text, so an option that was not given stays distinct from one
    // given with an empty value, which the table below accepts.
    EXPECT_FALSE(options->amountText);
    EXPECT_FALSE(options->bypass);
    EXPECT_TRUE(options->automationPath.empty());
    EXPECT_EQ(options->blockSize, 512);
    EXPECT_EQ(options->mode, ProcessingMode::offline);
    // paced() depends on the mode as well as on --pace: realtime is paced by itself, prefetch only
    // when asked, and plain offline is not.
    EXPECT_FALSE(options->paced());
    EXPECT_EQ(options->sampleBits, 32);
    EXPECT_FALSE(options->keepLatency);
}

TEST(RenderOptions, AcceptsEveryOption) {
    struct Case {
        std::vector<std::string_view> arguments;
        // A condition instead of an expected struct, so each row names just the fields its
        // arguments should change.
        std::function<bool(const RenderOptions&)> holds;
        const char* label;
    };
    // Values may follow as the next argument or after '='. An option that takes a value takes the
    // next argument even when it begins with a dash, so "--amount -100" is an amount and not an
    // unknown option. After "--" every argument is a file, and when an option is repeated the
    // later value replaces the earlier.
    const Case cases[] = {
        {{"--plugin", "/x/Other.vst3", "a", "b"}, [](auto& o) { return o.pluginPath == "/x/Other.vst3"; }, "plugin"},
        {{"--amount", "+40", "a", "b"}, [](auto& o) { return o.amountText == "+40"; }, "amount"},
        {{"--amount=-100", "a", "b"}, [](auto& o) { return o.amountText == "-100"; }, "amount with ="},
        {{"--amount", "-100", "a", "b"}, [](auto& o) { return o.amountText == "-100"; }, "negative value"},
        {{"--amount", "", "a", "b"}, [](auto& o) { return o.amountText == ""; }, "empty amount: the plug-in judges"},
        {{"--bypass", "a", "b"}, [](auto& o) { return o.bypass; }, "bypass"},
        {{"--automation", "auto.txt", "a", "b"}, [](auto& o) { return o.automationPath == "auto.txt"; }, "automation"},
        {{"--block", "1", "a", "b"}, [](auto& o) { return o.blockSize == 1; }, "smallest block"},
        {{"--block=65536", "a", "b"}, [](auto& o) { return o.blockSize == 65536; }, "largest block"},
        {{"--mode", "realtime", "a", "b"},
         [](auto& o) { return o.mode == ProcessingMode::realtime && o.paced(); },
         "realtime is paced"},
        {{"--mode", "prefetch", "a", "b"},
         [](auto& o) { return o.mode == ProcessingMode::prefetch && !o.paced(); },
         "prefetch"},
        {{"--mode", "prefetch", "--pace", "a", "b"}, [](auto& o) { return o.paced(); }, "paced prefetch"},
        {{"--sample-size", "64", "a", "b"}, [](auto& o) { return o.sampleBits == 64; }, "64-bit"},
        {{"--keep-latency", "a", "b"}, [](auto& o) { return o.keepLatency; }, "keep latency"},
        {{"a", "--block", "256", "b"},
         [](auto& o) { return o.blockSize == 256 && o.outputPath == "b"; },
         "options between files"},
        {{"--", "-in.wav", "-out.wav"},
         [](auto& o) { return o.inputPaths[0] == "-in.wav" && o.outputPath == "-out.wav"; },
         "files after --"},
        {{"--block", "64", "--block", "128", "a", "b"}, [](auto& o) { return o.blockSize == 128; }, "last one wins"},
        {{"--set", "Varnel=+40", "--set=Bypass=On", "a", "b"},
         [](auto& o) {
             // Unlike --block, a repeated --set adds to the list. The comparison covers the order
             // too, and the two rows mix both spellings: "--set Varnel=+40" and "--set=Bypass=On".
             return o.settings == std::vector<ParameterSetting>{{"Varnel", "+40"}, {"Bypass", "On"}};
         },
         "settings in order"},
        {{"--set", "Mix=a=b", "a", "b"},
         [](auto& o) {
             // The name ends at the first '='. Splitting "Mix=a=b" at the last one would give the
             // name "Mix=a" and the text "b".
             return o.settings == std::vector<ParameterSetting>{{"Mix", "a=b"}};
         },
         "a value may hold ="},
        {{"--set", "Gain=", "a", "b"},
         [](auto& o) { return o.settings[0].text.empty(); },
         "empty text: the plug-in judges"},
        {{"--list-params"}, [](auto& o) { return o.listParameters; }, "list needs no files"},
        {{"--out-dir", "out", "a.wav", "b.flac", "c.aiff"},
         [](auto& o) {
             // With --out-dir every positional argument is an input. Without it the last of them
             // would be the output, so the empty outputPath shows that "c.aiff" was not taken for
             // one.
             return o.batch() && o.outputFolder == "out" && o.outputPath.empty() &&
                    o.inputPaths == std::vector<std::string>{"a.wav", "b.flac", "c.aiff"};
         },
         "batch"},
        {{"--out-dir=out", "a.wav"}, [](auto& o) { return o.batch() && o.inputPaths.size() == 1; }, "batch of one"},
        {{"--out-dir", "out", "--suffix", "-v", "a.wav"}, [](auto& o) { return o.outputSuffix == "-v"; }, "suffix"},
        {{"--report", "r.png", "--json", "s.json", "a", "b"},
         [](auto& o) { return o.reportPath == "r.png" && o.jsonPath == "s.json"; },
         "report and summary"},
        {{"--help"}, [](auto& o) { return o.help; }, "help needs no files"},
        {{"--version"}, [](auto& o) { return o.version; }, "version needs no files"},
        {{"--out-dir", "o", "--jobs", "3", "a", "b"}, [](auto& o) { return o.jobs == 3; }, "jobs"},
        {{"--out-dir", "o", "a", "b"}, [](auto& o) { return o.jobs == 0; }, "jobs default: one per core"},
        {{"--report", "R.PNG", "a", "b"}, [](auto& o) { return o.reportPath == "R.PNG"; }, "report name in capitals"},
        {{"in.wav", "-h"}, [](auto& o) { return o.help; }, "short help"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = parse(c.arguments, error);
        // ASSERT, because `holds` needs real options; a refused row ends the test with its label
        // and the parser's message.
        ASSERT_TRUE(options) << c.label << ": " << error;
        EXPECT_TRUE(c.holds(*options)) << c.label;
    }
}

TEST(RenderOptions, RefusesWithAMessageNamingTheProblem) {
    struct Case {
        std::vector<std::string_view> arguments;
        // Any part of the message will do, so the wording around it can change without touching
        // the table.
        std::string_view messagePart;
    };
    // Ranges are tried just outside their ends: 0 and 65537 for blocks, 0 and 257 for jobs. "512k"
    // shows that the whole text must be a number, not merely its start. Three files without
    // --out-dir appear twice because one message must both name the extra argument and point to
    // --out-dir. "--jobs 0" is refused although 0 is the field's default, where it stands for one
    // job per core, so a user cannot ask for that by number.
    const Case cases[] = {
        {{}, "an input and an output"},
        {{"in.wav"}, "an input and an output"},
        {{"a", "b", "c"}, "unexpected argument 'c'"},
        {{"--loud", "a", "b"}, "unknown option '--loud'"},
        {{"--amount"}, "--amount needs a value"},
        {{"a", "b", "--block"}, "--block needs a value"},
        {{"--block", "0", "a", "b"}, "--block takes a whole number from 1 to 65536, not '0'"},
        {{"--block", "65537", "a", "b"}, "not '65537'"},
        {{"--block", "-5", "a", "b"}, "not '-5'"},
        {{"--block", "512k", "a", "b"}, "not '512k'"},
        {{"--block", "", "a", "b"}, "not ''"},
        {{"--mode", "fast", "a", "b"}, "--mode takes offline, realtime or prefetch, not 'fast'"},
        {{"--sample-size", "24", "a", "b"}, "--sample-size takes 32 or 64, not '24'"},
        {{"--bypass=on", "a", "b"}, "--bypass takes no value"},
        {{"--plugin", "", "a", "b"}, "--plugin needs a path"},
        {{"--automation=", "a", "b"}, "--automation needs a file"},
        {{"a", "b", "c"}, "several inputs need --out-dir"},
        {{"--set", "Varnel", "a", "b"}, "--set takes NAME=TEXT, not 'Varnel'"},
        {{"--set", "=+40", "a", "b"}, "--set takes NAME=TEXT"},
        {{"--out-dir", "out"}, "--out-dir needs at least one input file"},
        {{"--out-dir=", "a"}, "--out-dir needs a folder"},
        {{"--suffix", "-v", "a", "b"}, "--suffix names the files of --out-dir"},
        {{"--out-dir", "o", "--suffix", "x/y", "a"}, "cannot hold '/'"},
        {{"--out-dir", "o", "--report", "r.png", "a", "b"}, "--report pictures one render"},
        {{"--report=", "a", "b"}, "--report needs a file"},
        {{"--list-params", "a"}, "--list-params renders nothing"},
        {{"--list-params=yes"}, "--list-params takes no value"},
        {{"--report", "r.jpg", "a", "b"}, "its name must end in .png, not 'r.jpg'"},
        {{"--report", "png", "a", "b"}, "must end in .png"},
        {{"--jobs", "0", "a", "b"}, "--jobs takes a whole number from 1 to 256, not '0'"},
        {{"--jobs", "257", "a", "b"}, "not '257'"},
        {{"--jobs", "two", "a", "b"}, "not 'two'"},
        {{"--version=1"}, "--version takes no value"},
    };
    for (const Case& c : cases) {
        std::string error;
        // EXPECT lets the remaining rows run after a failure. A row that is wrongly accepted
        // usually fails the next check as well, because its message is then missing the expected
        // part.
        EXPECT_FALSE(parse(c.arguments, error)) << c.messagePart;
        // Looks for the part anywhere in the message and prints the whole of it on a mismatch.
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << "got: " << error;
    }
}

} // namespace
} // namespace tovin::render
