#ifndef ORVEX_SEARCH_WBRANTUSERI_H
#define ORVEX_SEARCH_WBRANTUSERI_H

#include <iosfwd>
#include <string>

#include "data/WVector.h"

// The search parameters, named after the labels of the parameter file and
// kept in the file's order. No range or consistency checks.
class CWBrantUserI {
public:
    CWBrantUserI();

    // Label of the first field the last extraction could not read, as the
    // file spells it (e.g. "stage1_searches/start:"); empty when every field
    // was read.
    const std::string& FirstUnreadField() const { return firstUnreadField; }

    int set_size;
    int sets;
    int removing_gene_flag;
    int subsamples;
    int used_slides_A;
    int used_slides_B;
    int stage1_search_method;
    int stage1_searches_per_start;
    int stage1_starts;
    double stage1_initial_rate;
    int stage1_IniTransitions;
    double stage1_size_factor;
    int stage1_stages;
    double stage1_increment;
    int stage1_con_events;
    double stage1_tolerance;
    int stage2_search_method;
    int stage2_searches_per_start;
    int stage2_starts;
    double stage2_initial_rate;
    int stage2_IniTransitions;
    double stage2_size_factor;
    int stage2_stages;
    CWVector<double> stage2_increments;  // elements 1..sets
    int stage2_con_events;
    double stage2_tolerance;
    int cross_validations;
    int cross_validation_level;
    int cross_frequency;
    int chosen_slides_from_A;
    int chosen_slides_from_B;
    int permutations;
    int testing_method;
    double exponent;
    double permutation_increment;
    int permutation_sets;
    int seed1;
    int seed2;
    int seed3;
    int seed4;

private:
    friend std::istream& operator>>(std::istream& is, CWBrantUserI& ui);
    std::string firstUnreadField;
};

// Reads label/value pairs in the fixed order; labels are any words and are
// not compared. After `sets` increments follow the stage2_increments label.
// A field that cannot be read keeps its value, and so does every later one;
// the first of them is remembered (FirstUnreadField). A negative `sets`
// leaves no increment and counts as "stage2_increments:" not read. The
// increments always end up as many as `sets` (none when negative), even when
// the file ends before them: those beyond the earlier length start at 0.8,
// earlier ones keep their values until read.
std::istream& operator>>(std::istream& is, CWBrantUserI& ui);

// One field per line, the label right-aligned in 24 columns, "\r\n" line
// ends; the increments each after one blank. Reads back as a parameter file.
std::ostream& operator<<(std::ostream& os, const CWBrantUserI& ui);

#endif
