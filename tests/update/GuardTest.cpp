/*
 * Gives short JSON texts to Guard::accepts() and compares the verdicts with a table. The helpers
 * build arrays, objects and nesting of an exact size, so a limit can be met and then passed by
 * one. Other cases try kinds of value and syntax that are refused, next to similar ones that pass.
 */
#include "update/Guard.h"

#include <gtest/gtest.h>

namespace tovin::updates {
namespace {

// A comma goes before every element but the first: a count of 3 gives [1,1,1] and 0 gives [].
std::string arrayOf(std::size_t count, const std::string& element = "1") {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + element;
    return text + "]";
}

// Numbers the keys, as in {"k0":1,"k1":1}, so that a duplicate cannot be the reason for a refusal.
std::string objectOf(std::size_t keys) {
    std::string text = "{";
    for (std::size_t i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    return text + "}";
}

// The innermost array is empty and still counts as a level: 3 gives [[[]]].
std::string depth(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Adds the quotes and escapes nothing, so an escape in `text` reaches the guard as written.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Each limit from both sides: the largest accepted and the smallest refused.
TEST(Guard, HoldsEveryLimitExactly) {
    // The escape case has 63 plain bytes and one six-character escape that decodes to two bytes:
    // 65, one too many. The element limit holds for numbers, strings and objects alike, and arrays
    // and objects both count towards the 8 levels.
    struct Case {
        const char* label;
        std::string text;
        bool accepted;
    } cases[] = {
        {"string of 64 bytes", "[" + quoted(std::string(64, 's')) + "]", true},
        {"string of 65 bytes", "[" + quoted(std::string(65, 's')) + "]", false},
        {"escapes count as their decoded bytes", "[" + quoted(std::string(63, 's') + "\\u00e9") + "]", false},
        {"string holding NUL", R"(["a\u0000b"])", false},
        {"key of 64 bytes", "{" + quoted(std::string(64, 'k')) + ":1}", true},
        {"key of 65 bytes", "{" + quoted(std::string(65, 'k')) + ":1}", false},
        {"key holding NUL", R"({"a\u0000":1})", false},
        {"16 keys", objectOf(16), true},
        {"17 keys", objectOf(17), false},
        {"duplicate key", R"({"a":1,"b":2,"a":3})", false},
        {"same key in sibling objects", R"([{"a":1},{"a":2}])", true},
        {"64 elements", arrayOf(64), true},
        {"65 elements", arrayOf(65), false},
        {"65 strings", arrayOf(65, "\"a\""), false},
        {"65 objects", arrayOf(65, "{}"), false},
        {"64 arrays", arrayOf(64, "[]"), true},
        {"8 levels", depth(8), true},
        {"9 levels", depth(9), false},
        {"9 levels of objects", std::string(8, '[') + "{}" + std::string(8, ']'), false},
        {"null", "[null]", false},
        {"true", "[true]", false},
        {"false", "[false]", false},
        {"negative integer", "[-1]", false},
        {"minus zero", "[-0]", false},
        {"float", "[1.5]", false},
        {"exponent", "[1e2]", false},
        {"integer past 64 bits", "[18446744073709551616]", false},
        {"largest unsigned", "[18446744073709551615]", true},
        {"comment", "[1] // x", false},
        {"trailing comma", "[1,]", false},
        {"unclosed", "[1", false},
        {"two documents", "[1][2]", false},
        {"trailing white space", "[1] \n", true},
        {"invalid UTF-8", "[\"\xFF\"]", false},
        {"overlong UTF-8", "[\"\xC0\xAF\"]", false},
        {"valid UTF-8", "[\"\xC3\xA9\"]", true},
        {"empty text", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Guard::accepts(c.text), c.accepted) << c.label;
}

} // namespace
} // namespace tovin::updates
