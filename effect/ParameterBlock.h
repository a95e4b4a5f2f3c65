#pragma once

#include <atomic>
#include <cstdint>

#include "engine/KnobAmount.h"

namespace tovin {

// The one copy of the two parameter values, shared by the host's controller calls, the audio thread
// and the editor. Writers order themselves with two sequence counters (odd while a write is under way):
// controller and editor writers spin until they own a counter, the audio thread tries exactly once and
// gives up, so it never waits. `packedState` is a one-word copy of both values, rewritten under the
// state sequence after every change, so a single load always gives a consistent pair.
//
// Revisions count changes from outside the editor's gestures (host, state load, published automation);
// the editor compares them with those in its undo history to notice that someone else moved a value.
//
// Cost: reads are single atomic loads; a write is a handful of atomic operations.
class ParameterBlock {
public:
    struct Values {
        bool bypass = false;
        double amount = autoAmount;
    };

    // What the audio thread saw at the start of a block; `consistent` is false when a writer was busy.
    struct Snapshot {
        bool consistent = false;
        std::uint64_t stateSequence = 0;
        std::uint64_t bypassWord = 0;
        std::uint64_t amountSequence = 0;
        Values values;
    };

    // Stands in for an amount of negative zero, whose sign bit the packed word gives to the bypass;
    // 2.0 is outside the amount's range, so it is never ambiguous.
    static constexpr std::uint64_t negativeZeroPattern = 0x4000000000000000ull;
    static constexpr std::uint64_t bypassBit = 0x8000000000000000ull;

    ParameterBlock() noexcept;

    // Single atomic loads, any thread.
    bool bypassed() const noexcept { return (bypassWord.load(std::memory_order_acquire) & 1u) != 0; }
    double amount() const noexcept { return amountValue.load(std::memory_order_acquire); }
    std::uint64_t amountRevision() const noexcept { return amountRevisionCount.load(std::memory_order_acquire); }
    std::uint64_t bypassRevision() const noexcept { return bypassRevisionCount.load(std::memory_order_acquire); }
    std::uint64_t packedState() const noexcept { return packed.load(std::memory_order_acquire); }
    Values packedValues() const noexcept { return unpack(packedState()); }

    static std::uint64_t pack(bool bypass, double amount) noexcept;
    static Values unpack(std::uint64_t word) noexcept;

    // Host writers (main thread): a value that changes advances its revision. The amount is clamped to 0..1.
    void setHostAmount(double normalized) noexcept;
    void setHostBypass(bool bypass) noexcept;

    // Editor gesture writers: no revision, the editor's own history covers them. Amount clamped to 0..1.
    void setEditorAmount(double normalized) noexcept;
    void setEditorBypass(bool bypass) noexcept;

    // Undo/redo: stores `value` only if the revision and the current value still equal what the editor
    // recorded; returns whether it stored.
    bool restoreAmount(double expected, std::uint64_t expectedRevision, double value) noexcept;
    bool restoreBypass(double expected, std::uint64_t expectedRevision, bool value) noexcept;

    // A loaded state replaces both values and advances both revisions even when nothing changes, so an
    // open editor treats what it recorded before the load as stale.
    void loadState(Values values) noexcept;

    // Audio thread only: never waits.
    Snapshot snapshot() const noexcept;
    // Publishes what the audio thread applied; a single attempt, dropped if another writer is busy.
    // Returns whether the block was written.
    bool publish(const Snapshot& from, Values applied, bool bypassToggled, bool amountChanged) noexcept;

private:
    static void acquire(std::atomic<std::uint64_t>& sequence, std::uint64_t& owned) noexcept;
    static void release(std::atomic<std::uint64_t>& sequence, std::uint64_t owned) noexcept;

    // Take the state sequence, store (the amount clamped to 0..1) and repack; with countsAsRevision
    // a write that changes the value also advances its revision.
    void writeAmount(double normalized, bool countsAsRevision) noexcept;
    void writeBypass(bool bypass, bool countsAsRevision) noexcept;

    // The bypass word after writing bypass over word.
    static std::uint64_t nextBypassWord(std::uint64_t word, bool bypass) noexcept;

    // Callers hold the state sequence.
    void storeAmount(double normalized) noexcept;
    void storeBypass(bool bypass) noexcept;
    void rebuildPacked() noexcept;

    std::atomic<std::uint64_t> bypassWord{0}; // bit 0 = bypassed, +2 per write
    std::atomic<double> amountValue{autoAmount};
    std::atomic<std::uint64_t> amountSequence{0};
    std::atomic<std::uint64_t> stateSequence{0};
    std::atomic<std::uint64_t> packed;
    std::atomic<std::uint64_t> amountRevisionCount{0};
    std::atomic<std::uint64_t> bypassRevisionCount{0};

    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
                  "the audio thread shares these words and must not take a lock");
};

} // namespace tovin
