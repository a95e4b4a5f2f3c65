#pragma once
// Parameter changes a host hands to process(): IParameterChanges with its IParamValueQueues.
//
// Capacities are fixed at construction, so filling and reading the changes during processing
// never allocates. The objects are owned by whoever constructs them (a member or a local of the
// host): addRef and release only keep the count a plug-in expects and never delete, so the owner
// must outlive every process() call that receives them.
//
// addPoint keeps a queue sorted by offset and replaces the value at an existing offset, as hosts
// do; appendPoint stores points exactly as given, so tests can hand a plug-in out-of-order,
// out-of-range or non-finite points.

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tovin::host {

class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(Steinberg::int32 maxPoints = 64);

    // Starts the queue over for another parameter; capacity is kept.
    void reset(Steinberg::Vst::ParamID id) noexcept;
    // Adds a point as given. False when the queue is full.
    bool appendPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value) noexcept;

    //--- IParamValueQueue
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    //--- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };

    Steinberg::Vst::ParamID id = 0;
    std::vector<Point> points; // capacity reserved once; size() is the point count
    std::atomic<Steinberg::uint32> referenceCount{1};
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    explicit ParameterChanges(Steinberg::int32 maxQueues = 16, Steinberg::int32 maxPointsPerQueue = 64);
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    // Removes every queue (their storage stays).
    void clear() noexcept;
    // Adds a new queue even if one for the same ID exists (hosts must not, tests may). Null when full.
    ParamValueQueue* addQueue(Steinberg::Vst::ParamID id) noexcept;
    // The queue at an index, or null.
    ParamValueQueue* queue(Steinberg::int32 index) noexcept;

    //--- IParameterChanges
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // The existing queue for the ID, or a new one; null when all queues are in use.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    //--- FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues; // all constructed up front
    Steinberg::int32 used = 0;
    std::atomic<Steinberg::uint32> referenceCount{1};
};

} // namespace tovin::host
