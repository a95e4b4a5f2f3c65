/*
 * Joins adjacent string literals at compile time, so TOVIN_VENDOR_URL must be a literal.
 */
#include "editor/ProductPage.h"

namespace tovin {

std::string_view productPageAddress() noexcept { return TOVIN_VENDOR_URL "/#/plugins/varnel"; }

} // namespace tovin
