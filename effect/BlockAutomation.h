#pragma once
// The automation of one host block: at most one queue per parameter, walked in step so the block
// can be cut into stretches of constant bypass and amount, each change landing on its own sample.
//
// Audio thread; no allocation. A queue for any other parameter is ignored.

#include <algorithm>

#include "params/ParameterId.h"
#include "effect/QueueCursor.h"
#include "engine/KnobAmount.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace tovin {

class BlockAutomation {
public:
    // The values as the block's points move them, and whether any point changed them (for the
    // revisions the editor's undo history checks).
    struct Controls {
        bool bypass = false;
        double amount = autoAmount;
        bool bypassToggled = false;
        bool amountChanged = false;
    };

    // Finds the two queues and their first applicable points. kInvalidArgument for a negative
    // count, a second queue for the same parameter or a negative point count.
    Steinberg::tresult find(Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 samples) noexcept {
        blockSamples = samples;
        if (changes != nullptr) {
            const Steinberg::int32 queueCount = changes->getParameterCount();
            if (queueCount < 0) return Steinberg::kInvalidArgument;
            for (Steinberg::int32 i = 0; i < queueCount; ++i) {
                Steinberg::Vst::IParamValueQueue* const queue = changes->getParameterData(i);
                if (queue == nullptr) continue;
                const Steinberg::Vst::ParamID id = queue->getParameterId();
                if (id != bypassParameterId && id != amountParameterId) continue;
                QueueCursor& cursor = id == bypassParameterId ? bypassQueue : amountQueue;
                if (cursor.queue != nullptr) return Steinberg::kInvalidArgument;
                const Steinberg::int32 points = queue->getPointCount();
                if (points < 0) return Steinberg::kInvalidArgument;
                cursor.queue = queue;
                cursor.pointCount = points;
            }
        }
        bypassQueue.advance(blockSamples);
        amountQueue.advance(blockSamples);
        return Steinberg::kResultOk;
    }

    // Applies every point at or before position, in queue order.
    void applyPointsUpTo(Steinberg::int32 position, Controls& controls) noexcept {
        while (bypassQueue.pending && bypassQueue.offset <= position) {
            const bool next = bypassFromNormalized(bypassQueue.value);
            if (next != controls.bypass) controls.bypassToggled = true;
            controls.bypass = next;
            bypassQueue.advance(blockSamples);
        }
        while (amountQueue.pending && amountQueue.offset <= position) {
            const double next = std::clamp(amountQueue.value, 0.0, 1.0);
            if (next != controls.amount) controls.amountChanged = true;
            controls.amount = next;
            amountQueue.advance(blockSamples);
        }
    }

    // Where the stretch that starts now ends: at the next pending point, or the block's end.
    Steinberg::int32 nextChange() const noexcept {
        Steinberg::int32 end = blockSamples;
        if (bypassQueue.pending) end = std::min(end, bypassQueue.offset);
        if (amountQueue.pending) end = std::min(end, amountQueue.offset);
        return end;
    }

private:
    QueueCursor bypassQueue;
    QueueCursor amountQueue;
    Steinberg::int32 blockSamples = 0;
};

} // namespace tovin
