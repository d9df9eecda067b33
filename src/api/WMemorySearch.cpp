/*
 * Supplies the steps around TakeData's filling loop: Prepare sets the dimensions and name mode
 * before any name or value is stored, and Finish hands over the parameters last.
 */
#include "api/WMemorySearch.h"

#include "data/WString.h"

void CWMemorySearch::Prepare(int G, int A, int B, int namesMode)
{
    title = "memory";
    ReSetGenesSlides(G, A, B);
    genes = GetGenes();
    slidesA = GetSlidesA();
    slidesB = GetSlidesB();
    mode = namesMode;
    // The reports of a run in memory are its values.
    SetReportSink([](const std::string&, const std::string&) {});
}

void CWMemorySearch::SetName(int g, const std::string& name) { GetGeneNameAt(g) = CWString(name); }

void CWMemorySearch::Finish(const CWBrantUserI& given)
{
    UseParameters(given);
    ReadUI();
}
