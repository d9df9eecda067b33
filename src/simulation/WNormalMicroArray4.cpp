/*
 * Fills a matrix with normal deviates that have a chosen mean, spread and correlation within each
 * block of genes. The constructor turns the parameters into one mean per set and a coefficient
 * pair a, b per block, and Realize reuses these for each new draw. For every block of a slide,
 * RealizeHelper supplies the independent parts and one shared term, and Realize adds them to the
 * mean. The draws come from one generator in a fixed order, so reordering blocks or loops changes
 * the data obtained from the same seeds.
 */
#include "simulation/WNormalMicroArray4.h"

#include <cmath>
#include <string>

#include "stats/WRNG.h"
#include "support/WException.h"

namespace {

// Checked before any storage is made: a negative count or more set genes
// than genes would put writes outside the matrix.
int CheckedGenes(int de_sets, int de_set_size, int genes, int slides_ctrl, int slides_trt)
{
    const std::string where = "CWNormalMicroArray4::CWNormalMicroArray4::";
    if (de_sets < 0 || de_set_size < 0 || genes < 0 || slides_ctrl < 0 || slides_trt < 0)
        throw CWException((where + "Negative count: de_sets = " + std::to_string(de_sets) +
                           ", de_set_size = " + std::to_string(de_set_size) + ", genes = " + std::to_string(genes) +
                           ", slides_ctrl = " + std::to_string(slides_ctrl) +
                           ", slides_trt = " + std::to_string(slides_trt) + "!")
                              .c_str());
    // The product is taken in 64 bits because two valid ints can overflow: 50000 sets of 50000
    // genes are 2500000000. Once D <= genes holds, the constructor and Realize can form the same
    // product as an int.
    const long long D = static_cast<long long>(de_sets) * de_set_size;
    if (D > genes)
        throw CWException((where + "More genes in sets than genes: D = " + std::to_string(D) + " (" +
                           std::to_string(de_sets) + " sets of " + std::to_string(de_set_size) +
                           ") exceeds G = " + std::to_string(genes) + "!")
                              .c_str());
    if (static_cast<long long>(slides_ctrl) + slides_trt > 2147483647LL)
        throw CWException((where + "Too many slides: slides_ctrl = " + std::to_string(slides_ctrl) +
                           ", slides_trt = " + std::to_string(slides_trt) + "!")
                              .c_str());
    // Handing the count back lets the check run inside the base class initializer, ahead of the
    // matrix.
    return genes;
}

// Coefficient pair of a block of n genes with standard deviation sigma and
// correlation rho: a = sigma * sqrt(1 - rho),
// b = rho * sigma / (sqrt(1 - rho) + sqrt((n - 1) * rho + 1)).
double CoefficientA(double sigma, double rho) { return sigma * std::sqrt(1.0 - rho); }

// With x_i = a * z_i + b * (z_1 + ... + z_n), the covariance of two genes is 2ab + n * b^2 = rho *
// sigma^2, and a^2 brings the variance to sigma^2. For sigma = 1, rho = 0.75, n = 5: a = 0.5, b =
// 0.75 / (0.5 + 2) = 0.3, covariance 0.3 + 0.45 = 0.75. Both roots need rho <= 1 and (n - 1) * rho
// >= -1.
double CoefficientB(double sigma, double rho, int n)
{
    return rho * sigma / (std::sqrt(1.0 - rho) + std::sqrt((n - 1) * rho + 1.0));
}

}  // namespace

CWNormalMicroArray4::CWNormalMicroArray4(double mean_ctrl, double str_ctrl, double corr_ctrl, double mean_trt,
                                         double mean_diff_trt, double std_trt, double corr_trt, int de_sets,
                                         int de_set_size, int genes, int slides_ctrl, int slides_trt)
    : CWMicroArray<double>(CheckedGenes(de_sets, de_set_size, genes, slides_ctrl, slides_trt), slides_ctrl, slides_trt),
      deSetSize(de_set_size),
      deSets(de_sets),
      meanCtrl(mean_ctrl),
      stdCtrl(str_ctrl),
      corrCtrl(corr_ctrl),
      meanTrt(mean_trt),
      meanDiffTrt(mean_diff_trt),
      stdTrt(std_trt),
      corrTrt(corr_trt),
      setMeans(de_sets)
{
    const int G = genes;
    const int D = deSets * deSetSize;
    const int R = G - D;
    // The means fall with the set number and the last set gets meanTrt itself: 3 sets with meanTrt
    // 3 and meanDiffTrt 1 get 5, 4, 3.
    for (int l = 1; l <= deSets; ++l) setMeans[l] = meanTrt + (deSets - l) * meanDiffTrt;
    aCtrl = CoefficientA(stdCtrl, corrCtrl);
    bCtrl = CoefficientB(stdCtrl, corrCtrl, G);
    aTrt = CoefficientA(stdTrt, corrTrt);
    bTrt = CoefficientB(stdTrt, corrTrt, D);
    // Equal to aCtrl, since a does not depend on the block size; b does, so the R genes need their
    // own bRest.
    aRest = CoefficientA(stdCtrl, corrCtrl);
    bRest = CoefficientB(stdCtrl, corrCtrl, R);
}

CWNormalMicroArray4::~CWNormalMicroArray4() = default;

void CWNormalMicroArray4::RealizeHelper(CWVector<double>& v, double a, double b, double& shared)
{
    double sum = 0.0;
    for (int i = v.GetFirstIndex(); i <= v.GetLastIndex(); ++i) {
        const double z = Normal01();
        v[i] = a * z;
        sum += z;
    }
    // Complete only after the last deviate, so the caller has to add it in a second pass over v.
    shared = b * sum;
}

void CWNormalMicroArray4::Realize()
{
    const int slidesA = GetSlidesA();
    const int slidesB = GetSlidesB();
    const int G = GetVectors();
    const int D = deSets * deSetSize;
    const int R = G - D;
    CWVector<double> all(G);
    CWVector<double> inSets(D);
    CWVector<double> rest(R);
    double shared = 0.0;

    for (int i = 1; i <= slidesA; ++i) {
        RealizeHelper(all, aCtrl, bCtrl, shared);
        for (int j = 1; j <= G; ++j) Expression_A(j, i) = all[j] + shared + meanCtrl;
    }
    for (int k = 1; k <= slidesB; ++k) {
        // The shared term is overwritten by the next call, so the set genes must be stored before
        // the rest block is drawn.
        RealizeHelper(inSets, aTrt, bTrt, shared);
        for (int l = 1; l <= deSets; ++l)
            for (int m = 1; m <= deSetSize; ++m) {
                const int g = (l - 1) * deSetSize + m;
                Expression_B(g, k) = inSets[g] + shared + setMeans[l];
            }
        RealizeHelper(rest, aRest, bRest, shared);
        for (int n = 1; n <= R; ++n) Expression_B(D + n, k) = rest[n] + shared + meanCtrl;
    }
}
