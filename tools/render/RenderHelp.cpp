/*
 * Turns constant tables into two renderings of the same text. Table entries may hold placeholders
 * and '\n' breaks, and filled() puts in the limits of the signal path before anything is printed.
 * helpText() keeps the breaks and indents after them, while manualPage() first joins the lines and
 * then escapes them for roff. That order matters, because roff() only guards the start of the
 * string it gets. No state is kept between calls; each builds its string afresh.
 */
#include "tools/render/RenderHelp.h"

#include "tools/render/AudioFormat.h"
#include "stage/StageLimits.h"

#include <array>
#include <cstdio>

namespace tovin::render {

namespace {

// What follows the program's name in each form of the command line. Both writers put the name in
// front themselves, so an entry must not repeat it.
constexpr std::array<std::string_view, 3> synopsis = {
    "[options] INPUT OUTPUT",
    "[options] --out-dir DIR INPUT...",
    "[--plugin PATH] --list-params",
};

// '\n' ends a --help line; the manual page joins the lines into one paragraph. {rates} is the
// list of sample rates the signal path takes.
constexpr std::array<std::string_view, 4> description = {
    "Renders audio files (WAV, FLAC or AIFF; mono or stereo; {rates})\n"
    "through a VST 3 effect, by default Tovin Varnel.",
    "OUTPUT's extension names its container: .wav, .flac, .aif, .aiff or .aifc. The input's\n"
    "sample type is kept where that container has it, else the nearest one it has, and the\n"
    "renderer says so. Text tags (title, artist and the like) are kept. Unless --keep-latency\n"
    "is given, OUTPUT has INPUT's exact length: output sample i belongs to input sample i.\n"
    "OUTPUT must not be INPUT itself; an existing OUTPUT is replaced only by a finished render.",
    "Each file's summary line says how much the render removed (the level of input minus\n"
    "output, relative to the input) and over which share of the file. The effect's detector\n"
    "settles during the first 0.3 to 0.4 s, where the reduction starts small and builds up,\n"
    "as it does at the start of playback in a host.",
    "Without --plugin, the effect's bundle is looked for beside the renderer, then in ~/.vst3,\n"
    "/usr/local/lib/vst3 and /usr/lib/vst3.",
};

// Printed in this order in both texts. Only the explanation goes through filled(), so a
// placeholder in a name or an argument would be shown as it stands. Explanations are broken by
// hand, because helpText() does no wrapping and starts them 25 columns in.
constexpr RenderHelp::Option optionTable[] = {
    {"--plugin", "PATH", "VST 3 bundle to load instead of Tovin Varnel.vst3"},
    {"--amount", "TEXT",
     "the knob: Auto, or -100 to +100; a trailing % is the same\n"
     "number (50% is +50); values outside the range are refused\n"
     "(another effect's amount is its first automatable parameter)"},
    {"--set", "NAME=VALUE",
     "set any parameter: NAME is its title or short title in any\n"
     "letter case (amount and bypass name those two), VALUE as the\n"
     "plug-in writes it, its own words in any letter case, and\n"
     "on, off, true, false, 1 or 0 for a switch; repeatable"},
    {"--bypass", "", "render with the plug-in's bypass on"},
    {"--automation", "FILE",
     "lines 'SECONDS NAME VALUE', with the names and values of\n"
     "--set, e.g. '1.5 amount +80' or '2.0 bypass on'; # starts a\n"
     "comment"},
    {"--list-params", "", "print the plug-in's parameters (range, default, current value)"},
    {"--block", "N", "samples per process call, 1 to {maxBlock} (default 512)"},
    {"--mode", "MODE", "offline (default), realtime (paced in real time) or prefetch"},
    {"--pace", "", "pace the blocks in real time in the other modes too"},
    {"--sample-size", "32|64", "sample size handed to the plug-in (default 32)"},
    {"--keep-latency", "", "keep the plug-in's raw output: input length plus its latency"},
    {"--out-dir", "DIR",
     "render every INPUT into DIR under its own name; inputs that\n"
     "would share an output name are refused before anything is\n"
     "rendered; a file that fails is reported and the others go on"},
    {"--suffix", "TEXT", "with --out-dir: added to each name before its extension"},
    {"--jobs", "N",
     "with --out-dir: render N files at once, one plug-in instance\n"
     "each (default: the number of cores the renderer may use)"},
    {"--report", "FILE.png",
     "picture of the render: spectrograms before and after, what was\n"
     "removed, and the long-term spectra (one input only)"},
    {"--json", "FILE",
     "the summary as JSON: per file level, peak, RMS, what was\n"
     "removed and over which share, and the octave bands"},
    {"--version", "", "print the renderer's and the effect's versions"},
    {"--help", "", "print this text"},
};

// The codes are written out as numbers here, so a change to what the renderer returns has to be
// made in this table as well. 130 follows the shell's convention of 128 plus the signal number,
// SIGINT being 2.
constexpr RenderHelp::ExitStatus exitTable[] = {
    {0, "done"},
    {1, "usage error: an option, a parameter, a value or an output name was refused"},
    {2, "audio file error: an input could not be read or an output written"},
    {3, "plug-in error: the effect was not found, did not load or refused to run"},
    {130, "interrupted (Ctrl-C); the files finished before are kept"},
};

// Without a final full stop: --help prints it like the table's entries, and the manual page adds
// its own.
constexpr std::string_view severalInputs = "with several inputs, the status of the first file that failed";

// Replaces every occurrence of each placeholder, so "1 to {maxBlock}" comes out with the number in
// place of the braces. The search resumes where the value was put in, which means a value must not
// contain its own key or the loop would not end.
std::string filled(std::string_view text) {
    std::string out(text);
    for (const auto& [key, value] : {std::pair<std::string_view, std::string>{"{rates}", AudioFormat::supportedRatesText()},
                                     {"{maxBlock}", std::to_string(maxHostBlock)}})
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key))
            out.replace(at, key.size(), value);
    return out;
}

