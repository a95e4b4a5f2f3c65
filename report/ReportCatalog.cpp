#include "report/ReportCatalog.h"

namespace tovin {

namespace {

struct Product {
    std::string_view displayName;
    std::string_view slug;
};

// The report form and tracker are shared by the maker's products; the last row stands for any other.
constexpr Product products[] = {
    {"Tovin Morvel", "morvel"},
    {"Tovin Varnel", "varnel"},
    {"Tovin Dallowe", "dallowe"},
};

const Product& productAt(int productIndex) noexcept {
    constexpr int count = static_cast<int>(std::size(products));
    return productIndex >= 0 && productIndex < count ? products[productIndex] : products[count - 1];
}

} // namespace

std::string_view productDisplayName(int productIndex) noexcept { return productAt(productIndex).displayName; }

std::string_view productSlug(int productIndex) noexcept { return productAt(productIndex).slug; }

std::string_view formatName(int formatIndex) noexcept { return formatIndex == 0 ? "VST3" : "AU"; }

std::string_view reportVersion() noexcept { return TOVIN_VERSION_STRING; }

} // namespace tovin
