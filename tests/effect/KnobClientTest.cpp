// The editor's interface: gestures forwarded to the host as edits, and undo that refuses to
// overwrite what someone else changed.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "EffectFixture.h"
#include "HostFakes.h"

namespace tovin {
namespace {

using namespace Steinberg;
using Calls = std::vector<std::string>;
using test::FakeComponentHandler;

// The host and the editor number the same two values in opposite order: host parameter 0 is bypass
// and 1 the amount, while revision() and restore() take 0 for the amount and 1 for bypass. The
// handler records each host call as text, so a test can compare both content and order.
class KnobClientGestures : public test::EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        ASSERT_EQ(effect->setComponentHandler(&handler), kResultTrue);
        // Anything recorded while the handler was being installed is dropped, so a test compares
        // just the calls it causes itself.
        handler.calls.clear();
    }
    void TearDown() override {
        // The base teardown has to run first: the count reaches zero once the effect has let go of
        // the handler.
        EffectFixture::TearDown();
        EXPECT_EQ(handler.references, 0) << "the effect kept a reference to the handler";
    }

    KnobClient& client() { return effect->knobClient(); }

    FakeComponentHandler handler;
};

TEST_F(KnobClientGestures, AmountGestureReachesTheHost) {
    client().beginAmountEdit();
    client().setAmount(0.75);
    // An amount above the range is clamped, not refused: 1.5 is stored and reported to the host as
    // 1.0.
    client().setAmount(1.5);
    client().endAmountEdit();
    EXPECT_EQ(handler.calls,
              (Calls{"begin 1", "perform 1 0.750000", "dirty 1", "perform 1 1.000000", "dirty 1", "end 1"}));
    EXPECT_EQ(client().amount(), 1.0);
    EXPECT_EQ(effect->getParameterObject(1)->getNormalized(), 1.0);
    EXPECT_EQ(client().revision(0), 0u) << "the editor's own edits are not outside changes";
}

TEST_F(KnobClientGestures, BypassGestureReachesTheHost) {
    client().beginBypassEdit();
    client().setBypassed(true);
    client().endBypassEdit();
    EXPECT_EQ(handler.calls, (Calls{"begin 0", "perform 0 1.000000", "dirty 1", "end 0"}));
    EXPECT_TRUE(client().bypassed());
    EXPECT_EQ(effect->getParamNormalized(0), 1.0);
    EXPECT_EQ(client().revision(1), 0u);
}

TEST_F(KnobClientGestures, ChangesOutsideAMatchingGestureAreIgnored) {
    // With no gesture open both writes are dropped, which is why the amount still has its starting
    // value of 0.5 at the end.
    client().setAmount(0.9);
    client().setBypassed(true);
    client().beginBypassEdit();
    client().beginAmountEdit(); // a bypass gesture is open: does nothing
    client().setAmount(0.9);
    client().setBypassed(true);
    client().endAmountEdit(); // ends whichever gesture is open
    client().endBypassEdit(); // nothing open any more
    client().beginAmountEdit();
    // NaN is dropped even inside the matching gesture, and the bypass write belongs to the other
    // one, so the host sees a bare begin and end.
    client().setAmount(std::numeric_limits<double>::quiet_NaN());
    client().setBypassed(false);
    client().endAmountEdit();
    EXPECT_EQ(handler.calls, (Calls{"begin 0", "perform 0 1.000000", "dirty 1", "end 0", "begin 1", "end 1"}));
    EXPECT_EQ(client().amount(), 0.5);
    EXPECT_TRUE(client().bypassed());
}

TEST_F(KnobClientGestures, BeginBypassEndsAnOpenAmountGesture) {
    client().beginAmountEdit();
    // The two begins are not symmetric: this one closes an open amount gesture first, whereas
    // beginAmountEdit() during a bypass gesture does nothing.
    client().beginBypassEdit();
    client().endBypassEdit();
    EXPECT_EQ(handler.calls, (Calls{"begin 1", "end 1", "begin 0", "end 0"}));
}

