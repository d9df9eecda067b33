#ifndef ORVEX_SEARCH_WSEARCH_H
#define ORVEX_SEARCH_WSEARCH_H

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "data/WMicroArrayL.h"
#include "search/WRunObserver.h"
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

    // Reads the data file's text from a stream (named as `title`.marr in
    // messages), then the parameters as given to the search (ReadUI). The
    // search opens no file: the API reads a run's inputs (CWTitleInputs).
    void ReadData(std::istream& data, const char* title, int mode);
    // The same with the data file's bytes as the run read them (null: there
    // was no such file, which ends the run as a missing file does).
    void ReadData(const std::string* data, const char* title, int mode);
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

    // The tested sets of a search on the data as labelled made elsewhere (a
    // merge of shards): set k has genes[k - 1] and statistics[k - 1]; counts 0.
    void RestoreTestedSets(int setSize, const std::vector<std::vector<int>>& genes,
                           const std::vector<double>& statistics);

    // StartSearch in its steps: the search on the data as labelled with its
    // report, one permutation's outcome counted, and the end of the run.
    void StartOriginal();
    // The permutations from `first` on, then FinishSearch (StartSearch is
    // StartOriginal and ContinueSearch(1)).
    void ContinueSearch(int first);
    void CountPermutation(double statistic);
    void FinishSearch();
    // The statistic the last permutation of this object counted.
    double GetLastOutcome() const { return lastOutcome; }

    // Told of every step the run commits (null: nobody).
    void SetObserver(IWRunObserver* o) { observer = o; }
    IWRunObserver* GetObserver() const { return observer; }

    // Where the reports go: by default each is written whole to its file. A
    // task that runs beside others keeps them until they are written in order.
    using ReportSink = std::function<void(const std::string& fileName, const std::string& content)>;
    void SetReportSink(ReportSink sink) { reportSink = std::move(sink); }

    // Whether position value g of a tested set is a gene: the positions of a
    // failed set hold placeholders, which have no name or values to report.
    bool IsGeneAt(int g) const { return g >= 1 && g <= GetGenes(); }
    // The means of 2^value over group A and over group B, as the report gives
    // them: each term divided by the group size, then added.
    double LinearMeanA(int g) const;
    double LinearMeanB(int g) const;

    const CWPTestedSets& GetTestedSets() const { return testedSets; }
    const std::string& GetTitle() const { return title; }
    int GetMode() const { return mode; }
    int GetPermutations() const { return permutations; }
    int GetPermutation() const { return permutation; }

protected:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    // The matrix the engines score on: the data set's own expression values,
    // or those of the search whose data this one shares.
    CWVectorArray<double>* Matrix()
    {
        return sharedData ? sharedData : static_cast<CWVectorArray<double>*>(static_cast<CWMicroArray<double>*>(this));
    }
    void ShareData(CWVectorArray<double>* data) { sharedData = data; }
    // The report `write` writes: to the sink, or streamed into its file.
    void WriteReport(const std::string& fileName, const std::function<void(std::ostream&)>& write);
    // The text of TITLE_Report.txt (Save).
    void WriteFinalReport(std::ostream& os, int sets, int setSize) const;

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
    double lastOutcome = 0.0;
    CWVectorArray<double>* sharedData = nullptr;
    ReportSink reportSink;
    IWRunObserver* observer = nullptr;

    // Owners of what kernel and crossValidation point to; replacing them frees
    // the objects of the previous search.
    std::unique_ptr<CWKernel2> kernelStore;
    std::unique_ptr<CWCrossValidation3> crossValidationStore;
};

#endif
