// The undo history, alone and as the view drives it through the knob client.

#include "editor/EditHistory.h"

#include <vector>

#include <gtest/gtest.h>

#include "KnobViewFixture.h"

namespace tovin::test {
namespace {

EditRecord amountRecord(double before, double after, std::uint64_t revision = 0) {
    return {ValueKind::amount, before, after, revision};
}

TEST(EditHistoryTest, KeepsTheNewest128) {
    EditHistory history;
    for (int i = 0; i < 130; ++i) history.record(amountRecord(i, i + 1));
    ASSERT_EQ(history.undo.size(), 128u);
    EXPECT_EQ(history.undo[0].before, 2.0); // the two oldest are gone
    EXPECT_EQ(history.undo.newest().before, 129.0);
    // Popping all of them gives them back newest first.
    for (int i = 129; i >= 2; --i) EXPECT_EQ(history.undo.pop().before, i);
    EXPECT_TRUE(history.undo.empty());
}

TEST(EditHistoryTest, ANewChangeEmptiesRedoAndNoChangeRecordsNothing) {
    EditHistory history;
    history.redo.push(amountRecord(0.1, 0.2));
    EXPECT_FALSE(history.record(amountRecord(0.3, 0.3)));
    EXPECT_TRUE(history.redoAvailable());
    EXPECT_TRUE(history.record(amountRecord(0.3, 0.4)));
    EXPECT_FALSE(history.redoAvailable());
}

TEST(EditHistoryTest, PruneDropsOnlyStaleRecordsOfOneKindKeepingOrder) {
    EditHistory history;
    // 130 pushes wrap the ring, so pruning has to walk it across its end.
    std::vector<EditRecord> kept;
    for (int i = 0; i < 130; ++i) {
        const EditRecord r{i % 3 == 0 ? ValueKind::bypass : ValueKind::amount, static_cast<double>(i), i + 1.0,
                           static_cast<std::uint64_t>(i % 2)};
        history.undo.push(r);
        if (i >= 2 && (r.kind == ValueKind::bypass || r.revision == 1)) kept.push_back(r);
    }
    history.redo.push(amountRecord(0.0, 1.0, 0));
    history.redo.push(amountRecord(0.0, 1.0, 1));
    history.prune(ValueKind::amount, 1);
    ASSERT_EQ(history.undo.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(history.undo[i], kept[i]) << i;
    ASSERT_EQ(history.redo.size(), 1u);
    EXPECT_EQ(history.redo[0].revision, 1u);
    // New pushes after a prune land after the kept records.
    history.undo.push(amountRecord(500.0, 600.0, 1));
    EXPECT_EQ(history.undo.newest().before, 500.0);
    EXPECT_EQ(history.undo[kept.size() - 1], kept.back());
}

// --- Through the view ---

// One recorded change to `value`, as a committed value entry makes it.
void turnTo(ViewFixture& f, double value) {
    ASSERT_EQ(f.logic.accessibility.setValue(accessible::knob, formatAmount(value).text), AccessibleResult::ok);
}

TEST(EditHistoryTest, UndoAndRedoAChange) {
    ViewFixture f;
    turnTo(f, 0.75);
    ASSERT_EQ(f.client.value, 0.75);
    f.logic.edits.undo();
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_EQ(formatAmount(f.client.value).view(), "Auto");
    EXPECT_TRUE(f.logic.edits.history().redoAvailable());
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
    f.logic.edits.redo();
    EXPECT_EQ(f.client.value, 0.75);
    EXPECT_TRUE(f.logic.edits.history().undoAvailable());
    EXPECT_EQ(f.client.restores, 2);
    EXPECT_FALSE(f.client.gestureOpen());
    // A new change after an undo empties the redo stack.
    f.logic.edits.undo();
    turnTo(f, 0.25);
    EXPECT_FALSE(f.logic.edits.history().redoAvailable());
}

TEST(EditHistoryTest, PowerToggleUndoes) {
    ViewFixture f;
    f.clickPanel(217.0, 174.0);
    ASSERT_TRUE(f.client.bypass);
    f.logic.edits.undo();
    EXPECT_FALSE(f.client.bypass);
    f.logic.edits.redo();
    EXPECT_TRUE(f.client.bypass);
}

TEST(EditHistoryTest, AutomationAfterARecordMakesItStale) {
    ViewFixture f;
    f.clickPanel(217.0, 174.0); // a power record
    turnTo(f, 0.75);
    turnTo(f, 0.8);
    f.logic.edits.undo();
    f.client.automateAmount(0.3); // the host moves the amount: revision 1
    f.logic.edits.undo();
    EXPECT_EQ(f.client.value, 0.3);
    EXPECT_EQ(f.client.restores, 1);
    // Every amount record with the old revision is gone from both stacks; the power record stays.
    ASSERT_EQ(f.logic.edits.history().undo.size(), 1u);
    EXPECT_EQ(f.logic.edits.history().undo[0].kind, ValueKind::bypass);
    EXPECT_FALSE(f.logic.edits.history().redoAvailable());
    f.logic.edits.undo();
    EXPECT_FALSE(f.client.bypass);
}

TEST(EditHistoryTest, AChangedValueAtTheSameRevisionDropsOnlyThePoppedRecord) {
    ViewFixture f;
    turnTo(f, 0.75);
    turnTo(f, 0.8);
    f.client.value = 0.9; // moved without a revision (another editor gesture, say)
    f.logic.edits.undo();
    EXPECT_EQ(f.client.value, 0.9);
    ASSERT_EQ(f.logic.edits.history().undo.size(), 1u);
    EXPECT_EQ(f.logic.edits.history().undo[0].after, 0.75);
}

TEST(EditHistoryTest, ChangesOvertakenDuringTheGestureAreNotRecorded) {
    ViewFixture f;
    f.focusKnob();
    f.client.duringBegin = [&] { f.client.automateAmount(0.2); };
    f.key(VirtualKey::up);
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
}

TEST(EditHistoryTest, RefusedGesturesRecordNothing) {
    ViewFixture f;
    f.client.refuseEdits = true;
    f.focusKnob();
    f.key(VirtualKey::end);
    f.drag(129.0, {60.0});
    f.clickPanel(217.0, 174.0);
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_FALSE(f.client.bypass);
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
    EXPECT_FALSE(f.client.gestureOpen());
}

TEST(EditHistoryTest, ARefusedRestorePrunes) {
    ViewFixture f;
    turnTo(f, 0.75);
    f.client.refuseEdits = true;
    f.logic.edits.undo();
    EXPECT_EQ(f.client.value, 0.75);
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
    EXPECT_FALSE(f.logic.edits.history().redoAvailable());
    EXPECT_FALSE(f.client.gestureOpen());
}

TEST(EditHistoryTest, UndoDuringADragCancelsTheDragFirst) {
    ViewFixture f;
    turnTo(f, 0.75);
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 111.0), PointerButton::none, 0, true));
    ASSERT_NEAR(f.client.value, 0.85, 1e-12);
    f.logic.edits.undo();
    // The drag went back to 0.75 unrecorded, then the newest record (Auto -> +50) was undone.
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
    ASSERT_EQ(f.logic.edits.history().redo.size(), 1u);
    EXPECT_EQ(f.logic.edits.history().redo[0].after, 0.75);
    EXPECT_FALSE(f.logic.gesture.armed());
    EXPECT_FALSE(f.client.gestureOpen());
    // The rest of the mouse movement no longer drags.
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 60.0), PointerButton::none, 0, true));
    EXPECT_EQ(f.client.value, 0.5);
}

TEST(EditHistoryTest, DragsThatEndWhereTheyBeganRecordNothing) {
    ViewFixture f;
    f.drag(129.0, {100.0, 129.0});
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_EQ(f.client.amountBegins, 1);
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
}

TEST(EditHistoryTest, SurvivesReattach) {
    ViewFixture f;
    turnTo(f, 0.75);
    f.logic.removed();
    f.logic.edits.undo(); // no window: refused
    EXPECT_EQ(f.client.value, 0.75);
    f.logic.beginAttach();
    f.logic.finishAttach();
    f.logic.edits.undo();
    EXPECT_EQ(f.client.value, 0.5);
}

} // namespace
} // namespace tovin::test
