#pragma once
// Counts the host's module-initialisation calls so the module's own set-up runs once on the first
// and its tear-down once on the matching last, however often a host (or several) enter and exit.
// Hosts call these from their main thread only, so the counter is not guarded.

#include <cstdint>

namespace tovin {

class EntryCounter {
public:
    using Hook = bool (*)();

    // Counts one entry; runs init and returns its result on the first, else true.
    bool enter(Hook init);
    // Counts one exit; runs deinit and returns its result on the last. An exit without a matching
    // entry returns false and leaves the count negative, so a following entry does not re-run init.
    bool exit(Hook deinit);

    std::int32_t count() const noexcept { return entries; }

private:
    std::int32_t entries = 0;
};

} // namespace tovin
