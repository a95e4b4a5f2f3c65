/*
 * Keeps a fixed pool of queues that a host fills and a plug-in reads, with storage reserved by the
 * constructors. ParameterChanges::clear only sets the used count to zero; old points stay in a
 * queue until addQueue takes it again and resets it for the new ID. Lookups consider only indexes
 * below that count. A full queue or pool is reported by false, kResultFalse or null and does not
 * grow.
 */
#include "tools/host/ParameterChanges.h"

#include <algorithm>

namespace tovin::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Zero and negative sizes become 1. reserve may provide more than was asked, and the full checks
// compare with the real capacity, so maxPoints is a minimum, not an exact limit.
ParamValueQueue::ParamValueQueue(int32 maxPoints) { points.reserve(static_cast<std::size_t>(std::max(maxPoints, 1))); }

void ParamValueQueue::reset(ParamID newId) noexcept {
    id = newId;
    points.clear();
}

bool ParamValueQueue::appendPoint(int32 sampleOffset, ParamValue value) noexcept {
    // Growing past the capacity would allocate during processing, and a failure would throw out of
    // a noexcept function.
    if (points.size() == points.capacity()) return false;
    points.push_back({sampleOffset, value});
    return true;
}

ParamID PLUGIN_API ParamValueQueue::getParameterId() { return id; }

int32 PLUGIN_API ParamValueQueue::getPointCount() { return static_cast<int32>(points.size()); }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= static_cast<int32>(points.size())) return kResultFalse;
    sampleOffset = points[static_cast<std::size_t>(index)].offset;
    value = points[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // The binary search relies on points sorted by offset, which appendPoint does not ensure. With
    // offsets 0 and 64 stored, adding 32 gives index 1 and moves 64 to index 2.
    auto at = std::lower_bound(points.begin(), points.end(), sampleOffset,
                               [](const Point& p, int32 offset) { return p.offset < offset; });
    if (at != points.end() && at->offset == sampleOffset) {
        at->value = value;
        index = static_cast<int32>(at - points.begin());
        return kResultOk;
    }
    // Tested only after the search, so a full queue can still take a new value at an offset it
    // already holds.
    if (points.size() == points.capacity()) return kResultFalse;
    // Worked out before the insertion, which invalidates the iterator.
    index = static_cast<int32>(at - points.begin());
    points.insert(at, {sampleOffset, value});
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    if (!obj || !iid) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ParamValueQueue::addRef() { return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API ParamValueQueue::release() { return referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

ParameterChanges::ParameterChanges(int32 maxQueues, int32 maxPointsPerQueue) {
    // The queues hold an atomic and cannot be moved, so the vector stores pointers to them; their
    // addresses stay fixed for the life of this object.
    queues.reserve(static_cast<std::size_t>(std::max(maxQueues, 1)));
    for (int32 i = 0; i < std::max(maxQueues, 1); ++i)
        queues.push_back(std::make_unique<ParamValueQueue>(maxPointsPerQueue));
}

void ParameterChanges::clear() noexcept { used = 0; }

ParamValueQueue* ParameterChanges::addQueue(ParamID id) noexcept {
    if (used >= static_cast<int32>(queues.size())) return nullptr;
    ParamValueQueue& q = *queues[static_cast<std::size_t>(used++)];
    q.reset(id);
    return &q;
}

ParamValueQueue* ParameterChanges::queue(int32 index) noexcept {
    if (index < 0 || index >= used) return nullptr;
    return queues[static_cast<std::size_t>(index)].get();
}

int32 PLUGIN_API ParameterChanges::getParameterCount() { return used; }

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) { return queue(index); }

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    // If addQueue has made several queues for one ID, the first is returned.
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<std::size_t>(i)]->getParameterId() == id) {
            index = i;
            return queues[static_cast<std::size_t>(i)].get();
        }
    }
    ParamValueQueue* q = addQueue(id);
    // addQueue has already raised the count, so the new queue sits at used - 1. When the pool is
    // full, index is left as it was.
    if (q) index = used - 1;
    return q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (!obj || !iid) return kInvalidArgument;
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ParameterChanges::addRef() { return referenceCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API ParameterChanges::release() { return referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

} // namespace tovin::host
