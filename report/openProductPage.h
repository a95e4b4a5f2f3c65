#pragma once
// The help menu's User guide row: the product page goes to the shell; whether it opened is not
// reported to the user (the menu has no place to say so).

#include "report/Shell.h"

namespace tovin {

void openProductPage(Shell& shell) noexcept;

} // namespace tovin
