/*
 * Encodes byte by byte, so a multi-byte UTF-8 character becomes one escape for each of its bytes.
 */
#include "report/percentEncode.h"

namespace tovin {

namespace {

bool unreserved(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

std::string percentEncode(std::string_view bytes) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Where char is signed, a byte above 0x7F would be negative and the shift below would
        // index outside the digits.
        const auto c = static_cast<unsigned char>(byte);
        if (unreserved(c)) {
            encoded += byte;
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 0x0F];
        }
    }
    return encoded;
}

} // namespace tovin
