#ifndef ORVEX_PARALLEL_WSHARD_H
#define ORVEX_PARALLEL_WSHARD_H

#include <array>
#include <string>
#include <vector>

#include "parallel/WCheckpoint.h"
#include "simulation/WSSimulation.h"

// TITLE_tasks_FIRST-LAST.tsv: what one shard of a per-task run found, for a
// merge. Header lines start with "#": the run's identity (kind, layout, the
// SHA-256 of the data file or of the simulation parameters, that of the
// search parameters), the seeds, the parameters as used (one "#parameter"
// line each, as their echo writes them), and in an analysis the tested sets
// of the search on the data as labelled (statistic as the bits of its double
// and in decimal, then the genes). Then a header row and one row per task: a
// permutation's outcome (bits and decimal), or a simulation's score (the
// summary's inputs). Doubles are written as the 16 hexadecimal digits of
// their bits. The last line is "#sha256", a tab and the SHA-256 of every
// byte before it, so that a changed or cut file is known as such.
struct CWShard {
    CWRunIdentity identity;
    std::array<int, 4> seeds{};  // the run's seed1 .. seed4
    std::vector<std::string> parameterLines;
    int setSize = 0;
    std::vector<std::vector<int>> genes;  // tested set k's genes at k - 1
    std::vector<double> statistics;
    int plantedSets = 0;  // a study: the summary's sizes
    int plantedSetSize = 0;
    long long first = 0;
    long long last = 0;
    std::vector<double> outcomes;              // an analysis: of first..last
    std::vector<CWSSimulation::Score> scores;  // a study: of first..last
    long long firstRowLine = 0;                // the line of task first's row, as Parse found it

    std::string Text() const;
    // False, with the line and what is wrong, for text that is not a whole
    // shard as Text writes it: its header, every row (an outcome's decimal
    // is that of its bits; a score has the planted sets' and genes' flags),
    // and the closing #sha256 line, which must hold the hash of the lines
    // before it. Nothing is allocated from a count the text declares before
    // the rows that count are read.
    static bool Parse(const std::string& text, CWShard& shard, std::string& error);
    // A study: "line N: what is wrong" for the first score that no
    // simulation of data sets of genesInData genes with these planted sets
    // can give (flags 0 or 1, totals and rates that agree with the flags);
    // empty when every one can.
    std::string ScoreProblem(int genesInData) const;
};

#endif