// Fills before it joins, so a line break inside a filled-in value would become a space too.
// "{rates})\nthrough a VST 3 effect" reads on as one line.
std::string joined(std::string_view text) {
    std::string out = filled(text);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

// Text as roff shows it: hyphens as minus signs (so they can be searched for and copied), and no
// line that starts with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Works on one character at a time into a new string, so the backslashes it adds are not
        // escaped again: "--set" becomes "\-\-set".
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A leading dot or apostrophe would make roff take the line for a request; "\&" is a
    // zero-width character that prevents it. Only the first character is looked at, so text with
    // line breaks has to pass through joined() first.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

} // namespace

// A view of the static table, valid for the whole run. The texts still hold their placeholders and
// line breaks.
std::span<const RenderHelp::Option> RenderHelp::options() noexcept { return optionTable; }
std::span<const RenderHelp::ExitStatus> RenderHelp::exitStatuses() noexcept { return exitTable; }

std::string RenderHelp::helpText() {
    std::string text;
    for (std::size_t i = 0; i < synopsis.size(); ++i)
        text += std::string(i == 0 ? "usage: " : "       ") + "varnel-render " + std::string(synopsis[i]) + "\n";
    for (const std::string_view paragraph : description) text.append("\n").append(filled(paragraph)).append("\n");
    text += "\noptions:\n";
    constexpr std::size_t column = 25; // where every explanation starts
    for (const Option& option : optionTable) {
        std::string line = "  " + std::string(option.name);
        if (!option.argument.empty()) line.append(" ").append(option.argument);
        // An entry of up to 23 characters is padded to the column, which leaves at least two
        // spaces: "  --plugin PATH" has 15 and gets 10 more. A longer one puts its explanation on
        // the next line. The test also keeps the unsigned subtraction from wrapping.
        line += line.size() + 1 < column ? std::string(column - line.size(), ' ') : "\n" + std::string(column, ' ');
        const std::string explanation = filled(option.text);
        // Each break in the explanation is followed by the same indent, so its further lines stand
        // under the first.
        for (const char c : explanation) line += c == '\n' ? "\n" + std::string(column, ' ') : std::string(1, c);
        text += line + "\n";
    }
    text += "\nexit status:";
    // The code and its padding take five characters, so "0" gets four spaces and "130" two, and
    // the meanings line up. A code of more than five digits would wrap the subtraction.
    for (const ExitStatus& status : exitTable)
        text += "\n  " + std::to_string(status.code) + std::string(5 - std::to_string(status.code).size(), ' ') +
                std::string(status.meaning);
    text += "\n" + std::string(severalInputs) + "\n";
    return text;
}

// Requests have to start a line, so each piece ends with '\n' before the next request is appended.
std::string RenderHelp::manualPage(std::string_view version) {
    std::string page = ".TH VARNEL-RENDER 1 \"\" \"varnel-render " + roff(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\nvarnel\\-render \\- render audio files through a VST 3 effect\n.SH SYNOPSIS\n";
    // Without .br between them roff would run the forms together into one filled line.
    for (std::size_t i = 0; i < synopsis.size(); ++i)
        page += std::string(i > 0 ? ".br\n" : "") + ".B varnel\\-render\n" + roff(synopsis[i]) + "\n";
    page += ".SH DESCRIPTION\n";
    // .PP only separates paragraphs; the section heading already starts the first one.
    for (std::size_t i = 0; i < description.size(); ++i)
        page.append(i > 0 ? ".PP\n" : "").append(roff(joined(description[i]))).append("\n");
    page += ".SH OPTIONS\n";
    for (const Option& option : optionTable) {
        // .BI sets its arguments in bold and italic by turns and joins them without a space. The
        // space therefore sits inside the quotes, as in .BI \-\-plugin " PATH". A switch has no
        // second argument and takes plain .B.
        page += option.argument.empty() ? ".TP\n.B " + roff(option.name)
                                        : ".TP\n.BI " + roff(option.name) + " \" " + roff(option.argument) + "\"";
        page.append("\n").append(roff(joined(option.text))).append("\n");
    }
    page += ".SH EXIT STATUS\n";
    for (const ExitStatus& status : exitTable)
        page.append(".TP\n.B ")
            .append(std::to_string(status.code))
            .append("\n")
            .append(roff(status.meaning))
            .append("\n");
    page.append(".PP\n").append(roff(severalInputs)).append(".\n");
    return page;
}

} // namespace tovin::render
