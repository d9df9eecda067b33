#ifndef ORVEX_API_WMERGE_H
#define ORVEX_API_WMERGE_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

struct CWShard;

// What a merge is asked for: the title, the task files of its shards, and
// the --set and --simulation-set settings the shards' runs took.
struct CWMergeRequest {
    std::string title;
    std::vector<std::string> shardFiles;
    std::vector<std::string> sets;            // NAME=VALUE, in order
    std::vector<std::string> simulationSets;  // NAME=VALUE, in order
    std::vector<std::string> commandLine;     // for the run record, the program's name first
};

// The final reports of a per-task run from the task files of its shards,
// byte-identical to those of one uninterrupted run: of an analysis
// TITLE_Original.txt, TITLE_permutation.txt and TITLE_Report.txt (with its
// tables, page and run record), of a study its summary TITLE_report.txt.
// Every task file must be whole (its #sha256 line) and sound, the shards of
// one run covering its tasks exactly once, and the parameters merge reads
// (TITLE_UI.txt, for a study also TITLE_simu_UI.txt, each with its settings)
// those the shards were run with. Otherwise what is wrong is named (a file
// and its line, the missing or doubled tasks, the fields that differ), and
// nothing is written.
class CWMerge {
public:
    explicit CWMerge(CWMergeRequest request);

    // Merges, its messages (each "orvex: ..." and a line end) on `messages`:
    // 0 when the files are written, 1 when the merge is refused. A classic
    // refusal of the data or parameter files is thrown as CWException (its
    // text for standard output), a failed write of a report as CWFatalStop
    // (its message said, the shards kept).
    int Run(std::ostream& messages) const;

private:
    CWMergeRequest request;
};

// The checks merge makes of the task files it has parsed, on the shards
// alone (the files are named by the names given). Why shard b is not of the
// run of shard a, with the fields that differ ("parameters: TITLE_UI.txt sets
// (3 in a.tsv, 2 in b.tsv)", "seeds", ...); empty when it is.
std::string MergeShardOfAnotherRun(const std::string& title, const std::string& aName, const CWShard& a,
                                   const std::string& bName, const CWShard& b);
// The shards (indices into shards) in task order when together they hold
// every task 1..tasks exactly once; otherwise the tasks that are in none and
// those in two are named on err, and order is empty. Works on the ranges
// alone: nothing is allocated for the number of tasks a header declares.
bool MergeShardsCover(const std::vector<std::string>& names, const std::vector<const CWShard*>& shards, long long tasks,
                      std::vector<std::size_t>& order, std::ostream& err);

#endif
