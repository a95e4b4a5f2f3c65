#pragma once
// The links the report dialog and the help menu hand to the system's shell. They carry only the
// product, version and format; the public tracker's body is a fixed template with no setup details.

#include <string>
#include <string_view>

namespace tovin {

// The tracker's new-issue page with a title naming the product and the fixed body template.
std::string buildPublicIssueUrl(int productIndex);

// The maker's private report form for the product, version (or "unknown") and format.
std::string buildPrivateFormUrl(int productIndex, std::string_view version, int formatIndex);

// "mailto:" and the support address.
std::string buildMailLink();

// The user guide: this product's page on the maker's site.
std::string buildProductPageUrl();

} // namespace tovin
