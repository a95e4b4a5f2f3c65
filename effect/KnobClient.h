#pragma once

#include <cstdint>

namespace tovin {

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

protected:
    // Not owned through this interface: the effect's reference count governs its lifetime.
    ~KnobClient() = default;
};

} // namespace tovin
