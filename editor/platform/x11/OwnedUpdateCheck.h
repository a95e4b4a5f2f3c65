#pragma once

#include "editor/OwnedUpdateCheck.h"

namespace tovin::x11 {

// The Linux view's name for the owned update check it is handed.
using OwnedUpdateCheck = tovin::OwnedUpdateCheck;

} // namespace tovin::x11
