/*
 * Translates what a user types, a parameter name and a value, into a parameter description and a
 * normalized value from 0 to 1, asking the plug-in for its own texts along the way. find()
 * resolves the name; value() then tries the words of a stepped parameter, checks numbers against
 * the displayed range and leaves the rest to the plug-in. accepted() builds the list or range that
 * value() quotes in its errors. statedNumber() decides throughout what counts as a number.
 */
#include "tools/render/ParameterVocabulary.h"

#include "text/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tovin::render {

namespace {

using text::equalsIgnoringCase;
using text::trimmed;

// The number a text states, with an optional sign and, after it, nothing, '%' or the unit.
std::optional<double> statedNumber(std::string_view text, std::string_view units) noexcept {
    text = trimmed(text);
    // from_chars refuses a leading plus, so it is dropped here to let "+40" through.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double number = 0.0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || !std::isfinite(number)) return std::nullopt;
    // For a parameter in dB, "12 dB", "12db" and "12 %" all state 12, while "12 Hz" states no
    // number.
    const std::string_view rest = trimmed(text.substr(static_cast<std::size_t>(stop - text.data())));
    if (!rest.empty() && rest != "%" && !(!units.empty() && equalsIgnoringCase(rest, units))) return std::nullopt;
    return number;
}

std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out.append(text).append(1, '\'');
    return out;
}

} // namespace

// Names are tried from strict to loose: exact title, then any letter case, then the role words. An
// exact match returns the first in the plug-in's order; a loose one must be unique, or the error
// says there are several.
const ParameterDescription* ParameterVocabulary::find(std::string_view name, std::string& error) const {
    const auto& parameters = plugin.parameters();
    // An exact title first, so "gain" and "Gain" can both be reached where a plug-in has both.
    for (const ParameterDescription& p : parameters)
        if (p.title == name || p.shortTitle == name) return &p;
    std::vector<const ParameterDescription*> matches;
    for (const ParameterDescription& p : parameters)
        if (equalsIgnoringCase(p.title, name) || (!p.shortTitle.empty() && equalsIgnoringCase(p.shortTitle, name)))
            matches.push_back(&p);
    if (matches.size() == 1) return matches.front();
    // "amount" and "bypass" act as role names only when no title matches, so a parameter really
    // titled "Amount" wins. A plug-in without that role falls through to the error.
    if (matches.empty()) {
        auto byRole = [&](std::optional<Steinberg::Vst::ParamID> id) -> const ParameterDescription* {
            for (const ParameterDescription& p : parameters)
                if (id && p.id == *id) return &p;
            return nullptr;
        };
        if (equalsIgnoringCase(name, "amount"))
            if (const ParameterDescription* p = byRole(plugin.amountParameter())) return p;
        if (equalsIgnoringCase(name, "bypass"))
            if (const ParameterDescription* p = byRole(plugin.bypassParameter())) return p;
    }
    std::string titles;
    for (const ParameterDescription& p : parameters) titles += (titles.empty() ? "" : ", ") + p.title;
    error = plugin.name() + (matches.empty() ? " has no parameter " : " has several parameters called ") +
            quoted(name) + " (it has: " + titles + ")";
    return nullptr;
}

std::string ParameterVocabulary::accepted(const ParameterDescription& parameter) {
    // Short step lists are spelled out, both ends included: a stepCount of 2 has three words, at
    // 0, 0.5 and 1. Longer lists and continuous parameters are shown as a range.
    if (parameter.stepCount > 0 && parameter.stepCount < 16) {
        std::string words;
        for (int step = 0; step <= parameter.stepCount; ++step)
            words += (words.empty() ? "" : ", ") +
                     plugin.textOf(parameter.id, static_cast<double>(step) / parameter.stepCount);
        return words;
    }
    std::string range = plugin.textOf(parameter.id, 0.0) + " .. " + plugin.textOf(parameter.id, 1.0);
    // A word at the default, such as "Auto", is a setting of its own beside the numbers.
    const std::string atDefault = plugin.textOf(parameter.id, parameter.defaultNormalized);
    if (!statedNumber(atDefault, parameter.units)) range += " or " + atDefault;
    return range;
}

// The result is normalized, not the number typed. On nullopt, error names the parameter and what
// it accepts.
std::optional<double> ParameterVocabulary::value(const ParameterDescription& parameter, std::string_view text,
                                                 std::string& error) {
    const std::string_view word = trimmed(text);
    if (parameter.stepCount > 0 && parameter.stepCount < 16) {
        // The plug-in's own words first: "Inverted", "on" for "On".
        for (int step = 0; step <= parameter.stepCount; ++step) {
            const double normalized = static_cast<double>(step) / parameter.stepCount;
            if (equalsIgnoringCase(plugin.textOf(parameter.id, normalized), word)) return normalized;
        }
        // These general words apply to two-state parameters only, and after the plug-in's own
        // texts, so a plug-in that shows "0" for its upper state keeps that meaning.
        if (parameter.stepCount == 1) {
            for (const char* on : {"on", "true", "1"})
                if (equalsIgnoringCase(word, on)) return 1.0;
            for (const char* off : {"off", "false", "0"})
                if (equalsIgnoringCase(word, off)) return 0.0;
        }
    }
    // A number beyond the ends the plug-in shows would be clamped by it without a word.
    if (const std::optional<double> number = statedNumber(text, parameter.units)) {
        const std::optional<double> low = statedNumber(plugin.textOf(parameter.id, 0.0), parameter.units);
        const std::optional<double> high = statedNumber(plugin.textOf(parameter.id, 1.0), parameter.units);
        // When either end is shown as a word there is no numeric range to compare with, and the
        // plug-in alone decides.
        if (low && high) {
            // The display may run downwards, with the larger number at normalized 0, so the ends
            // are put in order first.
            const double least = std::min(*low, *high), most = std::max(*low, *high);
            // Allows for rounding in the displayed ends: for -100 to 100 the slack is 1e-7. The
            // 1.0 keeps it from vanishing when both ends are near zero.
            const double slack = 1e-9 * std::max({std::abs(least), std::abs(most), 1.0});
            if (*number < least - slack || *number > most + slack) {
                error = parameter.title + " takes " + accepted(parameter) + ", not " + quoted(text);
                return std::nullopt;
            }
        }
    }
    // The text goes on as typed, with its sign and unit, since the plug-in does the conversion to
    // a normalized value.
    if (const std::optional<double> normalized = plugin.valueFromText(parameter.id, text)) return normalized;
    error = parameter.title + " does not take " + quoted(text) + " (it takes " + accepted(parameter) + ")";
    return std::nullopt;
}

} // namespace tovin::render
