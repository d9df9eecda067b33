#ifndef ORVEX_TESTS_TESTSUPPORT_INPUTFILES_H
#define ORVEX_TESTS_TESTSUPPORT_INPUTFILES_H

// The texts of small data files and parameter files.

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// A labelled or unlabelled data file of `genes` genes and a + b slides, values
// normal around 8 with sd 1; the genes in `planted` are shifted by `shift` on
// the group-B slides.
inline std::string PlantedData(int genes, int a, int b, const std::vector<int>& planted, double shift, bool names,
                               unsigned seed = 7)
{
    // A fixed seed repeats the same values on each run with one standard library. Another library
    // may turn the same generator output into different normal values, so tests should not rely on
    // exact digits.
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(8.0, 1.0);
    std::ostringstream os;
    os << genes << "  " << a << "  " << b << "\n";
    os.precision(10);
    for (int g = 1; g <= genes; ++g) {
        if (names) os << "probe_" << g << "_at";
        bool isPlanted = false;
        // Gene numbers count from 1. A number listed twice still shifts its gene once, and one
        // outside 1 to `genes` has no effect.
        for (int p : planted) isPlanted = isPlanted || p == g;
        for (int s = 1; s <= a + b; ++s) {
            // One draw is made per value, planted or not, so with equal seed and sizes two files
            // differ only in the shifted values. With a = 2 and b = 3, slides 3, 4 and 5 are
            // shifted.
            double v = normal(rng);
            if (isPlanted && s > a) v += shift;
            os << " " << v;
        }
        os << "\n";
    }
    return os.str();
}

// A labelled data file of `genes` genes g1, g2, ... and a + b slides in which
// every gene line carries the same `values`.
inline std::string SameRowsData(int genes, int a, int b, const std::string& values)
{
    std::ostringstream os;
    os << genes << "  " << a << "  " << b << "\n";
    // `values` is copied unchecked, so it must itself hold a + b numbers.
    for (int g = 1; g <= genes; ++g) os << "g" << g << " " << values << "\n";
    return os.str();
}

// A simulation parameter file: 8 + 8 slides, uncorrelated genes.
inline std::string SimulationParameters(int simulations, int genes, int deSets, int deSetSize)
{
    std::ostringstream os;
    os << "simulations: " << simulations << "\ngenes: " << genes
       << "\nslides_ctrl: 8\nslides_trt: 8\nde_sets: " << deSets << "\nde_set_size: " << deSetSize
       << "\nalpha: 0.05\nmean_ctrl: 1.0\nstr_ctrl: 0.5\ncorr_ctrl: 0.0\nmean_trt: 3.0\nmean_diff_trt: 1.0"
          "\nstd_trt: 0.5\ncorr_trt: 0.0\nseed1: 12\nseed2: 34\nseed3: 56\nseed4: 78\n";
    return os.str();
}

// A search parameter file, small settings by default.
struct SearchFile {
    int set_size = 3;
    int sets = 3;
    int subsamples = 10;
    // Written for both groups, as is `chosen_slides`.
    int used_slides = 4;
    int stage1_method = 1;
    int stage1_searches = 20;
    int stage1_starts = 1;
    int stage1_ini = 200;
    int stage1_stages = 30;
    int stage2_method = 1;
    int stage2_searches = 300;
    int stage2_starts = 4;
    int stage2_ini = 200;
    int stage2_stages = 30;
    int cross_validations = 10;
    double exponent = 1.0;
    // Stage 2 increments by set position; Text() fills in missing ones and ignores those beyond
    // `sets`.
    std::vector<double> increments;
    int chosen_slides = 4;
    int permutations = 4;
    int permutation_sets = 2;

    std::string Text() const
    {
        std::ostringstream os;
        // Settings without a field are constants in the text. To change one with Replaced, include
        // its stage prefix, since only the first match changes and both stages share key endings.
        os << "set_size: " << set_size << "\nsets: " << sets << "\nremoving_gene_flag: 1\nsubsamples: " << subsamples
           << "\nused_slides_A: " << used_slides << "\nused_slides_B: " << used_slides
           << "\nstage1_search_method: " << stage1_method << "\nstage1_searches/start: " << stage1_searches
           << "\nstage1_starts: " << stage1_starts
           << "\nstage1_initial_rate: 0.95\nstage1_IniTransitions: " << stage1_ini
           << "\nstage1_size_factor: 0.2\nstage1_stages: " << stage1_stages
           << "\nstage1_increment: 1.0\nstage1_con._events: 2\nstage1_tolerance: 0.001\nstage2_search_method: "
           << stage2_method << "\nstage2_searches/start: " << stage2_searches << "\nstage2_starts: " << stage2_starts
           << "\nstage2_initial_rate: 0.95\nstage2_IniTransitions: " << stage2_ini
           << "\nstage2_size_factor: 0.5\nstage2_stages: " << stage2_stages << "\nstage2_increments:";
        // With sets = 3 and increments {0.5} this writes " 0.5 0.8 0.8".
        for (int i = 0; i < sets; ++i) os << " " << (i < static_cast<int>(increments.size()) ? increments[i] : 0.8);
        os << "\nstage2_con._events: 2\nstage2_tolerance: 0.001\ncross_validations: " << cross_validations
           << "\ncross_validation_level: 1\ncross_frequency: 1\nchosen_slides_from_A: " << chosen_slides
           << "\nchosen_slides_from_B: " << chosen_slides << "\npermutations: " << permutations
           << "\ntesting_method: 1\nexponent: " << exponent
           << "\npermutation_increment: 0.95\npermutation_sets: " << permutation_sets
           << "\nseed1: 12\nseed2: 34\nseed3: 56\nseed4: 78\n";
        return os.str();
    }
};

// 40 genes on 4 + 3 slides, and a search whose pool of candidate genes (4
// subsamples of 5 genes) is too small for 6 sets of 5: on these data set 4
// shares genes with set 3, sets 5 and 6 are not found, and every
// permutation's pool runs short of its 4 sets. The slide fields (5) are
// above both groups, so each draw takes 2 and 1 slides.
inline std::string ShortPoolData() { return PlantedData(40, 4, 3, {5, 8, 13}, 3.0, true); }
inline SearchFile ShortPoolSearch()
{
    SearchFile ui;
    ui.set_size = 5;
    ui.sets = 6;
    ui.subsamples = 4;
    ui.used_slides = 5;
    ui.chosen_slides = 5;
    ui.permutations = 3;
    ui.permutation_sets = 4;
    return ui;
}

}  // namespace testsupport

#endif
