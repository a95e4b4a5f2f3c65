/*
 * Checks, for float and double samples alike, that prepare hands out process data whose pointers
 * lead to the buffers' own channel storage. Each test is written once and run per sample type,
 * with a helper choosing the matching channel pointer. A second prepare must rebuild what the
 * caller changed, so one set of buffers can serve many calls.
 */
#include "tools/host/ProcessBuffers.h"

#include "tools/host/ParameterChanges.h"

#include <gtest/gtest.h>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Returns a reference to the pointer itself, so a test can also overwrite it. The branch is chosen
// at compile time because the two members have different types.
template <typename Sample>
Sample**& channels(AudioBusBuffers& bus) {
    if constexpr (std::is_same_v<Sample, float>)
        return bus.channelBuffers32;
    else
        return bus.channelBuffers64;
}

template <typename Sample>
class ProcessBuffersTest : public ::testing::Test {};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ProcessBuffersTest, SampleTypes);

TYPED_TEST(ProcessBuffersTest, PreparedDataPointsAtSeparateChannelStorage) {
    tovin::host::ProcessBuffers<TypeParam> buffers(1, 2, 64);
    tovin::host::ParameterChanges changes;
    ProcessData& data = buffers.prepare(32, kOffline, &changes);

    const int32 expectedSize = std::is_same_v<TypeParam, float> ? kSample32 : kSample64;
    EXPECT_EQ(data.symbolicSampleSize, expectedSize);
    EXPECT_EQ(data.processMode, kOffline);
    // The block is 32 samples although each channel has room for 64, which is why sample 63 can be
    // used below.
    EXPECT_EQ(data.numSamples, 32);
    EXPECT_EQ(data.inputParameterChanges, &changes);
    ASSERT_EQ(data.numInputs, 1);
    ASSERT_EQ(data.numOutputs, 1);
    EXPECT_EQ(data.inputs->numChannels, 1);
    EXPECT_EQ(data.outputs->numChannels, 2);

    TypeParam** out = channels<TypeParam>(*data.outputs);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], buffers.output(0).data());
    EXPECT_EQ(out[1], buffers.output(1).data());
    EXPECT_EQ(channels<TypeParam>(*data.inputs)[0], buffers.input(0).data());
    // Writing one channel leaves the others alone.
    for (int i = 0; i < 64; ++i) out[0][i] = TypeParam(1);
    buffers.clearInputs();
    EXPECT_EQ(buffers.output(1)[0], TypeParam(0));
    EXPECT_EQ(buffers.output(0)[63], TypeParam(1));
    // Only channels 0 and 1 exist; asking for one beyond them gives an empty range.
    EXPECT_TRUE(buffers.output(2).empty());
}

TYPED_TEST(ProcessBuffersTest, PrepareRestoresBusesATestAlteredAndClampsTheBlock) {
    tovin::host::ProcessBuffers<TypeParam> buffers(2, 2, 16);
    ProcessData& data = buffers.prepare(8, kRealtime);
    data.outputs->numChannels = 1;
    data.outputs->silenceFlags = 3;
    channels<TypeParam>(*data.inputs) = nullptr;

    // 100 samples are cut to the capacity of 16. The last two arguments ask for no input bus and
    // one output bus, so the input pointer must be null.
    ProcessData& again = buffers.prepare(100, kRealtime, nullptr, nullptr, 0, 1);
    EXPECT_EQ(again.numSamples, 16);
    EXPECT_EQ(again.numInputs, 0);
    EXPECT_EQ(again.inputs, nullptr);
    EXPECT_EQ(again.outputs->numChannels, 2);
    EXPECT_EQ(again.outputs->silenceFlags, 0u);
    // The input bus is not handed out this time, yet its channel pointer, set to null above, must
    // have been restored.
    EXPECT_NE(channels<TypeParam>(buffers.inputBusBuffers()), nullptr);
}

} // namespace
