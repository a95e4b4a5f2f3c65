#pragma once
// The editor's own undo and redo history of the user's changes to the amount and the power switch.
// Each record remembers the parameter's revision when its change began, so a record that the host,
// automation or a preset load has overtaken is recognised and dropped instead of applied.
//
// Fixed storage: two stacks of at most 128 records, allocated with the object; pushing onto a full
// stack discards its oldest record. No operation allocates. User-interface thread only.

#include <array>
#include <cstddef>
#include <cstdint>

#include "params/ParameterId.h"

namespace tovin {

struct EditRecord {
    ValueKind kind = ValueKind::amount;
    double before = 0.0; // amount: normalised; power: the bypass bit as 0.0 or 1.0
    double after = 0.0;
    std::uint64_t revision = 0; // the parameter's revision when the change began
    friend bool operator==(const EditRecord&, const EditRecord&) = default;
};

class EditStack {
public:
    static constexpr std::size_t capacity = 128;

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    // 0 is the oldest record.
    const EditRecord& operator[](std::size_t index) const noexcept { return records[(first + index) % capacity]; }
    const EditRecord& newest() const noexcept { return (*this)[count - 1]; }

    void push(const EditRecord& record) noexcept;
    EditRecord pop() noexcept; // the newest; the stack must not be empty
    void clear() noexcept { first = count = 0; }
    // Removes the records of `kind` whose revision is not `revision`, keeping the others in order.
    void prune(ValueKind kind, std::uint64_t revision) noexcept;

private:
    std::array<EditRecord, capacity> records{};
    std::size_t first = 0;
    std::size_t count = 0;
};

class EditHistory {
public:
    EditStack undo;
    EditStack redo;

    bool undoAvailable() const noexcept { return !undo.empty(); }
    bool redoAvailable() const noexcept { return !redo.empty(); }

    // A new change: onto the undo stack, and the redo stack is no longer reachable. Records nothing
    // when before equals after.
    bool record(const EditRecord& record) noexcept;
    // After a stale or failed record: drops from both stacks every record of `kind` that carries a
    // revision other than the current one.
    void prune(ValueKind kind, std::uint64_t currentRevision) noexcept {
        undo.prune(kind, currentRevision);
        redo.prune(kind, currentRevision);
    }
};

} // namespace tovin