TEST_F(KnobClientGestures, GestureWithoutHostHandlerStillEdits) {
    effect->setComponentHandler(nullptr);
    client().beginAmountEdit();
    client().setAmount(0.25);
    client().endAmountEdit();
    EXPECT_EQ(client().amount(), 0.25);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(KnobClientGestures, OpenGestureEndsOnTerminate) {
    client().beginAmountEdit();
    // The host must receive the end before the handler is released, or it would be left with a
    // parameter that is still being edited.
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(handler.calls, (Calls{"begin 1", "end 1"}));
    EXPECT_EQ(handler.references, 0);
}

TEST_F(KnobClientGestures, OpenGestureEndsOnDestruction) {
    client().beginBypassEdit();
    effect->release();
    // TearDown still runs after this test, so the pointer must not be left on the released object.
    effect = nullptr;
    EXPECT_EQ(handler.calls, (Calls{"begin 0", "end 0"}));
}

TEST_F(KnobClientGestures, RestoreChecksRevisionAndValue) {
    ASSERT_EQ(effect->setParamNormalized(1, 0.75), kResultOk); // host change: revision 1
    const std::uint64_t recorded = client().revision(0);
    handler.calls.clear();

    client().beginAmountEdit();
    // The arguments are kind, expected current value, expected revision and new value. The restore
    // succeeds without moving the revision, so the refusals below can go on using the recorded
    // one.
    EXPECT_TRUE(client().restore(0, 0.75, recorded, 0.25));
    EXPECT_EQ(client().amount(), 0.25);
    EXPECT_EQ(effect->getParameterObject(1)->getNormalized(), 0.25);
    // Stale: what the editor expects is no longer there, or the revision moved.
    EXPECT_FALSE(client().restore(0, 0.75, recorded, 0.5));
    EXPECT_FALSE(client().restore(0, 0.25, recorded + 1, 0.5));
    EXPECT_FALSE(client().restore(0, 0.25, recorded, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(client().restore(1, 0.0, client().revision(1), 1.0)) << "wrong gesture";
    EXPECT_FALSE(client().restore(7, 0.25, recorded, 0.5)) << "unknown kind";
    client().endAmountEdit();
    // Value and revision both match here, so the closed gesture alone causes the refusal.
    EXPECT_FALSE(client().restore(0, 0.25, recorded, 0.5)) << "no gesture";
    EXPECT_EQ(client().amount(), 0.25);
    // A single perform shows that the refused restores told the host nothing.
    EXPECT_EQ(handler.calls, (Calls{"begin 1", "perform 1 0.250000", "dirty 1", "end 1"}));
}

TEST_F(KnobClientGestures, RestoreRefusesAfterHostChangedTheValue) {
    const std::uint64_t recorded = client().revision(1);
    ASSERT_EQ(effect->setParamNormalized(0, 1.0), kResultOk);
    ASSERT_EQ(effect->setParamNormalized(0, 0.0), kResultOk); // back where the editor saw it, but two revisions on
    handler.calls.clear();
    client().beginBypassEdit();
    // The value check alone would pass, since bypass is 0.0 again; the revision, now two ahead of
    // the recorded one, is what gives the host's changes away.
    EXPECT_FALSE(client().restore(1, 0.0, recorded, 1.0));
    EXPECT_FALSE(client().bypassed());
    EXPECT_TRUE(client().restore(1, 0.0, client().revision(1), 1.0));
    EXPECT_TRUE(client().bypassed());
    client().endBypassEdit();
    EXPECT_EQ(handler.calls, (Calls{"begin 0", "perform 0 1.000000", "dirty 1", "end 0"}));
}

TEST_F(KnobClientGestures, RestoreKeepsTheAmountInRange) {
    client().beginAmountEdit();
    // Value and revision match the starting state, so the range alone decides. Unlike setAmount(),
    // a restore refuses 1.25 instead of clamping it.
    EXPECT_FALSE(client().restore(0, 0.5, 0, 1.25));
    EXPECT_FALSE(client().restore(0, 0.5, 0, -0.25));
    client().endAmountEdit();
    EXPECT_EQ(client().amount(), 0.5);
}

TEST_F(KnobClientGestures, AHandlerReplacedBetweenGesturesIsTheOneUsed) {
    FakeComponentHandler second;
    client().beginAmountEdit();
    effect->setComponentHandler(&second); // the gesture keeps reporting to the handler it began with
    // The perform goes to the handler that saw the begin, but the dirty mark goes to the one
    // installed now, so this one edit is split between the two lists.
    client().setAmount(0.3);
    client().endAmountEdit();
    client().beginAmountEdit();
    client().endAmountEdit();
    EXPECT_EQ(handler.calls, (Calls{"begin 1", "perform 1 0.300000", "end 1"}));
    EXPECT_EQ(second.calls, (Calls{"dirty 1", "begin 1", "end 1"}));
    // The second handler is a local that dies before TearDown, so the effect has to drop it here.
    effect->setComponentHandler(nullptr);
    EXPECT_EQ(second.references, 0);
}

} // namespace
} // namespace tovin
