/*
 * Checks a feed response in two steps: HeaderScreen and BodyCollector limit what is taken in while
 * it arrives, and the value checks then judge single headers. HeaderScreen::admit applies the two
 * coding checks itself, so a refused coding ends the transfer before its body. Both classes keep
 * running totals, so each transfer needs its own objects.
 */
#include "update/ResponseRules.h"

#include <algorithm>

#include "text/AsciiText.h"
#include "update/FeedValidation.h"

namespace tovin::updates::responseRules {

bool isAcceptedContentType(std::string_view value) {
    std::string lowered = text::lowerAscii(value);
    std::string_view text = lowered;
    std::size_t semicolon = text.find(';');
    if (text::trimmed(text.substr(0, semicolon)) != "application/json") return false;
    if (semicolon == std::string_view::npos) return true;
    std::string_view parameter = text::trimmed(text.substr(semicolon + 1));
    // A second parameter is still part of this text, so "charset=utf-8; q=1" fails, as does the
    // empty text after a trailing ";".
    return parameter == "charset=utf-8" || parameter == "charset=\"utf-8\"";
}

bool isAcceptedContentEncoding(std::string_view value) { return text::lowerAscii(value) == "identity"; }

bool isAcceptedTransferEncoding(std::string_view value) { return text::lowerAscii(value) == "chunked"; }

bool HeaderScreen::admit(std::string_view line) {
    // bytes_ never passes maxHeaderBytes, so the subtraction cannot wrap: after 65,000 bytes a
    // 536-byte line still fits and a 537-byte one does not.
    if (line.size() > maxHeaderBytes - bytes_) return false;
    bytes_ += line.size();
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) return false;
    std::size_t colon = line.find(':');
    // The status line and the blank line that ends a block.
    if (colon == std::string_view::npos) return true;
    std::string name = text::lowerAscii(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    value = text::trimmed(value);
    if (name == "transfer-encoding") return isAcceptedTransferEncoding(value);
    if (name == "content-encoding") return isAcceptedContentEncoding(value);
    return true;
}

std::optional<std::size_t> parseContentLength(std::string_view value) {
    if (value.empty()) return std::nullopt;
    std::size_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // Saturates just past the limit: leading zeros are fine, a long number cannot overflow.
        length = std::min(length * 10 + static_cast<std::size_t>(c - '0'), maxFeedBytes + 1);
    }
    if (length == 0 || length > maxFeedBytes) return std::nullopt;
    return length;
}

std::size_t BodyCollector::nextReadSize() const noexcept {
    // Ten bytes below the limit this asks for 11, so one byte too many can arrive and make append
    // refuse. The inner min keeps the subtraction from wrapping.
    return std::min(maxReadBytes, maxFeedBytes + 1 - std::min(body_.size(), maxFeedBytes + 1));
}

bool BodyCollector::append(const char* data, std::size_t size) {
    if (body_.size() + size > maxFeedBytes) return false;
    body_.append(data, size);
    return true;
}

bool BodyCollector::matches(std::optional<std::size_t> expectedLength) const noexcept {
    return !expectedLength || body_.size() == *expectedLength;
}

} // namespace tovin::updates::responseRules
