// The automation file's grammar: what a line may hold, and that a bad line is named by number.

#include "tools/render/AutomationScript.h"

#include <gtest/gtest.h>

namespace tovin::render {
namespace {

// Feeds whole script texts to AutomationScript::parse and checks either the events it returns or
// the message it leaves in the error string. This helper and amount() build the expected events,
// each with its time, name, value text and 1-based line number. Good scripts must match event for
// event; bad ones must give no result and name the first offending line.
AutomationEvent event(double seconds, std::string name, std::string text, int line) {
    return {seconds, std::move(name), std::move(text), line};
}

AutomationEvent amount(double seconds, std::string text, int line) {
    return event(seconds, "amount", std::move(text), line);
}

TEST(AutomationScript, ReadsEventsInFileOrder) {
    struct Case {
        std::string_view text;
        std::vector<AutomationEvent> events;
        const char* label;
    };
    // Blank and comment lines yield no event but still count as lines, so the events after "#
    // header" and an empty line carry numbers 3 and 4.
    const Case cases[] = {
        {"", {}, "empty file"},
        {"\n\n   \n# only a comment\n", {}, "blank and comment lines"},
        {"1.5 amount +80", {amount(1.5, "+80", 1)}, "no final newline"},
        {"2.0 bypass on\n", {event(2.0, "bypass", "on", 1)}, "bypass on"},
        {"0 BYPASS Off\n", {event(0.0, "BYPASS", "Off", 1)}, "names and values are kept as written"},
        {"3 Varnel +20\n", {event(3.0, "Varnel", "+20", 1)}, "any parameter by its name"},
        {"\t 1e-1\tamount\t-100 \r\n", {amount(0.1, "-100", 1)}, "tabs, exponent and CRLF"},
        {"1 amount 50 %  # half way up\n", {amount(1.0, "50 %", 1)}, "the rest of the line is the value"},
        {"# header\n\n3 amount +1\n1 amount -1\n",
         {amount(3.0, "+1", 3), amount(1.0, "-1", 4)},
         "unsorted times kept in file order with their line numbers"},
        {"5 amount anything at all", {amount(5.0, "anything at all", 1)}, "values are the plug-in's to judge"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto events = AutomationScript::parse(c.text, error);
        // Success is told by the result being present, not by its size: an empty file gives a
        // present, empty list.
        ASSERT_TRUE(events) << c.label << ": " << error;
        EXPECT_EQ(*events, c.events) << c.label;
    }
}

TEST(AutomationScript, NamesTheFirstBadLine) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // One bad line refuses the whole script, even after good ones, as in the first row. "1e999" is
    // refused because it is beyond the range of a double.
    const Case cases[] = {
        {"1 amount +10\n\nsoon amount +20\n", "line 3: 'soon' is not a time in seconds"},
        {"-1 amount +10\n", "line 1: '-1' is not a time in seconds"},
        {"nan amount +10\n", "line 1: 'nan' is not a time"},
        {"inf bypass on\n", "line 1: 'inf' is not a time"},
        {"1e999 bypass on\n", "line 1: '1e999' is not a time"},
        {"+1 bypass on\n", "line 1: '+1' is not a time"},
        {"1.5s amount +10\n", "line 1: '1.5s' is not a time"},
        {"# fine\n2\n", "line 2: a parameter (amount, bypass or a title) and a value must follow"},
        {"2 amount\n", "line 1: amount needs a value"},
        {"2 amount # no value\n", "line 1: amount needs a value"},
        {"1 bypass on\n2 bypass\n", "line 2: bypass needs a value"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AutomationScript::parse(c.text, error)) << c.message;
        // A substring match, since several rows give only the start of the message and leave out
        // "in seconds".
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

} // namespace
} // namespace tovin::render
