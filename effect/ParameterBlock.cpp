/*
 * Keeps the bypass and the amount consistent between threads that write them without a mutex. A
 * write claims the state sequence by making it odd, stores the new value, rebuilds the packed word
 * and makes the sequence even again. Spinning writers take the state sequence first and the amount
 * sequence inside it, so they cannot deadlock on each other. The audio thread pairs snapshot()
 * with a later publish(), which succeeds only if the state sequence has not moved in between, so a
 * write made meanwhile wins.
 */
#include "effect/ParameterBlock.h"

#include <algorithm>
#include <bit>
#include <thread>

#include "engine/KnobAmount.h"

namespace tovin {

// Every access is sequentially consistent: on the targets this runs on loads cost nothing extra, and
// the writers are not on a hot path, so the seqlock needs no fence reasoning.

ParameterBlock::ParameterBlock() noexcept : packed(pack(false, autoAmount)) {}

std::uint64_t ParameterBlock::pack(bool bypass, double amount) noexcept {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(amount);
    if (bits == bypassBit) bits = negativeZeroPattern; // -0.0 is the sign bit alone
    return (bits & ~bypassBit) | (bypass ? bypassBit : 0u);
}

ParameterBlock::Values ParameterBlock::unpack(std::uint64_t word) noexcept {
    const std::uint64_t bits = word & ~bypassBit;
    return {(word & bypassBit) != 0, bits == negativeZeroPattern ? -0.0 : std::bit_cast<double>(bits)};
}

// On return the sequence is odd and `owned` holds the even value it had before, which release()
// needs.
void ParameterBlock::acquire(std::atomic<std::uint64_t>& sequence, std::uint64_t& owned) noexcept {
    // Writers hold a sequence for a handful of stores, so a short spin nearly always suffices;
    // yielding after that keeps a preempted owner from being starved by us.
    constexpr int spinsBeforeYielding = 64;
    for (int spins = 0;; ++spins) {
        std::uint64_t current = sequence.load();
        // An odd value means another writer owns the sequence. The weak exchange may also fail
        // spuriously, which only costs another turn with a fresh load.
        if ((current & 1u) == 0 && sequence.compare_exchange_weak(current, current + 1)) {
            owned = current;
            return;
        }
        if (spins >= spinsBeforeYielding) std::this_thread::yield();
    }
}

void ParameterBlock::release(std::atomic<std::uint64_t>& sequence, std::uint64_t owned) noexcept {
    // An owner that found 6 moved it to 7 and leaves 8: even again, yet different, so a snapshot
    // taken at 6 is recognised as stale.
    sequence.store(owned + 2);
}

void ParameterBlock::storeAmount(double normalized) noexcept {
    std::uint64_t owned = 0;
    acquire(amountSequence, owned);
    amountValue.store(normalized);
    release(amountSequence, owned);
}

// Adding 2 leaves bit 0 alone: word 4 with the bypass on gives 5 + 2 = 7, which reads as On with
// the count moved from 2 to 3.
std::uint64_t ParameterBlock::nextBypassWord(std::uint64_t word, bool bypass) noexcept {
    // The count above bit 0 moves on with every write, so a reader can tell two writes apart.
    return ((word & ~std::uint64_t{1}) | (bypass ? 1u : 0u)) + 2;
}

void ParameterBlock::storeBypass(bool bypass) noexcept {
    std::uint64_t word = bypassWord.load();
    // A failed exchange reloads word; retry with the fresh value.
    while (!bypassWord.compare_exchange_weak(word, nextBypassWord(word, bypass))) {}
}

// Reads both values back, so it must run after they are stored and before the state sequence is
// released.
void ParameterBlock::rebuildPacked() noexcept { packed.store(pack(bypassed(), amount())); }

void ParameterBlock::writeAmount(double normalized, bool countsAsRevision) noexcept {
    normalized = std::clamp(normalized, 0.0, 1.0);
    std::uint64_t owned = 0;
    acquire(stateSequence, owned);
    // Compared before the store, while amount() still returns the old value; afterwards the two
    // would be equal and no change would be counted.
    if (countsAsRevision && normalized != amount()) ++amountRevisionCount;
    storeAmount(normalized);
    rebuildPacked();
    release(stateSequence, owned);
}

void ParameterBlock::writeBypass(bool bypass, bool countsAsRevision) noexcept {
    std::uint64_t owned = 0;
    acquire(stateSequence, owned);
    if (countsAsRevision && bypass != bypassed()) ++bypassRevisionCount;
    storeBypass(bypass);
    rebuildPacked();
    release(stateSequence, owned);
}

void ParameterBlock::setHostAmount(double normalized) noexcept { writeAmount(normalized, true); }

void ParameterBlock::setHostBypass(bool bypass) noexcept { writeBypass(bypass, true); }

void ParameterBlock::setEditorAmount(double normalized) noexcept { writeAmount(normalized, false); }

void ParameterBlock::setEditorBypass(bool bypass) noexcept { writeBypass(bypass, false); }

// The checks and the store share one hold of the state sequence, so no other writer can slip in
// between. The revision is left alone, so later undo and redo steps can still match the same
// `expectedRevision`.
bool ParameterBlock::restoreAmount(double expected, std::uint64_t expectedRevision, double value) noexcept {
    // The packed word and the saved state hold only 0..1; anything else would be saved as a record
    // that no load accepts.
    if (!(value >= 0.0 && value <= 1.0)) return false;
    std::uint64_t owned = 0;
    acquire(stateSequence, owned);
    if (amountRevision() != expectedRevision || amount() != expected) {
        release(stateSequence, owned);
        return false;
    }
    storeAmount(value);
    rebuildPacked();
    release(stateSequence, owned);
    return true;
}

bool ParameterBlock::restoreBypass(double expected, std::uint64_t expectedRevision, bool value) noexcept {
    std::uint64_t owned = 0;
    acquire(stateSequence, owned);
    if (bypassRevision() != expectedRevision || (bypassed() ? 1.0 : 0.0) != expected) {
        release(stateSequence, owned);
        return false;
    }
    storeBypass(value);
    rebuildPacked();
    release(stateSequence, owned);
    return true;
}

// The amount is stored as given, without clamping, so callers must pass one in 0..1, as
// StateRecord::read() delivers.
void ParameterBlock::loadState(Values values) noexcept {
    std::uint64_t owned = 0;
    acquire(stateSequence, owned);
    ++amountRevisionCount;
    ++bypassRevisionCount;
    storeBypass(values.bypass);
    storeAmount(values.amount);
    rebuildPacked();
    release(stateSequence, owned);
}

// Both sequences are read before the values and again after them; even and unchanged readings mean
// no writer was at work in between. There is no retry: a busy writer just leaves `consistent`
// false.
ParameterBlock::Snapshot ParameterBlock::snapshot() const noexcept {
    Snapshot s;
    s.stateSequence = stateSequence.load();
    s.bypassWord = bypassWord.load();
    s.amountSequence = amountSequence.load();
    s.values = {(s.bypassWord & 1u) != 0, amountValue.load()};
    s.consistent = (s.stateSequence & 1u) == 0 && (s.amountSequence & 1u) == 0 &&
                   stateSequence.load() == s.stateSequence && amountSequence.load() == s.amountSequence;
    return s;
}

bool ParameterBlock::publish(const Snapshot& from, Values applied, bool bypassToggled, bool amountChanged) noexcept {
    if (!from.consistent) return false;
    const bool bypassDiffers = applied.bypass != from.values.bypass;
    const bool amountDiffers = applied.amount != from.values.amount;
    // The two flags matter even when the block ends on the value it began with: a bypass that went
    // off, on, off stores no new value but still advances its revision.
    if (!bypassDiffers && !amountDiffers && !bypassToggled && !amountChanged) return false;

    std::uint64_t expectedState = from.stateSequence;
    // Fails if a writer is busy or has finished since the snapshot. Nothing has been touched yet,
    // so giving up here needs no clean-up.
    if (!stateSequence.compare_exchange_strong(expectedState, from.stateSequence + 1)) return false;
    if (amountChanged) ++amountRevisionCount;
    if (bypassToggled) ++bypassRevisionCount;
    if (bypassDiffers) {
        std::uint64_t expectedWord = from.bypassWord;
        bypassWord.compare_exchange_strong(expectedWord, nextBypassWord(from.bypassWord, applied.bypass));
    }
    if (amountDiffers) {
        std::uint64_t expectedAmount = from.amountSequence;
        if (amountSequence.compare_exchange_strong(expectedAmount, from.amountSequence + 1)) {
            amountValue.store(applied.amount);
            amountSequence.store(from.amountSequence + 2);
        }
    }
    rebuildPacked();
    stateSequence.store(from.stateSequence + 2);
    return true;
}

} // namespace tovin
