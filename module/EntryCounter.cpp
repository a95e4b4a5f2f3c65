/*
 * Runs the hooks as the count goes 0 to 1 and 1 to 0; a failed init still counts as an entry.
 */
#include "module/EntryCounter.h"

namespace tovin {

bool EntryCounter::enter(Hook init) {
    if (entries++ == 0) return init ? init() : true;
    return true;
}

bool EntryCounter::exit(Hook deinit) {
    const std::int32_t before = entries--;
    if (before == 1) return deinit ? deinit() : true;
    return before > 0;
}

} // namespace tovin
