/*
 * Joins the task files of a run that was split into shards and writes the reports of the whole.
 * Merge locks the title, parses every shard, holds each against the first and has MergeShardsCover
 * put them in task order without gap or overlap. The kind of the first shard then picks MergeStudy
 * or MergeAnalysis. Both read the parameters again, refuse when these are not the shards' own, and
 * only then replay the stored results in task order. Refusals give a message and status 1, while a
 * CWFatalStop passes on to the caller.
 */
#include "api/WMerge.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>

#include "api/WRunSettings.h"
#include "api/WTitleFiles.h"
#include "api/WTitleInputs.h"
#include "data/WParameterReader.h"
#include "data/WParameterSetting.h"
#include "parallel/WShard.h"
#include "parallel/WShardRun.h"
#include "report/WReportObservers.h"
#include "report/WRunRecord.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "search/WRunObserver.h"
#include "simulation/WSSimulation.h"
#include "simulation/WSimulationUserI.h"
#include "support/WAtomicFile.h"
#include "support/WOutput.h"

namespace {

// A parsed shard with the file name that messages give for it. Merge's vector owns these, and the
// ordered lists hold pointers into that vector.
struct Loaded {
    std::string name;
    CWShard shard;
};

using Request = CWMergeRequest;

// The label of an echo line without blanks, '#' and colon, and its value
// with single blanks: "stage2_increments", "0.8 0.8".
void LabelAndValue(const std::string& line, std::string& label, std::string& value)
{
    // "#sets: 3   4" gives the label "sets" and the value "3 4". A line without a colon gives its
    // first word as the label and an empty value.
    const std::size_t colon = line.find(':');
    std::istringstream labelWords(line.substr(0, colon));
    labelWords >> label;
    if (!label.empty() && label[0] == '#') label.erase(0, 1);
    value.clear();
    if (colon == std::string::npos) return;
    std::istringstream valueWords(line.substr(colon + 1));
    for (std::string word; valueWords >> word;) value += (value.empty() ? "" : " ") + word;
}

// The parameter files whose echo lines a shard keeps, in order: a study's
// simulation parameters, then the search parameters.
std::vector<std::pair<std::size_t, std::string>> Records(const std::string& title, const std::string& kind)
{
    // Each pair is the index of a record's first echo line and the file it came from. For a study
    // the second index is the number of lines a default CWSimulationUserI echoes, so it holds only
    // while that number does not depend on the values.
    if (kind != "study") return {{0, title + "_UI.txt"}};
    return {{0, title + "_simu_UI.txt"}, {EchoLines(CWSimulationUserI()).size(), title + "_UI.txt"}};
}

// The fields in which two echoes of the same records differ, with both
// values: "t_UI.txt sets (3 in a.tsv, 2 in b.tsv)"; empty when none does.
std::string DifferingFields(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            const std::string& aName, const std::string& bName,
                            const std::vector<std::pair<std::size_t, std::string>>& records)
{
    // With unequal counts the lines no longer pair up by index, so only the counts are told.
    if (a.size() != b.size())
        return "the parameter lines (" + std::to_string(a.size()) + " in " + aName + ", " + std::to_string(b.size()) +
               " in " + bName + ")";
    std::string differs;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        std::string record;
        for (const auto& [from, name] : records)
            if (k >= from) record = name;
        std::string label, aValue, bLabel, bValue;
        LabelAndValue(a[k], label, aValue);
        LabelAndValue(b[k], bLabel, bValue);
        differs += (differs.empty() ? "" : ", ") + record + " " + label + " (" + aValue + " in " + aName + ", " +
                   bValue + " in " + bName + ")";
    }
    return differs;
}

