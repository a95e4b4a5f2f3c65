#pragma once
// The maker's addresses, fixed when the module is built (CMake cache settings TOVIN_SITE_URL,
// TOVIN_TRACKER_URL, TOVIN_SUPPORT_EMAIL); the plug-in reads no configuration at run time.

#include <string_view>

namespace tovin {

// The web site's base address, without a trailing slash ("https://..."); report form and product page live here.
std::string_view makerSiteAddress() noexcept;

// The public issue tracker: the address of a GitHub repository, without a trailing slash.
std::string_view makerTrackerAddress() noexcept;

// The support e-mail address (a plain "name@host").
std::string_view makerSupportAddress() noexcept;

} // namespace tovin
