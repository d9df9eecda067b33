/*
 * Holds the loops of CWDistanceKernels to the results of plain scalar arithmetic, bit for bit, for
 * each vector width that can be had. Row data comes from the shared generator, so tests using it
 * call Srand first to get the same values on each run. The expected sums, roots and quotients are
 * built once per data set, and each available width is then run on the same input. Output buffers
 * start with values the loops can't produce and often have spare entries at the end, which reveals
 * places left unwritten or written beyond the width.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "stats/WDistanceKernels.h"
#include "stats/WRNG.h"

namespace {
// Comparing bit patterns is stricter than ==, since it tells 0.0 from -0.0 and lets a NaN match
// only the same NaN.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Values of very different sizes, so that a changed order of additions or a
// fused or approximate operation would show in the last bits.
std::vector<double> Values(int n)
{
    std::vector<double> v(n);
    // The added 0.1 keeps values away from zero, and the power of two spreads them: a draw of 0.5
    // gives the exponent 30 - 30 = 0, one near 1 gives 29.
    for (double& x : v) x = std::ldexp(Drand() + 0.1, static_cast<int>(Drand() * 60) - 30);
    return v;
}

// ForWidth gives null for a width that can't be used, and such widths are left out, so the tests
// cover whatever the machine offers.
std::vector<const CWDistanceKernels*> AvailableWidths()
{
    std::vector<const CWDistanceKernels*> all;
    for (int doubles : {1, 2, 4})
        if (const CWDistanceKernels* k = CWDistanceKernels::ForWidth(doubles)) all.push_back(k);
    return all;
}
}  // namespace

TEST(DistanceKernels, WidthsOnOffer)
{
    ASSERT_NE(CWDistanceKernels::ForWidth(1), nullptr);  // the plain loops exist everywhere
    EXPECT_EQ(CWDistanceKernels::ForWidth(1)->GetWidth(), 1);
    for (int doubles : {0, 3, 8, -4}) EXPECT_EQ(CWDistanceKernels::ForWidth(doubles), nullptr) << doubles;
    for (const CWDistanceKernels* k : AvailableWidths())
        EXPECT_LE(k->GetWidth(), CWDistanceKernels::ForThisMachine().GetWidth());
    const CWDistanceKernels& widest = CWDistanceKernels::ForThisMachine();
    // The widest choice must be the very object that ForWidth hands out, not an equal copy.
    EXPECT_EQ(&widest, CWDistanceKernels::ForWidth(widest.GetWidth()));
    // A group of kLanes has to split into whole vectors of the chosen width, with no remainder to
    // handle.
    EXPECT_EQ(CWDistanceKernels::kLanes % widest.GetWidth(), 0);
}

TEST(DistanceKernels, EveryWidthGivesThePlainLoopsBits)
{
    // Widths below, at and beyond one block of every width; sets of 0 to 7 rows.
    Srand(21, 22, 23, 24);
    for (int width : {0, 4, 8, 12, 16, 20, 44, 192}) {
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < 7; ++r) rows.push_back(Values(width));
        std::vector<double> norm = Values(width);
        // Rounding down and adding 1 gives whole normalisers of at least 1, so no quotient divides
        // by zero.
        for (double& x : norm) x = std::floor(x) + 1.0;
        for (int n = 0; n <= 7; ++n) {
            // Plain arithmetic: each lane from 0.0, its additions in row order, then sqrt and division.
            std::vector<double> added(width, 0.0);
            for (int r = 0; r < n; ++r)
                for (int p = 0; p < width; ++p) added[p] += rows[r][p];
            std::vector<double> expected(width);
            for (int p = 0; p < width; ++p) expected[p] = std::sqrt(added[p]) / norm[p];
            // The set is the first n rows. With n = 0 no row is read, and the sums and quotients
            // must be 0.0 rather than the -1.0 filled in beforehand.
            std::vector<const double*> set;
            for (int r = 0; r < n; ++r) set.push_back(rows[r].data());

            for (const CWDistanceKernels* k : AvailableWidths()) {
                SCOPED_TRACE(testing::Message()
                             << "width " << k->GetWidth() << ", " << width << " lanes, " << n << " rows");
                std::vector<double> sum(width, -1.0);
                k->SumRows(sum.data(), set.data(), n, width);
                for (int p = 0; p < width; ++p) ASSERT_EQ(Bits(sum[p]), Bits(added[p])) << "lane " << p;
                std::vector<double> q(width, -1.0);
                k->RootOverNorm(q.data(), set.data(), n, norm.data(), width);
                for (int p = 0; p < width; ++p) ASSERT_EQ(Bits(q[p]), Bits(expected[p])) << "lane " << p;
            }
        }
    }
}

TEST(DistanceKernels, RootsAtPlacesGiveThePlainLoopsBits)
{
    // Some places of rows several chunks wide, their roots taken as soon as
    // their chunks are summed and stored back at their places: every other
    // sum as SumRows gives it, every root and quotient as the plain
    // arithmetic of its place gives it; padding only touches the spare place.
    Srand(31, 32, 33, 34);
    const int lanes = CWDistanceKernels::kLanes;
    const int chunk = CWDistanceKernels::kChunk;
    for (int width : {4, 60, 64, 68, 200, 3084}) {
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < 5; ++r) rows.push_back(Values(width));
        std::vector<const double*> set;
        for (const auto& r : rows) set.push_back(r.data());
        // Ascending list of the places whose roots are wanted, about three quarters of the row.
        std::vector<int> place;
        for (int p = 0; p < width; ++p)
            if (Drand() < 0.75) place.push_back(p);
        const int used = static_cast<int>(place.size());
        const int usedWidth = (used + lanes - 1) / lanes * lanes;
        // The list is filled up to a whole number of lane groups with the index width, one past
        // the row. With groups of 4 and 45 places in use, 3 such entries are added, and their
        // roots land in the spare place instead of in real data.
        place.resize(usedWidth, width);
        std::vector<double> norm = Values(usedWidth);
        for (double& x : norm) x = std::floor(x) + 1.0;
        const int chunks = (width - 1) / chunk + 1;
        std::vector<int> ready(chunks, 0);
        for (int g = 0; g < usedWidth / lanes; ++g) {
            // A group can be worked on once the chunk with its highest place is summed. The
            // padding index is capped at width - 1, as it could otherwise fall into a chunk past
            // the last one and index beyond ready.
            const int last =
                std::min(width - 1, *std::max_element(place.begin() + g * lanes, place.begin() + (g + 1) * lanes));
            ready[last / chunk] = (g + 1) * lanes;
        }
        // A chunk in which no group ends has 0 so far and takes over the count of the chunk before
        // it, so ready[c] says how many listed places can be finished after chunk c.
        for (int c = 1; c < chunks; ++c) ready[c] = std::max(ready[c], ready[c - 1]);
        std::vector<double> added(width, 0.0);
        for (const auto& r : rows)
            for (int p = 0; p < width; ++p) added[p] += r[p];
        // Starts from the plain sums, so places not listed are expected to keep their sums while
        // listed ones are replaced by the quotient.
        std::vector<double> expected(added);
        for (int i = 0; i < used; ++i) expected[place[i]] = std::sqrt(added[place[i]]) / norm[i];
        for (const CWDistanceKernels* k : AvailableWidths()) {
            SCOPED_TRACE(testing::Message() << "width " << k->GetWidth() << ", " << width << " lanes");
            // The buffer holds the row, the spare place at index width and 4 guard entries. The
            // spare starts at 0.0, so taking its root is well defined, and only the guards must
            // stay untouched.
            std::vector<double> sum(width + 1 + 4, -7.25);
            sum[width] = 0.0;
            k->RootOverNormAt(sum.data(), set.data(), 5, width, place.data(), norm.data(), ready.data());
            for (int p = 0; p < width; ++p) ASSERT_EQ(Bits(sum[p]), Bits(expected[p])) << "place " << p;
            for (int i = width + 1; i < width + 5; ++i) EXPECT_EQ(sum[i], -7.25);
        }
    }
}

TEST(DistanceKernels, LoopsStayWithinTheirWidth)
{
    // Nothing beyond the width given is read into or written.
    const double guard = -7.25;
    for (const CWDistanceKernels* k : AvailableWidths()) {
        for (int width : {8, 20}) {
            std::vector<double> out(width + 4, guard);
            std::vector<double> row(width + 4, 2.0);
            std::vector<double> norm(width + 4, 2.0);
            // The same row of 2.0 is given twice, so each sum is 4 and each quotient sqrt(4) / 2 =
            // 1.
            const double* const set[] = {row.data(), row.data()};
            k->RootOverNorm(out.data(), set, 2, norm.data(), width);
            for (int p = 0; p < width; ++p) EXPECT_EQ(out[p], 1.0) << "width " << k->GetWidth();
            for (int p = width; p < width + 4; ++p) EXPECT_EQ(out[p], guard) << "width " << k->GetWidth();
            // The guard value is put back everywhere, so the second loop is judged on its own
            // writes.
            std::fill(out.begin(), out.end(), guard);
            k->SumRows(out.data(), set, 2, width);
            for (int p = 0; p < width; ++p) EXPECT_EQ(out[p], 4.0) << "width " << k->GetWidth();
            for (int p = width; p < width + 4; ++p) EXPECT_EQ(out[p], guard) << "width " << k->GetWidth();
        }
    }
}

TEST(DistanceKernels, SquaredDifferencesPadWithZeros)
{
    const double x[] = {1.0, -2.5, 4.0, 0.5};
    const int s[] = {0, 1, 3};
    const int t[] = {2, 0, 1};
    // Filled with -1.0 so that the zeros from index 3 on must have been written. The indexes count
    // from 0: the second term is x[1] - x[0] = -3.5, squared 12.25.
    std::vector<double> row(8, -1.0);
    CWDistanceKernels::SquaredDifferences(row.data(), x, s, t, 3, 8);
    const double expected[] = {9.0, 12.25, 9.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int p = 0; p < 8; ++p) EXPECT_EQ(row[p], expected[p]) << p;
}

TEST(DistanceKernels, DrawSumsAddInTermOrder)
{
    Srand(31, 32, 33, 34);
    const std::vector<double> q = Values(40);
    const int terms = 13;
    // The term lists of four draws lie one after another, so draw 1 has entries 13 to 25. An index
    // may occur more than once.
    std::vector<int> term(4 * terms);
    for (int& k : term) k = static_cast<int>(Drand() * 40);
    double four[4];
    // SumFour handles the four draws in one call, but each sum must still be added from 0.0 in the
    // order of its own list, exactly as SumOne does it.
    CWDistanceKernels::SumFour(q.data(), term.data(), terms, four);
    for (int d = 0; d < 4; ++d) {
        double s = 0.0;
        for (int k = 0; k < terms; ++k) s += q[term[d * terms + k]];
        EXPECT_EQ(Bits(CWDistanceKernels::SumOne(q.data(), term.data() + d * terms, terms)), Bits(s)) << d;
        EXPECT_EQ(Bits(four[d]), Bits(s)) << d;
    }
    EXPECT_EQ(CWDistanceKernels::SumOne(q.data(), term.data(), 0), 0.0);
}

// The numbering this processor uses gives the plain loop's places,
// normalisers and ready counts, for counts of places on and off the groups
// of 16 and a chunk, with none, some and all places in use; and writes
// nothing beyond its room.
TEST(DistanceKernels, NumberingPlacesInUseMatchesThePlainLoop)
{
    const int chunk = CWDistanceKernels::kChunk;
    const int slack = CWDistanceKernels::kNumberingSlack;
    Srand(5, 6, 7, 8);
    for (const int places : {1, 3, 15, 16, 17, 63, 64, 65, 200, 3081}) {
        for (const double share : {0.0, 0.3, 0.76, 1.0}) {
            std::vector<unsigned char> used(places);
            // Share 0.0 marks no place and 1.0 marks all of them for draws from 0 up to but not
            // including 1.
            for (unsigned char& u : used) u = Drand() < share ? 1 : 0;
            const std::vector<double> norms = Values(places);
            const int chunks = (places - 1) / chunk + 1;
            struct Out {
                std::vector<int> placeOf, ready;
                std::vector<double> normOf;
                int inUse = 0;
            };
            // Runs either numbering on fresh, equally filled buffers. The place and normaliser
            // buffers have the permitted slack plus 4 guard entries, and ready has one guard after
            // its last chunk.
            auto run = [&](auto number) {
                Out o;
                o.placeOf.assign(places + slack + 4, -7);
                o.normOf.assign(places + slack + 4, -7.0);
                o.ready.assign(chunks + 1, -7);
                o.inUse = number(used.data(), norms.data(), places, o.placeOf.data(), o.normOf.data(), o.ready.data());
                return o;
            };
            const Out plain = run(CWDistanceKernels::NumberPlacesInUsePlain);
            const Out here = run(CWDistanceKernels::NumberPlacesInUse);
            const std::string what = std::to_string(places) + " places, share " + std::to_string(share);
            ASSERT_EQ(here.inUse, plain.inUse) << what;
            // The plain loop serves as the reference, so its own count is checked against the
            // marks.
            ASSERT_EQ(plain.inUse, static_cast<int>(std::count(used.begin(), used.end(), 1))) << what;
            // Only the numbered entries are compared. Those from inUse up to places + slack may
            // hold anything, as the numbering is allowed to write there.
            for (int k = 0; k < plain.inUse; ++k) {
                ASSERT_EQ(here.placeOf[k], plain.placeOf[k]) << what << ", number " << k;
                ASSERT_EQ(Bits(here.normOf[k]), Bits(plain.normOf[k])) << what << ", number " << k;
            }
            for (int c = 0; c < chunks; ++c) ASSERT_EQ(here.ready[c], plain.ready[c]) << what << ", chunk " << c;
            for (std::size_t k = places + slack; k < here.placeOf.size(); ++k) {
                EXPECT_EQ(here.placeOf[k], -7) << what;
                EXPECT_EQ(here.normOf[k], -7.0) << what;
            }
            EXPECT_EQ(here.ready[chunks], -7) << what;
        }
    }
}
