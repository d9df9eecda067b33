// Fuzz target of the task-file parser and of the checks merge makes of the
// task files it read. The input is one task file or several one after
// another (each ends after its "#sha256" line), as merge takes them: each is
// parsed until one is refused, as it is and, when refused, with its #sha256
// line made again for the lines before it (so that a changed file reaches
// the checks after the hash); the second and later are checked to be of
// the run of the first, then all of them to cover its tasks once, and a
// study's scores against data sets of a few sizes. Whatever the parser takes
// must write back (Text) to a file that it takes again with the same fields,
// bit for bit, and that writes back to the same text. The seeds in
// fuzz/corpus/shard are the task files that `--streams per-task --tasks`
// wrote for small runs, whole and split into two shards: an analysis of 6
// permutations on labelled data (`t`) and on unlabelled data (`2 t`), on the
// data set and search parameters of the checkpoint target's seeds, and a
// study (`1 s`) of 4 simulations of 12 genes on 4 + 4 slides with one
// planted set of 2; also two shards that overlap, and a study's shard with a
// flag of 2 (its hash made again) that the merge's score check refuses.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzRoundTrip.h"
#include "api/WMerge.h"
#include "parallel/WShard.h"
#include "support/WSha256.h"

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first field in which two shards differ, empty when none does.
std::string Differs(const CWShard& a, const CWShard& b)
{
    if (!a.identity.Differs(b.identity).empty()) return "identity: " + a.identity.Differs(b.identity);
    if (a.seeds != b.seeds) return "seeds";
    if (a.parameterLines != b.parameterLines) return "parameter lines";
    if (a.setSize != b.setSize || a.genes != b.genes) return "tested sets";
    if (!SameBits(a.statistics, b.statistics)) return "statistics";
    if (a.plantedSets != b.plantedSets || a.plantedSetSize != b.plantedSetSize) return "planted sets";
    if (a.first != b.first || a.last != b.last) return "range";
    if (!SameBits(a.outcomes, b.outcomes)) return "outcomes";
    if (a.scores.size() != b.scores.size()) return "number of scores";
    for (std::size_t k = 0; k < a.scores.size(); ++k) {
        const CWSSimulation::Score& x = a.scores[k];
        const CWSSimulation::Score& y = b.scores[k];
        if (x.sets != y.sets || x.genes != y.genes || x.allSets != y.allSets || x.allGenes != y.allGenes ||
            !SameBits(x.proportion1, y.proportion1) || !SameBits(x.proportion2, y.proportion2))
            return "score " + std::to_string(k + 1);
    }
    if (a.firstRowLine != b.firstRowLine) return "the line of the first row";
    return std::string();
}

// The task files of the input: each ends after a line that starts with
// "#sha256"; what follows the last is one more.
std::vector<std::string> Files(const std::string& input)
{
    std::vector<std::string> files;
    std::size_t start = 0;
    while (start < input.size() && files.size() < 8) {
        std::size_t hash = input.compare(start, 7, "#sha256") == 0 ? start : input.find("\n#sha256", start);
        if (hash == std::string::npos) break;
        if (hash != start) ++hash;
        const std::size_t end = input.find('\n', hash);
        const std::size_t stop = end == std::string::npos ? input.size() : end + 1;
        files.push_back(input.substr(start, stop - start));
        start = stop;
    }
    if (start < input.size() && files.size() < 8) files.push_back(input.substr(start));
    return files;
}

// The task file with its #sha256 line (the last line, when it is one) made
// again for the lines before it.
std::string Rehashed(const std::string& file)
{
    const std::size_t end = !file.empty() && file.back() == '\n' ? file.size() - 1 : file.size();
    const std::size_t before = end == 0 ? std::string::npos : file.rfind('\n', end - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    if (file.compare(start, 7, "#sha256") != 0) return file;
    const std::string body = file.substr(0, start);
    return body + "#sha256\t" + Sha256Hex(body) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    std::vector<std::string> names;
    std::vector<CWShard> shards;
    for (const std::string& file : Files(input)) {
        CWShard shard;
        std::string error;
        if (!CWShard::Parse(file, shard, error)) {
            shard = CWShard();  // a part-read shard is not taken
            if (!CWShard::Parse(Rehashed(file), shard, error)) break;
        }
        const std::string text = shard.Text();
        CWShard again;
        if (!CWShard::Parse(text, again, error))
            fuzz::Failure("shard", "the task file written again is refused: " + error, text);
        const std::string differs = Differs(shard, again);
        if (!differs.empty())
            fuzz::Failure("shard", "the task file written again reads back to other " + differs, text);
        if (again.Text() != text)
            fuzz::Failure("shard", "the task file written again writes another text", text, again.Text());
        names.push_back("shard" + std::to_string(names.size() + 1) + ".tsv");
        shards.push_back(std::move(shard));
    }
    if (shards.empty()) return 0;
    // Merge stops at the first shard of another run.
    std::size_t taken = 1;
    while (taken < shards.size() &&
           MergeShardOfAnotherRun("fuzz", names[0], shards[0], names[taken], shards[taken]).empty())
        ++taken;
    names.resize(taken);
    shards.resize(taken);
    std::vector<const CWShard*> pointers;
    for (const CWShard& shard : shards) pointers.push_back(&shard);
    std::ostringstream messages;
    std::vector<std::size_t> order;
    const bool covered = MergeShardsCover(names, pointers, shards[0].identity.tasks, order, messages);
    if (covered && order.size() != shards.size())
        fuzz::Failure("shard", "the shards cover the run, but not in an order of them all", messages.str());
    if (!covered && !order.empty())
        fuzz::Failure("shard", "the shards do not cover the run, yet an order is given", "");
    if (shards[0].identity.kind == "study")
        for (const CWShard& shard : shards)
            for (const int genes : {0, 12, 1000, INT_MAX}) messages << shard.ScoreProblem(genes);
    return 0;
}
