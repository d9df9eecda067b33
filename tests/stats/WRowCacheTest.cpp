/*
 * Checks a cache that keeps one row of doubles per gene, and the byte budget its storage is
 * charged to. A caller sets the width, shows the cache the matrix, asks Find for a gene and, on
 * null, fills the row Place hands out. Storage grows while the budget has room, up to one row for
 * each gene of the matrix; after that the oldest slot is taken again. A cache that gets no storage
 * hands out a scratch row, which Find never returns. Caches on the same budget compete for its
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "data/WVectorArray.h"
#include "stats/WRowBudget.h"
#include "stats/WRowCache.h"

namespace {
constexpr int kWidth = 4;
// Limits below are multiples of this, so the factor is the number of rows that fit.
constexpr std::size_t kRow = kWidth * sizeof(double);

// Fills the row of gene with its number, as a caller making rows would.
const double* RowOf(CWRowCache& cache, int gene)
{
    if (const double* kept = cache.Find(gene)) return kept;
    // Place already registers the gene, and no later call reports the row as filled, so the
    // numbers must be written before anyone looks the gene up.
    double* row = cache.Place(gene);
    for (int p = 0; p < kWidth; ++p) row[p] = gene + 0.25 * p;
    return row;
}

// Exact comparison works because quarters are exact in binary. Gene 3 holds 3, 3.25, 3.5 and 3.75,
// values no other gene has, so a mixed-up row shows.
bool Holds(const double* row, int gene)
{
    for (int p = 0; p < kWidth; ++p)
        if (row[p] != gene + 0.25 * p) return false;
    return true;
}
}  // namespace

TEST(RowBudget, RoomIsWhatTheOthersLeave)
{
    CWRowBudget budget(1000);
    EXPECT_EQ(budget.GetLimit(), 1000u);
    EXPECT_EQ(budget.Room(0), 1000u);
    // Change takes a holder's old and new byte counts, and the total moves by the difference.
    budget.Change(0, 300);  // one holder takes 300
    EXPECT_EQ(budget.GetBytesInUse(), 300u);
    EXPECT_EQ(budget.Room(300), 1000u);  // the holder itself may grow to the limit
    EXPECT_EQ(budget.Room(0), 700u);     // another one gets what is left
    budget.Change(0, 800);               // a second holder over the limit (an allocation is never taken back)
    // In use are now 300 + 800 = 1100 of 1000 bytes: the room stops at 0 instead of wrapping
    // around as an unsigned difference would.
    EXPECT_EQ(budget.Room(0), 0u);
    // The others hold 800, which leaves this holder 200, less than the 300 it already has.
    EXPECT_EQ(budget.Room(300), 200u);
    budget.Change(800, 0);
    budget.Change(300, 0);
    EXPECT_EQ(budget.GetBytesInUse(), 0u);
    EXPECT_EQ(CWRowBudget::Default().GetLimit(), CWRowBudget::kDefaultLimit);
    EXPECT_EQ(CWRowBudget::kDefaultLimit, std::size_t(40) << 20);
}

TEST(RowCache, KeepsRowsAndTakesTheOldestSlotWhenFull)
{
    // With 100 genes the matrix does not limit the cache; the budget of 10 rows does.
    const CWVectorArray<double> X(100, 3);
    CWRowBudget budget(10 * kRow);
    CWRowCache cache(budget);
    cache.SetWidth(kWidth);
    cache.SeeMatrix(X);
    for (int g = 1; g <= 10; ++g) RowOf(cache, g);
    EXPECT_EQ(cache.GetRows(), 10);
    EXPECT_EQ(cache.GetBytes(), 10 * kRow);
    EXPECT_EQ(budget.GetBytesInUse(), 10 * kRow);
    for (int g = 1; g <= 10; ++g) ASSERT_NE(cache.Find(g), nullptr) << g;
    // The lookups follow the order of placing, so gene 1 is the oldest both by placing and by last
    // use.
    for (int g = 1; g <= 10; ++g) EXPECT_TRUE(Holds(cache.Find(g), g)) << g;

    // Full: genes 11 and 12 take the slots of genes 1 and 2, the oldest.
    RowOf(cache, 11);
    RowOf(cache, 12);
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(2), nullptr);
    ASSERT_NE(cache.Find(3), nullptr);
    EXPECT_TRUE(Holds(cache.Find(3), 3));
    ASSERT_NE(cache.Find(12), nullptr);
    EXPECT_TRUE(Holds(cache.Find(12), 12));
    EXPECT_EQ(cache.GetRows(), 10);
    EXPECT_EQ(budget.GetBytesInUse(), 10 * kRow);

    // The same matrix keeps its rows; another one, or Forget, drops them.
    cache.SeeMatrix(X);
    EXPECT_NE(cache.Find(12), nullptr);
    // Y has the shape of X, so equal dimensions alone do not let rows survive.
    const CWVectorArray<double> Y(100, 3);
    cache.SeeMatrix(Y);
    EXPECT_EQ(cache.GetRows(), 0);
    for (int g = 1; g <= 100; ++g) ASSERT_EQ(cache.Find(g), nullptr) << g;
    RowOf(cache, 5);
    EXPECT_NE(cache.Find(5), nullptr);
    cache.Forget();
    EXPECT_EQ(cache.Find(5), nullptr);
    EXPECT_EQ(cache.GetRows(), 0);
    EXPECT_EQ(cache.GetBytes(), 10 * kRow);  // storage stays for the next rows
}

TEST(RowCache, GrowsToTheGenesOfTheMatrixAtMost)
{
    const CWVectorArray<double> X(20, 3);
    CWRowBudget budget(1000 * kRow);
    CWRowCache cache(budget);
    cache.SetWidth(kWidth);
    cache.SeeMatrix(X);
    // The first round places the rows, the later two find them. The budget would take 1000, but
    // there are only 20 genes.
    for (int round = 0; round < 3; ++round)
        for (int g = 1; g <= 20; ++g) EXPECT_TRUE(Holds(RowOf(cache, g), g)) << g;
    EXPECT_EQ(cache.GetRows(), 20);
    EXPECT_EQ(cache.GetBytes(), 20 * kRow);
    EXPECT_EQ(budget.GetBytesInUse(), 20 * kRow);
}

TEST(RowCache, SeparateBudgetsDoNotTakeFromEachOther)
{
    const CWVectorArray<double> X(200, 3);
    // Read first rather than expected to be 0, as the default budget may already have other
    // holders.
    const std::size_t defaultInUse = CWRowBudget::Default().GetBytesInUse();
    CWRowBudget first(16 * kRow);
    CWRowBudget second(16 * kRow);
    CWRowCache a(first);
    CWRowCache b(second);
    for (CWRowCache* cache : {&a, &b}) {
        cache->SetWidth(kWidth);
        cache->SeeMatrix(X);
    }
    for (int g = 1; g <= 200; ++g) RowOf(a, g);
    EXPECT_EQ(a.GetRows(), 16);
    EXPECT_EQ(first.GetBytesInUse(), 16 * kRow);
    // The second cache has its width and matrix by now, yet nothing is charged until a row is
    // placed.
    EXPECT_EQ(second.GetBytesInUse(), 0u);
    for (int g = 1; g <= 200; ++g) RowOf(b, g);
    EXPECT_EQ(b.GetRows(), 16);  // the whole of its own budget, though the first one is spent
    EXPECT_EQ(first.GetBytesInUse(), 16 * kRow);
    EXPECT_EQ(second.GetBytesInUse(), 16 * kRow);
    EXPECT_EQ(CWRowBudget::Default().GetBytesInUse(), defaultInUse);

    // Caches on one budget share it: a third one on the first budget gets nothing.
    CWRowCache c(first);
    c.SetWidth(kWidth);
    c.SeeMatrix(X);
    // Each row is right when it is returned, though it lives in scratch and the next gene
    // overwrites it.
    for (int g = 1; g <= 50; ++g) EXPECT_TRUE(Holds(RowOf(c, g), g)) << g;
    EXPECT_EQ(c.GetRows(), 0);
    EXPECT_EQ(c.GetBytes(), 0u);
    EXPECT_EQ(c.Find(50), nullptr);
    EXPECT_EQ(first.GetBytesInUse(), 16 * kRow);
}

TEST(RowCache, SpentBudgetPlacesRowsInScratch)
{
    const CWVectorArray<double> X(30, 3);
    CWRowBudget none(kRow - 1);  // less than one row
    CWRowCache cache(none);
    cache.SetWidth(kWidth);
    cache.SeeMatrix(X);
    const double* scratch = cache.Place(1);
    for (int g = 1; g <= 30; ++g) {
        EXPECT_EQ(cache.Find(g), nullptr);
        const double* row = RowOf(cache, g);
        // The same address comes back for each gene, so a caller must be done with one scratch row
        // before placing the next.
        EXPECT_EQ(row, scratch);
        EXPECT_TRUE(Holds(row, g));
    }
    EXPECT_EQ(cache.GetRows(), 0);
    EXPECT_EQ(cache.GetBytes(), 0u);
    EXPECT_EQ(none.GetBytesInUse(), 0u);
    // Scratch memory is reported separately and not charged to the budget.
    EXPECT_EQ(cache.GetScratchBytes(), kRow);
}

TEST(RowCache, BytesGoBackToTheirBudget)
{
    const CWVectorArray<double> X(100, 3);
    CWRowBudget first(64 * kRow);
    CWRowBudget second(8 * kRow);
    {
        // Both budgets are declared outside the block and so outlive the cache; its destruction at
        // the end of the block returns the bytes that the last two checks look for.
        auto cache = std::make_unique<CWRowCache>(first);
        cache->SetWidth(kWidth);
        cache->SeeMatrix(X);
        for (int g = 1; g <= 100; ++g) RowOf(*cache, g);
        EXPECT_EQ(first.GetBytesInUse(), 64 * kRow);

        // Moved to another budget: the rows are dropped, the first budget is free again.
        cache->SetBudget(second);
        EXPECT_EQ(&cache->GetBudget(), &second);
        EXPECT_EQ(first.GetBytesInUse(), 0u);
        EXPECT_EQ(cache->GetRows(), 0);
        EXPECT_EQ(cache->GetBytes(), 0u);
        for (int g = 1; g <= 100; ++g) EXPECT_TRUE(Holds(RowOf(*cache, g), g)) << g;
        EXPECT_EQ(cache->GetRows(), 8);
        EXPECT_EQ(second.GetBytesInUse(), 8 * kRow);
        cache->SetBudget(second);  // the same budget: nothing changes
        EXPECT_EQ(cache->GetRows(), 8);
        EXPECT_EQ(second.GetBytesInUse(), 8 * kRow);
    }
    EXPECT_EQ(second.GetBytesInUse(), 0u);
    EXPECT_EQ(first.GetBytesInUse(), 0u);
}

TEST(RowCache, WiderRowsFitFewerInTheSameStorage)
{
    const CWVectorArray<double> X(100, 3);
    CWRowBudget budget(64 * kRow);
    CWRowCache cache(budget);
    cache.SetWidth(kWidth);
    cache.SeeMatrix(X);
    for (int g = 1; g <= 64; ++g) RowOf(cache, g);
    // Rows of 8 doubles need 2 * kRow, so the 64 * kRow bytes now hold 32. Rows laid out for the
    // old width cannot be used and are dropped at once.
    cache.SetWidth(2 * kWidth);
    EXPECT_EQ(cache.GetRows(), 0);
    EXPECT_EQ(cache.Find(1), nullptr);
    for (int g = 1; g <= 100; ++g) {
        double* row = cache.Place(g);
        for (int p = 0; p < 2 * kWidth; ++p) row[p] = g;
    }
    EXPECT_EQ(cache.GetRows(), 32);  // the budget allows no growth
    EXPECT_EQ(budget.GetBytesInUse(), 64 * kRow);
    // Gene 100 was placed last, so its slot has not been taken again.
    ASSERT_NE(cache.Find(100), nullptr);
    for (int p = 0; p < 2 * kWidth; ++p) EXPECT_EQ(cache.Find(100)[p], 100.0);
}
