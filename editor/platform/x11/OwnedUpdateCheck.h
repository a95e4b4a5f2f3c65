#pragma once

#include "editor/OwnedUpdateCheck.h"

namespace tovin::x11 {

using OwnedUpdateCheck = tovin::OwnedUpdateCheck;

} // namespace tovin::x11
