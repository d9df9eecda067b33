#ifndef ORVEX_DATA_WMICROARRAYL_H
#define ORVEX_DATA_WMICROARRAYL_H

#include <iosfwd>

#include "data/WGeneTable.h"
#include "data/WMicroArray.h"

// Gene counter of the data-file reader: while a file is read it holds the
// number of the gene line being read, afterwards G+1. One per thread, so
// that tasks reading their data side by side do not share it.
extern thread_local int g_iGene;

// A data set: gene names joined to the expression matrix, reader and writer of
// the .marr file. Gene line g carries the name at table position g and row g.
class CWMicroArrayL : public CWGeneTable, public CWMicroArray<double> {
public:
    CWMicroArrayL(int G, int A, int B);
    CWMicroArrayL(const CWMicroArrayL& other) = default;
    explicit CWMicroArrayL(const CWMicroArray<double>& matrix);
    CWMicroArrayL& operator=(const CWMicroArrayL& other) = default;
    ~CWMicroArrayL() override = default;

    // Rows of the matrix.
    int GetGenes() const { return GetVectors(); }

    // Matrix to G rows of A+B slides; the table keeps its names when G is its
    // gene count and takes default names otherwise.
    void ReSetGenesSlides(int G, int A, int B);

    // Reads the header "G A B" and resizes to it, for a file of values only.
    virtual void PrepareReading(std::istream& is);
    // The same for a file read with namesSwitch: a header above the ceilings
    // or one whose values (and names) cannot fit in what follows it is
    // refused (CWException) before anything is allocated.
    void PrepareReading(std::istream& is, int namesSwitch);
    // Reads the G gene lines: a name first when namesSwitch is 0, then A+B
    // values. counter holds the gene line being read and G+1 on return.
    // A file that ends early or holds a token that is not a number where one
    // is due throws CWException naming the line, the gene line and its name
    // and what was wrong there (or the one line whose count of values is not
    // the header's; see ReadDataValue); so do a gene name with a control byte
    // and any token after the last value (the header declared fewer genes
    // than the file holds). For the line the stream is read again from
    // position 0, where the file's header is to begin.
    virtual void Read(std::istream& is, int& counter, int namesSwitch);
    // Writes the header and one line per gene: the name padded to the longest
    // one when namesSwitch is 0, then per value a tab and 20 columns with 14
    // decimals. counter holds G+1 on return.
    virtual void Write(std::ostream& os, int& counter, int namesSwitch);
};

#endif
