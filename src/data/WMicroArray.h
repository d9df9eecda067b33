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
// that cannot be read completely throws CWException naming its line, the
// header or the gene line, and what was expected there (ReadDataValue).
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

// A token for a message: quoted, at most 40 characters, bytes outside
// printable ASCII written as \xNN (a byte-order mark or a control byte is
// then visible), so that a message stays one short line.
std::string QuotedToken(const std::string& token);

// Ceilings of a data file's header, far beyond any real analysis: a header
// above them is refused before anything is allocated.
inline constexpr int kMaxDataGenes = 5000000;
inline constexpr int kMaxDataSlides = 1000000;

// The data-file header and values. Every message is one line and begins
// with the line of the file it is about (the header's first token is on line
// 1 of a file without leading blank lines), e.g. "line 1: header: expected
// three whole numbers G A B of at least 0, found ..." or "line 3: gene line
// 2 (\"gB\"): expected value 2 of 4 (a number), found ...". The header is
// also refused when G or A + B is above its ceiling, and, on a stream whose
// size can be told (a regular file, a string), when fewer bytes follow it
// than its values need: each of the G (A + B) values, and each name when
// namesSwitch is 0, takes at least one character and one separator (without
// slides, an unlabelled gene line still takes its line end). Nothing is
// stored when it throws.
void ReadDataHeader(std::istream& is, int& G, int& A, int& B, int namesSwitch = 1);

// The shape the header declared, for the messages about the genes.
struct CWDataShape {
    int genes = 0;
    int slides = 0;
    bool names = false;  // a name comes first in every gene
};

// The genes are read token by token, line ends meaning nothing; only a
// failure looks at the lines, in a second pass over the stream from its
// start (a stream that cannot go back, a pipe, gets the message without its
// line). The message names the line of the failing token and the gene's
// number and name. When the file holds one gene per line (the header alone on
// its line) and the reading went out of step with the lines, and exactly one
// line up to the failing one holds another count of tokens than a gene's,
// it names that line instead: "line 3: gene line 2 (\"gB\") holds 5 values,
// the header declares 4"; when every line up to it holds the same other
// count, it names the first and adds "; so does every gene line up to line
// 31" (a header, or names, that are not the file's).
//
// One value into cell through token, a buffer kept across the calls (a value
// allocates nothing): false when the file ends or the token is not a number
// by the rule of ReadNumber; token then holds what was read.
bool ReadDataValue(std::istream& is, double& cell, std::string& token);
// After a false ReadDataValue for value j of gene `gene` (its name, when the
// shape has names): throws CWException, "... expected value j of n (a
// number), found ...", or "the file ends after gene line g-1 ...; the header
// declares G genes" when a file without names ends where a gene is due.
[[noreturn]] void RefuseDataValue(std::istream& is, const std::string& token, const CWDataShape& shape, int gene, int j,
                                  const std::string& name);
// The name of gene `gene` into name, which holds the name of the gene before
// (for the message when the file ends here). Throws CWException at the end of
// the file and for a name with a control byte.
void ReadDataName(std::istream& is, std::string& name, const CWDataShape& shape, int gene);
// After the last value: anything but white space throws CWException ("the
// data go on after the last value of gene line G ..."); lastName is the last
// gene's name when the shape has names.
void RefuseTrailingData(std::istream& is, const CWDataShape& shape, const std::string& lastName);

// Whether a text begins as the unlabelled form that the stream insertion
// above writes: the header "G  A  B", then (when G > 0) a first gene line of
// A + B values, each in 20 columns with 10 decimals (or one blank and a
// wider value), and no tab. Reads from the stream's current position.
bool IsMatrixInsertionLayout(std::istream& is);

// format(width, precision) and the value, with one blank first when the
// value's fixed form fills the whole field.
void WriteValue(std::ostream& os, double value, int width, int precision);

#endif
