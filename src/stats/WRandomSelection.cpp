/*
 * Draws random positions from an index range, with or without repetition. Restore fills the array
 * with its own indices; each draw without repetition swaps its pick into the front part, so the
 * caller's counter k separates picked entries from the rest. Changing the first index or the size
 * restores natural order, so k must then start again from 0.
 */
#include "stats/WRandomSelection.h"

#include "stats/WRNG.h"

CWRandomSelection::CWRandomSelection() : CWRandomSelection(1) {}

CWRandomSelection::CWRandomSelection(int n) : CWArray<int>(1, n), size(CWArray<int>::GetSize()) { Restore(); }

CWRandomSelection::CWRandomSelection(int first, int last) : CWArray<int>(first, last), size(CWArray<int>::GetSize())
{
    Restore();
}

CWRandomSelection::CWRandomSelection(const CWRandomSelection& other) : CWArray<int>(other), size(other.size) {}

CWRandomSelection& CWRandomSelection::operator=(const CWRandomSelection& other)
{
    CWArray<int>::operator=(other);
    size = other.size;
    return *this;
}

CWRandomSelection::~CWRandomSelection() = default;

int CWRandomSelection::RandomlySelectNoRepetition(int& k)
{
    // With size 5, firstIndex 1 and k 2, a draw of 0.5 gives x = 0.5 * 3 + 3 = 4.5, so position 4
    // is swapped with position 3.
    const double x = Drand() * (size - k) + (firstIndex + k);
    const int p = static_cast<int>(x);
    Swap(p, firstIndex + k);
    k = k + 1;
    return GetAt(firstIndex + k - 1);
}

int CWRandomSelection::RandomlySelect() { return static_cast<int>(Drand() * size + firstIndex); }

void CWRandomSelection::Restore()
{
    for (int i = firstIndex; i <= lastIndex; ++i) GetAt(i) = i;
}

void CWRandomSelection::Swap(int i, int j)
{
    if (i == j) return;
    const int t = GetAt(i);
    GetAt(i) = GetAt(j);
    GetAt(j) = t;
}

CWRandomSelection& CWRandomSelection::ReSetFirstIndex(int a)
{
    CWArray<int>::ReSetFirstIndex(a);
    Restore();
    return *this;
}

CWRandomSelection& CWRandomSelection::ReSetSize(int n)
{
    if (n == size) return *this;
    CWArray<int>::ReSetSize(n);
    size = n;
    Restore();
    return *this;
}
