#ifndef ORVEX_SEARCH_WBRANTUSERI_H
#define ORVEX_SEARCH_WBRANTUSERI_H

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "data/WParameterReader.h"
#include "data/WParameterRow.h"
#include "data/WVector.h"

// The slides of each group that one draw of a stage takes: `draws` false
// when the stage does no cross-validation (one draw of all slides).
struct CWStageSlides {
    int a = 0;
    int b = 0;
    bool draws = true;
};
struct CWSlidesDrawn {
    CWStageSlides stage1;
    CWStageSlides stage2;
};

// The search parameters, named after the labels of the parameter file and
// kept in the file's order. The record does not print: the last extraction
// leaves what it found for the caller to report.
class CWBrantUserI {
public:
    CWBrantUserI();

    // The value of every stage2_increments element that a file does not set.
    static constexpr double kDefaultIncrement = 0.8;

    // Label of the first field the last extraction could not read, as the
    // file spells it (e.g. "stage1_searches/start:"); empty when every field
    // was read.
    const std::string& FirstUnreadField() const { return notes.firstUnread; }
    // The value the last extraction refused, e.g. `line 3: "sets:" takes a
    // whole number, found "3.7"`; empty when every value found was taken.
    const std::string& Refusal() const { return notes.refusal; }
    // Labels other than the expected ones, a negative `sets`, an early end.
    const std::vector<std::string>& Warnings() const { return notes.warnings; }
    // The values the search cannot work with on a data set of `genes` genes,
    // each as a line naming the field and the range it needs: set_size
    // outside 1..genes, a negative subsamples or cross_validations, no
    // subsample, no start for a stage searched by descent, a negative
    // permutations (none is run), a testing_method other than 1 (the one
    // method, whatever the value), and a delta of the permuted runs'
    // annealing (stage1_increment x permutation_increment) in (-1, 0], whose
    // temperature does not fall. The run goes on with them.
    std::vector<std::string> Problems(int genes) const;
    // The values as a run uses them. Refused: where permuted runs anneal, a
    // delta of their annealing at most -1 (or not a number), outside the
    // domain of its cooling step ln(1 + delta) / 3 (the temperature becomes
    // not a number and the permuted searches stop searching); with
    // `seedsUsed` (the run seeds its generator with these seeds, as an
    // analysis does and a study does not), seeds that leave the generator's
    // table all zeros. Warned about: the Problems, then with `seedsUsed` the
    // seeds outside the generator's ranges.
    CWValueCheck Check(int genes, bool seedsUsed) const;
    // Whether permuted runs anneal in some stage.
    bool PermutedAnnealing() const;
    // Whether the search descends in stage 1 (stage 2) under these methods.
    bool DescentInStage1() const;
    bool DescentInStage2() const;
    // The slides drawn per group on groups of slidesA and slidesB slides, as
    // the search's cross-validations take used_slides_A/B (stage 1) and
    // chosen_slides_from_A/B (stage 2, where cross_validation_level -1 takes
    // every slide in one draw); a count below 0 draws none.
    CWSlidesDrawn SlidesDrawn(int slidesA, int slidesB) const;

    // Sets the field named by its label without the colon
    // ("stage1_searches/start"), the value taken as the file's reader takes
    // it; "stage2_increments" takes `sets` numbers separated by commas, and
    // setting `sets` resizes the increments as reading does. Returns "" when
    // the value is taken, else what is wrong (the record is then unchanged).
    std::string Set(const std::string& name, const std::string& value);
    // What Set would refuse on any file: an unknown name or a value that is
    // not taken. The count of increments is not checked (it depends on the
    // `sets` of the file).
    static std::string CheckSetting(const std::string& name, const std::string& value);
    // The names Set takes, in the file's order.
    static std::vector<std::string> Names();
    // Every field in the file's order: its label, run-record name, value,
    // default, ceiling and meaning. The reader, the writer and Set go by it.
    static std::span<const CWParameterRow<CWBrantUserI>> Fields();
    // Calls whole on every int field and real on every double field, in the
    // file's order; the increments, which are neither, are left to the caller.
    void ForEachValue(const std::function<void(int&)>& whole, const std::function<void(double&)>& real);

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
    CWParameterNotes notes;
};

// Reads label/value pairs in the fixed order; a label other than the expected
// one is a warning, its value is taken by position. After `sets` increments
// follow the stage2_increments label. A value is taken when `>>` reads its
// whole token ("1e3" is no int); one that is not, or set_size, sets,
// subsamples or cross_validations above kMaxParameterCount, is the refusal:
// it and every later field keep their values. So do the fields after an early
// end, the first of which a warning names (FirstUnreadField names the first
// field not read either way). A negative `sets` leaves no increment, warns,
// and counts as "stage2_increments:" not read. The increments always end up
// as many as `sets` (none when negative), even when the file ends before
// them: those beyond the earlier length start at 0.8, earlier ones keep their
// values until read. The stream's failbit is set when a field was not read.
std::istream& operator>>(std::istream& is, CWBrantUserI& ui);

// The line for standard error after "No such file: TITLE_UI.txt": which
// command writes the file, `orvex: TITLE_UI.txt: "orvex params TITLE" writes
// one with the default parameters`, the title quoted for the shell when it
// needs it (and after "--" when it begins with '-').
std::string MissingSearchParametersLine(const std::string& title);

// One field per line, the label right-aligned in 24 columns, "\r\n" line
// ends; the increments each after one blank. Reads back as a parameter file.
std::ostream& operator<<(std::ostream& os, const CWBrantUserI& ui);

// The plain form, as orvex params writes it (PlainParameterText): one
// "label: value" line per field, "\n" line ends, the increments after
// single blanks.
std::string PlainText(const CWBrantUserI& ui);

#endif
