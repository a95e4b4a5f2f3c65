/*
 * Checks the rules an HTTP response must meet, with literal strings and no server or network.
 * Content type, codings and length are judged by functions that keep nothing between calls, so
 * tables of values cover them. The header screen and the body collector add up bytes from call to
 * call, so their limit tests feed one object repeatedly up to its limit and then one step past it.
 */
#include "update/ResponseRules.h"

#include <gtest/gtest.h>

namespace tovin::updates {
namespace {

namespace rules = responseRules;

// Spaces and tabs may surround the type and the semicolon but not the equals sign. A semicolon
// must be followed by a parameter, and charset=utf-8 is the only one accepted here.
TEST(ResponseRules, AcceptsOnlyJsonInUtf8) {
    struct Case {
        const char* value;
        bool accepted;
    } cases[] = {
        {"application/json", true},
        {"APPLICATION/JSON; charset=\"UTF-8\"", true},
        {"application/json;charset=utf-8", true},
        {" \tapplication/json \t; \tcharset=utf-8\t ", true},
        {"application/json; charset=iso-8859-1", false},
        {"text/json", false},
        {"application/json;", false},
        {"application/json; ", false},
        {"application/json; charset=utf-8; q=1", false},
        {"application/json; charset = utf-8", false},
        {"application/json; charset=\"utf-8", false},
        {"application/jsonx", false},
        {"application/json charset=utf-8", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rules::isAcceptedContentType(c.value), c.accepted) << c.value;
}

TEST(ResponseRules, EncodingMustBeIdentity) {
    EXPECT_TRUE(rules::isAcceptedContentEncoding("identity"));
    EXPECT_TRUE(rules::isAcceptedContentEncoding("IDENTITY"));
    EXPECT_FALSE(rules::isAcceptedContentEncoding("gzip"));
    EXPECT_FALSE(rules::isAcceptedContentEncoding("identity, gzip"));
    // An empty value does not count as identity.
    EXPECT_FALSE(rules::isAcceptedContentEncoding(""));
}

TEST(ResponseRules, TransferCodingMustBeChunkedAlone) {
    for (const char* value : {"chunked", "Chunked"}) EXPECT_TRUE(rules::isAcceptedTransferEncoding(value)) << value;
    // "identity" passes as a content encoding but not as a transfer coding.
    for (const char* value : {"gzip, chunked", "chunked, chunked", "gzip", "identity", ""}) {
        EXPECT_FALSE(rules::isAcceptedTransferEncoding(value)) << value;
    }
}

TEST(ResponseRules, HeaderScreenRefusesCodingsAndFolding) {
    struct Case {
        const char* line;
        bool admitted;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", true},
        {"HTTP/1.1 200 OK: fine\r\n", true},
        {"Content-Type: application/json\r\n", true},
        {"Transfer-Encoding: chunked\r\n", true},
        {"transfer-encoding:\tCHUNKED \r\n", true},
        {"Transfer-Encoding: gzip, chunked\r\n", false},
        {"Transfer-Encoding:\r\n", false},
        {"Content-Encoding: identity\r\n", true},
        {"Content-Encoding: gzip\n", false},
        {" gzip\r\n", false},
        {"\tchunked\r\n", false},
        {"\r\n", true},
    };
    // Each line gets a fresh screen, so no verdict depends on bytes counted for earlier lines.
    for (const Case& c : cases) EXPECT_EQ(rules::HeaderScreen().admit(c.line), c.admitted) << c.line;
}

TEST(ResponseRules, HeaderScreenStopsAtTheTotal) {
    rules::HeaderScreen screen;
    // Lines of 1 KiB fill the budget exactly; any byte more is refused, in one line or across many.
    std::string line = "X-Pad: " + std::string(1024 - 9, 'a') + "\r\n";
    // 7 bytes of name, 1015 of padding and 2 of line end make 1024. The limit must stay a multiple
    // of that, or the division leaves room and the newline below is admitted.
    for (std::size_t i = 0; i < rules::maxHeaderBytes / line.size(); ++i) ASSERT_TRUE(screen.admit(line)) << i;
    EXPECT_FALSE(screen.admit("\n"));
    EXPECT_FALSE(rules::HeaderScreen().admit(std::string(rules::maxHeaderBytes + 1, 'a')));
}

TEST(ResponseRules, LengthIsOneToTheLimitInDigits) {
    struct Case {
        const char* value;
        std::optional<std::size_t> length;
    } cases[] = {
        {"1", 1},
        {"16384", 16384},
        {"016384", 16384},
        {"16385", std::nullopt},
        {"0", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"+12", std::nullopt},
        {" 12", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    // Leading zeros do not change the value, and the last case exceeds 64 bits, so it must be
    // refused rather than wrap into range.
    for (const auto& c : cases) EXPECT_EQ(rules::parseContentLength(c.value), c.length) << c.value;
}

TEST(ResponseRules, BodyStopsPastTheLimitAndMatchesItsLength) {
    rules::BodyCollector body;
    std::string piece(rules::maxReadBytes, 'x');
    // Eight full reads must land exactly on 16384 bytes, so maxReadBytes has to be 2048; changing
    // either limit means changing this count.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(body.nextReadSize(), rules::maxReadBytes);
        ASSERT_TRUE(body.append(piece.data(), piece.size()));
    }
    // At the limit a read still asks for one byte, so a longer body is seen and refused.
    EXPECT_EQ(body.nextReadSize(), 1u);
    EXPECT_FALSE(body.append("x", 1));
    // The refused byte was not kept.
    EXPECT_EQ(body.body().size(), 16384u);
    EXPECT_TRUE(body.matches(16384));
    // With no declared length there is nothing to compare, so the body matches.
    EXPECT_TRUE(body.matches(std::nullopt));
    EXPECT_FALSE(body.matches(16383));
}

} // namespace
} // namespace tovin::updates
