/*
 * Fixes the numbering of CWArray to start at 1: the size constructor passes 1 as first index, and
 * a copy made from a plain CWArray is renumbered.
 */
#ifndef ORVEX_DATA_WVECTOR_H
#define ORVEX_DATA_WVECTOR_H

#include "data/WArray.h"

// Array numbered from 1.
template <class T>
class CWVector : public CWArray<T> {
public:
    explicit CWVector(int size = 1) : CWArray<T>(1, size) {}
    CWVector(const CWArray<T>& other) : CWArray<T>(other) { this->ReSetFirstIndex(1); }
    CWVector(const CWVector<T>& other) : CWArray<T>(other) {}
    ~CWVector() override = default;

    CWVector<T>& operator=(const CWVector<T>& other)
    {
        CWArray<T>::operator=(other);
        return *this;
    }
};

#endif
