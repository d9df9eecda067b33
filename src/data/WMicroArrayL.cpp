/*
 * Joins a gene table and an expression matrix with one row per gene, and moves both to and from
 * text. PrepareReading consumes the header and sizes the object; Read must follow with the same
 * namesSwitch, since it takes its shape from the object. A namesSwitch of 0 means the text holds
 * names.
 */
#include "data/WMicroArrayL.h"

#include <istream>
#include <ostream>
#include <string>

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
    // Unqualified, this call would recurse into this same method.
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
    const CWDataShape shape{CWGeneTable::GetGenes(), GetVectorLength(), namesSwitch == 0};
    std::string name;
    std::string token;
    // The caller's counter is the loop variable: a throw within gene 3 leaves it at 3, a full read
    // at G + 1.
    for (counter = 1; counter <= shape.genes; ++counter) {
        if (shape.names) {
            ReadDataName(is, name, shape, counter);
            GetGeneNameAt(counter) = CWString(name);
        }
        for (int j = 1; j <= shape.slides; ++j)
            if (!ReadDataValue(is, Expression(counter, j), token)) RefuseDataValue(is, token, shape, counter, j, name);
    }
    RefuseTrailingData(is, shape, name);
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
            // With a longest name of 6, a name of 2 gets 4 blanks.
            os << name << repeatchar(longest - name.GetLength(), ' ');
        }
        // The tab separates values even when one fills its field.
        for (int j = 1; j <= slides; ++j) os << '\t' << format(20, 14) << Expression(counter, j);
        os << '\n';
    }
}
