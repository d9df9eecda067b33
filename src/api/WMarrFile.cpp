/*
 * Loads a labelled data file through CWMicroArrayL, the runs' own reader, and copies the result
 * into plain vectors. A CWException of the reader becomes a CWApiError that names the file.
 */
#include "api/WMarrFile.h"

#include <fstream>

#include "api/WApiError.h"
#include "data/WMicroArrayL.h"
#include "support/WException.h"

CWMarrData CWMarrFile::Read(const std::string& fileName)
{
    std::ifstream in(fileName);
    if (!in) throw CWApiError("No such file: " + fileName);
    constexpr int kWithNames = 0;
    CWMicroArrayL data(1, 1, 1);
    try {
        data.PrepareReading(in, kWithNames);
        int counter = 0;
        data.Read(in, counter, kWithNames);
    } catch (const CWException& e) {
        throw CWApiError("orvex: " + fileName + ": " + e.GetMessage());
    }
    CWMarrData result;
    result.slidesA = data.GetSlidesA();
    result.slidesB = data.GetSlidesB();
    const int slides = result.slidesA + result.slidesB;
    // Both factors are widened before they are multiplied, so the product is not formed in int.
    result.genes.reserve(static_cast<std::size_t>(data.GetGenes()));
    result.values.reserve(static_cast<std::size_t>(data.GetGenes()) * static_cast<std::size_t>(slides));
    // The reader counts genes and slides from 1, the vectors from 0: with 6 slides, gene 2's slide
    // 1 lands at values[6].
    for (int g = 1; g <= data.GetGenes(); ++g) {
        result.genes.emplace_back(data.GetGeneNameAt(g).c_str());
        for (int s = 1; s <= slides; ++s) result.values.push_back(data.GetValueAt(g, s));
    }
    return result;
}
