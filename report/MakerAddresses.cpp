/*
 * Each function returns a view of text compiled into the module, so nothing is allocated.
 */
#include "report/MakerAddresses.h"

namespace tovin {

std::string_view makerSiteAddress() noexcept { return TOVIN_SITE_URL; }

std::string_view makerTrackerAddress() noexcept { return TOVIN_TRACKER_URL; }

std::string_view makerSupportAddress() noexcept { return TOVIN_SUPPORT_EMAIL; }

} // namespace tovin
