#ifndef ORVEX_DATA_WMICROARRAY_H
#define ORVEX_DATA_WMICROARRAY_H

#include <iosfwd>
#include <string>

#include "data/WVectorArray.h"

// Genes-by-slides expression matrix: row g (1..G) is gene g, column j
// (1..A+B) slide j; slides 1..A form group A (control), A+1..A+B group B.
template <class T>
class CWMicroArray : public CWVectorArray<T> {
public:
    CWMicroArray(int G, int A, int B) : CWVectorArray<T>(G, A + B), A(A), B(B) {}
    CWMicroArray(const CWMicroArray<T>& other) : CWVectorArray<T>(other), A(other.A), B(other.B) {}
    ~CWMicroArray() override = default;

    CWMicroArray<T>& operator=(const CWMicroArray<T>& other)
    {
        if (&other == this) return *this;
        if (this->GetVectors() != other.GetVectors() || this->GetVectorLength() != other.GetVectorLength())
            ReSetGenesSlides(other.GetVectors(), other.A, other.B);
        A = other.A;
        B = other.B;
        for (int g = 1; g <= other.GetVectors(); ++g) this->GetVectorAt(g) = other.GetVectorAt(g);
        return *this;
    }

    // Values survive only when G and A+B are both unchanged.
    void ReSetGenesSlides(int G, int slidesA, int slidesB)
    {
        A = slidesA;
        B = slidesB;
        this->ReSetVectorsVectorLength(G, slidesA + slidesB);
    }

    int GetSlidesA() const { return A; }
    int GetSlidesB() const { return B; }

    // Writable cells, unchecked: slide j of all, j-th slide of group A or B.
    virtual T& Expression(int g, int j) const { return this->GetValueAt(g, j); }
    virtual T& Expression_A(int g, int j) const { return this->GetValueAt(g, j); }
    virtual T& Expression_B(int g, int j) const { return this->GetValueAt(g, A + j); }

protected:
    int A;
    int B;
};

extern template class CWMicroArray<double>;
extern template class CWMicroArray<int>;
extern template class CWMicroArray<float>;

// Unlabelled data-file form: "G  A  B", then one line per gene of A+B values
// in 20 columns with 10 decimals. A value too wide for its field gets one
// blank before it, so every line reads back.
std::ostream& operator<<(std::ostream& os, const CWMicroArray<double>& m);
// Reads that form (header, then G times A+B numbers in any layout). A text
// that cannot be read completely throws CWException naming the header or the
// gene line and what was expected there.
std::istream& operator>>(std::istream& is, CWMicroArray<double>& m);

// Strict token reading shared by the text readers. Each reads one
// white-space-delimited token whole; on failure it returns false and sets
// found to a short description of what was there instead ("\"1.5abc\"" or
// "the end of the file").
//   ReadNumber: decimal notation the stream extraction of double accepts,
//               converted whole; no trailing characters, no nan or inf, no
//               hexadecimal, nothing beyond the range of double.
//   ReadWholeNumber: an optional sign and decimal digits within int.
bool ReadNumber(std::istream& is, double& value, std::string& found);
// The same rule on a token already taken: true, and the value, when the
// whole token is such a number and within the range of double.
bool ParseDecimalNumber(const std::string& token, double& value);
// Whether the token has that form, in range or not.
bool IsDecimalNumber(const std::string& token);
bool ReadWholeNumber(std::istream& is, int& value, std::string& found);
bool ReadWord(std::istream& is, std::string& word, std::string& found);

// A token for a message: quoted, at most 40 characters, bytes outside
// printable ASCII written as \xNN (a byte-order mark or a control byte is
// then visible), so that a message stays one short line.
std::string QuotedToken(const std::string& token);

// Ceilings of a data file's header, far beyond any real analysis: a header
// above them is refused before anything is allocated.
inline constexpr int kMaxDataGenes = 5000000;
inline constexpr int kMaxDataSlides = 1000000;

// The data-file header and values. Both throw CWException with a one-line
// message: "header: expected three whole numbers G A B of at least 0, found
// ..." or "gene line g: expected value j of n (a number), found ...".
// Nothing is stored when they throw. The header is also refused when G or
// A + B is above its ceiling, and, on a stream whose size can be told (a
// regular file, a string), when fewer bytes follow it than its values need:
// each of the G (A + B) values, and each name when namesSwitch is 0, takes at
// least one character and one separator (without slides, an unlabelled gene
// line still takes its line end).
void ReadDataHeader(std::istream& is, int& G, int& A, int& B, int namesSwitch = 1);
void ReadDataValue(std::istream& is, double& cell, int gene, int j, int slides);
// After the last value: anything but white space is refused, naming its
// line when the stream can tell it.
void RefuseTrailingData(std::istream& is, int genes);

// Whether a text begins as the unlabelled form that the stream insertion
// above writes: the header "G  A  B", then (when G > 0) a first gene line of
// A + B values, each in 20 columns with 10 decimals (or one blank and a
// wider value), and no tab. Reads from the stream's current position.
bool IsMatrixInsertionLayout(std::istream& is);

// format(width, precision) and the value, with one blank first when the
// value's fixed form fills the whole field.
void WriteValue(std::ostream& os, double value, int width, int precision);

#endif
