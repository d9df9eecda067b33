#ifndef ORVEX_DATA_WARRAY_H
#define ORVEX_DATA_WARRAY_H

#include <algorithm>
#include <climits>
#include <iostream>
#include <new>

#include "support/WException.h"
#include "support/WOutput.h"

// Array numbered from a movable first index. Access is unchecked and constant
// time: element i lives at storage[i - firstIndex]. Scalar elements are left
// uninitialised when storage is obtained; nested arrays are default-constructed.
template <class T>
class CWArray {
public:
    explicit CWArray(int size = 1) : firstIndex(0), lastIndex(size < 1 ? 0 : size - 1)
    {
        storage = Obtain(lastIndex - firstIndex + 1, "CWArray::Can't allocate memory!");
    }

    CWArray(int first, int last) : firstIndex(first), lastIndex(last < first ? first : last)
    {
        storage = Obtain(lastIndex - firstIndex + 1, "CWArray::Can't allocate memory!");
    }

    CWArray(const CWArray<T>& other) : firstIndex(other.firstIndex), lastIndex(other.lastIndex)
    {
        const int n = other.GetSize();
        storage = Obtain(n, "CWArray::Can't allocate memory!");
        for (int k = 0; k < n; ++k) storage[k] = other.storage[k];
    }

    virtual ~CWArray()
    {
        delete[] storage;
        storage = nullptr;
        firstIndex = 0;
        lastIndex = 0;
    }

    T& GetAt(int i) const { return storage[i - firstIndex]; }
    T& operator[](int i) const { return storage[i - firstIndex]; }

    int GetFirstIndex() const { return firstIndex; }
    int GetLastIndex() const { return lastIndex; }
    int GetSize() const { return lastIndex - firstIndex + 1; }

    // Contiguous storage: element GetFirstIndex() is Data()[0].
    T* Data() const { return storage; }

    CWArray<T>& operator=(const CWArray<T>& other)
    {
        if (&other == this) return *this;
        const int n = other.GetSize();
        if (n != GetSize()) {
            T* fresh = Obtain(n, "CWArray::Can't allocate memory!");
            delete[] storage;
            storage = fresh;
        }
        firstIndex = other.firstIndex;
        lastIndex = other.lastIndex;
        for (int k = 0; k < n; ++k) storage[k] = other.storage[k];
        return *this;
    }

    // n elements from the same first index; contents are discarded unless the
    // size is unchanged.
    CWArray<T>& ReSetSize(int n)
    {
        if (n < 0) throw CWException("CWArray::ReSetSize::Negative size!");
        // The last index, firstIndex + n - 1, must be an int below INT_MAX, so
        // that a loop up to and including it ends.
        const long long last = static_cast<long long>(firstIndex) + n - 1;
        if (last >= INT_MAX || last < INT_MIN) throw CWException("CWArray::ReSetSize::Last index out of range!");
        if (n == GetSize()) return *this;
        T* fresh = nullptr;
        try {
            fresh = new T[n];
        } catch (const std::bad_alloc&) {
            Out() << last << "   " << firstIndex << std::endl;
            throw CWException("CWArray::ReSetSize::Can't allocate memory!");
        }
        delete[] storage;
        storage = fresh;
        lastIndex = static_cast<int>(last);
        return *this;
    }

    CWArray<T>& ReSetFirstIndex(int first)
    {
        lastIndex = lastIndex + first - firstIndex;
        firstIndex = first;
        return *this;
    }

    // Appends n elements after lastIndex; the old elements keep their values.
    CWArray<T>& IncreaseCapacity(int n)
    {
        if (n < 0) throw CWException("CWArray::IncreaseCapacity::Negative size!");
        const int old = GetSize();
        T* fresh = Obtain(old + n, "CWArray2::Can't allocate memory!");
        for (int k = 0; k < old; ++k) fresh[k] = storage[k];
        delete[] storage;
        storage = fresh;
        lastIndex += n;
        return *this;
    }

    // Elementwise over the index range both arrays have in common.
    CWArray<T>& operator+=(const CWArray<T>& other)
    {
        const int lo = std::max(firstIndex, other.firstIndex);
        const int hi = std::min(lastIndex, other.lastIndex);
        for (int i = lo; i <= hi; ++i) GetAt(i) += other.GetAt(i);
        return *this;
    }

    CWArray<T>& operator-=(const CWArray<T>& other)
    {
        const int lo = std::max(firstIndex, other.firstIndex);
        const int hi = std::min(lastIndex, other.lastIndex);
        for (int i = lo; i <= hi; ++i) GetAt(i) -= other.GetAt(i);
        return *this;
    }

    CWArray<T> operator+(const CWArray<T>& other) const
    {
        CWArray<T> result(*this);
        result += other;
        return result;
    }

    CWArray<T> operator-(const CWArray<T>& other) const
    {
        CWArray<T> result(*this);
        result -= other;
        return result;
    }

protected:
    static T* Obtain(int n, const char* failure)
    {
        try {
            return new T[n];
        } catch (const std::bad_alloc&) {
            throw CWException(failure);
        }
    }

    T* storage = nullptr;
    int firstIndex;
    int lastIndex;
};

#endif
