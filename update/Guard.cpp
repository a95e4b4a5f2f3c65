/*
 * Judges JSON text while the parser streams it, keeping one Frame per open container. Brackets
 * push and pop frames, and keys and array elements are counted on the innermost one. A callback
 * that returns false stops the parse, which makes accepts return false.
 */
#include "update/Guard.h"

#include <algorithm>

namespace tovin::updates {

Guard::Guard() { stack_.reserve(maxDepth); }

bool Guard::isAcceptedText(const std::string& text) noexcept {
    return text.size() <= maxTextBytes && text.find('\0') == std::string::npos;
}

bool Guard::countElement() {
    // Values inside objects are counted through their keys; only arrays count elements.
    if (stack_.empty() || stack_.back().isObject) return true;
    // Counts first, then compares: the 64th element passes, the 65th fails.
    return ++stack_.back().count <= maxElements;
}

bool Guard::push(bool isObject) {
    // A nested container counts as an element of its parent before its own frame exists.
    if (!countElement() || stack_.size() >= maxDepth) return false;
    Frame frame;
    frame.isObject = isObject;
    stack_.push_back(std::move(frame));
    return true;
}

bool Guard::pop(bool isObject) {
    if (stack_.empty() || stack_.back().isObject != isObject) return false;
    stack_.pop_back();
    return true;
}

bool Guard::key(Json::string_t& value) {
    if (stack_.empty() || !stack_.back().isObject || !isAcceptedText(value)) return false;
    Frame& frame = stack_.back();
    // Checked before the search, which therefore scans at most 15 keys.
    if (frame.count >= maxKeys) return false;
    if (std::find(frame.keys.begin(), frame.keys.end(), value) != frame.keys.end()) return false;
    frame.keys.push_back(value);
    ++frame.count;
    return true;
}

bool Guard::accepts(const std::string& text) noexcept {
    try {
        Guard guard;
        // Strict: the document must end the input; comments are not accepted.
        bool parsed = Json::sax_parse(text, &guard, Json::input_format_t::json, true, false);
        return parsed && guard.stack_.empty();
    } catch (...) {
        return false;
    }
}

} // namespace tovin::updates
