#include "engine/DenormalGuard.h"

namespace tovin {

// No subnormal control on this processor: the guard does nothing.
std::uint32_t DenormalGuard::threadMode() noexcept { return 0; }

void DenormalGuard::setThreadMode(std::uint32_t) noexcept {}

std::uint32_t DenormalGuard::flushingMode(std::uint32_t mode) noexcept { return mode; }

} // namespace tovin
