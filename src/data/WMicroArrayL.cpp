#include "data/WMicroArrayL.h"

#include <istream>
#include <ostream>
#include <string>

#include "support/WException.h"
#include "support/WOManip.h"

thread_local int g_iGene;

CWMicroArrayL::CWMicroArrayL(int G, int A, int B) : CWGeneTable(G), CWMicroArray<double>(G, A, B) {}

CWMicroArrayL::CWMicroArrayL(const CWMicroArray<double>& matrix)
    : CWGeneTable(matrix.GetVectors()),
      CWMicroArray<double>(matrix)
{
}

void CWMicroArrayL::ReSetGenesSlides(int G, int A, int B)
{
    CWMicroArray<double>::ReSetGenesSlides(G, A, B);
    ReSetGenes(G);
}

void CWMicroArrayL::PrepareReading(std::istream& is) { PrepareReading(is, 1); }

void CWMicroArrayL::PrepareReading(std::istream& is, int namesSwitch)
{
    int G = 0, A = 0, B = 0;
    ReadDataHeader(is, G, A, B, namesSwitch);
    ReSetGenesSlides(G, A, B);
}

void CWMicroArrayL::Read(std::istream& is, int& counter, int namesSwitch)
{
    const int slides = GetVectorLength();
    std::string word;
    std::string found;
    for (counter = 1; counter <= CWGeneTable::GetGenes(); ++counter) {
        if (namesSwitch == 0) {
            if (!ReadWord(is, word, found))
                throw CWException(
                    ("gene line " + std::to_string(counter) + ": expected the gene name, found " + found).c_str());
            for (const char c : word)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    throw CWException(("gene line " + std::to_string(counter) +
                                       ": the gene name holds a control byte, found " + QuotedToken(word))
                                          .c_str());
            GetGeneNameAt(counter) = CWString(word);
        }
        for (int j = 1; j <= slides; ++j) ReadDataValue(is, Expression(counter, j), counter, j, slides);
    }
    RefuseTrailingData(is, CWGeneTable::GetGenes());
}

void CWMicroArrayL::Write(std::ostream& os, int& counter, int namesSwitch)
{
    const int G = CWGeneTable::GetGenes();
    const int slides = GetVectorLength();
    int longest = 0;
    if (namesSwitch == 0)
        for (int i = 1; i <= G; ++i)
            if (GetGeneNameAt(i).GetLength() > longest) longest = GetGeneNameAt(i).GetLength();
    os << G << "  " << GetSlidesA() << "  " << GetSlidesB() << '\n';
    for (counter = 1; counter <= G; ++counter) {
        if (namesSwitch == 0) {
            const CWString& name = GetGeneNameAt(counter);
            os << name << repeatchar(longest - name.GetLength(), ' ');
        }
        for (int j = 1; j <= slides; ++j) os << '\t' << format(20, 14) << Expression(counter, j);
        os << '\n';
    }
}
