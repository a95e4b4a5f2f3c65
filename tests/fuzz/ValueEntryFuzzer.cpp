// What a user types into the editor's value box: any bytes are refused or read as an amount in range,
// and the editor's own text for that amount reads back to it.

#include "tests/fuzz/FuzzInput.h"

#include "editor/ValueText.h"

#include <cmath>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view typed(reinterpret_cast<const char*>(data), size);
    double value = -1.0;
    if (!tovin::parseAmount(typed, value)) return 0;
    tovin::fuzz::check(std::isfinite(value) && value >= 0.0 && value <= 1.0, "a typed value lies in 0..1");
    tovin::fuzz::check(size <= tovin::valueEntryMaxLength, "longer text than the box holds is refused");
    const tovin::AmountText shown = tovin::formatAmount(value);
    double again = -1.0;
    tovin::fuzz::check(tovin::parseAmount(shown.view(), again), "the editor reads its own text");
    // The text rounds to a tenth of a unit of the 200-unit range.
    tovin::fuzz::check(std::abs(again - value) <= 0.00026, "its own text reads back to the value");
    return 0;
}
