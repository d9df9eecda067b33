/*
 * Sorts an index permutation by quicksort, with the order left to a virtual Compare, and supplies
 * the string class with constructors, stream operators and a comparison. AscSort and DecSort pass
 * the whole range to a partition method, which recurses on both sides of its pivot and leaves
 * short ranges to a bubble sort.
 */
#include "data/WString.h"

#include <cstring>
#include <istream>
#include <ostream>

IWQuickSort::IWQuickSort(int first, int last) : first(first), last(last), storageFirst(first)
{
    Allocate();
    RestoreToNaturalOrder();
}

void IWQuickSort::Allocate()
{
    const int n = last - first + 1;
    permutation.assign(n > 0 ? n : 0, 0);
    // SetFirst moves first but not this offset, so with storage from 1 and first set to 3,
    // position 3 still means the same entry.
    storageFirst = first;
}

void IWQuickSort::SetFirst(int value) { first = value; }
void IWQuickSort::SetLast(int value) { last = value; }

void IWQuickSort::ReSetLength(int n)
{
    if (n == last - first + 1) return;
    last = first + n - 1;
    // The new entries are all 0; call RestoreToNaturalOrder before a sort whose Compare uses them
    // as data indices.
    Allocate();
}

void IWQuickSort::RestoreToNaturalOrder()
{
    for (int i = first; i <= last; ++i) IndexAt(i) = i;
}

void IWQuickSort::AscSort() { AscPartition(first, last); }
void IWQuickSort::DecSort() { DecPartition(first, last); }

void IWQuickSort::Swap(int i, int j)
{
    if (i == j) return;
    const int t = IndexAt(i);
    IndexAt(i) = IndexAt(j);
    IndexAt(j) = t;
}

int IWQuickSort::Compare(int i, int j) const { return IndexAt(i) - IndexAt(j); }

void IWQuickSort::AscBubbleSort(int lo, int hi)
{
    for (int pass = 0; pass < hi - lo; ++pass)
        for (int j = lo; j < hi; ++j)
            if (Compare(j, j + 1) > 0) Swap(j, j + 1);
}

void IWQuickSort::DecBubbleSort(int lo, int hi)
{
    for (int pass = 0; pass < hi - lo; ++pass)
        for (int j = lo; j < hi; ++j)
            if (Compare(j, j + 1) < 0) Swap(j, j + 1);
}

// Median of three at lo, mid and hi; the median becomes the pivot at lo + 1
// and the ordered ends stop both scans inside the range.
void IWQuickSort::AscPartition(int lo, int hi)
{
    // Up to six entries go to the bubble sort, which ends the recursion and keeps lo, lo + 1, mid
    // and hi distinct below.
    if (hi - lo + 1 < 7) {
        AscBubbleSort(lo, hi);
        return;
    }
    const int mid = (lo + hi) / 2;
    if (Compare(lo, hi) > 0) Swap(lo, hi);
    if (Compare(mid, hi) > 0) Swap(mid, hi);
    if (Compare(lo, mid) > 0) Swap(lo, mid);
    Swap(lo + 1, mid);
    const int p = lo + 1;
    int i = lo + 1;
    int j = hi;
    // Both scans step before comparing, since hi and lo + 1 are already placed. They also stop on
    // entries equal to the pivot, which keeps the split of many equal entries balanced.
    for (;;) {
        do --j;
        while (Compare(p, j) < 0);
        do ++i;
        while (Compare(p, i) > 0);
        if (j < i) break;
        Swap(i, j);
    }
    // j now stands on the last entry not above the pivot, so this swap puts the pivot in its final
    // place and neither side includes it.
    Swap(p, j);
    AscPartition(lo, j - 1);
    AscPartition(j + 1, hi);
}

void IWQuickSort::DecPartition(int lo, int hi)
{
    if (hi - lo + 1 < 7) {
        DecBubbleSort(lo, hi);
        return;
    }
    const int mid = (lo + hi) / 2;
    if (Compare(lo, hi) < 0) Swap(lo, hi);
    if (Compare(mid, hi) < 0) Swap(mid, hi);
    if (Compare(lo, mid) < 0) Swap(lo, mid);
    Swap(lo + 1, mid);
    const int p = lo + 1;
    int i = lo + 1;
    int j = hi;
    for (;;) {
        do --j;
        while (Compare(p, j) > 0);
        do ++i;
        while (Compare(p, i) < 0);
        if (j < i) break;
        Swap(i, j);
    }
    Swap(p, j);
    DecPartition(lo, j - 1);
    DecPartition(j + 1, hi);
}

// A null pointer becomes an empty string, because std::string must not be built from one.
CWString::CWString(const char* value) : text(value ? value : "") {}

CWString::CWString(const std::string& value) : text(value) {}

CWString::CWString(char c, int n) : text(n > 0 ? static_cast<std::size_t>(n) : 0, c) {}

std::istream& operator>>(std::istream& is, CWString& s)
{
    std::string word;
    if (is >> word) s = CWString(word);
    return is;
}

std::ostream& operator<<(std::ostream& os, const CWString& s) { return os << s.c_str(); }

int CompareStrings(const CWString& a, const CWString& b) { return std::strcmp(a.c_str(), b.c_str()); }
