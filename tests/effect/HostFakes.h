/*
 * Implements the host side of the VST 3 interfaces over plain vectors, which a test fills before a
 * call or inspects after it. For automation, a FakeChanges hands out pointers to FakeQueue
 * objects, and each queue hands out its points by index. The counts these two report are stored
 * apart from the vectors, so a test can claim a number that the contents do not bear out.
 * FakeChanges owns none of its queues, so they must outlive every use of it. State travels through
 * a ScriptedStream, whose reads advance a cursor while its writes append.
 */
#pragma once
// Small stand-ins for what a host hands the effect: a component handler that records the edit calls
// it receives, parameter-change queues with scripted points, and streams that fail on demand.
// They live on the test's stack; reference counts are tracked only to check that the effect gives
// back what it took.

#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace tovin::test {

// Counts references without ever deleting, as the object belongs to the test's scope. The count
// starts at 0, not 1, so a user that releases all it took leaves it at 0, and one release too many
// makes it negative.
template <typename Interface>
class StackObject : public Interface {
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--references); }
    int references = 0;
};

// Does its own counting because StackObject wraps a single interface. With two interfaces there
// are two FUnknown bases, and the one addRef and release pair below overrides both.
class FakeComponentHandler final : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        // FUnknown is answered through IComponentHandler, since a direct cast would be ambiguous
        // between the two bases. On a match the macro adds a reference and returns, so the lines
        // after the three checks run only for an unknown interface.
        QUERY_INTERFACE(iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IComponentHandler)
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler::iid, Steinberg::Vst::IComponentHandler)
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IComponentHandler2::iid, Steinberg::Vst::IComponentHandler2)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--references); }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override {
        calls.push_back("begin " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override {
        // std::to_string prints six decimals, so 0.7 on parameter 1 is logged as "perform 1
        // 0.700000". Values that differ only further down produce the same text.
        calls.push_back("perform " + std::to_string(id) + " " + std::to_string(value));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override {
        calls.push_back("end " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    // Accepted but not logged, as are the editor request and the group edits below, so a test
    // comparing calls will not see them.
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override {
        calls.push_back(std::string("dirty ") + (state ? "1" : "0"));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultOk; }

    // One list for all logged calls, so the order of begin, perform, end and dirty can be checked
    // as well as their content.
    std::vector<std::string> calls;
    int references = 0;
};

struct Point {
    Steinberg::int32 offset;
    double value;
    // Lets a point deliver its offset and value and still answer failure: {2, 0.3, kResultFalse}
    // checks that the reader heeds the result and not just the values.
    Steinberg::tresult result = Steinberg::kResultOk;
};

class FakeQueue final : public StackObject<Steinberg::Vst::IParamValueQueue> {
public:
    FakeQueue(Steinberg::Vst::ParamID id, std::vector<Point> points) : id(id), points(std::move(points)) {
        // Needs this-> because the parameter of the same name hides the member and has already
        // been moved from.
        reportedCount = static_cast<Steinberg::int32>(this->points.size());
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return reportedCount; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override {
        // Checks against the real number of points, not reportedCount, so an exaggerated count
        // leads to kResultFalse and never to a read outside the vector.
        if (index < 0 || index >= static_cast<Steinberg::int32>(points.size())) return Steinberg::kResultFalse;
        sampleOffset = points[static_cast<std::size_t>(index)].offset;
        value = points[static_cast<std::size_t>(index)].value;
        return points[static_cast<std::size_t>(index)].result;
    }
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override {
        return Steinberg::kResultFalse;
    }

    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
    // Set once by the constructor and not updated when points changes later. Setting it to -1
    // imitates a host that reports a negative count.
    Steinberg::int32 reportedCount;
};

class FakeChanges final : public StackObject<Steinberg::Vst::IParameterChanges> {
public:
    explicit FakeChanges(std::vector<Steinberg::Vst::IParamValueQueue*> queues) : queues(std::move(queues)) {
        reportedCount = static_cast<Steinberg::int32>(this->queues.size());
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return reportedCount; }
    // An entry may itself be null when the test put one in the list, so null does not always mean
    // that the index was out of range.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override {
        if (index < 0 || index >= static_cast<Steinberg::int32>(queues.size())) return nullptr;
        return queues[static_cast<std::size_t>(index)];
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32&) override {
        return nullptr;
    }

    std::vector<Steinberg::Vst::IParamValueQueue*> queues;
    // Code that appends to queues must raise this too, or the new queue stays unseen by a reader
    // that goes by the count.
    Steinberg::int32 reportedCount;
};

// A byte stream over a vector that can be told to fail its reads or writes after some bytes, or to
// answer the read past its end with a given result.
class ScriptedStream final : public StackObject<Steinberg::IBStream> {
public:
    ScriptedStream() = default;
    explicit ScriptedStream(std::vector<unsigned char> bytes) : bytes(std::move(bytes)) {}

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override {
        Steinberg::int32 count = 0;
        // Tested before copying, so endOfStreamResult is given only when nothing is left. A read
        // that runs out midway still succeeds with a smaller count: asking for 8 bytes with 7 left
        // yields 7 and kResultOk, and the next read gets the scripted answer.
        if (cursor >= bytes.size()) {
            if (numBytesRead) *numBytesRead = 0;
            return endOfStreamResult;
        }
        auto* out = static_cast<unsigned char*>(buffer);
        while (count < numBytes && cursor < bytes.size()) out[count++] = bytes[cursor++];
        if (numBytesRead) *numBytesRead = count;
        return Steinberg::kResultOk;
    }
    // The limit applies to the total size of the vector, not to one call. With a limit of 12, an
    // 8-byte write arriving when 12 bytes are stored takes 0 bytes and fails; one arriving at 8
    // stores 4, reports 4 and fails as well.
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override {
        const auto* in = static_cast<const unsigned char*>(buffer);
        Steinberg::int32 count = 0;
        while (count < numBytes && bytes.size() < writeLimit) bytes.push_back(in[count++]);
        if (numBytesWritten) *numBytesWritten = count;
        return count == numBytes ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }
    // Refused, so code under test has to get through a record by reading forward.
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64, Steinberg::int32, Steinberg::int64*) override {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override {
        // Reports the read position; writing does not move it, so it stays at 0 on a stream that
        // was only written to.
        if (pos) *pos = static_cast<Steinberg::int64>(cursor);
        return Steinberg::kResultOk;
    }

    std::vector<unsigned char> bytes;
    std::size_t cursor = 0;
    // All bits set is the largest size_t, which in practice means no limit until a test lowers it.
    std::size_t writeLimit = ~std::size_t{0};
    Steinberg::tresult endOfStreamResult = Steinberg::kResultOk;
};

} // namespace tovin::test
