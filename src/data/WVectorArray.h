#ifndef ORVEX_DATA_WVECTORARRAY_H
#define ORVEX_DATA_WVECTORARRAY_H

#include <iosfwd>
#include <new>

#include "data/WVector.h"
#include "support/WException.h"

// A set of vectors 1..v of one common length, elements 1..length each. The
// matrix form: the expression matrix holds one vector per gene.
template <class T>
class CWVectorArray {
public:
    CWVectorArray(int v, int m) : vectors(0), vectorLength(m)
    {
        vectorStore = Make(v, m);
        vectors = v;
    }

    CWVectorArray(const CWVectorArray<T>& other) : vectors(0), vectorLength(other.vectorLength)
    {
        vectorStore = Make(other.vectors, 1);
        vectors = other.vectors;
        for (int i = 0; i < vectors; ++i) vectorStore[i] = other.vectorStore[i];
    }

    virtual ~CWVectorArray() { delete[] vectorStore; }

    CWVectorArray<T>& operator=(const CWVectorArray<T>& other)
    {
        if (&other == this) return *this;
        if (other.vectors != vectors) {
            CWVector<T>* fresh = Make(other.vectors, 1);
            delete[] vectorStore;
            vectorStore = fresh;
            vectors = other.vectors;
        }
        for (int i = 0; i < vectors; ++i) vectorStore[i] = other.vectorStore[i];
        vectorLength = other.vectorLength;
        return *this;
    }

    int GetVectors() const { return vectors; }
    int GetVectorLength() const { return vectorLength; }

    CWVector<T>& operator[](int i) const { return vectorStore[i - 1]; }
    CWVector<T>& GetVectorAt(int i) const { return vectorStore[i - 1]; }

    virtual T& GetValueAt(int i, int j) const { return vectorStore[i - 1].GetAt(j); }
    virtual T& operator()(int i, int j) const { return vectorStore[i - 1].GetAt(j); }

    CWVectorArray<T>& ReSetVectors(int n)
    {
        if (n == vectors) return *this;
        CWVector<T>* fresh = Make(n, vectorLength);
        delete[] vectorStore;
        vectorStore = fresh;
        vectors = n;
        return *this;
    }

    CWVectorArray<T>& ReSetVectorLength(int m)
    {
        if (m == vectorLength) return *this;
        for (int i = 0; i < vectors; ++i) vectorStore[i].ReSetSize(m);
        vectorLength = m;
        return *this;
    }

    CWVectorArray<T>& ReSetVectorsVectorLength(int n, int m)
    {
        if (n != vectors) {
            CWVector<T>* fresh = Make(n, vectorLength);
            delete[] vectorStore;
            vectorStore = fresh;
            vectors = n;
        }
        ReSetVectorLength(m);
        return *this;
    }

private:
    static CWVector<T>* Make(int n, int m)
    {
        if (n < 0) throw CWException("CWVectorArray::Negative number of vectors!");
        CWVector<T>* made = nullptr;
        try {
            made = new CWVector<T>[n];
        } catch (const std::bad_alloc&) {
            throw CWException("CWVectorArray::Can't allocate memory!");
        }
        try {
            for (int i = 0; i < n; ++i) made[i].ReSetSize(m);
        } catch (...) {
            delete[] made;
            throw;
        }
        return made;
    }

    CWVector<T>* vectorStore;
    int vectors;
    int vectorLength;
};

// Text forms in which the vectors are the columns: "V L", then for i = 1..L a
// line of element i of every vector (double: 20 columns, 6 decimals; int: 14
// columns), then an empty line. A double too wide for its field gets one blank
// before it. The readers take the same tokens in any layout and throw
// CWException naming the line and what was expected when the text is short or
// holds a token that is not a number where one is due.
std::ostream& operator<<(std::ostream& os, const CWVectorArray<double>& a);
std::istream& operator>>(std::istream& is, CWVectorArray<double>& a);
std::ostream& operator<<(std::ostream& os, const CWVectorArray<int>& a);
std::istream& operator>>(std::istream& is, CWVectorArray<int>& a);

#endif