// A single task is written "5", several "5-9".
std::string Range(long long first, long long last)
{
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

std::string Foreign(const std::string& title, const Loaded& a, const Loaded& b)
{
    return MergeShardOfAnotherRun(title, a.name, a.shard, b.name, b.shard);
}

// Splits the loaded shards into the parallel lists MergeShardsCover takes and turns the indices it
// returns into pointers. These stay valid only while `shards` does not grow. On false, `ordered`
// is left empty.
bool Covered(const std::vector<Loaded>& shards, long long tasks, std::vector<const Loaded*>& ordered, std::ostream& err)
{
    std::vector<std::string> names;
    std::vector<const CWShard*> pointers;
    for (const Loaded& l : shards) {
        names.push_back(l.name);
        pointers.push_back(&l.shard);
    }
    std::vector<std::size_t> order;
    ordered.clear();
    if (!MergeShardsCover(names, pointers, tasks, order, err)) return false;
    for (const std::size_t k : order) ordered.push_back(&shards[k]);
    return true;
}

// The parameters this merge took against those the shards were run with;
// false, after naming the fields that differ, when they are not the same.
bool SameParameters(const Request& request, const Loaded& shard, const std::vector<std::string>& lines,
                    std::ostream& err)
{
    // The shard's lines come first and the merge's second, so the message gives each value under
    // the shard's file name or under "merge".
    const std::string fields = DifferingFields(shard.shard.parameterLines, lines, shard.name, "merge",
                                               Records(request.title, shard.shard.identity.kind));
    if (fields.empty()) return true;
    err << "orvex: merge: the parameters merge read are not those the shards were run with: " << fields
        << "; give merge the --set and --simulation-set options the shards were run with" << std::endl;
    return false;
}

// A file of the merge that cannot be written (its message said): the merge
// changes no shard, so the same command writes every file again.
void SayShardsKept(std::ostream& err)
{
    err << "orvex: merge: the task files are left as they are: once the files can be written, the same "
           "command merges them again"
        << std::endl;
}

// Rebuilds the search from the title's inputs, puts the tested sets back from the first shard and
// feeds it the stored outcomes as if the permutations were running now. Checking the first shard
// is enough here, because Merge has already compared the others with it.
int MergeAnalysis(const Request& request, const std::vector<const Loaded*>& ordered, std::ostream& err)
{
    const std::string& title = request.title;
    const Loaded& loaded = *ordered.front();
    const CWShard& first = loaded.shard;
    int mode = 0;
    CWRunIdentity::AnalysisMode(first.identity.kind, mode);  // Parse took only kinds it reads
    const std::string dataName = title + ".marr";
    // The title's inputs, each read once: the search, the tables, the page
    // and the run record take these values.
    const CWRunInputs inputs = CWTitleInputs::Read(title, mode, request.sets, request.simulationSets);
    const std::string& dataHash = inputs.dataSha256;
    // An empty hash stands for a data file that could not be read, which gets its own wording.
    // This comes before the search is built, since outcomes counted on other data would mean
    // nothing.
    if (dataHash != first.identity.data) {
        err << "orvex: " << dataName
            << (dataHash.empty() ? ": cannot be read; the shards were run on it"
                                 : ": not the data file the shards were run on (its SHA-256 differs)")
            << std::endl;
        return 1;
    }
    auto search = std::make_unique<CWBrantSearch>();
    search->UseSettings(request.sets);
    CWTitleInputs::Give(*search, inputs, title, mode);
    if (!SameParameters(request, loaded, EchoLines(search->Parameters()), err)) return 1;
    // The listed parameter lines agree with the merge's by now, so a different hash or task count
    // means that the shard contradicts its own list.
    if (EchoHash(search->Parameters()) != first.identity.parameters ||
        search->GetPermutations() != first.identity.tasks) {
        err << "orvex: " << loaded.name << ": #parameters_sha256 or #tasks is not of the parameters it lists"
            << std::endl;
        return 1;
    }
    // Asked for all the reports together before the first is written, so that one blocked target
    // does not leave a half-renewed set.
    if (!CanWriteAll({title + "_Original.txt", title + "_permutation.txt", title + "_Report.txt", title + "_sets.tsv",
                      title + "_set_genes.tsv", title + "_null.tsv", title + "_run.json", title + ".html"}))
        return 1;
    // The tables, page and run record of the run, as an uninterrupted one writes them.
    CWRunObservers observers;
    CWRunFacts facts;
    facts.commandLine = request.commandLine;
    facts.mode = mode;
    facts.perTask = true;
    facts.quiet = true;
    facts.sets = request.sets;
    facts.simulationSets = request.simulationSets;
    AddReportObservers(observers, title, facts, inputs);
    search->SetObserver(&observers);
    // The sets are taken from the shard, not searched for again. Any shard would do, as
    // MergeShardOfAnotherRun refuses shards whose genes or statistics differ.
    search->RestoreTestedSets(first.setSize, first.genes, first.statistics);
    try {
        search->OutputOriginal();
        observers.OriginalDone(*search);
        // The shards are in order and cover the tasks once each, so t runs from 1 to the last task
        // without gap or repeat, and the observers see the permutations in sequence.
        for (const Loaded* l : ordered)
            for (long long t = l->shard.first; t <= l->shard.last; ++t) {
                // Outcomes are stored from the shard's own first task: in a shard of tasks
                // 101-200, task 103 is at index 2.
                const double outcome = l->shard.outcomes[static_cast<std::size_t>(t - l->shard.first)];
                search->CountPermutation(outcome);
                observers.PermutationDone(*search, static_cast<int>(t), outcome);
            }
        search->OutputPermuted();
        search->Save();
    } catch (const CWFatalStop&) {
        // The stop is passed on after the message, so the caller still ends the run as it does for
        // other fatal stops.
        SayShardsKept(err);
        throw;
    }
    return 0;
}

// A parameter file as a run takes it: read, its warnings reported, then the
// settings applied; false, after the message, when a value is refused.
template <class Record>
bool ReadParameters(const std::string& fileName, const std::vector<std::string>& settings, const char* option,
                    Record& record, bool& found, std::ostream& err)
{
    // `found` is set before any return, and a missing file is no failure here: the settings are
    // then applied to the record as it stands, and the caller decides whether the file was
    // required. Warnings are printed even when a refusal follows.
    const CWParameterFileRead read = ReadParameterFile(fileName, record);
    found = read.found;
    for (const std::string& warning : read.warnings) err << warning << '\n';
    if (!read.refusal.empty()) {
        err << read.refusal << std::endl;
        return false;
    }
    const std::string refused = ApplySettings(record, settings, option);
    if (refused.empty()) return true;
    err << "orvex: " << refused << std::endl;
    return false;
}

// A study's shards hold scores instead of permutation outcomes, so no data file is read and one
// report is written. `shards` is in the order given and serves the checks; `ordered` is in task
// order and serves the replay.
int MergeStudy(const Request& request, const std::vector<Loaded>& shards, const std::vector<const Loaded*>& ordered,
               std::ostream& err)
{
    const std::string& title = request.title;
    const Loaded& loaded = *ordered.front();
    const CWShard& first = loaded.shard;
    // The simulation parameters and those of the analyses, as the study read them.
    CWSimulationUserI ui;
    const std::string simulationName = title + "_simu_UI.txt";
    bool found = false;
    if (!ReadParameters(simulationName, request.simulationSets, "--simulation-set", ui, found, err)) return 1;
    // A study can do without this file, so its absence is only told. The number shown already
    // includes the --simulation-set options. The search parameters below are required.
    if (!found)
        err << "orvex: " << simulationName << ": no such file; the default simulation parameters (" << ui.simulations
            << " simulations) are in use" << std::endl;
    CWBrantUserI search;
    const std::string searchName = title + "_UI.txt";
    if (!ReadParameters(searchName, request.sets, "--set", search, found, err)) return 1;
    if (!found) {
        err << "orvex: " << searchName << ": no such file; the shards' analyses were run with it" << std::endl;
        return 1;
    }
    // Simulation lines first, then search lines: the order Records assumes. Swapped, the lines
    // would not match the shard's, and the differences would be put down to the wrong file.
    std::vector<std::string> lines = EchoLines(ui);
    for (const std::string& line : EchoLines(search)) lines.push_back(line);
    if (!SameParameters(request, loaded, lines, err)) return 1;
    // For a study, identity.data holds the hash of the simulation parameters, as there is no data
    // file to hash. The planted sets are checked too, because the evaluation below is built from
    // the shard's numbers.
    if (EchoHash(ui) != first.identity.data || EchoHash(search) != first.identity.parameters ||
        ui.simulations != first.identity.tasks || ui.de_sets != first.plantedSets ||
        ui.de_set_size != first.plantedSetSize) {
        err << "orvex: " << loaded.name
            << ": #data_sha256, #parameters_sha256, #tasks or #planted is not of the parameters it lists" << std::endl;
        return 1;
    }
    // Every shard's scores are checked against the number of genes before the report is touched,
    // so a bad shard late in the list cannot spoil a report already begun.
    for (const Loaded& l : shards) {
        const std::string problem = l.shard.ScoreProblem(ui.genes);
        if (!problem.empty()) {
            err << "orvex: " << l.name << ": " << problem << std::endl;
            return 1;
        }
    }
    const std::string reportName = title + "_report.txt";
    if (!CanWriteAll({reportName})) return 1;
    CWSSimulation evaluation(first.plantedSets, first.plantedSetSize);
    evaluation.Start();
    // Scores are applied in task order, whatever the order of the files on the command line.
    for (const Loaded* l : ordered)
        for (const CWSSimulation::Score& score : l->shard.scores) evaluation.Apply(score);
    try {
        WriteStudyReport(reportName, evaluation);
    } catch (const CWFatalStop&) {
        SayShardsKept(err);
        throw;
    }
    return 0;
}

// Settings are checked before the title is locked, and the lock is held until this function
// returns, so it covers reading the shards as well as writing the reports. The request must name
// at least one shard file, which CWMerge::Run sees to.
int Merge(const Request& request, std::ostream& err)
{
    const std::string refusedSetting = CWRunSettings::RefusedSetting(request.sets, request.simulationSets);
    if (!refusedSetting.empty()) {
        err << "orvex: " << refusedSetting << std::endl;
        return 1;
    }
    // The reports of the title, written by no other run at the same time.
    const std::unique_ptr<CWTitleLock> lock = CWTitleFiles::LockTitle(request.title);
    // A warning of the lock does not stop the merge; only a refusal does.
    if (!lock->Warning().empty()) err << "orvex: " << lock->Warning() << std::endl;
    if (lock->IsRefused()) {
        err << "orvex: " << lock->Refusal() << std::endl;
        return 1;
    }
    std::vector<Loaded> shards;
    for (const std::string& name : request.shardFiles) {
        std::string text;
        if (!ReadWholeFile(name, text)) {
            err << "orvex: " << name << ": no such task file" << std::endl;
            return 1;
        }
        Loaded l{name, {}};
        std::string error;
        if (!CWShard::Parse(text, l.shard, error)) {
            err << "orvex: " << name << ": " << error << std::endl;
            return 1;
        }
        // Comparing with the first shard alone is enough: shards that all agree with it agree with
        // one another. The first is the reference, so when it is the odd one out, the message
        // names the second file as foreign.
        if (!shards.empty()) {
            const std::string foreign = Foreign(request.title, shards.front(), l);
            if (!foreign.empty()) {
                err << "orvex: " << name << ": a shard of another run than " << shards.front().name << " (other "
                    << foreign << ")" << std::endl;
                return 1;
            }
        }
        shards.push_back(std::move(l));
    }
    // Filled only now that `shards` has its final size, since another push_back could move the
    // elements these pointers refer to.
    std::vector<const Loaded*> ordered;
    if (!Covered(shards, shards.front().shard.identity.tasks, ordered, err)) return 1;
    if (shards.front().shard.identity.kind == "study") return MergeStudy(request, shards, ordered, err);
    return MergeAnalysis(request, ordered, err);
}

}  // namespace

