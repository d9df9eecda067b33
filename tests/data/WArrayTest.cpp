/*
 * Checks the containers with a movable first index: the plain array, the vector that starts at 1,
 * and the table of equally long vectors. Most tests fill elements with values derived from their
 * index, then resize, renumber, assign or combine the containers and look at which value ended up
 * where. The failure tests also check that an array keeps its old size after an exception.
 */
#include <gtest/gtest.h>

#include <climits>

#include "data/WArray.h"
#include "data/WVector.h"
#include "data/WVectorArray.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

namespace {
// Each value is start plus its index, so a value tells where it was first stored. With start 10
// the range 1 to 5 holds 11 to 15.
template <class T>
void Fill(CWArray<T>& a, T start)
{
    for (int i = a.GetFirstIndex(); i <= a.GetLastIndex(); ++i) a[i] = start + static_cast<T>(i);
}
}  // namespace

TEST(Array, ConstructorsGiveAtLeastOneElement)
{
    struct Case {
        CWArray<int> a;
        int first, last;
    };
    // A size of 0 or -5 still gives one element at index 0, and a last index below the first, as
    // in (5, 3), gives the single index 5.
    Case cases[] = {
        {CWArray<int>(0), 0, 0},    {CWArray<int>(-5), 0, 0},     {CWArray<int>(4), 0, 3},
        {CWArray<int>(5, 3), 5, 5}, {CWArray<int>(-2, 2), -2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.GetFirstIndex(), c.first);
        EXPECT_EQ(c.a.GetLastIndex(), c.last);
    }
    CWVector<int> v(0);
    EXPECT_EQ(v.GetFirstIndex(), 1);
    EXPECT_EQ(v.GetLastIndex(), 1);
}

TEST(Array, ResizeRenumberAndGrow)
{
    CWArray<int> a(1, 5);
    Fill(a, 10);
    a.ReSetSize(5);
    EXPECT_EQ(a[3], 13);  // same size keeps the values
    // Renumbering shifts the range from 1..5 to 0..4 and leaves the values in place: 11, stored at
    // index 1, is now at index 0.
    a.ReSetFirstIndex(0);
    EXPECT_EQ(a.GetLastIndex(), 4);
    EXPECT_EQ(a[0], 11);
    EXPECT_EQ(a[4], 15);
    a.ReSetFirstIndex(1);
    a.IncreaseCapacity(3);
    EXPECT_EQ(a.GetFirstIndex(), 1);
    EXPECT_EQ(a.GetLastIndex(), 8);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(a[i], 10 + i);
    a.ReSetSize(2);
    EXPECT_EQ(a.GetFirstIndex(), 1);
    EXPECT_EQ(a.GetLastIndex(), 2);
    // Unlike the constructors, ReSetSize accepts 0. The last index is then one below the first,
    // here 0 against 1, so a loop from first to last does not run. A copy stays empty and does not
    // get the constructor's one element.
    a.ReSetSize(0);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetLastIndex(), 0);
    CWArray<int> copy(a);
    EXPECT_EQ(copy.GetSize(), 0);
}

TEST(Array, NegativeSizesThrow)
{
    CWArray<int> a(3);
    EXPECT_THROW(a.ReSetSize(-1), CWException);
    EXPECT_THROW(a.IncreaseCapacity(-2), CWException);
    EXPECT_EQ(a.GetSize(), 3);
}

TEST(Array, SizeWhoseLastIndexIsNotBelowIntMaxThrows)
{
    struct Case {
        int first, size;
        bool fits;
    };
    // The last index is first + size - 1 and has to stay below INT_MAX, so that a loop with i <=
    // last can step past it without overflow. From INT_MAX - 9, nine elements end at INT_MAX - 1
    // and fit, while ten end at INT_MAX and do not. An empty array at INT_MIN fails at the other
    // end, since its last index would lie below the smallest int.
    const Case cases[] = {
        {INT_MAX - 9, 9, true}, {INT_MAX, 0, true},  {INT_MIN + 1, 0, true}, {INT_MAX - 9, 10, false},
        {INT_MAX, 1, false},    {INT_MAX, 2, false}, {1, INT_MAX, false},    {INT_MIN, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.size);
        CWArray<int> a(1);
        a.ReSetFirstIndex(c.first);
        if (c.fits) {
            a.ReSetSize(c.size);
            EXPECT_EQ(a.GetSize(), c.size);
            EXPECT_EQ(a.GetFirstIndex(), c.first);
            continue;
        }
        ExpectThrows<CWException>([&] { a.ReSetSize(c.size); }, "CWArray::ReSetSize::Last index out of range!");
        EXPECT_EQ(a.GetSize(), 1);
        EXPECT_EQ(a.GetFirstIndex(), c.first);
    }
}

TEST(Array, AllocationFailureIsAnException)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on an impossible allocation";
#endif
    // One block is 2^20 bytes, so 2^30 of them need 2^50. The last index, 2^30 - 1, is within
    // range, so the request passes the index check and fails only when memory is asked for.
    struct Block {
        char bytes[1 << 20];
    };
    CWArray<Block> a(1);
    ExpectThrows<CWException>([&] { a.ReSetSize(1 << 30); },  // a petabyte
                              "CWArray::ReSetSize::Can't allocate memory!");
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_THROW(a.IncreaseCapacity(1 << 30), CWException);
}

