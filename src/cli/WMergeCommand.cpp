#include "cli/WMergeCommand.h"

#include <iostream>
#include <memory>

#include "parallel/WShard.h"
#include "parallel/WShardRun.h"
#include "report/WReportObservers.h"
#include "report/WRunRecord.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "simulation/WSSimulation.h"
#include "support/WAtomicFile.h"
#include "support/WSha256.h"

namespace {

struct Loaded {
    std::string name;
    CWShard shard;
};

// Why shard b is not of the same run as shard a, empty when it is.
std::string Foreign(const CWShard& a, const CWShard& b)
{
    std::string differs = a.identity.Differs(b.identity);
    if (!differs.empty()) return differs;
    if (a.seeds != b.seeds) return "seeds";
    if (a.parameterLines != b.parameterLines) return "parameters";
    if (a.genes != b.genes || a.statistics != b.statistics) return "tested sets";
    if (a.plantedSets != b.plantedSets || a.plantedSetSize != b.plantedSetSize) return "planted sets";
    return std::string();
}

std::string Range(long long first, long long last)
{
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Every task 1..tasks in exactly one shard; otherwise the message names the
// tasks that are in none and those in two.
bool Covered(const std::vector<Loaded>& shards, long long tasks, std::vector<const Loaded*>& owner)
{
    owner.assign(static_cast<std::size_t>(tasks) + 1, nullptr);
    bool ok = true;
    for (const Loaded& l : shards)
        for (long long t = l.shard.first; t <= l.shard.last; ++t) {
            const Loaded*& o = owner[static_cast<std::size_t>(t)];
            if (o) {
                long long end = t;
                while (end + 1 <= l.shard.last && end + 1 <= o->shard.last) ++end;
                std::cerr << "orvex: merge: tasks " << Range(t, end) << " are in both " << o->name << " and " << l.name
                          << std::endl;
                ok = false;
                t = end;
                continue;
            }
            o = &l;
        }
    for (long long t = 1; t <= tasks; ++t) {
        if (owner[static_cast<std::size_t>(t)]) continue;
        long long end = t;
        while (end + 1 <= tasks && !owner[static_cast<std::size_t>(end + 1)]) ++end;
        std::cerr << "orvex: merge: tasks " << Range(t, end) << " are in no shard" << std::endl;
        ok = false;
        t = end;
    }
    return ok;
}

int MergeAnalysis(const std::string& title, const std::vector<Loaded>& shards, const std::vector<const Loaded*>& owner,
                  const std::vector<std::string>& commandLine)
{
    const CWShard& first = shards.front().shard;
    const int mode = first.identity.kind == "analysis 0" ? 0 : 2;
    const std::string dataName = title + ".marr";
    if (Sha256OfFile(dataName) != first.identity.data) {
        std::cerr << "orvex: " << dataName << ": not the data file the shards were run on (its SHA-256 differs)"
                  << std::endl;
        return 1;
    }
    auto search = std::make_unique<CWBrantSearch>();
    search->ReadData(title.c_str(), mode);
    if (EchoHash(search->Parameters()) != first.identity.parameters) {
        std::cerr << "orvex: " << title << "_UI.txt: not the search parameters the shards were run with" << std::endl;
        return 1;
    }
    // The tables, page and run record of the run, as an uninterrupted one writes them.
    CWRunObservers observers;
    CWRunFacts facts;
    facts.commandLine = commandLine;
    facts.mode = mode;
    facts.perTask = true;
    facts.quiet = true;
    AddReportObservers(observers, title, facts);
    search->SetObserver(&observers);
    search->RestoreTestedSets(first.setSize, first.genes, first.statistics);
    search->OutputOriginal();
    observers.OriginalDone(*search);
    for (long long t = 1; t <= first.identity.tasks; ++t) {
        const CWShard& s = owner[static_cast<std::size_t>(t)]->shard;
        const double outcome = s.outcomes[static_cast<std::size_t>(t - s.first)];
        search->CountPermutation(outcome);
        observers.PermutationDone(*search, static_cast<int>(t), outcome);
    }
    if (first.identity.tasks > 0) search->OutputPermuted();
    search->Save();
    return 0;
}

int MergeStudy(const std::string& title, const std::vector<Loaded>& shards, const std::vector<const Loaded*>& owner)
{
    const CWShard& first = shards.front().shard;
    CWSSimulation evaluation(first.plantedSets, first.plantedSetSize);
    evaluation.Start();
    for (long long t = 1; t <= first.identity.tasks; ++t) {
        const CWShard& s = owner[static_cast<std::size_t>(t)]->shard;
        evaluation.Apply(s.scores[static_cast<std::size_t>(t - s.first)]);
    }
    if (first.identity.tasks > 0) WriteStudyReport(title + "_report.txt", evaluation);
    return 0;
}

}  // namespace

int RunMerge(const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        std::cerr << "orvex: merge takes the title and at least one task file: orvex merge TITLE SHARD..." << std::endl;
        return 2;
    }
    const std::string& title = args[0];
    std::vector<Loaded> shards;
    for (std::size_t k = 1; k < args.size(); ++k) {
        std::string text;
        if (!ReadWholeFile(args[k], text)) {
            std::cerr << "orvex: " << args[k] << ": no such task file" << std::endl;
            return 1;
        }
        Loaded l{args[k], {}};
        std::string error;
        if (!CWShard::Parse(text, l.shard, error)) {
            std::cerr << "orvex: " << args[k] << ": " << error << std::endl;
            return 1;
        }
        if (!shards.empty()) {
            const std::string foreign = Foreign(shards.front().shard, l.shard);
            if (!foreign.empty()) {
                std::cerr << "orvex: " << args[k] << ": a shard of another run than " << shards.front().name
                          << " (other " << foreign << ")" << std::endl;
                return 1;
            }
        }
        shards.push_back(std::move(l));
    }
    const long long tasks = shards.front().shard.identity.tasks;
    for (const Loaded& l : shards)
        if (l.shard.last > tasks) {
            std::cerr << "orvex: " << l.name << ": tasks beyond the run's " << tasks << std::endl;
            return 1;
        }
    std::vector<const Loaded*> owner;
    if (!Covered(shards, tasks, owner)) return 1;
    if (shards.front().shard.identity.kind == "study") return MergeStudy(title, shards, owner);
    std::vector<std::string> commandLine = {"orvex", "merge"};
    commandLine.insert(commandLine.end(), args.begin(), args.end());
    return MergeAnalysis(title, shards, owner, commandLine);
}
