#ifndef ORVEX_ENGINE_WTUPLE_H
#define ORVEX_ENGINE_WTUPLE_H

#include <ostream>

#include "data/WVector.h"

// A gene set of fixed size with its statistic. Real genes are positive gene
// indices; negative values are placeholders of unfilled positions. The empty
// tuple of size n holds -n, ..., -1 (distinct and ascending) and the
// statistic -100.0, which means "not set".
class CWTuple : public CWVector<int> {
public:
    explicit CWTuple(int n);
    CWTuple();
    CWTuple(const CWTuple& other) = default;
    ~CWTuple() override = default;

    // Resizes to the source's size when they differ, then copies genes and statistic.
    CWTuple& operator=(const CWTuple& other);

    // Resizes to n with the placeholder fill; the statistic stays.
    void SetGenes(int n);
    // For an ascending tuple: keeps the largest distinct values seen, dropping
    // the smallest member when gene is larger than it and not yet present.
    void InsertGene(int gene);
    bool HasTheGene(int gene) const;

    // Same size and the same value at every position; the statistic is ignored.
    bool operator==(const CWTuple& other) const;
    bool operator!=(const CWTuple& other) const { return !(*this == other); }

    void AscSort();
    void DecSort();
    // Placeholder fill for the present size and statistic -100.0.
    void EmptyTuple();
    // Positions 1..count-1 take the values of 2..count; count and above stay.
    void LeftShiftGenes(int count);

    double statistic;

private:
    void FillPlaceholders();
};

// "  ", each gene in 10 columns, " : ", the statistic in 10 columns with 4
// decimals; no line end.
std::ostream& operator<<(std::ostream& os, const CWTuple& tuple);

#endif
