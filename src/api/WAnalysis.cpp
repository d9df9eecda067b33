/*
 * Runs one analysis on a matrix held in memory, from refusing bad input to returning tables and a
 * JSON run record. Run first settles the layout and thread count, then checks the input's shape,
 * the names and design, and the parameters, so that a refusal comes before a search object exists.
 * The checked column order then steers everything later: it feeds the values to the search,
 * control first, and puts the sample names of the result in the same order. Observers attached to
 * the search gather each permutation's outcome while it runs, and the result is read from the
 * search and the collector afterwards. Refusals are thrown as CWApiError, while warnings go to the
 * message stream and do not end the run.
 */
#include "api/WAnalysis.h"

#include <cmath>
#include <memory>
#include <new>

#include "api/WAnalysisRun.h"
#include "api/WApiError.h"
#include "api/WDesignCheck.h"
#include "api/WMemorySearch.h"
#include "api/WRunGuard.h"
#include "data/WMicroArray.h"
#include "data/WParameterSetting.h"
#include "parallel/WTaskSeeds.h"
#include "report/WReportObservers.h"
#include "report/WResultTables.h"
#include "report/WRunRecord.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WOutput.h"
#include "support/WStop.h"
#include "support/WWorkerPool.h"

namespace {

// The permutations' statistics as they are committed.
class NullCollector : public IWRunObserver {
public:
    // Keeps the outcome alone, in call order; the number of entries later serves as the count of
    // committed permutations in the run record.
    void PermutationDone(const CWSearch& search, int permutation, double outcome) override
    {
        (void)search, (void)permutation;
        outcomes.push_back(outcome);
    }
    // Read by Run after the search, through a reference taken before ownership of the collector
    // moves to the observer list.
    std::vector<double> outcomes;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The input's columns in the run's order (control, then treatment); the
// input refused, as a whole, before anything is run.
std::vector<int> CheckedColumns(const CWAnalysisInput& in, int& slidesA, int& slidesB)
{
    // The shape checks come before any indexing: the loops below trust genes, samples and the
    // vector sizes without testing them again.
    if (in.genes < 1 || in.samples < 1)
        throw CWApiError("orvex: the data hold " + std::to_string(in.genes) + " genes and " +
                         std::to_string(in.samples) + " samples; an analysis needs at least one of each");
    if (in.genes > kMaxDataGenes)
        throw CWApiError("orvex: the data hold " + std::to_string(in.genes) + " genes, above the " +
                         std::to_string(kMaxDataGenes) + " an analysis takes");
    // Both factors are widened before multiplying, since genes x samples may exceed an int even
    // when each fits.
    if (in.values.size() != static_cast<std::size_t>(in.genes) * static_cast<std::size_t>(in.samples))
        throw CWApiError(
            "orvex: the data hold " + std::to_string(in.values.size()) +
            " values, not genes x samples = " + std::to_string(static_cast<long long>(in.genes) * in.samples));
    // Names must match in number even when withNames is false, because the refusal of a missing
    // value below quotes the gene's name.
    if (in.geneNames.size() != static_cast<std::size_t>(in.genes))
        throw CWApiError("orvex: " + std::to_string(in.geneNames.size()) + " gene names for " +
                         std::to_string(in.genes) + " genes");
    if (in.group.size() != static_cast<std::size_t>(in.samples))
        throw CWApiError("orvex: " + std::to_string(in.group.size()) + " groups for " + std::to_string(in.samples) +
                         " samples");
    // Sample names and symbols are optional: an empty vector passes, but a partly filled one is
    // refused.
    if (!in.sampleNames.empty() && in.sampleNames.size() != static_cast<std::size_t>(in.samples))
        throw CWApiError("orvex: " + std::to_string(in.sampleNames.size()) + " sample names for " +
                         std::to_string(in.samples) + " samples");
    if (!in.symbols.empty() && in.symbols.size() != static_cast<std::size_t>(in.genes))
        throw CWApiError("orvex: " + std::to_string(in.symbols.size()) + " gene symbols for " +
                         std::to_string(in.genes) + " genes");
    if (!in.controlLabel.empty() && in.controlLabel == in.treatmentLabel)
        throw CWApiError("orvex: the control and the treatment group are both labelled " + Quoted(in.controlLabel) +
                         "; a label names one group");
    std::vector<int> columns;
    // Two passes keep the input order within each group. For groups {1, 0, -1, 0, 1} the columns
    // become {1, 3, 0, 4}, with slidesA = 2 and slidesB = 2; sample 2 is dropped.
    for (int wanted : {0, 1})
        for (int s = 0; s < in.samples; ++s) {
            const int g = in.group[s];
            // The first pass visits each sample, so a bad code is refused before the second pass
            // starts.
            if (g != 0 && g != 1 && g != -1)
                throw CWApiError("orvex: sample " + std::to_string(s + 1) + ": group " + std::to_string(g) +
                                 "; a group is 0 (control), 1 (treatment) or -1 (dropped)");
            if (g == wanted) columns.push_back(s);
        }
    slidesA = 0;
    for (int s = 0; s < in.samples; ++s) slidesA += in.group[s] == 0;
    // columns holds just the samples of groups 0 and 1, so what is not control is treatment.
    slidesB = static_cast<int>(columns.size()) - slidesA;
    if (slidesA == 0 || slidesB == 0)
        throw CWApiError(std::string("orvex: no sample in the ") + (slidesA == 0 ? "control" : "treatment") +
                         " group; an analysis compares two groups");
    // The limit applies to the samples kept; dropped ones do not count towards it.
    if (slidesA + slidesB > kMaxDataSlides)
        throw CWApiError("orvex: " + std::to_string(slidesA + slidesB) + " samples, above the " +
                         std::to_string(kMaxDataSlides) + " an analysis takes");
    for (int g = 0; g < in.genes; ++g) {
        if (in.withNames && in.geneNames[g].empty())
            throw CWApiError("orvex: gene " + std::to_string(g + 1) + ": an empty name");
        // Walks the kept columns only, so a missing or infinite value in a dropped sample does not
        // refuse the data.
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const int s = columns[k];
            // Values lie gene by gene: with 5 samples, gene 1 (from 0) and sample 3 are at 1 * 5 +
            // 3 = 8.
            const double v = in.values[static_cast<std::size_t>(g) * in.samples + s];
            if (std::isfinite(v)) continue;
            const std::string sample = in.sampleNames.empty() ? std::string() : " (" + Quoted(in.sampleNames[s]) + ")";
            throw CWApiError("orvex: gene " + std::to_string(g + 1) + " (" + Quoted(in.geneNames[g]) + "), sample " +
                             std::to_string(s + 1) + sample + ": " +
                             (std::isnan(v) ? "a missing value" : "an infinite value") +
                             "; drop the gene or the sample (an analysis takes no missing values)");
        }
    }
    return columns;
}

// Names that identify a gene or a sample must do so once; then what the
// search cannot serve (a group too small, a set larger than the data, draws
// without a slide of a group), before any warning about the parameters.
void CheckDesign(const CWAnalysisInput& in, const CWBrantUserI& p, int slidesA, int slidesB, const std::string& labelA,
                 const std::string& labelB)
{
    if (in.withNames) {
        const std::string repeated = CWDesignCheck::RepeatedName(
            in.geneNames, "gene id", "gene",
            "each gene needs an id of its own: make one row of each id (orvex import --collapse does) or rename them");
        if (!repeated.empty()) throw CWApiError(repeated);
    }
    // Checked whether or not withNames is set, and over the dropped samples too, as the whole name
    // vector is passed.
    const std::string repeated = CWDesignCheck::RepeatedName(in.sampleNames, "sample name", "sample",
                                                             "each sample needs a name of its own: rename them");
    if (!repeated.empty()) throw CWApiError(repeated);
    const std::vector<std::string> refusals = CWDesignCheck::Refusals(in.genes, slidesA, slidesB, p, labelA, labelB);
    if (refusals.empty()) return;
    // All refusals are joined into one error, a line each, so the caller sees them together.
    std::string all = refusals.front();
    for (std::size_t k = 1; k < refusals.size(); ++k) all += "\n" + refusals[k];
    throw CWApiError(all);
}

// Throws on a refusal; a mere warning is written to messages and the run goes on. The seed limit
// is tested last, so warnings may already be out when it refuses.
void CheckParameters(const CWBrantUserI& p, int genes, bool perTask, std::ostream& messages)
{
    const CWValueCheck check = p.Check(genes, true);
    if (!check.refusal.empty())
        throw CWApiError("orvex: parameters " + JoinedNames(check.fields) + ": " + check.refusal);
    for (const std::string& warning : check.warnings) messages << "orvex: parameters: " << warning << '\n';
    // Only the per-task layout is limited here; the single layout passes with any number of
    // permutations that Check accepts.
    if (perTask && p.permutations > kDistinctTaskSeeds)
        throw CWApiError("orvex: parameters permutations: " + std::to_string(p.permutations) + ", above the " +
                         std::to_string(kDistinctTaskSeeds) +
                         " permutations to which the per-task layout gives seeds of their own: run at most that "
                         "many, or use the single layout");
}

// Copies each tested set's genes and values out of the search, so the result does not depend on
// the search's lifetime.
std::vector<CWSetValues> SetValuesOf(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int slides = search.GetSlidesA() + search.GetSlidesB();
    std::vector<CWSetValues> sets;
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        CWSetValues set;
        // The set keeps its 1-based number. Sets without genes are left out below, so a position
        // in the returned vector need not match it: if set 2 of 3 is empty, the vector holds sets
        // 1 and 3.
        set.set = i;
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            // Entries that do not point at a gene are skipped, so a set may hold fewer genes than
            // the vector length.
            if (!search.IsGeneAt(g)) continue;
            set.genes.push_back(CWResultTables::GeneLabel(search, g));
            set.rows.push_back(g);
            // Appends one full row of slides per gene, so values stays genes x slides long and in
            // step with genes and rows.
            for (int k = 1; k <= slides; ++k) set.values.push_back(search.GetValueAt(g, k));
        }
        if (!set.genes.empty()) sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace

// Throws on refused input and on a failed search; a result is returned only when every step has
// completed.
CWAnalysisResult CWAnalysis::Run(const CWAnalysisInput& input, const CWBrantUserI& parameters,
                                 const CWRunSettings& settings, CWRunContext& context)
{
    CWRunGuard guard(context);
    std::ostream& messages = Messages();

    const bool perTask = settings.Layout() == CWLayout::PerTask;
    const int threads = settings.Threads();
    int slidesA = 0;
    int slidesB = 0;
    const std::vector<int> columns = CheckedColumns(input, slidesA, slidesB);
    const std::string labelA = input.controlLabel.empty() ? "A" : input.controlLabel;
    const std::string labelB = input.treatmentLabel.empty() ? "B" : input.treatmentLabel;
    CheckDesign(input, parameters, slidesA, slidesB, labelA, labelB);
    CheckParameters(parameters, input.genes, perTask, messages);

    CWAnalysisResult result;
    const int mode = input.withNames ? 0 : 2;
    // Declared before the search, as is the budget: locals are destroyed in reverse order, so both
    // outlive the search that holds on to them.
    const std::unique_ptr<CWWorkerPool> pool = CWRunSettings::PoolFor(threads);
    CWRowBudget budget(CWRowBudget::Sizing::BySearch);  // the run's own, sized by its search
    auto search = std::make_unique<CWMemorySearch>(budget);
    search->UseWorkerPool(pool.get());
    // The search asks with 1-based gene g and slide j, and columns maps the slide back to an input
    // column. With columns {1, 3, 0, 4} and 5 samples, g = 2 and j = 3 read values[1 * 5 + 0], the
    // second gene's first sample.
    search->TakeData(input.genes, slidesA, slidesB, input.geneNames, mode, parameters, [&](int g, int j) {
        return input.values[static_cast<std::size_t>(g - 1) * input.samples + columns[j - 1]];
    });

    // These warnings need the data loaded, so they follow TakeData; they still come out before the
    // search starts.
    const std::string scale = CWAnalysisRecords::ScaleWarning(*search, "", "log2(value + 1) of the values first");
    if (!scale.empty()) messages << scale << '\n';
    for (const std::string& warning : CWAnalysisRecords::DesignWarnings(*search, search->Parameters(), labelA, labelB))
        messages << warning << '\n';
    for (const std::string& warning : CWAnalysisRecords::ConstantWarnings(*search, "", labelA, labelB))
        messages << warning << '\n';

    CWRunFacts facts;
    facts.mode = mode;
    facts.perTask = perTask;
    facts.threads = threads;
    CWRunRecord record("", facts);
    record.SetGroups(labelA, slidesA, labelB, slidesB);
    if (input.importRecord) record.SetImport(*input.importRecord);
    CWRunObservers observers;
    auto owned = std::make_unique<NullCollector>();
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // reference stays valid as long as observers lives.
    NullCollector& nulls = *owned;
    if (context.progress)
        observers.Add(std::make_unique<CWProgressObserver>(
            std::make_unique<CWProgress>("permutation", search->GetPermutations(), false)));
    observers.Add(std::move(owned));
    search->SetObserver(&observers);
    // A generator of the run's own, as a fresh process has it: the
    // process's stream keeps state across runs that reseeding leaves
    // (the normal deviate held back for the next draw).
    CWRandomStream stream(12, 34, 56, 78);
    // The scope must be in place before SetSeeds, so that the seeding falls on this run's stream.
    CWStreamScope streamScope(stream);
    search->SetSeeds();
    {
        try {
            CWAnalysisRun::Search(*search, perTask, threads, observers);
        } catch (...) {
            // Whatever the search throws is passed on through here with the stage's name, and no
            // result is built.
            CWApiError::RethrowFromCore("analysis");
        }
    }
    for (const std::string& warning : CWAnalysisRecords::SearchWarnings(*search)) messages << warning << '\n';
    result.sets = CWResultTables::Sets(*search, input.symbols);
    result.setGenes = CWResultTables::SetGenes(*search, input.symbols);
    result.null = CWResultTables::Null(nulls.outcomes);
    result.setValues = SetValuesOf(*search);
    result.slidesA = slidesA;
    result.slidesB = slidesB;
    const CWSlidesDrawn drawn = search->Parameters().SlidesDrawn(slidesA, slidesB);
    result.drawnA1 = drawn.stage1.a;
    result.drawnB1 = drawn.stage1.b;
    result.drawnA2 = drawn.stage2.a;
    result.drawnB2 = drawn.stage2.b;
    if (!input.sampleNames.empty())
        for (const int s : columns) result.sampleNames.push_back(input.sampleNames[s]);
    // Taken from the search, not from the argument, so the result and the record report the
    // parameters as the search holds them.
    result.params = search->Parameters();
    CWRunExtent extent;
    extent.tasks = "permutations";
    extent.committed = static_cast<long long>(nulls.outcomes.size());
    // A negative number of permutations is recorded as 0 planned.
    extent.planned = search->GetPermutations() > 0 ? search->GetPermutations() : 0;
    result.runJson = record.Json(&result.params, nullptr, extent);
    return result;
}
