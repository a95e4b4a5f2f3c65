#pragma once
// The one way the renderer reads a parameter and a value from its user, whether they come from
// --set, --amount, --bypass or an automation file. A name is a parameter's title or short title,
// in any letter case, or "amount" and "bypass" for the two the renderer knows by role. A value is
// one of the parameter's own words in any letter case, on/off/true/false/1/0 for a switch, or a
// text the plug-in converts; a number outside the range the plug-in shows at its two ends is
// refused rather than silently clamped, and a trailing % or the parameter's unit is part of it.
//
// Main-thread calls: it asks the plug-in's controller for texts.

#include "tools/render/RenderPlugin.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovin::render {

class ParameterVocabulary {
public:
    explicit ParameterVocabulary(RenderPlugin& plugin) noexcept : plugin(plugin) {}

    // The parameter a name means; null with a message listing the names there are.
    const ParameterDescription* find(std::string_view name, std::string& error) const;
    // The normalised value a text means for a parameter; nullopt with a message that gives what
    // the parameter takes.
    std::optional<double> value(const ParameterDescription& parameter, std::string_view text, std::string& error);

    // What a parameter takes, for messages: "Off, On" or "-100 .. +100".
    std::string accepted(const ParameterDescription& parameter);

private:
    RenderPlugin& plugin;
};

} // namespace tovin::render
