#ifndef ORVEX_DATA_WGENETABLE_H
#define ORVEX_DATA_WGENETABLE_H

#include <iosfwd>
#include <vector>

#include "data/WString.h"

// Names and integer labels of the genes of a data set, numbered 1..n and
// sortable by name or by label through the index permutation; sorting moves
// only the permutation, so GetGeneNameAt and GetGeneLabelAt follow the order.
// Default entries: gene i is named "Gene_i" and labelled i, in natural order.
class CWGeneTable : public IWQuickSort {
public:
    explicit CWGeneTable(int n);
    CWGeneTable(const CWGeneTable& other) = default;
    CWGeneTable& operator=(const CWGeneTable& other) = default;
    ~CWGeneTable() override = default;

    int GetGenes() const { return geneCount; }
    // Name and label of the gene at sorted position i; writable, unchecked.
    CWString& GetGeneNameAt(int i) const { return names[IndexAt(i) - 1]; }
    int& GetGeneLabelAt(int i) const { return labels[IndexAt(i) - 1]; }

    // Keeps everything when n is the gene count, otherwise n default entries.
    void ReSetGenes(int n);

    void AscSortNames();
    void AscSortLabels();
    void DecSortNames();
    void DecSortLabels();

    // Key 0 compares names, key 1 labels; any other key makes all genes equal.
    int Compare(int i, int j) const override;

private:
    void SetDefaults();

    int geneCount;
    mutable std::vector<CWString> names;  // name of gene k at names[k - 1]
    mutable std::vector<int> labels;
    // Until a named sort chooses, the generic sorts go by label, which keeps
    // a default table in natural order.
    int sortKey = 1;
};

// First line the gene count, then per sorted position the label left-aligned
// in (digits of the gene count + 1) columns, two blanks and the name.
std::ostream& operator<<(std::ostream& os, const CWGeneTable& table);
// A label and a name for every position of the table as it is sized; no count.
std::istream& operator>>(std::istream& is, CWGeneTable& table);

#endif
