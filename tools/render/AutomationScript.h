#pragma once
// The automation file: one change per line, "seconds parameter value", for example
// "1.5 amount +80", "2.0 bypass on" or "3 Varnel Auto". Blank lines are skipped and '#' starts a
// comment. Names and values are kept as text: the plug-in's parameters and their language are
// resolved by the caller, with the same rules as --set. Parsing is pure: the caller reads the file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {

struct AutomationEvent {
    double seconds = 0.0;
    std::string parameter; // a title, a short title, "amount" or "bypass"
    std::string valueText; // the rest of the line, as written
    int lineNumber = 0;    // for messages about this event

    bool operator==(const AutomationEvent&) const = default;
};

struct AutomationScript {
    // The events in file order. Nullopt on the first bad line, with a message that begins with
    // "line N: ".
    static std::optional<std::vector<AutomationEvent>> parse(std::string_view text, std::string& error);
};

} // namespace tovin::render
