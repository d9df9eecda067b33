#ifndef ORVEX_API_WMARRFILE_H
#define ORVEX_API_WMARRFILE_H

#include <string>
#include <vector>

// A labelled data file (TITLE.marr: a header "G A B", then each gene's name
// and its A + B values) read by the reader of the runs, as values.
struct CWMarrData {
    std::vector<std::string> genes;  // in the file's order
    int slidesA = 0;
    int slidesB = 0;
    std::vector<double> values;  // gene by gene, group A's slides first: genes x (slidesA + slidesB)
};

class CWMarrFile {
public:
    // Throws CWApiError (status 1) with the run's refusal of the file: "No
    // such file: NAME" for a file that does not open, else "orvex: NAME: "
    // and what is wrong where (a header above the ceilings, a file that ends
    // early, a token that is not a number, a name with a control byte, ...).
    static CWMarrData Read(const std::string& fileName);
};

#endif
