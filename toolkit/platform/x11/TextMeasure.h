#pragma once

#include <string_view>

namespace tovin::x11 {

// Width in pixels of one line of text in the given family, em size and weight, as cairo lays it out
// (the canvas' text is cairo's too). Used to centre labels and to place a caret.
double textWidth(std::string_view utf8, std::string_view family, double sizePx, bool bold);

} // namespace tovin::x11
