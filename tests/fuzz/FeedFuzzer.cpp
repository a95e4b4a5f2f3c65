// Feeds arbitrary bytes to the feed validation as the body of a downloaded feed. The validation must
// never crash, hang or read out of bounds, and it must be a function of its input: the same body
// gives the same answer, and no answer but the three it may give.
//
// The first byte picks the running build and platform, so the release rules are reached for both
// channels and both systems; the rest is the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/FeedValidation.h"

using namespace tovin::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t selector = data[0];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    UpdateRequest request =
        (selector & 1) ? UpdateRequest{"varnel", {0, 9, 0}, 5, true} : UpdateRequest{"varnel", {2, 0, 0}, 2, false};
    PlatformInfo platform = (selector & 2) ? PlatformInfo{"linux", "vst3", "x86_64", {6, 1, 0}}
                                           : PlatformInfo{"windows", "vst3", "x86_64", {10, 0, 19045}};

    UpdateStatus first = evaluateFeed(body, request, platform);
    if (first != UpdateStatus::available && first != UpdateStatus::upToDate && first != UpdateStatus::failed) {
        std::abort();
    }
    if (evaluateFeed(body, request, platform) != first) std::abort();
    return 0;
}
