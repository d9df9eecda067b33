#ifndef ORVEX_DATA_WSTRING_H
#define ORVEX_DATA_WSTRING_H

#include <iosfwd>
#include <string>
#include <vector>

// An index permutation with an in-place quicksort over it. A derived class
// keeps its own data and supplies Compare; sorting moves only the permutation.
// Entry i (first <= i <= last) is the data index found at sorted position i.
class IWQuickSort {
public:
    IWQuickSort(int first, int last);
    IWQuickSort(const IWQuickSort& other) = default;
    IWQuickSort& operator=(const IWQuickSort& other) = default;
    virtual ~IWQuickSort() = default;

    virtual void AscSort();
    virtual void DecSort();
    // Exchanges the entries at positions i and j.
    virtual void Swap(int i, int j);
    // Sign orders position i against position j; by default entry i minus entry j.
    virtual int Compare(int i, int j) const;
    virtual void AscBubbleSort(int lo, int hi);
    virtual void DecBubbleSort(int lo, int hi);
    virtual void AscPartition(int lo, int hi);
    virtual void DecPartition(int lo, int hi);

    // Change the sort bounds only; the storage stays where it is.
    void SetFirst(int first);
    void SetLast(int last);
    int GetFirst() const { return first; }
    int GetLast() const { return last; }

    // Unchecked.
    int& IndexAt(int i) const { return permutation[i - storageFirst]; }

    // n entries from the first index; unfilled unless n is unchanged.
    void ReSetLength(int n);
    void RestoreToNaturalOrder();

protected:
    void Allocate();

private:
    // Writable through the const accessor IndexAt, like every container here.
    mutable std::vector<int> permutation;
    int first;
    int last;
    int storageFirst;  // index of permutation[0]
};

// An owned character string with its length.
class CWString {
public:
    CWString() = default;
    CWString(const char* text);
    CWString(const std::string& text);
    CWString(char c, int n);

    // Character i from 0, writable, unchecked.
    char& operator[](int i) const { return text[i]; }
    char& GetCharAt(int i) const { return text[i]; }
    int GetLength() const { return static_cast<int>(text.size()); }

    const char* c_str() const { return text.c_str(); }
    const std::string& str() const { return text; }

private:
    mutable std::string text;
};

// Reads one white-space-delimited word whole, whatever its length; the string
// keeps its old text when no word can be read.
std::istream& operator>>(std::istream& is, CWString& s);
// Writes the characters as a C string is written (the field width applies).
std::ostream& operator<<(std::ostream& os, const CWString& s);
// Byte-wise comparison as strcmp gives it.
int CompareStrings(const CWString& a, const CWString& b);

#endif
