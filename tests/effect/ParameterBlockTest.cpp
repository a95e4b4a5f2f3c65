// The shared parameter block: packing, revisions, restores, publication, and consistency under
// racing writers on real threads.

#include "effect/ParameterBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <bit>
#include <cmath>
#include <thread>

namespace tovin {
namespace {

TEST(ParameterBlock, StartsAtAutoWithPowerOn) {
    const ParameterBlock block;
    EXPECT_FALSE(block.bypassed());
    EXPECT_EQ(block.amount(), 0.5);
    // With bypass off and a positive amount the packed word is simply the bit pattern of the
    // double.
    EXPECT_EQ(block.packedState(), std::bit_cast<std::uint64_t>(0.5));
    EXPECT_EQ(block.amountRevision(), 0u);
    EXPECT_EQ(block.bypassRevision(), 0u);
}

// Amounts from 0 to 1 leave the top two bits of a double free for other use: bit 63 is the sign,
// and bit 62 is set only from 2.0 upwards. The packed word keeps bypass in bit 63 and moves the
// amount's sign to bit 62, so negative zero survives. An amount of 2.0 or more would collide with
// that sign bit.
TEST(ParameterBlock, PackedWordRoundTripsEveryAmountWithEitherBypass) {
    const double amounts[] = {0.0, -0.0, 0.5, 1.0, 0.1234, 4.9e-324};
    for (const bool bypass : {false, true}) {
        for (const double amount : amounts) {
            const auto values = ParameterBlock::unpack(ParameterBlock::pack(bypass, amount));
            EXPECT_EQ(values.bypass, bypass);
            // The bits are compared because -0.0 == 0.0 holds, which would hide a lost sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(values.amount), std::bit_cast<std::uint64_t>(amount))
                << amount << " bypass " << bypass;
        }
    }
    // Negative zero has no bits but its sign, so these words show the layout directly: 0x4 in the
    // top digit is the moved sign, and 0xC is that sign plus bypass.
    EXPECT_EQ(ParameterBlock::pack(false, -0.0), 0x4000000000000000ull);
    EXPECT_EQ(ParameterBlock::pack(true, -0.0), 0xC000000000000000ull);
}

TEST(ParameterBlock, HostWritesCountOnlyRealChanges) {
    ParameterBlock block;
    // Writing the value that is already there is not a change, so neither revision moves.
    block.setHostAmount(0.5);
    block.setHostBypass(false);
    EXPECT_EQ(block.amountRevision(), 0u);
    EXPECT_EQ(block.bypassRevision(), 0u);

    block.setHostAmount(1.7); // clamped
    EXPECT_EQ(block.amount(), 1.0);
    EXPECT_EQ(block.amountRevision(), 1u);
    // The comparison is with the stored, clamped value: after 1.7 became 1.0, writing 1.0 changes
    // nothing and the revision stays at 1.
    block.setHostAmount(1.0);
    EXPECT_EQ(block.amountRevision(), 1u);

    block.setHostBypass(true);
    EXPECT_TRUE(block.bypassed());
    EXPECT_EQ(block.bypassRevision(), 1u);
    EXPECT_EQ(block.amountRevision(), 1u);
    EXPECT_EQ(block.packedValues().bypass, true);
    EXPECT_EQ(block.packedValues().amount, 1.0);
}

TEST(ParameterBlock, EditorWritesLeaveRevisionsAlone) {
    ParameterBlock block;
    // Revisions tell the editor about changes made by others, so its own writes must not move
    // them; otherwise it would refuse its own undo.
    block.setEditorAmount(0.25);
    block.setEditorBypass(true);
    EXPECT_EQ(block.amount(), 0.25);
    EXPECT_TRUE(block.bypassed());
    EXPECT_EQ(block.amountRevision(), 0u);
    EXPECT_EQ(block.bypassRevision(), 0u);
    EXPECT_EQ(block.packedState(), ParameterBlock::pack(true, 0.25));
}

TEST(ParameterBlock, LoadAdvancesBothRevisionsEvenWithoutChange) {
    ParameterBlock block;
    // Loading the values already in place still counts, unlike a host write, so a restore recorded
    // before the load is refused afterwards.
    block.loadState({false, 0.5});
    EXPECT_EQ(block.amountRevision(), 1u);
    EXPECT_EQ(block.bypassRevision(), 1u);
    block.loadState({true, -0.0});
    EXPECT_TRUE(block.bypassed());
    // An equality check could not tell -0.0 from 0.0, so the sign is read from both the amount and
    // the packed word.
    EXPECT_TRUE(std::signbit(block.amount()));
    EXPECT_TRUE(std::signbit(block.packedValues().amount));
}

TEST(ParameterBlock, RestoreRefusesStaleRevisionOrValue) {
    // Each refused row differs from the matching one in a single argument, so its label names the
    // one check that has to catch it.
    const struct {
        const char* label;
        double expected;
        std::uint64_t revision;
        double value;
        bool stored;
    } cases[] = {
        {"matching", 0.75, 1, 0.25, true},      {"stale revision", 0.75, 0, 0.25, false},
        {"value moved", 0.5, 1, 0.25, false},   {"above range", 0.75, 1, 1.5, false},
        {"below range", 0.75, 1, -0.25, false},
    };
    for (const auto& c : cases) {
        // A fresh block per row keeps a successful restore from changing the starting point of the
        // next row.
        ParameterBlock block;
        block.setHostAmount(0.75); // revision 1
        EXPECT_EQ(block.restoreAmount(c.expected, c.revision, c.value), c.stored) << c.label;
        EXPECT_EQ(block.amount(), c.stored ? c.value : 0.75) << c.label;
        EXPECT_EQ(block.amountRevision(), 1u) << c.label;
        // The separate amount and the packed word must agree after a refusal as well as after a
        // store.
        EXPECT_EQ(block.packedValues().amount, block.amount()) << c.label;
    }

    ParameterBlock block;
    block.setHostBypass(true);
    // The expected bypass is passed as a number, 1.0 for on. The first call expects the wrong
    // value, the second has a stale revision, and the third matches both.
    EXPECT_FALSE(block.restoreBypass(0.0, 1, false));
    EXPECT_FALSE(block.restoreBypass(1.0, 0, false));
    EXPECT_TRUE(block.bypassed());
    EXPECT_TRUE(block.restoreBypass(1.0, 1, false));
    EXPECT_FALSE(block.bypassed());
    EXPECT_EQ(block.bypassRevision(), 1u);
}

TEST(ParameterBlock, PublishWritesAppliedValuesAndCountsToggles) {
    ParameterBlock block;
    const auto snapshot = block.snapshot();
    ASSERT_TRUE(snapshot.consistent);
    // The two flags say what happened to bypass and to the amount, in that order, and each set
    // flag adds one to its revision.
    EXPECT_TRUE(block.publish(snapshot, {true, 0.25}, true, true));
    EXPECT_TRUE(block.bypassed());
    EXPECT_EQ(block.amount(), 0.25);
    EXPECT_EQ(block.amountRevision(), 1u);
    EXPECT_EQ(block.bypassRevision(), 1u);
    EXPECT_EQ(block.packedState(), ParameterBlock::pack(true, 0.25));

    // A point that toggled and came back still counts, though the values end where they were.
    const auto second = block.snapshot();
    EXPECT_TRUE(block.publish(second, {true, 0.25}, true, false));
    EXPECT_EQ(block.bypassRevision(), 2u);
    EXPECT_EQ(block.amountRevision(), 1u);

    // Nothing happened: nothing is written.
    const auto third = block.snapshot();
    // With both flags false the result is false although the snapshot is current, so a false
    // result does not by itself mean that a race was lost.
    EXPECT_FALSE(block.publish(third, {true, 0.25}, false, false));
}

TEST(ParameterBlock, PublishGivesWayToAWriterThatCameFirst) {
    ParameterBlock block;
    const auto snapshot = block.snapshot();
    block.setHostAmount(0.9); // moves the state sequence on
    // The refusal covers the whole publication: bypass stays off too, although the host touched
    // just the amount.
    EXPECT_FALSE(block.publish(snapshot, {true, 0.1}, true, true));
    EXPECT_EQ(block.amount(), 0.9);
    EXPECT_FALSE(block.bypassed());
    EXPECT_EQ(block.amountRevision(), 1u);
    EXPECT_EQ(block.bypassRevision(), 0u);

    ParameterBlock::Snapshot busy = block.snapshot();
    // The sequence in this snapshot is current, so the flag alone must be enough to refuse it.
    busy.consistent = false;
    EXPECT_FALSE(block.publish(busy, {true, 0.1}, true, true));
    EXPECT_EQ(block.amount(), 0.9);
}

// A writer alternates two whole states; the audio-side snapshot must never mix them. While the writer
// runs flat out a snapshot may find it busy every time (the audio thread never waits), so the writer
// also pauses after each write until the reader has looked once: that snapshot meets no writer and
// must be consistent, whatever the scheduling.
TEST(ParameterBlock, SnapshotNeverMixesTwoWrites) {
    ParameterBlock block;
    constexpr int pausedWrites = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> writesDone{0};
    std::atomic<int> readsDone{0};
    const auto write = [&block](int i) {
        // Each state has its own amount, 0.75 with bypass on and 0.25 with it off, so a mixed read
        // shows up as a wrong pair.
        block.loadState(i % 2 == 0 ? ParameterBlock::Values{true, 0.75} : ParameterBlock::Values{false, 0.25});
    };
    std::thread writer([&] {
        for (int i = 0; i < pausedWrites && !stop.load(); ++i) {
            write(i);
            // The count goes up after the write has finished, so a reader that sees it knows the
            // block is quiet until it answers through readsDone.
            writesDone.store(i + 1);
            while (readsDone.load() < i + 1 && !stop.load()) std::this_thread::yield();
        }
        for (int i = 0; !stop.load(); ++i) write(i);
    });
    const auto expectWhole = [](bool bypass, double amount) {
        // 0.5 is the starting amount and belongs to neither written state, so it is left out of
        // the check.
        if (amount != 0.5) {
            EXPECT_EQ(bypass, amount == 0.75);
        }
    };
    for (int done = 0; done < pausedWrites; ++done) {
        while (writesDone.load() < done + 1) std::this_thread::yield();
        const auto quiet = block.snapshot();
        EXPECT_TRUE(quiet.consistent) << done;
        expectWhole(quiet.values.bypass, quiet.values.amount);
        readsDone.store(done + 1);
    }
    for (int i = 0; i < 200000; ++i) {
        const auto s = block.snapshot();
        if (s.consistent) expectWhole(s.values.bypass, s.values.amount);
        // The packed values carry no consistency flag: they come from one word and must be whole
        // on every read, even while the writer is busy.
        const auto packed = block.packedValues();
        expectWhole(packed.bypass, packed.amount);
    }
    // The writer's second loop has no other end, so the flag must be set before the join.
    stop = true;
    writer.join();
}

// Host, editor and audio thread all writing at once: whoever loses a race must leave the block whole,
// with the packed word matching the values and every sequence released.
TEST(ParameterBlock, RacingWritersLeaveTheBlockConsistent) {
    ParameterBlock block;
    std::atomic<bool> stop{false};
    std::thread host([&] {
        // Each thread has its own generator because std::mt19937 must not be shared without
        // locking.
        std::mt19937 random(1);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        while (!stop.load()) {
            block.setHostAmount(value(random));
            block.setHostBypass(random() % 2 == 0);
        }
    });
    std::thread editor([&] {
        std::mt19937 random(2);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        while (!stop.load()) {
            block.setEditorAmount(value(random));
            // The current value and revision are read separately, so the host can write in
            // between. The restore may then be refused, which is a normal outcome here and is
            // ignored.
            block.restoreBypass(block.bypassed() ? 1.0 : 0.0, block.bypassRevision(), random() % 2 == 0);
        }
    });
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    int published = 0;
    for (int i = 0; i < 100000; ++i) {
        const auto snapshot = block.snapshot();
        // This thread plays the audio side. A lost race is simply not counted, and each success
        // sets the amount flag and so adds one to the amount's revision.
        if (block.publish(snapshot, {random() % 2 == 0, value(random)}, true, true)) ++published;
    }
    stop = true;
    host.join();
    editor.join();

    // Both writers have been joined, so a snapshot that is still inconsistent would mean a writer
    // left its sequence held.
    const auto settled = block.snapshot();
    EXPECT_TRUE(settled.consistent);
    EXPECT_EQ(block.packedState(), ParameterBlock::pack(block.bypassed(), block.amount()));
    EXPECT_GE(block.amount(), 0.0);
    EXPECT_LE(block.amount(), 1.0);
    // Real host changes add to the same revision, so the number of publications is just a lower
    // bound: 3 publications and 5 host changes give 8.
    EXPECT_GE(block.amountRevision(), static_cast<std::uint64_t>(published));
}

} // namespace
} // namespace tovin
