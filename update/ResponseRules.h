#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovin::updates {

// The checks a feed response must pass before its body is read as a feed, shared by the platforms'
// HTTP clients so both refuse exactly the same answers.
namespace responseRules {

inline constexpr long requiredStatus = 200;       // anything else, redirects included, fails
inline constexpr std::size_t maxReadBytes = 2048; // largest single read from the connection
// Header values longer than these are refused (buffer sizes in UTF-16 units, terminator included).
inline constexpr std::size_t contentTypeBuffer = 100;
inline constexpr std::size_t contentEncodingBuffer = 32;
inline constexpr std::size_t contentLengthBuffer = 24;
inline constexpr std::size_t transferEncodingBuffer = 32;
// Everything the server sends besides the body (status lines, headers, trailers) in all: WinHTTP's
// default limit for response headers, which the Windows client sets explicitly. Far above any real
// feed answer, far below what would matter in a host's memory.
inline constexpr std::size_t maxHeaderBytes = 65536;

// "application/json", optionally followed by ";" and exactly one parameter "charset=utf-8" (the
// charset value may be in double quotes), ignoring letter case and spaces or tabs around the parts.
bool isAcceptedContentType(std::string_view value);

// A present Content-Encoding must be "identity" in any letter case: the body is never decoded.
bool isAcceptedContentEncoding(std::string_view value);

// A present Transfer-Encoding must be "chunked" alone, in any letter case: no other coding is decoded.
bool isAcceptedTransferEncoding(std::string_view value);

// A present Content-Length must be 1 to the feed limit in decimal digits only; the expected length.
std::optional<std::size_t> parseContentLength(std::string_view value);

// Fits a header value into a buffer of `units` including its terminator.
inline bool fitsBuffer(std::string_view value, std::size_t units) { return value.size() < units; }

// Screens the lines of a response besides its body as they arrive, raw with their line ends: false
// once they exceed maxHeaderBytes in all, or a line names a transfer or content coding the rules refuse,
// or a line continues the one before (obsolete folding could hide a coding from this screen). For a
// client that hands over every line, trailers included; the first false should end the transfer.
class HeaderScreen {
public:
    bool admit(std::string_view line);

private:
    std::size_t bytes_ = 0;
};

// Collects a body piece by piece: false once it would exceed the feed limit.
class BodyCollector {
public:
    // How many bytes the next read may ask for: at most one past the limit, so an oversize body shows.
    std::size_t nextReadSize() const noexcept;
    bool append(const char* data, std::size_t size);
    // The body is complete: its size matches the expected length, when one was given.
    bool matches(std::optional<std::size_t> expectedLength) const noexcept;
    const std::string& body() const noexcept { return body_; }

private:
    std::string body_;
};

} // namespace responseRules
} // namespace tovin::updates
