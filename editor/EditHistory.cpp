/*
 * Keeps the records in rings, indexed from the oldest entry modulo capacity.
 */
#include "editor/EditHistory.h"

namespace tovin {

void EditStack::push(const EditRecord& record) noexcept {
    if (count == capacity) {
        // Dropping the oldest frees the very slot that the write below then fills.
        first = (first + 1) % capacity;
        --count;
    }
    records[(first + count) % capacity] = record;
    ++count;
}

EditRecord EditStack::pop() noexcept {
    --count;
    return records[(first + count) % capacity];
}

void EditStack::prune(ValueKind kind, std::uint64_t revision) noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const EditRecord record = (*this)[i];
        if (record.kind == kind && record.revision != revision) continue;
        // Compacts in place: kept never passes i, so no record is overwritten before it is read.
        records[(first + kept) % capacity] = record;
        ++kept;
    }
    count = kept;
}

bool EditHistory::record(const EditRecord& record) noexcept {
    if (record.before == record.after) return false;
    undo.push(record);
    redo.clear();
    return true;
}

} // namespace tovin
