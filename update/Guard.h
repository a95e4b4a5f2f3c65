#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovin::updates {

// The first, streaming pass over an update feed: a SAX handler that refuses anything outside the
// structural limits before a document tree is ever built, so a hostile feed costs little memory.
// Refused: null, booleans, negative integers, floating-point numbers, byte arrays; strings and keys over
// 64 bytes or holding NUL; objects with over 16 keys or a key twice; arrays over 64 elements; nesting
// deeper than 8 levels; any parse error. Unsigned integers, strings, objects and arrays pass.
class Guard {
public:
    using Json = nlohmann::json;

    static constexpr std::size_t maxTextBytes = 64;
    static constexpr std::size_t maxKeys = 16;
    static constexpr std::size_t maxElements = 64;
    static constexpr std::size_t maxDepth = 8;

    Guard();

    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(Json::number_integer_t) { return false; }
    bool number_unsigned(Json::number_unsigned_t) { return countElement(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return false; }
    bool string(Json::string_t& value) { return isAcceptedText(value) && countElement(); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return push(true); }
    bool key(Json::string_t& value);
    bool end_object() { return pop(true); }
    bool start_array(std::size_t) { return push(false); }
    bool end_array() { return pop(false); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // True when the whole text is one document within the limits, with only white space after it.
    static bool accepts(const std::string& text) noexcept;

private:
    struct Frame {
        bool isObject = false;
        std::size_t count = 0;         // elements (arrays) or keys (objects) seen
        std::vector<std::string> keys; // keys seen (objects); never more than maxKeys
    };

    static bool isAcceptedText(const std::string& text) noexcept;
    bool countElement();
    bool push(bool isObject);
    bool pop(bool isObject);

    std::vector<Frame> stack_;
};

} // namespace tovin::updates