// Returns what differs, or an empty text when both shards are of one run. Kind and layout come
// first, because echo lines of different kinds cannot be paired. The parameter lines come before
// the rest of the identity, so that the user reads which field differs and not merely that a hash
// does.
std::string MergeShardOfAnotherRun(const std::string& title, const std::string& aName, const CWShard& a,
                                   const std::string& bName, const CWShard& b)
{
    const CWRunIdentity& x = a.identity;
    const CWRunIdentity& y = b.identity;
    if (x.kind != y.kind || x.layout != y.layout) return x.Differs(y);
    const std::string fields =
        DifferingFields(a.parameterLines, b.parameterLines, aName, bName, Records(title, x.kind));
    if (!fields.empty()) return "parameters: " + fields;
    std::string differs = x.Differs(y);
    if (!differs.empty()) return differs;
    if (a.seeds != b.seeds) return "seeds";
    if (a.genes != b.genes || a.statistics != b.statistics) return "tested sets";
    if (a.plantedSets != b.plantedSets || a.plantedSetSize != b.plantedSetSize) return "planted sets";
    return std::string();
}

// Sorts indices instead of the shards, so that names and shards stay parallel. The scan then goes
// on after a problem, and one call reports every gap and overlap. `order` is filled only when the
// result is true.
bool MergeShardsCover(const std::vector<std::string>& names, const std::vector<const CWShard*>& shards, long long tasks,
                      std::vector<std::size_t>& order, std::ostream& err)
{
    order.clear();
    for (std::size_t k = 0; k < shards.size(); ++k) order.push_back(k);
    // Sorted by first task, then by last. Shards of the same range keep the order they were given
    // in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const CWShard& x = *shards[a];
        const CWShard& y = *shards[b];
        return x.first < y.first || (x.first == y.first && x.last < y.last);
    });
    bool ok = true;
    const auto missing = [&](long long first, long long last) {
        err << "orvex: merge: tasks " << Range(first, last) << " are in no shard: run them (--tasks " << first << "-"
            << last << ") and merge again" << std::endl;
        ok = false;
    };
    long long covered = 0;  // tasks 1..covered are in a shard
    // The shard that reaches furthest so far, which need not be the one just before. After 1-100
    // and 20-30, a shard 90-120 overlaps the first of them, and that is the name to give.
    std::size_t reaching = 0;
    for (const std::size_t k : order) {
        const CWShard& s = *shards[k];
        // With tasks 1-100 covered and a shard that begins at 151, tasks 101-150 are reported.
        if (s.first > covered + 1) missing(covered + 1, s.first - 1);
        // The overlap ends at the shard's own last task or at the covered end, whichever is
        // smaller: with 100 covered, a shard 90-120 gives 90-100 and a shard 20-30 gives 20-30.
        if (s.first <= covered) {
            err << "orvex: merge: tasks " << Range(s.first, std::min(s.last, covered)) << " are in both "
                << names[reaching] << " and " << names[k] << std::endl;
            ok = false;
        }
        // A shard that lies wholly within the covered tasks changes neither value, so `covered`
        // never goes back.
        if (s.last > covered) {
            covered = s.last;
            reaching = k;
        }
    }
    // The loop sees only gaps in front of a shard; tasks after the last one are caught here.
    if (covered < tasks) missing(covered + 1, tasks);
    if (!ok) {
        err << "orvex: merge: nothing is written" << std::endl;
        order.clear();
    }
    return ok;
}

CWMerge::CWMerge(CWMergeRequest request_) : request(std::move(request_)) {}

// Returns 0 when the reports are written and 1 after a refusal. The check for an empty list has to
// stay ahead of Merge, which takes the first shard without asking whether there is one.
int CWMerge::Run(std::ostream& messages) const
{
    if (request.shardFiles.empty()) {
        messages << "orvex: merge takes the title and at least one task file" << std::endl;
        return 1;
    }
    return Merge(request, messages);
}
