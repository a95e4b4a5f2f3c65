#pragma once
// The automation file: one change per line, "seconds parameter value", for example
// "1.5 amount +80" or "2.0 bypass on". Blank lines are skipped and '#' starts a comment. Amount
// values are kept as text, since only the plug-in knows its own language; bypass values are on or
// off in any letter case. Parsing is pure: the caller reads the file and converts the amounts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {

enum class AutomatedParameter { amount, bypass };

struct AutomationEvent {
    double seconds = 0.0;
    AutomatedParameter parameter = AutomatedParameter::amount;
    std::string amountText; // amount: the value as written
    bool bypassOn = false;  // bypass: the value
    int lineNumber = 0;     // for messages about this event

    bool operator==(const AutomationEvent&) const = default;
};

struct AutomationScript {
    // The events in file order. Nullopt on the first bad line, with a message that begins with
    // "line N: ".
    static std::optional<std::vector<AutomationEvent>> parse(std::string_view text, std::string& error);
};

} // namespace tovin::render
