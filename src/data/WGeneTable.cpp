/*
 * Fills, sorts and streams a table of gene names and labels. Each named sort stores its key in
 * sortKey before starting the inherited sort, and Compare picks names or labels by that key. The
 * key stays set afterwards, so a later generic sort uses it too.
 */
#include "data/WGeneTable.h"

#include <istream>
#include <ostream>
#include <string>

CWGeneTable::CWGeneTable(int n) : IWQuickSort(1, n), geneCount(n < 0 ? 0 : n) { SetDefaults(); }

void CWGeneTable::SetDefaults()
{
    names.assign(geneCount, CWString());
    labels.assign(geneCount, 0);
    for (int i = 1; i <= geneCount; ++i) {
        names[i - 1] = CWString("Gene_" + std::to_string(i));
        labels[i - 1] = i;
    }
}

void CWGeneTable::ReSetGenes(int n)
{
    if (n == geneCount) return;
    geneCount = n < 0 ? 0 : n;
    ReSetLength(geneCount);
    // SetDefaults writes by gene number, not through IndexAt, so position i shows Gene_i only in
    // natural order.
    RestoreToNaturalOrder();
    SetDefaults();
}

void CWGeneTable::AscSortNames()
{
    sortKey = 0;
    AscSort();
}

void CWGeneTable::AscSortLabels()
{
    sortKey = 1;
    AscSort();
}

void CWGeneTable::DecSortNames()
{
    sortKey = 0;
    DecSort();
}

void CWGeneTable::DecSortLabels()
{
    sortKey = 1;
    DecSort();
}

int CWGeneTable::Compare(int i, int j) const
{
    if (sortKey == 0) return CompareStrings(GetGeneNameAt(i), GetGeneNameAt(j));
    if (sortKey == 1) {
        // The sign of the difference, without the overflow of subtracting.
        const int a = GetGeneLabelAt(i);
        const int b = GetGeneLabelAt(j);
        return (a > b) - (a < b);
    }
    return 0;
}

std::ostream& operator<<(std::ostream& os, const CWGeneTable& table)
{
    const int n = table.GetGenes();
    os << n << '\n';
    // For 120 genes k takes 120 and 12, so width reaches 3, then 4 with the spare column.
    int width = 1;
    for (int k = n; k >= 10; k /= 10) ++width;  // decimal digits of n
    ++width;
    for (int i = 1; i <= n; ++i) {
        const std::ios::fmtflags adjust = os.flags() & std::ios::adjustfield;
        // Each insertion resets the width, so every label sets it anew.
        os.width(width);
        os.setf(std::ios::left, std::ios::adjustfield);
        os << table.GetGeneLabelAt(i);
        os.setf(adjust, std::ios::adjustfield);
        os << "  " << table.GetGeneNameAt(i) << '\n';
    }
    return os;
}

std::istream& operator>>(std::istream& is, CWGeneTable& table)
{
    for (int i = 1; i <= table.GetGenes(); ++i) is >> table.GetGeneLabelAt(i) >> table.GetGeneNameAt(i);
    return is;
}
