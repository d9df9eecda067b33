#ifndef ORVEX_SIMULATION_WNORMALMICROARRAY4_H
#define ORVEX_SIMULATION_WNORMALMICROARRAY4_H

#include "data/WMicroArray.h"
#include "data/WVector.h"
#include "simulation/WSample.h"

// A microarray that fills itself with normal values of known structure.
// With D = deSets * deSetSize and R = G - D: set l is the genes
// (l - 1) * deSetSize + 1 .. l * deSetSize; genes D + 1 .. G belong to no set.
// On a control slide all G genes are one correlated block (meanCtrl, stdCtrl,
// corrCtrl). On a treatment slide the D set genes are one block (stdTrt,
// corrTrt, each set its own mean) and the R others a second block with the
// control distribution. Slides are independent.
class CWNormalMicroArray4 : public CWMicroArray<double>, public IWSample {
public:
    // Throws CWException when a count is negative or D exceeds G: the set
    // genes are rows of the matrix.
    CWNormalMicroArray4(double mean_ctrl, double str_ctrl, double corr_ctrl, double mean_trt, double mean_diff_trt,
                        double std_trt, double corr_trt, int de_sets, int de_set_size, int genes, int slides_ctrl,
                        int slides_trt);
    CWNormalMicroArray4(const CWNormalMicroArray4& other) = default;
    ~CWNormalMicroArray4() override;

    // Overwrites every value with a new draw from the global generator: per
    // control slide G deviates, per treatment slide the D-block's, then the
    // R-block's (a block of no gene still draws one, discarded).
    void Realize() override;

    // One deviate z_i per element of v, in order: v[i] = a * z_i and
    // shared = b * (z_1 + ... + z_n).
    void RealizeHelper(CWVector<double>& v, double a, double b, double& shared);

    int GetDeSetSize() const { return deSetSize; }
    int GetDeSets() const { return deSets; }
    double GetMeanCtrl() const { return meanCtrl; }
    double GetSetMeanAt(int l) const { return setMeans[l]; }
    double GetACtrl() const { return aCtrl; }
    double GetBCtrl() const { return bCtrl; }
    double GetATrt() const { return aTrt; }
    double GetBTrt() const { return bTrt; }
    double GetARest() const { return aRest; }
    double GetBRest() const { return bRest; }

private:
    int deSetSize;
    int deSets;
    double meanCtrl;
    double stdCtrl;
    double corrCtrl;
    double meanTrt;
    double meanDiffTrt;
    double stdTrt;
    double corrTrt;
    CWVector<double> setMeans;
    double aCtrl;
    double bCtrl;
    double aTrt;
    double bTrt;
    double aRest;
    double bRest;
};

#endif
