#ifndef ORVEX_SEARCH_WSEARCH_H
#define ORVEX_SEARCH_WSEARCH_H

#include <memory>
#include <string>

#include "data/WMicroArrayL.h"
#include "simulation/WPTestedSets.h"
#include "simulation/WSSimulation.h"
#include "stats/WCrossValidation3.h"
#include "stats/WKernel2.h"

// Base of the search. The search object is itself the data set; it owns the
// tested sets and fixes the course of one analysis: read the data and the
// parameters, search once on the data as labelled and once per permutation of
// the labels, write the tested sets after every run.
class CWSearch : public CWMicroArrayL {
public:
    CWSearch();
    ~CWSearch() override;

    CWSearch(const CWSearch&) = delete;
    CWSearch& operator=(const CWSearch&) = delete;

    virtual void ReadData(const char* title, int mode);
    virtual void ReadUI() {}
    virtual void StartSearch();
    virtual void CreatePointers() {}
    virtual void CreateKernel();
    virtual void SearchOriginal() {}
    virtual void SearchPermuted(int& permutation) { (void)permutation; }
    virtual void SetSeeds() {}

    void SetSeeds(int s1, int s2, int s3, int s4);
    void UpdateSimulation(CWSSimulation& evaluation);
    void Save();
    void OutputOriginal();
    void OutputPermuted();

    const CWPTestedSets& GetTestedSets() const { return testedSets; }
    const std::string& GetTitle() const { return title; }
    int GetMode() const { return mode; }
    int GetPermutations() const { return permutations; }
    int GetPermutation() const { return permutation; }

protected:
    // The matrix the engines score on: the data set's own expression values.
    CWVectorArray<double>* Matrix() { return static_cast<CWMicroArray<double>*>(this); }

    CWPTestedSets testedSets;
    std::string title;
    std::string uiFileName;
    int mode;
    int genes;
    int slidesA;
    int slidesB;
    CWKernel2* kernel;
    CWCrossValidation3* crossValidation;
    int permutation;
    int permutations;

    // Owners of what kernel and crossValidation point to; replacing them frees
    // the objects of the previous search.
    std::unique_ptr<CWKernel2> kernelStore;
    std::unique_ptr<CWCrossValidation3> crossValidationStore;
};

#endif
