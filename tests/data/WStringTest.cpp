/*
 * Checks two separate things: IWQuickSort, which sorts a range of positions by rearranging
 * indices, and the string class CWString. The sorter asks a virtual Compare about two positions,
 * and IndexAt tells which entry stands at each, so a subclass decides the order while its data
 * stay in place. Small subclasses here expose which ranges go to the bubble sort and which
 * exchanges take place. The string tests cover copying, byte order and stream input and output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/WString.h"

namespace {

// Sorts positions 1..n of a value list; records the ranges the bubble sort is
// given so the choice between bubble sort and partition can be seen.
class ValueSort : public IWQuickSort {
public:
    // The base class is initialised before the members, so v.size() is read before v is moved
    // from.
    explicit ValueSort(std::vector<int> v) : IWQuickSort(1, static_cast<int>(v.size())), values(std::move(v)) {}
    int Compare(int i, int j) const override
    {
        // Compare gets positions, not indices. IndexAt turns each into the entry standing there,
        // and 1 is taken off because the vector starts at 0.
        const int a = values[IndexAt(i) - 1], b = values[IndexAt(j) - 1];
        return (a > b) - (a < b);
    }
    // Must pass the range on to the base class: the override replaces the step that really sorts
    // short ranges.
    void AscBubbleSort(int lo, int hi) override
    {
        bubbles.emplace_back(lo, hi);
        IWQuickSort::AscBubbleSort(lo, hi);
    }
    std::vector<int> Sorted() const
    {
        std::vector<int> out;
        for (int i = GetFirst(); i <= GetLast(); ++i) out.push_back(values[IndexAt(i) - 1]);
        return out;
    }
    std::vector<int> values;
    std::vector<std::pair<int, int>> bubbles;
};

// Every pair compares equal: the resulting permutation shows the exact
// sequence of scans and exchanges.
class AllEqual : public IWQuickSort {
public:
    explicit AllEqual(int n) : IWQuickSort(1, n) {}
    int Compare(int, int) const override { return 0; }
};

// Lists the permutation itself, without looking at any data.
std::vector<int> Order(const IWQuickSort& s)
{
    std::vector<int> out;
    for (int i = s.GetFirst(); i <= s.GetLast(); ++i) out.push_back(s.IndexAt(i));
    return out;
}

}  // namespace

TEST(QuickSort, SortsAscendingAndDescendingAtEverySize)
{
    for (int n = 0; n <= 40; ++n) {
        std::vector<int> v;
        // The values run through 17 different numbers from -8 to 8, so they repeat from n = 18 on.
        // n = 0 gives the empty range 1..0.
        for (int k = 0; k < n; ++k) v.push_back((k * 37 + 11) % 17 - 8);  // repeats included
        std::vector<int> asc = v, dec = v;
        std::sort(asc.begin(), asc.end());
        std::sort(dec.rbegin(), dec.rend());
        ValueSort s(v);
        s.AscSort();
        EXPECT_EQ(s.Sorted(), asc) << "n = " << n;
        // Starts from the order that AscSort left, so the descending sort is given input that is
        // exactly reversed.
        s.DecSort();
        EXPECT_EQ(s.Sorted(), dec) << "n = " << n;
        EXPECT_EQ(s.values, v);  // the data never move
    }
}

// Six positions go to the bubble sort in a single call, while seven are partitioned first and only
// the shorter parts reach it.
TEST(QuickSort, BubbleSortBelowSevenPositions)
{
    ValueSort six({6, 5, 4, 3, 2, 1});
    six.AscSort();
    ASSERT_EQ(six.bubbles.size(), 1u);
    EXPECT_EQ(six.bubbles[0], std::make_pair(1, 6));

    ValueSort seven({7, 6, 5, 4, 3, 2, 1});
    seven.AscSort();
    EXPECT_EQ(seven.Sorted(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_FALSE(seven.bubbles.empty());
    for (const auto& range : seven.bubbles) EXPECT_LT(range.second - range.first + 1, 7);
}

TEST(QuickSort, EqualEntriesAreExchangedByBothScans)
{
    // Median of three, pivot to position 2, scans that stop on equal entries.
    AllEqual s(7);
    // The expected order can be traced: the pivot moves from 4 to 2, giving 1 4 3 2 5 6 7. The
    // scans exchange positions 3 and 6, then 4 and 5, giving 1 4 6 5 2 3 7. Swapping positions 2
    // and 4 puts the pivot back and gives the result.
    s.AscSort();
    EXPECT_EQ(Order(s), (std::vector<int>{1, 5, 6, 4, 2, 3, 7}));
    AllEqual d(7);
    d.DecSort();
    EXPECT_EQ(Order(d), (std::vector<int>{1, 5, 6, 4, 2, 3, 7}));
}

TEST(QuickSort, DefaultComparisonRestoresNaturalOrder)
{
    IWQuickSort s(1, 25);
    // As 7 and 25 share no factor, the second position takes each value from 1 to 25 once; k = 1
    // swaps positions 1 and 18. This shuffles the order the same way on each run.
    for (int k = 1; k <= 25; ++k) s.Swap(k, 26 - ((k * 7) % 25 + 1));
    s.Swap(3, 3);
    s.AscSort();
    std::vector<int> natural;
    for (int k = 1; k <= 25; ++k) natural.push_back(k);
    EXPECT_EQ(Order(s), natural);
    s.DecSort();
    std::reverse(natural.begin(), natural.end());
    EXPECT_EQ(Order(s), natural);
}

// The range need not start at 1: here positions 3 to 7 begin with their own numbers as entries,
// and a new length moves the last position but not the first.
TEST(QuickSort, LengthAndBounds)
{
    IWQuickSort s(3, 7);
    EXPECT_EQ(s.IndexAt(3), 3);
    EXPECT_EQ(s.IndexAt(7), 7);
    s.Swap(3, 7);
    s.ReSetLength(5);  // unchanged length keeps the order
    EXPECT_EQ(s.IndexAt(3), 7);
    s.ReSetLength(2);
    EXPECT_EQ(s.GetFirst(), 3);
    EXPECT_EQ(s.GetLast(), 4);
    s.RestoreToNaturalOrder();
    EXPECT_EQ(Order(s), (std::vector<int>{3, 4}));
    s.SetLast(3);  // bounds only: the entry at 3 stays where it was
    EXPECT_EQ(s.GetLast(), 3);
    EXPECT_EQ(s.IndexAt(4), 4);

    // A copy has its own index list, so changing an entry in it leaves the source alone.
    IWQuickSort copy(s);
    copy.IndexAt(3) = 99;
    EXPECT_EQ(s.IndexAt(3), 3);
}

TEST(String, ConstructionAndCharacters)
{
    EXPECT_EQ(CWString().GetLength(), 0);
    EXPECT_STREQ(CWString().c_str(), "");
    EXPECT_STREQ(CWString("Gene_7").c_str(), "Gene_7");
    EXPECT_STREQ(CWString('x', 3).c_str(), "xxx");
    EXPECT_EQ(CWString('x', 0).GetLength(), 0);
    EXPECT_EQ(CWString('x', -2).GetLength(), 0);

    CWString s("abc");
    s[1] = 'X';
    // Both operator[] and GetCharAt count from 0, unlike the gene and slide numbers of the matrix
    // classes.
    s.GetCharAt(2) = 'Y';
    EXPECT_STREQ(s.c_str(), "aXY");
    CWString t(s);
    t[0] = 'z';
    EXPECT_STREQ(s.c_str(), "aXY");
    s = s;
    EXPECT_STREQ(s.c_str(), "aXY");
}

// "Gene_10" sorts before "Gene_2" because '1' is less than '2'. Bytes compare as unsigned: 0xE9 is
// above '~', though it would be negative as a signed char.
TEST(String, CompareStringsIsByteWise)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Gene_1", "Gene_1", 0},   {"", "", 0},    {"", "a", -1},      {"a", "", 1}, {"Gene_1", "Gene_10", -1},
        {"Gene_10", "Gene_2", -1}, {"Z", "a", -1}, {"a\xe9", "a~", 1},
    };
    for (const Case& c : cases) {
        const int r = CompareStrings(CWString(c.a), CWString(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(String, ReadsWholeWordsWrittenAsCStrings)
{
    // The words test that length does not cut a word short and that '/' does not end it: 1000 + 1
    // + 999 = 2000 characters.
    const std::string w511(511, 'a'), w2000 = std::string(1000, 'b') + "/" + std::string(999, 'c');
    std::istringstream in("  \t\n" + w511 + "\n" + w2000 + "   ");
    CWString s("old");
    in >> s;
    EXPECT_EQ(s.str(), w511);
    in >> s;
    EXPECT_EQ(s.str(), w2000);
    EXPECT_EQ(s.GetLength(), 2000);
    in >> s;  // nothing left: the string keeps its text
    EXPECT_EQ(s.str(), w2000);
    EXPECT_TRUE(in.fail());

    std::ostringstream out;
    // The width applies to the next insertion only, as with C strings: "ab" is padded to six
    // columns and "cd" is not.
    out.width(6);
    out << CWString("ab") << CWString("cd");
    EXPECT_EQ(out.str(), "    abcd");
}
