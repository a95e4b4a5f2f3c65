/*
 * Describes the running build and checks slugs in a single pass over their characters.
 */
#include "update/UpdateRequest.h"

namespace tovin::updates {

UpdateRequest runningBuildRequest() { return UpdateRequest{"varnel", {2, 0, 0}, 2, false}; }

bool isValidSlug(std::string_view slug) noexcept {
    constexpr std::size_t maxSlugLength = 64;
    if (slug.empty() || slug.size() > maxSlugLength) return false;
    if (slug.front() == '-' || slug.back() == '-') return false;
    char previous = 0;
    for (char c : slug) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        // Remembering the previous character catches doubled dashes: "a--b" fails at the second
        // one, while "a-b-c" passes.
        if (!allowed || (c == '-' && previous == '-')) return false;
        previous = c;
    }
    return true;
}

} // namespace tovin::updates
