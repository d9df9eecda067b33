/*
 * Keeps a list of gene numbers whose values themselves show how much is filled: unfilled positions
 * hold distinct negatives, below any positive gene. Construction, resizing and emptying share that
 * fill, so InsertGene can drop the smallest member each time without asking whether the tuple is
 * full. This works only while the tuple is ascending.
 */
#include "engine/WTuple.h"

#include <algorithm>
#include <functional>

#include "support/WOManip.h"

CWTuple::CWTuple(int n) : CWVector<int>(n), statistic(-100.0)
{
    // The vector's constructor keeps at least one element; a tuple of no
    // genes is empty.
    if (n < 1) ReSetSize(0);
    FillPlaceholders();
}

CWTuple::CWTuple() : CWTuple(1) {}

CWTuple& CWTuple::operator=(const CWTuple& other)
{
    if (&other == this) return *this;
    CWVector<int>::operator=(other);
    statistic = other.statistic;
    return *this;
}

void CWTuple::FillPlaceholders()
{
    const int n = GetSize();
    // For n = 3 the fill is -3, -2, -1.
    for (int i = 1; i <= n; ++i) GetAt(i) = i - n - 1;
}

void CWTuple::SetGenes(int n)
{
    ReSetSize(n < 0 ? 0 : n);
    FillPlaceholders();
}

void CWTuple::InsertGene(int gene)
{
    // Searches from the largest member down: in {-1, 4, 9}, gene 6 passes 9 and stops at 4; the
    // shift drops -1, giving {4, 6, 9}.
    for (int n = GetSize(); n >= 1; --n) {
        if (GetAt(n) == gene) return;
        if (gene > GetAt(n)) {
            LeftShiftGenes(n);
            GetAt(n) = gene;
            return;
        }
    }
}

bool CWTuple::HasTheGene(int gene) const
{
    const int n = GetSize();
    for (int i = 1; i <= n; ++i)
        if (GetAt(i) == gene) return true;
    return false;
}

bool CWTuple::operator==(const CWTuple& other) const
{
    const int n = GetSize();
    if (n != other.GetSize()) return false;
    for (int i = 1; i <= n; ++i)
        if (GetAt(i) != other.GetAt(i)) return false;
    return true;
}

void CWTuple::AscSort() { std::sort(Data(), Data() + GetSize()); }

void CWTuple::DecSort() { std::sort(Data(), Data() + GetSize(), std::greater<int>()); }

void CWTuple::EmptyTuple()
{
    FillPlaceholders();
    statistic = -100.0;
}

void CWTuple::LeftShiftGenes(int count)
{
    // Runs upward so that each value is read before it is overwritten.
    for (int i = 1; i < count; ++i) GetAt(i) = GetAt(i + 1);
}

std::ostream& operator<<(std::ostream& os, const CWTuple& tuple)
{
    os << "  ";
    const int n = tuple.GetSize();
    for (int i = 1; i <= n; ++i) os << format(10, 0) << tuple.GetAt(i);
    os << " : " << format(10, 4) << tuple.statistic;
    return os;
}