TEST(Array, AssignmentTakesTheSourceRange)
{
    CWArray<int> zero(0, 3), one(1, 4), big(2, 9);
    Fill(zero, 100);
    Fill(one, 0);
    one = zero;  // same size: renumbered without new storage
    EXPECT_EQ(one.GetFirstIndex(), 0);
    EXPECT_EQ(one.GetLastIndex(), 3);
    EXPECT_EQ(one[0], 100);
    EXPECT_EQ(one[3], 103);
    // Here the sizes differ, eight elements against four, so the target takes over both the size
    // and the numbering of the source.
    big = zero;
    EXPECT_EQ(big.GetFirstIndex(), 0);
    EXPECT_EQ(big.GetLastIndex(), 3);
    EXPECT_EQ(big[2], 102);
    // A vector built from an array that starts at 0 is renumbered from 1: the value 100 moves from
    // index 0 to index 1.
    CWVector<int> v(zero);
    EXPECT_EQ(v.GetFirstIndex(), 1);
    EXPECT_EQ(v[1], 100);
    EXPECT_EQ(v[4], 103);
}

TEST(Array, ElementwiseOperatorsUseTheCommonRange)
{
    // The ranges 1..5 and 3..10 share 3..5. Only those elements change, so a[3] becomes 3 + 100,
    // while a[1] and a[2] stay and b's elements from 6 on are ignored. The difference takes the
    // range of the left operand and keeps its values outside the shared part.
    CWArray<int> a(1, 5), b(3, 10);
    Fill(a, 0);
    for (int i = 3; i <= 10; ++i) b[i] = 100;
    a += b;
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[2], 2);
    EXPECT_EQ(a[3], 103);
    EXPECT_EQ(a[5], 105);
    CWArray<int> d = a - b;
    EXPECT_EQ(d.GetFirstIndex(), 1);
    EXPECT_EQ(d[3], 3);
    EXPECT_EQ(d[1], 1);
    // An empty operand shares no index with a, so the addition must change nothing.
    CWArray<int> empty(1, 1);
    empty.ReSetSize(0);
    CWArray<int> before(a);
    a += empty;
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(a[i], before[i]);
    CWArray<char> c(2), e(2);
    c[0] = 'a';
    c[1] = 'b';
    e[0] = 1;
    e[1] = 2;
    c += e;
    EXPECT_EQ(c[0], 'b');
    EXPECT_EQ(c[1], 'd');
}

TEST(Array, NestedArraysRecurse)
{
    CWArray<CWArray<int>> outer(1, 2);
    outer[1].ReSetSize(3);
    outer[2].ReSetSize(3);
    for (int i = 0; i < 3; ++i) {
        outer[1][i] = i;
        outer[2][i] = 10 * i;
    }
    // The copy owns its inner arrays. Adding outer doubles 20 to 40 in other and leaves 20 in
    // outer; with shared storage both would have changed.
    CWArray<CWArray<int>> other(outer);
    other += outer;
    EXPECT_EQ(other[2][2], 40);
    EXPECT_EQ(outer[2][2], 20);
    CWArray<CWArray<int>> grown(outer);
    grown.IncreaseCapacity(1);
    // The added element is a default inner array, which has one element and not the three of its
    // neighbours.
    EXPECT_EQ(grown[3].GetSize(), 1);
    EXPECT_EQ(grown[2][1], 10);
    CWArray<CWArray<CWArray<double>>> deep(2);
    deep[1][0].ReSetSize(2);
    deep[1][0][1] = 2.5;
    CWArray<CWArray<CWArray<double>>> deepCopy;
    deepCopy = deep;
    EXPECT_EQ(deepCopy.GetSize(), 2);
    EXPECT_DOUBLE_EQ(deepCopy[1][0][1], 2.5);
}

TEST(VectorArray, ShapeResizeAndAssignment)
{
    CWVectorArray<double> m(3, 4);
    EXPECT_EQ(m.GetVectors(), 3);
    EXPECT_EQ(m.GetVectorLength(), 4);
    // The value 10 * i + j spells out its position: 23 is vector 2, element 3.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) m(i, j) = 10 * i + j;
    EXPECT_EQ(m[2].GetFirstIndex(), 1);
    EXPECT_EQ(m.GetValueAt(2, 3), 23);
    m.ReSetVectorsVectorLength(3, 4);
    EXPECT_EQ(m(3, 4), 34);  // unchanged counts keep the values
    // Taken before m is resized, so the check of copy(3, 4) further down shows that the copy has
    // its own storage.
    CWVectorArray<double> copy(m);
    CWVectorArray<double> target(1, 1);
    target = m;
    EXPECT_EQ(target.GetVectors(), 3);
    EXPECT_EQ(target.GetVectorLength(), 4);
    EXPECT_EQ(target(1, 2), 12);
    m.ReSetVectorLength(2);
    EXPECT_EQ(m.GetVectors(), 3);
    EXPECT_EQ(m[3].GetLastIndex(), 2);
    // The two added vectors get the current length of 2, not the original 4, so all vectors remain
    // equally long.
    m.ReSetVectors(5);
    EXPECT_EQ(m.GetVectors(), 5);
    EXPECT_EQ(m[5].GetLastIndex(), 2);
    EXPECT_EQ(copy(3, 4), 34);
    CWVectorArray<int> none(0, 3);
    EXPECT_EQ(none.GetVectors(), 0);
}
