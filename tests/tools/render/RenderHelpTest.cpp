// --help and the manual page come from one table: every option listed is one the command line
// takes, and the manual page is valid roff that shows every option and exit status.

#include "tools/render/RenderHelp.h"
#include "tools/render/RenderOptions.h"

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace tovin::render {
namespace {

TEST(RenderHelp, EveryListedOptionIsTakenByTheCommandLine) {
    // A command that uses each option as it is meant to be used.
    const std::map<std::string_view, std::vector<std::string_view>> uses = {
        {"--plugin", {"--plugin", "x.vst3", "a.wav", "b.wav"}},
        {"--amount", {"--amount", "+1", "a.wav", "b.wav"}},
        {"--set", {"--set", "Varnel=+1", "a.wav", "b.wav"}},
        {"--bypass", {"--bypass", "a.wav", "b.wav"}},
        {"--automation", {"--automation", "moves.txt", "a.wav", "b.wav"}},
        {"--list-params", {"--list-params"}},
        {"--block", {"--block", "64", "a.wav", "b.wav"}},
        {"--mode", {"--mode", "prefetch", "a.wav", "b.wav"}},
        {"--pace", {"--pace", "a.wav", "b.wav"}},
        {"--sample-size", {"--sample-size", "64", "a.wav", "b.wav"}},
        {"--keep-latency", {"--keep-latency", "a.wav", "b.wav"}},
        {"--out-dir", {"--out-dir", "out", "a.wav"}},
        {"--suffix", {"--out-dir", "out", "--suffix", "-v", "a.wav"}},
        {"--jobs", {"--out-dir", "out", "--jobs", "3", "a.wav"}},
        {"--report", {"--report", "r.png", "a.wav", "b.wav"}},
        {"--json", {"--json", "s.json", "a.wav", "b.wav"}},
        {"--version", {"--version"}},
        {"--help", {"--help"}},
    };
    for (const RenderHelp::Option& option : RenderHelp::options()) {
        const auto use = uses.find(option.name);
        ASSERT_NE(use, uses.end()) << option.name << ": a new option needs a use here";
        std::string error;
        EXPECT_TRUE(RenderOptions::parse(use->second, error)) << option.name << ": " << error;
        EXPECT_NE(RenderOptions::usage().find("  " + std::string(option.name)), std::string::npos) << option.name;
    }
}

TEST(RenderHelp, TheManualPageIsValidRoffWithEveryOptionAndStatus) {
    test::ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string page = folder.path("varnel-render.1");
    test::writeText(page, RenderHelp::manualPage("9.9.9"));
    // -ww: every warning; -z: typeset, print nothing else. The page is read as a user's man would.
    const test::RunResult checked = test::run(folder, "groff", {"-man", "-Tutf8", "-ww", "-z", page});
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_TRUE(checked.err.empty()) << checked.err;
    const test::RunResult shown = test::run(folder, "groff", {"-man", "-Tascii", "-P-cbou", page});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // Justified lines stretch their spaces: one space is one space again.
    std::string text;
    for (const char c : shown.out)
        if (!(c == ' ' && !text.empty() && text.back() == ' ')) text += c;
    for (const RenderHelp::Option& option : RenderHelp::options())
        EXPECT_NE(text.find(std::string(option.name)), std::string::npos) << option.name;
    for (const RenderHelp::ExitStatus& status : RenderHelp::exitStatuses())
        // Its first words: the rest may be wrapped anywhere.
        EXPECT_NE(text.find(std::string(status.meaning.substr(0, status.meaning.find(' ', 6)))), std::string::npos)
            << status.code;
    EXPECT_NE(text.find("varnel-render 9.9.9"), std::string::npos);
}

} // namespace
} // namespace tovin::render
