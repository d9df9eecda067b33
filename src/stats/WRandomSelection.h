#ifndef ORVEX_STATS_WRANDOMSELECTION_H
#define ORVEX_STATS_WRANDOMSELECTION_H

#include "data/WArray.h"

// Integer array that starts out holding its own indices (natural order) and can
// be shuffled step by step: each step moves one not yet picked entry, chosen
// uniformly with the global generator, to the front part of the array.
class CWRandomSelection : public CWArray<int> {
public:
    CWRandomSelection();
    explicit CWRandomSelection(int n);
    CWRandomSelection(int first, int last);
    CWRandomSelection(const CWRandomSelection& other);
    CWRandomSelection& operator=(const CWRandomSelection& other);
    ~CWRandomSelection() override;

    // One shuffle step; k counts the entries already picked (0..size-1) and is
    // increased. Returns the entry just picked, now at position first + k - 1.
    int RandomlySelectNoRepetition(int& k);
    // The same step with u, a uniform number in [0, 1), in place of the
    // generator's next number: a caller that drew its numbers in one pass
    // makes the same picks.
    int RandomlySelectNoRepetition(int& k, double u);

    // A position chosen uniformly from first to first + size - 1.
    int RandomlySelect();

    void Restore();
    virtual void Swap(int i, int j);

    // Same size from index a, natural order.
    CWRandomSelection& ReSetFirstIndex(int a);
    // Keeps the entries when n is the size; otherwise n entries in natural order.
    CWRandomSelection& ReSetSize(int n);

    int GetSize() const { return size; }

private:
    int size;
};

#endif
