#pragma once
// Walks one of the host's automation queues for a block, yielding only the points that can be
// applied: read without error, inside the block (its end included) and finite. Anything else is
// skipped, not fatal, so one bad point costs the host that point and nothing more.
//
// Audio thread; O(1) per point, no allocation.

#include <cmath>

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace tovin {

struct QueueCursor {
    Steinberg::Vst::IParamValueQueue* queue = nullptr;
    Steinberg::int32 pointCount = 0;
    Steinberg::int32 nextIndex = 0;
    // The next applicable point, when there is one.
    bool pending = false;
    Steinberg::int32 offset = 0;
    double value = 0.0;

    void advance(Steinberg::int32 blockSamples) noexcept {
        pending = false;
        while (queue != nullptr && nextIndex < pointCount) {
            Steinberg::int32 pointOffset = -1;
            Steinberg::Vst::ParamValue pointValue = 0.0;
            const Steinberg::tresult result = queue->getPoint(nextIndex++, pointOffset, pointValue);
            if (result == Steinberg::kResultOk && pointOffset >= 0 && pointOffset <= blockSamples &&
                std::isfinite(pointValue)) {
                offset = pointOffset;
                value = pointValue;
                pending = true;
                return;
            }
        }
    }
};

} // namespace tovin
