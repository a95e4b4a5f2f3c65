#pragma once
// Percent-encoding of a byte string for a URL query: letters, digits and "-._~" stay, every other
// byte becomes "%" and two uppercase hexadecimal digits.

#include <string>
#include <string_view>

namespace tovin {

std::string percentEncode(std::string_view bytes);

} // namespace tovin
