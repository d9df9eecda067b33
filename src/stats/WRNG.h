#ifndef ORVEX_STATS_WRNG_H
#define ORVEX_STATS_WRNG_H

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Universal lagged-Fibonacci generator (lags 97 and 33) combined with an
// arithmetic sequence modulo 16777213/16777216. Numbers lie in [0, 1) with
// 24-bit resolution. Copyable: a copy continues the same sequence.
class CWRNG {
public:
    CWRNG(int i, int j, int k, int l);
    ~CWRNG();

    CWRNG(const CWRNG&) = default;
    CWRNG& operator=(const CWRNG&) = default;

    // Refills the table from the four seeds; carry and lag positions are kept.
    void ReSetSeed(int i, int j, int k, int l);

    // Whether ReSetSeed(i, j, k, l) leaves every entry of the table 0: then
    // every number drawn is 1 - c (or 0) for the running carry c.
    static bool ZeroTable(int i, int j, int k, int l);

    double Next();
    // The next n numbers into out, the same as n calls of Next (in one pass,
    // without a call per number).
    void Fill(double* out, int n);
    // Takes back the number the last Next gave: the generator is then exactly
    // as it was before that call (every number and carry is a whole multiple
    // of 2^-24, so each step is undone without rounding). Steps are taken back
    // last first; the numbers before the last seeding are not.
    void Back();

    bool operator==(const CWRNG&) const = default;

private:
    friend class CWStateCodec;
    // After a fill of n numbers in units of 2^-24: the table from seq (the
    // last 97 values, oldest first) and the carry.
    void StoreUnits(const std::int32_t* seq, std::int32_t carry, int n);
    std::array<double, 97> u;  // table entry n (1..97) is u[n - 1]
    double c;
    double cd;
    double cm;
    int i97;
    int j97;
};

// One pass of the polar method on the uniform numbers of next(): draws
// x = 2u - 1, y = 2v - 1 until 0 < s = x^2 + y^2 <= 1 (s = 0 would divide by
// zero and is drawn again), stores x*f in second and returns y*f, with
// f = sqrt(-2 log(s) / s).
template <class Uniform>
double NormalPolarPass(Uniform&& next, double& second)
{
    double x;
    double y;
    double s;
    do {
        x = 2.0 * next() - 1.0;
        y = 2.0 * next() - 1.0;
        s = x * x + y * y;
    } while (s > 1.0 || s == 0.0);
    const double f = std::sqrt((std::log(s) * -2.0) / s);
    second = x * f;
    return y * f;
}

// One sequence of random numbers: a generator and the normal deviate that its
// last polar pass left pending.
struct CWRandomStream {
    CWRandomStream(int i, int j, int k, int l) : generator(i, j, k, l) {}

    CWRNG generator;
    int pendingFlag = 0;
    double pendingValue = 0.0;
};

// The stream that the free functions below draw from on the calling thread:
// the process's stream (from its first use with the seeds 12, 34, 56, 78),
// unless a CWStreamScope on this thread has put another one in its place.
CWRandomStream& CurrentStream();
// Its generator, the "global" generator of every caller.
CWRNG& GlobalRNG();

// For its lifetime, makes stream the calling thread's current stream: a task
// that runs on a thread of its own draws only from its own numbers.
class CWStreamScope {
public:
    explicit CWStreamScope(CWRandomStream& stream);
    ~CWStreamScope();
    CWStreamScope(const CWStreamScope&) = delete;
    CWStreamScope& operator=(const CWStreamScope&) = delete;

private:
    CWRandomStream* saved;
};

// Seeds from the clock: four values of rand() modulo 168, a 0 among the first
// three taken as 168 and three 1s as 1, 1, 2, so that the seeds always lie
// in the ranges the generator is made for.
void Srand();
void Srand(int i, int j, int k, int l);
double Drand();          // next uniform number of the global generator
double Normal01();       // standard normal deviate (polar method, two per pass)
double Exponential01();  // standard exponential deviate

// The ranges the generator is made for: i, j and k in 1 to 178 and not all 1,
// l in 0 to 168.
inline constexpr int kSeedMax = 178;
inline constexpr int kLastSeedMax = 168;

// The four seeds seed1 .. seed4 of a parameter file, as the generator takes
// them. SeedRefusal: "" unless they leave its table all zeros, else why,
// naming the fields: a multiple of 179 (0 included) among the first three
// always does; so do those three all negative with seed4 at least 0 (every
// product is then negative and sets no bit), and with a negative seed4 some
// values; no other seeds do. SeedWarnings: each seed outside its range, and
// the first three all 1, naming the field and the range.
std::string SeedRefusal(int seed1, int seed2, int seed3, int seed4);
std::vector<std::string> SeedWarnings(int seed1, int seed2, int seed3, int seed4);

#endif
