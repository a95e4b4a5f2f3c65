// The saved state: the record written, values surviving a round trip, old and rejected records,
// and stream failures.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "EffectFixture.h"
#include "HostFakes.h"

namespace tovin {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Bytes = std::vector<unsigned char>;
using test::EffectFixture;
using test::ScriptedStream;

// Lowest byte first, whatever the byte order of the machine running the test: 0x31425654 becomes
// 54 56 42 31. Each cast keeps only the low eight bits of the shifted value.
Bytes word32(std::uint32_t value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// Works on the bit pattern, so a negative zero or a NaN reaches the record unchanged. 0.5 is
// 0x3FE0000000000000 and therefore ends in E0 3F.
Bytes word64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    return out;
}

// Puts three 32-bit words before a free tail. With an empty tail the record has 12 bytes, the
// version 1 form; with a 64-bit amount it has 20, the version 2 form. Nothing is checked, so
// malformed records can be built as well.
Bytes record(std::uint32_t magic, std::uint32_t version, std::uint32_t bypass, const Bytes& tail) {
    Bytes out = word32(magic);
    for (const Bytes& part : {word32(version), word32(bypass), tail}) out.insert(out.end(), part.begin(), part.end());
    return out;
}

constexpr std::uint32_t magic = 0x31425654;

class EffectState : public EffectFixture {
protected:
    Bytes save() {
        ScriptedStream stream;
        EXPECT_EQ(effect->getState(&stream), kResultOk);
        return stream.bytes;
    }
    // Hands the result back unchecked because tests expect refusals as well as successes. Each
    // call reads through a new stream, so the cursor starts at 0.
    tresult load(const Bytes& bytes) {
        ScriptedStream stream(bytes);
        return effect->setState(&stream);
    }
};

TEST_F(EffectState, FreshEffectWritesTwentyBytes) {
    // In order: the magic, version 2, bypass 0, and the default amount 0.5 as a 64-bit double.
    const Bytes expected = {0x54, 0x56, 0x42, 0x31, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};
    EXPECT_EQ(save(), expected);
}

TEST_F(EffectState, ValuesSurviveSaveAndLoadBitForBit) {
    const struct {
        std::uint32_t bypass;
        // Picked for what a careless conversion would lose: the sign of -0.0, the smallest
        // positive double 4.9e-324, and both ends of the range.
        double amount;
    } cases[] = {{0, -0.0}, {1, -0.0}, {0, 0.0}, {1, 1.0}, {0, 0.123456789}, {1, 4.9e-324}};
    for (const auto& c : cases) {
        const Bytes written = record(magic, 2, c.bypass, word64(c.amount));
        ASSERT_EQ(load(written), kResultOk) << c.amount;
        EXPECT_EQ(effect->knobClient().bypassed(), c.bypass == 1);
        // Bits are compared because -0.0 == 0.0 holds, so comparing the doubles would miss a lost
        // sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(effect->knobClient().amount()), std::bit_cast<std::uint64_t>(c.amount));
        EXPECT_EQ(save(), written) << "amount " << c.amount << " bypass " << c.bypass;
    }
}

TEST_F(EffectState, VersionOneLoadsAtAuto) {
    // Moves the amount off its default first. Otherwise the 0.5 expected below could simply be the
    // untouched default instead of a value the load put there.
    ASSERT_EQ(effect->setParamNormalized(1, 0.9), kResultOk);
    ASSERT_EQ(load(record(magic, 1, 1, {})), kResultOk);
    EXPECT_TRUE(effect->knobClient().bypassed());
    EXPECT_EQ(effect->knobClient().amount(), 0.5);
    EXPECT_EQ(effect->getParamNormalized(0), 1.0);
    EXPECT_EQ(effect->getParameterObject(1)->getNormalized(), 0.5);
    EXPECT_EQ(effect->getParameterObject(0)->getNormalized(), 1.0);
}

TEST_F(EffectState, RejectedRecordsChangeNothing) {
    // The rows start from this well-formed 20-byte record, so each is refused for its one defect:
    // 21 bytes with the trailing zero, 19 when cut short.
    const Bytes valid = record(magic, 2, 0, word64(0.25));
    Bytes withTrailing = valid;
    withTrailing.push_back(0);
    Bytes truncated = valid;
    truncated.pop_back();
    const struct {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"trailing byte", withTrailing},
        {"short amount", truncated},
        {"version 1 with an amount", record(magic, 1, 0, word64(0.25))},
        {"version 3", record(magic, 3, 0, word64(0.25))},
        {"version 0", record(magic, 0, 0, word64(0.25))},
        {"bypass 2", record(magic, 2, 2, word64(0.25))},
        {"bypass -1", record(magic, 2, 0xFFFFFFFF, word64(0.25))},
        {"amount 1.5", record(magic, 2, 0, word64(1.5))},
        {"amount -0.1", record(magic, 2, 0, word64(-0.1))},
        {"amount NaN", record(magic, 2, 0, word64(std::numeric_limits<double>::quiet_NaN()))},
        {"amount infinite", record(magic, 2, 0, word64(std::numeric_limits<double>::infinity()))},
        {"byte-swapped magic", record(0x54564231, 2, 0, word64(0.25))},
        {"magic only", word32(magic)},
    };
    // Amount 0.8 and bypass on differ from the 0.25 and 0 found in most rows, so a record applied
    // in part before its refusal would show in the next save.
    ASSERT_EQ(effect->setParamNormalized(1, 0.8), kResultOk);
    ASSERT_EQ(effect->setParamNormalized(0, 1.0), kResultOk);
    const Bytes before = save();
    // Revision indices run opposite to the parameter ids: revision 0 counts the amount, whose id
    // is 1, and revision 1 the bypass, whose id is 0. Both are read after the edits above, so only
    // the loads can move them.
    const auto amountRevision = effect->knobClient().revision(0);
    const auto bypassRevision = effect->knobClient().revision(1);
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.bytes), kResultFalse) << c.label;
        EXPECT_EQ(save(), before) << c.label;
        EXPECT_EQ(effect->knobClient().revision(0), amountRevision) << c.label;
        EXPECT_EQ(effect->knobClient().revision(1), bypassRevision) << c.label;
        EXPECT_EQ(effect->getParameterObject(1)->getNormalized(), 0.8) << c.label;
    }
    // A missing stream is an argument error, kept apart from the kResultFalse that a bad record
    // gets.
    EXPECT_EQ(effect->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(effect->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(effect->setComponentState(nullptr), kInvalidArgument);
}

TEST_F(EffectState, ControllerHasNoStateOfItsOwn) {
    // Component and controller both declare getState and setState, and here they answer
    // differently. The static type of the pointer selects which one is called.
    IEditController* const controller = effect;
    ScriptedStream written;
    EXPECT_EQ(controller->getState(&written), kNotImplemented);
    EXPECT_TRUE(written.bytes.empty());
    // The record offered is valid, so the refusal cannot be blamed on its contents.
    ScriptedStream offered(record(magic, 2, 1, word64(0.25)));
    EXPECT_EQ(controller->setState(&offered), kNotImplemented);
    EXPECT_FALSE(effect->knobClient().bypassed());
    EXPECT_EQ(effect->knobClient().amount(), 0.5);
    EXPECT_EQ(effect->knobClient().revision(0), 0u);

    // The component interface carries the record.
    IComponent* const component = effect;
    ScriptedStream saved;
    EXPECT_EQ(component->getState(&saved), kResultOk);
    EXPECT_EQ(saved.bytes.size(), 20u);
}

TEST_F(EffectState, EndOfStreamAnswers) {
    // The stream gives this answer only to a read past its last byte, so setState must try one
    // after the 20 bytes of the record. kResultOk or kResultFalse with no bytes counts as a normal
    // end; another error rejects the whole load.
    const struct {
        tresult answer;
        tresult result;
    } cases[] = {{kResultOk, kResultOk},
                 {kResultFalse, kResultOk},
                 {kInternalError, kResultFalse},
                 {kNotImplemented, kResultFalse}};
    for (const auto& c : cases) {
        ScriptedStream stream(record(magic, 2, 1, word64(0.25)));
        stream.endOfStreamResult = c.answer;
        EXPECT_EQ(effect->setState(&stream), c.result) << c.answer;
    }
}

// A load counts as a change even if the values are equal, unlike an automation point in process().
// setComponentState takes the same record and advances both revisions again.
TEST_F(EffectState, LoadingEqualValuesStillAdvancesRevisions) {
    const Bytes current = save();
    ASSERT_EQ(load(current), kResultOk);
    EXPECT_EQ(effect->knobClient().revision(0), 1u);
    EXPECT_EQ(effect->knobClient().revision(1), 1u);
    ScriptedStream stream(current);
    ASSERT_EQ(effect->setComponentState(&stream), kResultOk);
    EXPECT_EQ(effect->knobClient().revision(0), 2u);
    EXPECT_EQ(effect->knobClient().revision(1), 2u);
}

TEST_F(EffectState, FailedWriteIsReported) {
    // The limits fall at nothing written, after the magic, just before the amount, and one byte
    // short of the full 20.
    for (const std::size_t limit : {0u, 4u, 12u, 19u}) {
        ScriptedStream stream;
        stream.writeLimit = limit;
        EXPECT_EQ(effect->getState(&stream), kResultFalse) << limit;
    }
}

// No parameter objects exist before initialize, so the loaded values must be held by the instance
// and used to seed the parameters when they are created.
TEST_F(EffectState, LoadedBeforeInitialiseIsKeptForTheParameters) {
    Effect* fresh = static_cast<Effect*>(static_cast<IComponent*>(Effect::createInstance(nullptr)));
    ScriptedStream stream(record(magic, 2, 1, word64(0.25)));
    ASSERT_EQ(fresh->setState(&stream), kResultOk);
    ASSERT_EQ(fresh->initialize(nullptr), kResultOk);
    EXPECT_EQ(fresh->getParameterObject(1)->getNormalized(), 0.25);
    EXPECT_EQ(fresh->getParameterObject(0)->getNormalized(), 1.0);
    // This instance does not belong to the fixture, so the test has to terminate and release it
    // itself.
    fresh->terminate();
    fresh->release();
}

} // namespace
} // namespace tovin
