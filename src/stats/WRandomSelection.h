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
    // The first n steps from none picked, step k taking u[k] in place of the
    // generator's next number: the picks of n calls of
    // RandomlySelectNoRepetition from k = 0 when u holds the numbers those
    // would draw, in one loop (the entries swapped as Swap does here).
    void SelectFirst(const double* u, int n)
    {
        int* const e = Data();
        for (int k = 0; k < n; ++k) {
            const int p = static_cast<int>(u[k] * (size - k) + (firstIndex + k)) - firstIndex;
            const int t = e[p];
            e[p] = e[k];
            e[k] = t;
        }
    }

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
