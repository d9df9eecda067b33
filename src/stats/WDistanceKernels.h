#ifndef ORVEX_STATS_WDISTANCEKERNELS_H
#define ORVEX_STATS_WDISTANCEKERNELS_H

// The inner loops of fast scoring. The two lane-wise loops run at the widest
// vector width the processor has, chosen once at run time; each lane is one
// slide pair with its own accumulator, so the width changes nothing in the
// results: additions, square roots and divisions are the same correctly
// rounded operations at every width. They go over the pairs in blocks, each
// block's sums kept in registers while the set's rows are added to them in
// gene order, so the sums are never stored and read back. The gathered sums
// over a draw's terms are plain loops, inline for the scorer.
class CWDistanceKernels {
public:
    // Rows and sums are padded to whole groups of this many doubles, the widest width.
    static constexpr int kLanes = 4;
    // Lanes summed at a time before the roots whose sums are ready (a multiple of 4 x kLanes).
    static constexpr int kChunk = 64;

    // The kernels of the widest width this processor runs.
    static const CWDistanceKernels& ForThisMachine();
    // The kernels of a width of 1 (plain loops), 2 or 4 doubles per
    // instruction; null when this build or processor has no such width.
    static const CWDistanceKernels* ForWidth(int doubles);

    // sum[p] = 0.0 + rows[0][p] + ... + rows[n - 1][p], added in that order,
    // for p < width, width a multiple of kLanes.
    void SumRows(double* sum, const double* const* rows, int n, int width) const { sumRows(sum, rows, n, width); }
    // q[p] = sqrt(the same sum) / norm[p] for p < width, in one pass.
    void RootOverNorm(double* q, const double* const* rows, int n, const double* norm, int width) const
    {
        rootOverNorm(q, rows, n, norm, width);
    }
    // sum[p] as SumRows gives it for p < width, then in place at the places
    // in use sum[place[k]] = sqrt(that sum) / norm[k] for k < ready[(width -
    // 1) / kChunk], the places ascending: after the sums of chunk c (kChunk
    // lanes), up to ready[c], a multiple of kLanes whose places all lie in
    // chunks up to c. Places are distinct, except padding that names one
    // spare place at or beyond width (which no sum is read from).
    void RootOverNormAt(double* sum, const double* const* rows, int n, int width, const int* place, const double* norm,
                        const int* ready) const
    {
        rootOverNormAt(sum, rows, n, width, place, norm, ready);
    }
    int GetWidth() const { return width; }

    // Entries beyond the last place in use that NumberPlacesInUse may write in placeOf and normOf.
    static constexpr int kNumberingSlack = 16;
    // Numbers the places p < places with used[p] = 1 (others 0) in ascending
    // order: placeOf[k] and normOf[k] = norms[p] the place and normaliser of
    // number k, and ready[c] for c <= (places - 1) / kChunk the places in use
    // in chunks 0..c, rounded down to a multiple of kLanes. Returns how many
    // are in use. placeOf and normOf hold places + kNumberingSlack entries.
    // Integer work: every processor gives the same numbers; with AVX-512 it
    // takes 16 places at a time.
    static int NumberPlacesInUse(const unsigned char* used, const double* norms, int places, int* placeOf,
                                 double* normOf, int* ready);
    // The same one place at a time (what NumberPlacesInUse is checked against).
    static int NumberPlacesInUsePlain(const unsigned char* used, const double* norms, int places, int* placeOf,
                                      double* normOf, int* ready);

    // row[p] = (x[s[p]] - x[t[p]])^2 for p < pairs, then 0 up to width.
    static void SquaredDifferences(double* row, const double* x, const int* s, const int* t, int pairs, int width)
    {
        for (int p = 0; p < pairs; ++p) {
            const double d = x[s[p]] - x[t[p]];
            row[p] = d * d;
        }
        for (int p = pairs; p < width; ++p) row[p] = 0.0;
    }

    // q summed over the terms of one draw, in term order.
    static double SumOne(const double* q, const int* term, int terms)
    {
        double s = 0.0;
        for (int k = 0; k < terms; ++k) s += q[term[k]];
        return s;
    }

    // The same for four consecutive draws at once, whose terms follow each other.
    static void SumFour(const double* q, const int* term, int terms, double* out)
    {
        const int* const t0 = term;
        const int* const t1 = t0 + terms;
        const int* const t2 = t1 + terms;
        const int* const t3 = t2 + terms;
        double s0 = 0.0;
        double s1 = 0.0;
        double s2 = 0.0;
        double s3 = 0.0;
        for (int k = 0; k < terms; ++k) {
            s0 += q[t0[k]];
            s1 += q[t1[k]];
            s2 += q[t2[k]];
            s3 += q[t3[k]];
        }
        out[0] = s0;
        out[1] = s1;
        out[2] = s2;
        out[3] = s3;
    }

private:
    using SumRowsLoop = void (*)(double* sum, const double* const* rows, int n, int width);
    using RootOverNormLoop = void (*)(double* q, const double* const* rows, int n, const double* norm, int width);
    using RootOverNormAtLoop = void (*)(double* sum, const double* const* rows, int n, int width, const int* place,
                                        const double* norm, const int* ready);

    constexpr CWDistanceKernels(int width_, SumRowsLoop sumRows_, RootOverNormLoop rootOverNorm_,
                                RootOverNormAtLoop rootOverNormAt_)
        : width(width_),
          sumRows(sumRows_),
          rootOverNorm(rootOverNorm_),
          rootOverNormAt(rootOverNormAt_)
    {
    }

    int width;
    SumRowsLoop sumRows;
    RootOverNormLoop rootOverNorm;
    RootOverNormAtLoop rootOverNormAt;
};

#endif
