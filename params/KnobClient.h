#pragma once

#include <cstdint>

namespace tovin {

// The engine's shortfall counters as the editor sees them; they only ever grow.
struct ProcessingCounters {
    std::uint64_t lateSamples = 0; // output samples that fell back to dry because the worker was late
    std::uint64_t fallbacks = 0;   // times the output went from processed to the dry fall-back
    std::uint64_t overruns = 0;    // times the worker fell so far behind that its work was dropped
};

// What the editor may do to the effect. Reads are lock-free loads and may be taken at any time;
// changes happen only inside an edit gesture (begin, set, end), which the effect forwards to the host
// as beginEdit/performEdit/endEdit so each gesture is one undoable host edit. Called on the editor's
// thread only. Kinds: 0 is the amount, 1 the bypass (see ValueKind).
//
// The slot order is fixed: the editor is built against this layout.
class KnobClient {
public:
    virtual double amount() noexcept = 0;
    virtual void beginAmountEdit() noexcept = 0;
    // Ignored unless an amount gesture is open; the value is clamped to 0..1.
    virtual void setAmount(double normalized) noexcept = 0;
    // Ends whichever gesture is open (the amount and bypass slots behave alike).
    virtual void endAmountEdit() noexcept = 0;
    virtual bool bypassed() noexcept = 0;
    // Ends any open gesture first, then opens one for the bypass.
    virtual void beginBypassEdit() noexcept = 0;
    virtual void setBypassed(bool bypassed) noexcept = 0;
    virtual void endBypassEdit() noexcept = 0;
    // Counts changes made outside the editor's gestures (host, automation, state load).
    virtual std::uint64_t revision(std::uint8_t kind) noexcept = 0;
    // Undo/redo inside an open gesture of that kind: sets `value` only if the value still equals
    // `expected` and its revision still equals `expectedRevision`; true when the change took effect
    // and was reported to the host.
    virtual bool restore(std::uint8_t kind, double expected, std::uint64_t expectedRevision, double value) noexcept = 0;

    // Read-only views of the audio path, each one or a few atomic loads, never a lock. The editor
    // polls them on its frame timer.
    //
    // The automatic amount being applied now, 0..1: 0 while the analysis hears nothing to reduce
    // (the knob's upper half then does nothing either) and before any audio.
    virtual double automaticAmount() noexcept = 0;
    // How often the threaded engine fell short since the effect was made; each count on its own.
    virtual ProcessingCounters processingCounters() noexcept = 0;

protected:
    // Not owned through this interface: the effect's reference count governs its lifetime.
    ~KnobClient() = default;
};

} // namespace tovin
