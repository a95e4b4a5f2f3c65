#pragma once

#include <string_view>

namespace tovin {

// The product page on the maker's web site (a build setting followed by "/#/plugins/varnel"); the
// help menu's user guide and the update check's Download open it.
std::string_view productPageAddress() noexcept;

} // namespace tovin
