/*
 * Checks a fixed-size store of scored gene tuples that works both as a ring and as an array.
 * InsertTuple steps the head one slot down and writes there, so walking upwards from the head goes
 * from newest to oldest, and a full lot loses its oldest tuple. The merges instead fill slots from
 * 1 in sorted order and empty the lot they read from. Slots are counted from 1, and emptied ones
 * hold negative placeholders with statistic -100.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/WTupleLot.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// Statistics of the tuples held, in ring order from the head.
std::vector<double> RingStatistics(const CWTupleLot& lot)
{
    // Starts at the head and follows IncreasePointer, which wraps after the last slot. The count
    // bounds the walk, so unused slots are not read.
    std::vector<double> out;
    int slot = lot.currentPointer;
    for (int t = 0; t < lot.GetTupleCount(); ++t) {
        out.push_back(lot.GetTupleAt(slot).statistic);
        lot.IncreasePointer(slot);
    }
    return out;
}

// Statistics of slots 1..tupleCount (the array view that merges use).
std::vector<double> SlotStatistics(const CWTupleLot& lot)
{
    // Useful after a merge only. A lone insertion into a lot of three sits in slot 3, where this
    // loop over slot 1 would miss it.
    std::vector<double> out;
    for (int s = 1; s <= lot.GetTupleCount(); ++s) out.push_back(lot[s].statistic);
    return out;
}

// Both ways of reaching a slot must refuse the same numbers; the message is compared for
// GetTupleAt alone.
void ExpectOutOfRange(const CWTupleLot& lot, int slot)
{
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    ExpectThrows<CWException>([&] { lot.GetTupleAt(slot); }, "CWTupleLot::out of range!");
    EXPECT_THROW(lot[slot], CWException);
}
}  // namespace

TEST(WTupleLot, NewLotHasDefaultHead)
{
    const CWTupleLot lot(4);
    EXPECT_EQ(lot.GetLotSize(), 4);
    EXPECT_EQ(lot.GetTupleCount(), 0);
    EXPECT_EQ(lot.currentPointer, 1);
    // The head can be read even in an empty lot with slots: it holds one placeholder gene.
    const CWTuple& head = lot.GetTupleAt(lot.currentPointer);
    EXPECT_EQ(Values(head), (std::vector<int>{-1}));
    EXPECT_EQ(head.statistic, -100.0);
}

TEST(WTupleLot, RingOrderAndOverwriteOfTheOldest)
{
    CWTupleLot lot(3);
    const CWTuple a = Tuple({1, 2}, 1.0), b = Tuple({1, 3}, 2.0), c = Tuple({1, 4}, 3.0), d = Tuple({1, 5}, 4.0);
    lot.InsertTuple(a);
    // From slot 1 the head steps down and wraps to 3, then goes on to 2 and 1.
    EXPECT_EQ(lot.currentPointer, 3);
    lot.InsertTuple(b);
    EXPECT_EQ(lot.currentPointer, 2);
    lot.InsertTuple(c);
    EXPECT_EQ(lot.currentPointer, 1);
    EXPECT_EQ(RingStatistics(lot), (std::vector<double>{3.0, 2.0, 1.0}));
    lot.InsertTuple(d);
    EXPECT_EQ(lot.currentPointer, 3);
    EXPECT_EQ(lot.GetTupleCount(), 3);
    // The fourth tuple lands in slot 3, where the oldest one, a, was kept.
    EXPECT_TRUE(lot[3] == d);
    EXPECT_EQ(RingStatistics(lot), (std::vector<double>{4.0, 3.0, 2.0}));
}

TEST(WTupleLot, DuplicateTestLooksAtTheHeadOnly)
{
    CWTupleLot lot(5);
    lot.InsertTuple(Tuple({2, 4}, 1.0));
    // The tuple already held keeps its statistic of 1.0; the better 9.0 does not replace it.
    lot.InsertTuple(Tuple({2, 4}, 9.0));  // same genes as the head: ignored
    EXPECT_EQ(lot.GetTupleCount(), 1);
    EXPECT_EQ(lot.GetTupleAt(lot.currentPointer).statistic, 1.0);

    lot.InsertTuple(Tuple({3, 4}, 2.0));
    lot.InsertTuple(Tuple({2, 4}, 3.0));  // equal to an older tuple, not the head: added
    EXPECT_EQ(lot.GetTupleCount(), 3);
    EXPECT_EQ(RingStatistics(lot), (std::vector<double>{3.0, 2.0, 1.0}));
}

TEST(WTupleLot, DeleteAndEmpty)
{
    CWTupleLot lot(3);
    // Emptying a lot that never held anything must leave the head at slot 1.
    lot.EmptyLot();
    EXPECT_EQ(lot.GetTupleCount(), 0);
    EXPECT_EQ(lot.currentPointer, 1);

    lot.InsertTuple(Tuple({1, 2}, 0.5));
    lot.DeleteCurrentTuple();
    EXPECT_EQ(lot.GetTupleCount(), 0);
    // The insertion went to slot 3, and deleting it moves the head up to the next older slot,
    // wrapping to 1.
    EXPECT_EQ(lot.currentPointer, 1);
    EXPECT_EQ(Values(lot[3]), (std::vector<int>{-2, -1}));  // emptied, size kept
    EXPECT_EQ(lot[3].statistic, -100.0);

    // Five insertions into three slots leave 6, 5 and 4; the deletion then takes the newest, 6.
    for (int g = 2; g <= 6; ++g) lot.InsertTuple(Tuple({1, g}, g));
    lot.DeleteCurrentTuple();
    EXPECT_EQ(RingStatistics(lot), (std::vector<double>{5.0, 4.0}));
    lot.EmptyLot();
    EXPECT_EQ(lot.GetTupleCount(), 0);
    EXPECT_EQ(lot.currentPointer, 1);
    // Deleting from an empty lot must not drive the count below zero.
    lot.DeleteCurrentTuple();
    EXPECT_EQ(lot.GetTupleCount(), 0);
}

TEST(WTupleLot, AccessOutsideTheSlotsThrows)
{
    const CWTupleLot lot(3);
    ExpectOutOfRange(lot, 0);
    ExpectOutOfRange(lot, 4);
    ExpectOutOfRange(lot, -1);
    EXPECT_NO_THROW(lot.GetTupleAt(3));

    const CWTupleLot none(0);
    ExpectOutOfRange(none, 0);
    ExpectOutOfRange(none, 1);
    // A lot without slots still has its head at 1, so even the head is out of range.
    ExpectOutOfRange(none, none.currentPointer);
}

TEST(WTupleLot, PushOntoLotWithoutSlotsThrowsAndTouchesNothing)
{
    CWTupleLot none(0);
    ExpectThrows<CWException>([&] { none.InsertTuple(Tuple({1, 2}, 1.0)); }, "CWTupleLot::out of range!");
    // The exception has to come before the count or the head changes, so the lot stays usable
    // afterwards.
    EXPECT_EQ(none.GetTupleCount(), 0);
    EXPECT_EQ(none.currentPointer, 1);
    none.EmptyLot();
    EXPECT_EQ(none.GetTupleCount(), 0);

    const CWTupleLot negative(-5);
    // A negative size is treated as zero.
    EXPECT_EQ(negative.GetLotSize(), 0);
}

TEST(WTupleLot, PointerSteps)
{
    CWTupleLot lot(4);
    int slot = 4;
    // Stepping past the last slot wraps to 1, and stepping back from 1 wraps to the last.
    lot.IncreasePointer(slot);
    EXPECT_EQ(slot, 1);
    lot.DecreasePointer(slot);
    EXPECT_EQ(slot, 4);
    slot = 2;
    lot.IncreasePointer(slot);
    EXPECT_EQ(slot, 3);
    lot.DecreaseCurrentPointer();
    EXPECT_EQ(lot.currentPointer, 4);
    lot.IncreaseCurrentPointer();
    EXPECT_EQ(lot.currentPointer, 1);
}

TEST(WTupleLot, CopyAssignAndResize)
{
    CWTupleLot lot(3);
    lot.InsertTuple(Tuple({1, 2}, 1.0));
    lot.InsertTuple(Tuple({1, 3}, 2.0));

    const CWTupleLot copy(lot);
    EXPECT_EQ(copy.GetLotSize(), 3);
    EXPECT_EQ(copy.currentPointer, lot.currentPointer);
    EXPECT_EQ(RingStatistics(copy), (std::vector<double>{2.0, 1.0}));

    CWTupleLot other(7);
    // Assignment takes over the size of the source as well, so seven slots become three.
    other = lot;
    EXPECT_EQ(other.GetLotSize(), 3);
    EXPECT_EQ(other.GetTupleCount(), 2);
    EXPECT_EQ(RingStatistics(other), (std::vector<double>{2.0, 1.0}));
    // The copy is independent of its source.
    other.InsertTuple(Tuple({1, 4}, 3.0));
    EXPECT_EQ(lot.GetTupleCount(), 2);

    CWTupleLot& alias = lot;
    // Assigning a lot to itself must not lose the tuples it is copying from.
    lot = alias;
    EXPECT_EQ(RingStatistics(lot), (std::vector<double>{2.0, 1.0}));

    // Resizing discards the contents even when the lot grows, and the new slots start with the
    // default single placeholder.
    lot.ReSetLotSize(5);
    EXPECT_EQ(lot.GetLotSize(), 5);
    EXPECT_EQ(lot.GetTupleCount(), 0);
    EXPECT_EQ(lot.currentPointer, 1);
    EXPECT_EQ(Values(lot[5]), (std::vector<int>{-1}));
}

TEST(WTupleLot, AscMergeKeepsTheFirstInMergeOrder)
{
    // Slots 1..3 ascending, filled by merging a lot into an empty one.
    CWTupleLot filler(4);
    // One working lot serves every merge here. Its single slot does not limit the result, which
    // can be larger.
    CWTupleLot scratch(1);
    {
        CWTupleLot source(4);
        // The merge reads the source from its head, so the largest value goes in first to make the
        // ring ascend from the head.
        source.InsertTuple(Tuple({1, 4}, 5.0));
        source.InsertTuple(Tuple({1, 3}, 3.0));
        source.InsertTuple(Tuple({1, 2}, 1.0));
        filler.AscMerge(&source, scratch);
    }
    ASSERT_EQ(SlotStatistics(filler), (std::vector<double>{1.0, 3.0, 5.0}));

    CWTupleLot other(4);
    other.InsertTuple(Tuple({2, 6}, 6.0));
    other.InsertTuple(Tuple({2, 3}, 3.0));
    other.InsertTuple(Tuple({2, 2}, 2.0));
    filler.AscMerge(&other, scratch);
    // Six tuples compete for four slots. The order is 1, 2, 3, 3, and both 5 and 6 fall off the
    // end.
    EXPECT_EQ(SlotStatistics(filler), (std::vector<double>{1.0, 2.0, 3.0, 3.0}));
    EXPECT_TRUE(filler[3] == Tuple({2, 3}));  // on a tie the tuple of other comes first
    EXPECT_TRUE(filler[4] == Tuple({1, 3}));
    EXPECT_EQ(other.GetTupleCount(), 0);
}

TEST(WTupleLot, MergeDropsHeadEqualToTheComparedTuple)
{
    CWTupleLot lot(5);
    CWTupleLot scratch(1);
    {
        CWTupleLot source(5);
        source.InsertTuple(Tuple({1, 9}, 4.0));
        source.InsertTuple(Tuple({1, 2}, 1.0));
        lot.AscMerge(&source, scratch);
    }
    CWTupleLot other(5);
    other.InsertTuple(Tuple({5, 6}, 0.5));
    // The equal tuple is dropped although its 0.2 would sort before the stored 1.0: for duplicates
    // the lot's own tuple and statistic stay.
    other.InsertTuple(Tuple({1, 2}, 0.2));  // head: same genes as slot 1 of lot
    lot.AscMerge(&other, scratch);
    // The equal head is dropped and the next head (0.5) is compared with slot 1.
    EXPECT_EQ(SlotStatistics(lot), (std::vector<double>{0.5, 1.0, 4.0}));
    EXPECT_TRUE(lot[1] == Tuple({5, 6}));
    EXPECT_EQ(lot[4].statistic, -100.0);  // slots past the count are emptied
    EXPECT_EQ(other.GetTupleCount(), 0);
}

TEST(WTupleLot, DecMergeDescending)
{
    CWTupleLot lot(3);
    CWTupleLot scratch(1);
    {
        CWTupleLot source(3);
        source.InsertTuple(Tuple({1, 2}, 2.0));
        // For a descending merge the largest value is inserted last, so that it is the head.
        source.InsertTuple(Tuple({1, 3}, 8.0));
        lot.DecMerge(&source, scratch);
    }
    ASSERT_EQ(SlotStatistics(lot), (std::vector<double>{8.0, 2.0}));
    CWTupleLot other(3);
    other.InsertTuple(Tuple({4, 5}, 1.0));
    other.InsertTuple(Tuple({4, 6}, 2.0));
    other.InsertTuple(Tuple({4, 7}, 9.0));
    lot.DecMerge(&other, scratch);
    // After 9 and 8, the two tuples with 2.0 tie for the last slot. The one from other takes it,
    // and the lot's own {1, 2} is lost along with the 1.0.
    EXPECT_EQ(SlotStatistics(lot), (std::vector<double>{9.0, 8.0, 2.0}));
    EXPECT_TRUE(lot[3] == Tuple({4, 6}));  // tie: the tuple of other first
    EXPECT_EQ(other.GetTupleCount(), 0);
}

TEST(WTupleLot, GetGenesIsTheUnionAfterPlaceholders)
{
    CWTupleLot lot(4);
    lot.InsertTuple(Tuple({1, 4, 7}));
    lot.InsertTuple(Tuple({4, 7, 9}));
    CWTuple genes(1);
    genes.statistic = 0.25;
    lot.GetGenes(genes);
    // The result has room for every gene of every tuple, 3 + 3 = 6. The four distinct genes fill
    // the end in ascending order and two placeholders fill the front.
    EXPECT_EQ(Values(genes), (std::vector<int>{-2, -1, 1, 4, 7, 9}));
    // Only the genes are replaced; the caller's statistic survives.
    EXPECT_EQ(genes.statistic, 0.25);

    // Tuples of different sizes each give all of their genes, whichever is the head.
    for (const bool longHead : {false, true}) {
        SCOPED_TRACE(longHead);
        CWTupleLot mixed(3);
        mixed.InsertTuple(longHead ? Tuple({2, 3}) : Tuple({1, 3, 5, 8}));
        mixed.InsertTuple(longHead ? Tuple({1, 3, 5, 8}) : Tuple({2, 3}));
        mixed.GetGenes(genes);
        // The room is 4 + 2 = 6 for five distinct genes, leaving one placeholder. Taking the
        // head's size for all tuples would fail in one of the two orders.
        EXPECT_EQ(Values(genes), (std::vector<int>{-1, 1, 2, 3, 5, 8}));
    }

    CWTupleLot empty(4);
    empty.GetGenes(genes);
    // With nothing to join, the result shrinks to size 0 instead of keeping its earlier six genes.
    EXPECT_EQ(genes.GetSize(), 0);
    CWTupleLot none(0);
    none.GetGenes(genes);
    EXPECT_EQ(genes.GetSize(), 0);
}

TEST(WTupleLot, ExtremesPreferTheTupleNearerTheHead)
{
    CWTupleLot lot(4);
    lot.InsertTuple(Tuple({1, 3}, 0.9));
    lot.InsertTuple(Tuple({1, 2}, 0.9));
    lot.InsertTuple(Tuple({1, 4}, 0.5));  // ring: 0.5, 0.9 {1,2}, 0.9 {1,3}
    CWTuple result(2);
    lot.GetMaximum(result);
    // Both {1, 2} and {1, 3} score 0.9; walking from the head meets {1, 2} first, and an equal
    // later value does not replace it.
    EXPECT_TRUE(result == Tuple({1, 2}));
    EXPECT_EQ(result.statistic, 0.9);
    lot.GetMinimum(result);
    EXPECT_TRUE(result == Tuple({1, 4}));
    EXPECT_EQ(result.statistic, 0.5);
}

TEST(WTupleLot, ExtremesWithoutCandidateGiveTheEmptyTuple)
{
    CWTuple result = Tuple({5, 6, 7}, 3.0);
    CWTupleLot empty(3);
    empty.GetMaximum(result);
    // The result keeps its own size of three but loses its genes and its statistic, so no stale
    // answer remains.
    EXPECT_EQ(Values(result), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(result.statistic, -100.0);

    result = Tuple({5, 6, 7}, 3.0);
    empty.GetMinimum(result);
    EXPECT_EQ(Values(result), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(result.statistic, -100.0);

    CWTupleLot low(3);
    // A maximum has to be above -100, the statistic of an emptied tuple. A tuple at exactly -100
    // does not qualify, nor does one below it.
    low.InsertTuple(Tuple({1, 2}, -100.0));
    low.InsertTuple(Tuple({1, 3}, -250.0));
    result = Tuple({5, 6}, 3.0);
    low.GetMaximum(result);
    EXPECT_EQ(Values(result), (std::vector<int>{-2, -1}));
    EXPECT_EQ(result.statistic, -100.0);

    CWTupleLot high(3);
    // In the same way, a statistic as high as 100000 is not accepted as a minimum, so the lot
    // counts as having no candidate.
    high.InsertTuple(Tuple({1, 2}, 100000.0));
    result = Tuple({5, 6}, 3.0);
    high.GetMinimum(result);
    EXPECT_EQ(Values(result), (std::vector<int>{-2, -1}));
    EXPECT_EQ(result.statistic, -100.0);
}

TEST(WTupleLot, PrintedFormInRingOrder)
{
    CWTupleLot lot(3);
    lot.InsertTuple(Tuple({1, 2}, 0.5));
    lot.InsertTuple(Tuple({3, 4}, 1.25));
    std::ostringstream expected;
    // The newest tuple is printed first, and each one, the last included, ends with a carriage
    // return and a line feed.
    expected << Tuple({3, 4}, 1.25) << "\r\n" << Tuple({1, 2}, 0.5) << "\r\n";
    std::ostringstream os;
    os << lot;
    EXPECT_EQ(os.str(), expected.str());

    std::ostringstream empty;
    empty << CWTupleLot(2);
    EXPECT_EQ(empty.str(), "");
}
