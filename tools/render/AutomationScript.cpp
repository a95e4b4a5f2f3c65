/*
 * Turns the text of an automation file into a list of events, line by line. parse() cuts off one
 * line at a time, strips its comment and blanks, then lets takeWord() eat the time and the name
 * from the front, so that whatever remains is the value. The work is done on views into the
 * caller's text, and only the finished event copies its strings, so the result does not depend on
 * that text staying alive.
 */
#include "tools/render/AutomationScript.h"

#include "text/AsciiText.h"

#include <charconv>
#include <cmath>

namespace tovin::render {

namespace {

constexpr std::string_view blanks = " \t\r"; // lines may end in CR LF
constexpr bool isBlank(char c) noexcept { return blanks.find(c) != std::string_view::npos; }

// 'text', for messages.
std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out += text;
    out += '\'';
    return out;
}

std::string_view trim(std::string_view text) noexcept { return text::trimmed(text, blanks); }

// The next blank-separated word, removed from the front of text.
std::string_view takeWord(std::string_view& text) noexcept {
    text = trim(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The whole word must be the number, so "1.5s" is refused, and so is "+1", since from_chars takes
// no leading plus. It does read "inf" and "nan", which the finite test turns away.
bool parseSeconds(std::string_view text, double& seconds) noexcept {
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds, std::chars_format::general);
    return !text.empty() && error == std::errc{} && stop == end && std::isfinite(seconds) && seconds >= 0.0;
}

} // namespace

// Events are neither sorted nor checked for rising times. Text with only blank lines and comments
// gives an empty list, not a failure.
std::optional<std::vector<AutomationEvent>> AutomationScript::parse(std::string_view text, std::string& error) {
    std::vector<AutomationEvent> events;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank lines are skipped, so the number matches what an editor shows.
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a newline; then everything left is consumed, which ends the loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        // A '#' cuts the line wherever it stands, even inside a value, so neither a name nor a
        // value can contain one.
        if (const std::size_t comment = line.find('#'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;

        auto fail = [&](const std::string& message) {
            error = "line " + std::to_string(lineNumber) + ": " + message;
            return std::nullopt;
        };

        AutomationEvent event;
        event.lineNumber = lineNumber;
        const std::string_view time = takeWord(line);
        if (!parseSeconds(time, event.seconds)) return fail(quoted(time) + " is not a time in seconds (0 or more)");

        // The name is a single word: in "3 Output Gain 5" it is "Output", and "Gain 5" becomes the
        // value.
        const std::string_view name = takeWord(line);
        const std::string_view value = trim(line);
        if (name.empty()) return fail("a parameter (amount, bypass or a title) and a value must follow the time");
        if (value.empty()) return fail(std::string(name) + " needs a value, e.g. Auto, +40 or on");
        event.parameter = std::string(name);
        // The rest of the line, so the plug-in sees its text as written ("50 %").
        event.valueText = std::string(value);
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace tovin::render
