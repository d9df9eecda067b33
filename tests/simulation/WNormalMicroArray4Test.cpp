/*
 * Checks a simulated expression matrix against a second computation from the same random numbers.
 * ExpectDrawOrder saves the global generator, lets Realize draw, puts the generator back and has
 * Expected draw again through Block, so that values can be compared exactly instead of
 * statistically. Normal deviates come in pairs, which is why FreshState and Restore first use up a
 * pending second one; skipping that step would shift the later draws by one. The other tests cover
 * the block coefficients, the extremes of correlation, the gene layout, repeatability and the
 * counts that the constructor refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulation/WNormalMicroArray4.h"
#include "simulation/WSample.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

namespace {

// The tests fill this by position, so the field order must stay that of the constructor's
// arguments: seven doubles, then five counts.
struct Params {
    double meanCtrl, stdCtrl, corrCtrl, meanTrt, meanDiffTrt, stdTrt, corrTrt;
    int deSets, deSetSize, genes, slidesA, slidesB;
};

CWNormalMicroArray4 Make(const Params& p)
{
    return CWNormalMicroArray4(p.meanCtrl, p.stdCtrl, p.corrCtrl, p.meanTrt, p.meanDiffTrt, p.stdTrt, p.corrTrt,
                               p.deSets, p.deSetSize, p.genes, p.slidesA, p.slidesB);
}

// Three sets of four genes put D = 12 genes in sets and leave 988 of the 1000 as the rest.
const Params kDefaults = {1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 3, 4, 1000, 10, 10};

// Leaves no normal deviate pending: a call that moves the generator started
// a pass, whose second value is then taken too.
void DrainPending()
{
    // If the state is unchanged by the call, that call handed out the stored second deviate, and
    // nothing is pending any more.
    const CWRNG before = GlobalRNG();
    Normal01();
    if (!(GlobalRNG() == before)) Normal01();
}

// The state from which the next deviate is the first of a fresh pass.
CWRNG FreshState()
{
    DrainPending();
    return GlobalRNG();
}

void Restore(const CWRNG& state)
{
    // Draining comes before the assignment because it may move the generator itself; the other way
    // round, the restored state would already have advanced.
    DrainPending();
    GlobalRNG() = state;
}

// One block of n genes (work vector of at least one element): its values
// a * z_i + b * sum, the mean added by the caller.
std::vector<double> Block(int n, double a, double b)
{
    // An empty block still draws one deviate, which goes into the sum but into no value. Sizing
    // the vector by n alone would leave the generator one draw behind.
    std::vector<double> z(std::max(n, 1));
    double sum = 0.0;
    // The sum runs in draw order and starts at 0.0, since a different order could round
    // differently and the results are compared with EXPECT_EQ.
    for (double& x : z) {
        x = Normal01();
        sum += x;
    }
    const double shared = b * sum;
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(a * z[i] + shared);
    return values;
}

// The matrix Realize must draw from the current generator state, gene by
// gene, slides 1..A then A+1..A+B.
std::vector<std::vector<double>> Expected(const CWNormalMicroArray4& m)
{
    // The first D genes belong to the sets and the remaining G - D form the rest.
    const int G = m.GetVectors();
    const int A = m.GetSlidesA();
    const int B = m.GetSlidesB();
    const int D = m.GetDeSets() * m.GetDeSetSize();
    // One extra row and column let e use the 1-based gene and slide numbers of the matrix; index 0
    // stays unused.
    std::vector<std::vector<double>> e(G + 1, std::vector<double>(A + B + 1));
    for (int i = 1; i <= A; ++i) {
        const std::vector<double> v = Block(G, m.GetACtrl(), m.GetBCtrl());
        for (int g = 1; g <= G; ++g) e[g][i] = v[g - 1] + m.GetMeanCtrl();
    }
    // A treatment slide draws two blocks, first the set genes and then the rest. Swapping them
    // would assign the same deviates to other genes.
    for (int k = 1; k <= B; ++k) {
        const std::vector<double> v = Block(D, m.GetATrt(), m.GetBTrt());
        // The integer division turns a gene into its 1-based set: with sets of 4, gene 4 gives 3 /
        // 4 + 1 = 1 and gene 5 gives 4 / 4 + 1 = 2.
        for (int g = 1; g <= D; ++g) e[g][A + k] = v[g - 1] + m.GetSetMeanAt((g - 1) / m.GetDeSetSize() + 1);
        // The rest has its own coefficients because its block size differs, but it keeps the
        // control mean, being unaffected by treatment.
        const std::vector<double> r = Block(G - D, m.GetARest(), m.GetBRest());
        for (int n = 1; n <= G - D; ++n) e[D + n][A + k] = r[n - 1] + m.GetMeanCtrl();
    }
    return e;
}

// Realize from a fresh state, then compare with the expected draws from the
// same state, the deviate that follows included.
void ExpectDrawOrder(const Params& p, const std::string& name)
{
    CWNormalMicroArray4 m = Make(p);
    // Taken after the construction, so that the comparison covers the draws of Realize alone.
    const CWRNG state = FreshState();
    m.Realize();
    // One more deviate shows where Realize stopped: a draw too many or too few would change this
    // value even if the matrix were right.
    const double nextAfterRealize = Normal01();
    Restore(state);
    const std::vector<std::vector<double>> e = Expected(m);
    EXPECT_EQ(Normal01(), nextAfterRealize) << name << ": number of deviates drawn";
    for (int g = 1; g <= p.genes; ++g)
        for (int s = 1; s <= p.slidesA + p.slidesB; ++s)
            EXPECT_EQ(m(g, s), e[g][s]) << name << " gene " << g << " slide " << s;
}

}  // namespace

TEST(NormalMicroArray4, CoefficientsGiveTheBlockVarianceAndCovariance)
{
    // A block value is a * z_i + b * sum, that is (a + b) * z_i plus b times the other n - 1
    // deviates. Its variance is therefore a^2 + 2ab + n * b^2, and two genes of one block share
    // the covariance 2ab + n * b^2.
    const CWNormalMicroArray4 m = Make(kDefaults);
    EXPECT_EQ(m.GetVectors(), 1000);
    EXPECT_EQ(m.GetSlidesA(), 10);
    EXPECT_EQ(m.GetSlidesB(), 10);
    EXPECT_EQ(m.GetDeSets(), 3);
    EXPECT_EQ(m.GetDeSetSize(), 4);
    // The set means fall by meanDiffTrt down to meanTrt at the last set: 3 + 2 * 1 = 5, then 4,
    // then 3.
    EXPECT_EQ(m.GetSetMeanAt(1), 5.0);
    EXPECT_EQ(m.GetSetMeanAt(2), 4.0);
    EXPECT_EQ(m.GetSetMeanAt(3), 3.0);
    EXPECT_EQ(m.GetACtrl(), 0.5 * std::sqrt(1.0 - 0.8));
    EXPECT_EQ(m.GetARest(), m.GetACtrl());
    // The 999 is the block size less one; the control block spans all 1000 genes.
    EXPECT_EQ(m.GetBCtrl(), 0.8 * 0.5 / (std::sqrt(1.0 - 0.8) + std::sqrt(999 * 0.8 + 1.0)));
    // Different spreads and correlations for the two groups show which ones a block uses: the set
    // block (12 genes, hence 11) takes the treatment's, the rest (988 genes, hence 987) the
    // control's.
    const CWNormalMicroArray4 own = Make({1.0, 0.5, 0.8, 3.0, 1.0, 0.7, 0.6, 3, 4, 1000, 2, 2});
    EXPECT_EQ(own.GetATrt(), 0.7 * std::sqrt(1.0 - 0.6));
    EXPECT_EQ(own.GetBTrt(), 0.6 * 0.7 / (std::sqrt(1.0 - 0.6) + std::sqrt(11 * 0.6 + 1.0)));
    EXPECT_EQ(own.GetBRest(), 0.8 * 0.5 / (std::sqrt(1.0 - 0.8) + std::sqrt(987 * 0.8 + 1.0)));
    // Inside this test the name hides the function Block above.
    struct Block {
        double a, b, sigma, rho;
        int n;
    };
    const Block blocks[] = {{m.GetACtrl(), m.GetBCtrl(), 0.5, 0.8, 1000},
                            {m.GetATrt(), m.GetBTrt(), 0.5, 0.8, 12},
                            {m.GetARest(), m.GetBRest(), 0.5, 0.8, 988}};
    for (const Block& k : blocks) {
        EXPECT_NEAR(k.a * k.a + 2 * k.a * k.b + k.n * k.b * k.b, k.sigma * k.sigma, 1e-12) << k.n;
        EXPECT_NEAR(2 * k.a * k.b + k.n * k.b * k.b, k.rho * k.sigma * k.sigma, 1e-12) << k.n;
    }

    Params flat = kDefaults;
    flat.meanDiffTrt = 0.0;
    const CWNormalMicroArray4 same = Make(flat);
    for (int l = 1; l <= 3; ++l) EXPECT_EQ(same.GetSetMeanAt(l), 3.0);

    // A copy has to carry the coefficients, set means and sizes along.
    const CWNormalMicroArray4 copy(m);
    EXPECT_EQ(copy.GetBTrt(), m.GetBTrt());
    EXPECT_EQ(copy.GetSetMeanAt(1), 5.0);
    EXPECT_EQ(copy.GetVectors(), 1000);
}

TEST(NormalMicroArray4, RealizeHelper)
{
    CWNormalMicroArray4 m = Make({1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1});
    CWVector<double> v(3);
    const CWRNG state = FreshState();
    double shared = 0.0;
    // The helper stores a * z_i in the vector and hands b * sum back separately, without adding
    // it; the caller still has to add the shared part and the mean.
    m.RealizeHelper(v, 2.0, 0.5, shared);
    Restore(state);
    // Declarators in one declaration are evaluated left to right, so z1 is the first deviate
    // drawn.
    const double z1 = Normal01(), z2 = Normal01(), z3 = Normal01();
    EXPECT_EQ(v[1], 2.0 * z1);
    EXPECT_EQ(v[2], 2.0 * z2);
    EXPECT_EQ(v[3], 2.0 * z3);
    EXPECT_EQ(shared, 0.5 * (z1 + z2 + z3));
}

TEST(NormalMicroArray4, DrawOrder)
{
    struct Case {
        std::string name;
        Params p;
    };
    // Two sets of 2 among 7 genes make D = 4 and R = 3, so Realize draws 2 * 7 + 3 * (4 + 3) = 35
    // deviates, an odd number that ends in the middle of a pair.
    const Case cases[] = {
        {"two sets and rest", {1.0, 0.5, 0.8, 3.0, 1.0, 0.7, 0.6, 2, 2, 7, 2, 3}},
        {"no set (D = 0)", {1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 0, 4, 3, 1, 2}},
        {"every gene in a set (R = 0)", {1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 2, 2, 4, 1, 2}},
        {"correlation 0", {2.0, 1.5, 0.0, 3.0, 1.0, 0.5, 0.0, 1, 2, 4, 2, 2}},
        {"no control slides", {1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 1, 2, 4, 0, 2}},
    };
    for (const Case& c : cases) ExpectDrawOrder(c.p, c.name);
}

TEST(NormalMicroArray4, EmptyBlocksDrawOneDiscardedDeviatePerTreatmentSlide)
{
    struct Case {
        Params p;
        int deviates;
    };
    // Each sum is the control block plus two treatment slides: 3 + 2 * 4 = 11 deviates for D = 0
    // and 4 + 2 * 5 = 14 for R = 0. The lone 1 stands for the empty block.
    const Case cases[] = {
        {{1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 0, 4, 3, 1, 2}, 3 + 2 * (1 + 3)},  // D = 0
        {{1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 2, 2, 4, 1, 2}, 4 + 2 * (4 + 1)},  // R = 0
    };
    for (const Case& c : cases) {
        CWNormalMicroArray4 m = Make(c.p);
        const CWRNG state = FreshState();
        m.Realize();
        const double next = Normal01();
        Restore(state);
        for (int i = 0; i < c.deviates; ++i) Normal01();
        EXPECT_EQ(Normal01(), next) << c.deviates;
    }
}

TEST(NormalMicroArray4, CorrelationZeroAndOne)
{
    // The correlation is a factor of b, so at 0 the shared part vanishes exactly and a is the
    // plain standard deviation.
    CWNormalMicroArray4 independent = Make({1.0, 0.5, 0.0, 3.0, 1.0, 0.5, 0.0, 2, 2, 6, 2, 2});
    EXPECT_EQ(independent.GetBCtrl(), 0.0);
    EXPECT_EQ(independent.GetBTrt(), 0.0);
    EXPECT_EQ(independent.GetBRest(), 0.0);
    EXPECT_EQ(independent.GetACtrl(), 0.5);

    // At correlation 1 the factor sqrt(1 - 1) makes a zero, which leaves the genes of a block
    // nothing but the shared part and their mean.
    CWNormalMicroArray4 m = Make({1.0, 0.5, 1.0, 3.0, 1.0, 0.5, 1.0, 2, 2, 7, 3, 3});
    EXPECT_EQ(m.GetACtrl(), 0.0);
    EXPECT_EQ(m.GetATrt(), 0.0);
    EXPECT_EQ(m.GetARest(), 0.0);
    m.Realize();
    for (int i = 1; i <= 3; ++i)
        for (int g = 2; g <= 7; ++g) EXPECT_EQ(m.Expression_A(g, i), m.Expression_A(1, i));
    for (int k = 1; k <= 3; ++k) {
        // One shared value per block: the sets differ by their means only.
        const double shift = m.Expression_B(1, k) - m.GetSetMeanAt(1);
        // A tolerance is needed here because shift comes from a subtraction that may round.
        for (int g = 1; g <= 4; ++g) EXPECT_NEAR(m.Expression_B(g, k), shift + m.GetSetMeanAt((g - 1) / 2 + 1), 1e-12);
        // Genes 5 to 7 are the rest, a block of its own with its own shared value, so they are
        // compared with gene 5 and not with gene 1.
        for (int g = 6; g <= 7; ++g) EXPECT_EQ(m.Expression_B(g, k), m.Expression_B(5, k));
    }
}

TEST(NormalMicroArray4, LayoutOfTheSetGenes)
{
    // Without spread every value is the mean of its gene and group.
    CWNormalMicroArray4 m = Make({1.0, 0.0, 0.8, 3.0, 1.0, 0.0, 0.8, 3, 2, 8, 2, 3});
    // Realize is called through the base reference to check that the interface reaches this
    // class's version.
    IWSample& sample = m;
    sample.Realize();
    for (int g = 1; g <= 8; ++g) {
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(m.Expression_A(g, i), 1.0) << g;
        // Three sets of 2 fill genes 1 to 6 with falling means; genes 7 and 8 lie beyond D = 6 and
        // keep the control mean.
        const double mean = g <= 2 ? 5.0 : g <= 4 ? 4.0 : g <= 6 ? 3.0 : 1.0;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(m.Expression_B(g, k), mean) << g;
    }
}

TEST(NormalMicroArray4, SameStateReproducesTheMatrix)
{
    CWNormalMicroArray4 m = Make({1.0, 0.5, 0.8, 3.0, 1.0, 0.5, 0.8, 2, 3, 10, 4, 4});
    Srand(21, 43, 65, 87);
    // Taken after seeding, since draining may move the generator on from the seeded state.
    const CWRNG state = FreshState();
    m.Realize();
    // The copy needs its own matrix; if it shared the storage, the next Realize would overwrite
    // both and no change would be seen.
    const CWNormalMicroArray4 first(m);
    m.Realize();
    // Guards the final comparison, which would also succeed for a Realize that gave the same
    // matrix whatever the generator's state.
    bool changed = false;
    for (int g = 1; g <= 10; ++g)
        for (int s = 1; s <= 8; ++s) changed = changed || m(g, s) != first(g, s);
    EXPECT_TRUE(changed);
    Restore(state);
    m.Realize();
    for (int g = 1; g <= 10; ++g)
        for (int s = 1; s <= 8; ++s) EXPECT_EQ(m(g, s), first(g, s));
}

TEST(NormalMicroArray4, RefusesCountsThatLeaveTheMatrix)
{
    struct Case {
        Params p;
        std::vector<std::string> words;
    };
    // The product 70000 * 70000 does not fit a 32-bit int, yet the message must show it in full.
    // With -2 and -2 the product is 4, within G = 10, so the signs have to be checked separately
    // from D.
    const Case cases[] = {
        {{1, 1, 0.5, 3, 1, 1, 0.5, 3, 4, 11, 2, 2}, {"D = 12", "G = 11"}},
        {{1, 1, 0.5, 3, 1, 1, 0.5, 70000, 70000, 10, 2, 2}, {"D = 4900000000", "G = 10"}},
        {{1, 1, 0.5, 3, 1, 1, 0.5, -1, 4, 10, 2, 2}, {"de_sets = -1"}},
        {{1, 1, 0.5, 3, 1, 1, 0.5, -2, -2, 10, 2, 2}, {"de_set_size = -2"}},
        {{1, 1, 0.5, 3, 1, 1, 0.5, 1, 1, 10, -1, 2}, {"slides_ctrl = -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        ExpectThrows<CWException>([&] { Make(c.p); },
                                  MessageStartingWith{"CWNormalMicroArray4::CWNormalMicroArray4::", c.words});
    }
    // D = G is in range.
    CWNormalMicroArray4 full = Make({1, 1, 0.5, 3, 1, 1, 0.5, 3, 4, 12, 1, 1});
    full.Realize();
}
