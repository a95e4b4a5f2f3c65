#pragma once
// The three lines of details the report dialog previews and copies: product, version and plug-in
// format, separated by CR LF with no line break at the end. Nothing about the user's system.

#include <string>
#include <string_view>

namespace tovin {

std::string buildReportText(int productIndex, std::string_view version, int formatIndex);

} // namespace tovin
