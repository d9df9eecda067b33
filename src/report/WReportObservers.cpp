/*
 * Turns the events of a run into its report files, its warnings and its progress lines. For an
 * analysis, the outcome of each permutation is kept as it arrives, and the tables, the page and
 * the run record are written together at the end or when the run stops. For a simulation study,
 * the table and the page are written anew after every simulation, so that the end or a stop adds
 * only the run record. Warnings about the data and the design are built by functions that need no
 * record object, while those about the search itself go out just before an analysis is written.
 * AddReportObservers chooses between the two kinds by the run's mode.
 */
#include "report/WReportObservers.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <tuple>

#include "data/WParameterSetting.h"
#include "report/WResultTables.h"
#include "report/WSampleNames.h"
#include "search/WBrantSearch.h"
#include "simulation/WSimulationUserI.h"
#include "stats/WLogScale.h"
#include "support/WAtomicFile.h"
#include "support/WOutput.h"
#include "support/WSha256.h"
#include "support/WStop.h"

namespace {

// Null for an input that was not read, which TakeBeside takes as no such file. The pointer goes
// into the input itself, so it holds only as long as that does.
const std::string* TextOf(const CWInputText& input) { return input.read ? &input.text : nullptr; }

}  // namespace

// Members are initialised in the order the class declares them, and this list needs title and
// perTask to come before record: record takes the member title, not the parameter that was moved
// from, and facts is moved away after perTask is read from it.
CWAnalysisRecords::CWAnalysisRecords(std::string title_, CWRunFacts facts, const CWRunInputs& inputs)
    : title(std::move(title_)),
      perTask(facts.perTask),
      record(title, std::move(facts), inputs.digests),
      samples(inputs.samples),
      genes(inputs.genes)
{
    // Comes before TextOf, which gives null for anything not read and so cannot tell a failure
    // from a file that is not there.
    inputs.importRecord.ThrowAnyFailure();
    CWImportRecord found;
    std::string warning;  // given before the search (DataWarnings)
    // The warning is dropped here because DataWarnings makes the same call to give it. SetImport
    // has to come before the move, which leaves found without its contents. Without a usable
    // record import stays unset, and Write then sets neither the value axis nor the import's
    // summary.
    if (CWImportRecord::TakeBeside(title, TextOf(inputs.importRecord), inputs.dataSha256, found, warning)) {
        record.SetImport(found);
        import = std::move(found);
    }
}

void CWAnalysisRecords::OriginalDone(const CWSearch& search)
{
    (void)search;
    // From here on Stopped has sets to show and writes partial results instead of returning at
    // once.
    haveSets = true;
}

void CWAnalysisRecords::PermutationDone(const CWSearch& search, int permutation, double outcome)
{
    (void)search, (void)permutation;
    // Set here too, because a resumed run goes on without the search on the data as labelled, so
    // this can be the first sign that there are sets.
    haveSets = true;
    // Outcomes are kept in the order of arrival, without their permutation numbers; the null table
    // and the page are both made from this list.
    nulls.push_back(outcome);
}

// The rows appear in the order they are added. A null p, for a search that is not a CWBrantSearch,
// leaves out the whole block of parameters but keeps the data, the permutations and the random
// layout.
CWHtmlReport::Brief CWAnalysisRecords::BriefOf(const CWSearch& search, const CWBrantUserI* p, bool perTask)
{
    CWHtmlReport::Brief brief;
    brief.emplace_back("data", search.GetTitle() + ".marr");
    brief.emplace_back("genes", std::to_string(search.GetGenes()));
    brief.emplace_back("slides A / B",
                       std::to_string(search.GetSlidesA()) + " / " + std::to_string(search.GetSlidesB()));
    brief.emplace_back("permutations", std::to_string(search.GetTestedSets().GetPermutations()));
    if (p) {
        brief.emplace_back("set size", std::to_string(p->set_size));
        brief.emplace_back("sets", std::to_string(p->sets));
        brief.emplace_back("subsamples", std::to_string(p->subsamples));
        const std::string stage1 = p->DescentInStage1() ? "descent" : "annealing";
        const std::string stage2 = p->DescentInStage2() ? "descent" : "annealing";
        brief.emplace_back("stage 1 / 2", stage1 + " / " + stage2);
        brief.emplace_back("cross-validations", std::to_string(p->cross_validations));
        // The slides a draw takes, as the search resolves the fields against the groups.
        const CWSlidesDrawn drawn = p->SlidesDrawn(search.GetSlidesA(), search.GetSlidesB());
        // Shows what is really drawn, then the fields as given. With 10 and 8 slides and
        // used_slides 12 / 4, a draw of 5 and 4 reads "5 / 4 (used_slides 12 / 4)"; where there
        // are no draws, ": all, in one draw" stands before the parenthesis.
        const auto slides = [](const CWStageSlides& s, const char* fields, int nA, int nB) {
            return std::to_string(s.a) + " / " + std::to_string(s.b) + (s.draws ? "" : ": all, in one draw") + " (" +
                   fields + " " + std::to_string(nA) + " / " + std::to_string(nB) + ")";
        };
        brief.emplace_back("stage 1 slides drawn A / B",
                           slides(drawn.stage1, "used_slides", p->used_slides_A, p->used_slides_B));
        brief.emplace_back("stage 2 slides drawn A / B",
                           slides(drawn.stage2, "chosen_slides", p->chosen_slides_from_A, p->chosen_slides_from_B));
        char exponent[32];
        // %g writes 2 as "2" and 0.5 as "0.5", where std::to_string would give "2.000000" and
        // "0.500000".
        std::snprintf(exponent, sizeof exponent, "%g", p->exponent);
        brief.emplace_back("exponent", exponent);
        brief.emplace_back("seeds", std::to_string(p->seed1) + " " + std::to_string(p->seed2) + " " +
                                        std::to_string(p->seed3) + " " + std::to_string(p->seed4));
    }
    brief.emplace_back("random layout", perTask ? "per-task" : "single");
    return brief;
}

// A file that does not exist is normal and gives an empty result without a warning; one that
// exists but was not read gives no symbols and a warning. DataWarnings uses the warning and Write
// only the symbols, so the message is not given twice.
CWGeneAnnotation::Result CWAnalysisRecords::GeneSymbols(const CWSearch& search, const CWInputText& genes)
{
    genes.ThrowAnyFailure();
    if (!genes.exists) return {};
    const std::string fileName = search.GetTitle() + ".genes.tsv";
    if (!genes.read) return {{}, "orvex: warning: " + fileName + " cannot be read; the gene symbols are not used"};
    std::vector<std::string> ids;
    // Only mode 0 hands over the gene names, numbered from 1; in other modes ids stays empty and
    // FromText has just the number of genes to go by.
    if (search.GetMode() == 0)
        for (int g = 1; g <= search.GetGenes(); ++g) ids.push_back(search.GetGeneNameAt(g).str());
    return CWGeneAnnotation::FromText(genes.text, fileName, search.GetGenes(), ids);
}

// Falls back to the plain letters when there is no samples text. The warnings compare the label
// with the letter and leave out the parenthesis when they are equal, so the fallback never reads
// "group A (A)".
std::pair<std::string, std::string> CWAnalysisRecords::GroupLabels(const CWSearch& search, const CWInputText& samples)
{
    samples.ThrowAnyFailure();
    if (!samples.read) return {"A", "B"};
    return CWSampleNames::GroupLabels(samples.text, search.GetSlidesA(), search.GetSlidesB());
}

// Gathers what can be said before the search starts, in a fixed order: gene symbols, import
// record, scale, design, constant data. Nothing is printed here; the caller gets whole lines that
// already start with "orvex: warning: ".
std::vector<std::string> CWAnalysisRecords::DataWarnings(const CWSearch& search, const CWBrantUserI& p,
                                                         const CWRunInputs& inputs)
{
    std::vector<std::string> warnings;
    const std::string genesWarning = GeneSymbols(search, inputs.genes).warning;
    if (!genesWarning.empty()) warnings.push_back(genesWarning);
    const std::string title = search.GetTitle();
    // Needed only as the place TakeBeside writes to; the constructor makes its own call to get the
    // record it keeps.
    CWImportRecord import;
    std::string importWarning;
    CWImportRecord::TakeBeside(title, TextOf(inputs.importRecord), inputs.dataSha256, import, importWarning);
    if (!importWarning.empty()) warnings.push_back(importWarning);
    const std::string scale =
        ScaleWarning(search, search.GetTitle() + ".marr: ", "orvex import --log2 yes writes log2(value + 1)");
    if (!scale.empty()) warnings.push_back(scale);
    const auto [labelA, labelB] = GroupLabels(search, inputs.samples);
    for (std::string& warning : DesignWarnings(search, p, labelA, labelB)) warnings.push_back(std::move(warning));
    for (std::string& warning : ConstantWarnings(search, search.GetTitle() + ".marr: ", labelA, labelB))
        warnings.push_back(std::move(warning));
    return warnings;
}

// Empty when the values pass the check. All values are copied into one vector for the quantiles,
// so 20000 genes on 100 slides take 2 million doubles, about 16 MB, for the time of the call. The
// caller words the place and the remedy, so that the text fits where its data came from.
std::string CWAnalysisRecords::ScaleWarning(const CWSearch& search, const std::string& where, const std::string& remedy)
{
    // Values that look unlogged (the import's rule, as the page says it):
    // the classic means of 2^value and the fold changes mean little.
    std::vector<double> values;
    const int slides = search.GetSlidesA() + search.GetSlidesB();
    // Both factors are widened before the multiplication, so the product is not formed in int,
    // where it could overflow on large data.
    values.reserve(static_cast<std::size_t>(search.GetGenes()) * static_cast<std::size_t>(slides));
    for (int g = 1; g <= search.GetGenes(); ++g)
        for (int k = 1; k <= slides; ++k) values.push_back(search.GetValueAt(g, k));
    const CWLogScale::Verdict scale = CWLogScale::Check(std::move(values));
    if (!scale.unlogged) return {};
    char quantiles[160];
    std::snprintf(quantiles, sizeof quantiles, "%g, %g, %g, %g", scale.q0, scale.q25, scale.q99, scale.q100);
    return "orvex: warning: " + where + "the values look unlogged (0, 25, 99 and 100 % quantiles " + quantiles +
           "): the report's linear means are of 2^value, and log2_fold_change is a difference of the values, not a "
           "log2 fold change (" +
           remedy + ")";
}

// Checks each stage's two fields against the group sizes and gives at most one warning per stage.
// Too many slides goes before an exact match: with groups of 10 and 8, fields 12 and 8 are
// reported as too many and the 8 is not mentioned.
std::vector<std::string> CWAnalysisRecords::DesignWarnings(const CWSearch& search, const CWBrantUserI& p,
                                                           const std::string& labelA, const std::string& labelB)
{
    std::vector<std::string> warnings;
    const int a = search.GetSlidesA();
    const int b = search.GetSlidesB();
    const auto group = [](const char* letter, const std::string& label, int slides) {
        return std::string("group ") + letter + (label != letter ? " (" + label + ")" : "") + " has " +
               std::to_string(slides) + " slide" + (slides == 1 ? "" : "s");
    };
    // As the cross-validation takes the numbers: too many from either group
    // halves both; all of a group's slides leave one draw of all slides.
    const auto check = [&](const char* fieldA, const char* fieldB, int nA, int nB, const std::string& stage) {
        // With groups of 10 and 8, fields 12 and 4 are over, and the warning says that 5 and 4 are
        // drawn; fields 10 and 4 are not over but take all of A, so the stage has one draw of all
        // slides. Fields 5 and 4 give no warning.
        const bool over = nA > a || nB > b;
        const bool all = nA == a || nB == b;
        if (!over && !all) return;
        // The fields that make it so: those above their group's size, or those equal to it.
        std::string fields;
        // The same condition that led here picks the fields to name, so at least one of the two is
        // named and the sentence never starts empty.
        if (over ? nA > a : nA == a) fields = std::string(fieldA) + " is " + std::to_string(nA);
        if (over ? nB > b : nB == b)
            fields += (fields.empty() ? "" : " and ") + std::string(fieldB) + " is " + std::to_string(nB);
        // The halves are integer divisions: a group of 7 gives 3, and a group of 1 gives 0, which
        // is the case the extra clause about negative scores is for.
        const std::string what =
            over ? stage + " draws " + std::to_string(a / 2) + (a / 2 == 1 ? " slide" : " slides") + " from A and " +
                       std::to_string(b / 2) +
                       " from B instead (half of each group: both groups shrink, also one with enough slides)" +
                       (a / 2 == 0 || b / 2 == 0
                            ? "; a group of 0 slides is left out of the draws, and every score is negative"
                            : "")
                 : stage + " does no cross-validation: one draw of all slides";
        warnings.push_back("orvex: warning: " + fields + ", but " + group("A", labelA, a) + " and " +
                           group("B", labelB, b) + ": " + what);
    };
    check("used_slides_A", "used_slides_B", p.used_slides_A, p.used_slides_B, "stage 1");
    check("chosen_slides_from_A", "chosen_slides_from_B", p.chosen_slides_from_A, p.chosen_slides_from_B, "stage 2");
    return warnings;
}

// Data that is constant over all slides gives one warning and returns, since the two group
// warnings would only repeat it. Otherwise each group is checked by itself, so both can be named
// when A's slides are copies of one slide and B's copies of another.
std::vector<std::string> CWAnalysisRecords::ConstantWarnings(const CWSearch& search, const std::string& where,
                                                             const std::string& labelA, const std::string& labelB)
{
    const int a = search.GetSlidesA();
    const int slides = a + search.GetSlidesB();
    // Whether slides first..last hold the same value on every gene.
    const auto equal = [&](int first, int last) {
        // Compares exactly, without a tolerance, and stops at the first difference, so ordinary
        // data costs little. A NaN differs from everything, itself included, and so counts as
        // variation. With no genes or a single slide nothing is compared and the answer is true,
        // which is why the callers test for both first.
        for (int g = 1; g <= search.GetGenes(); ++g)
            for (int k = first + 1; k <= last; ++k)
                if (search.GetValueAt(g, k) != search.GetValueAt(g, first)) return false;
        return true;
    };
    if (search.GetGenes() >= 1 && slides >= 2 && equal(1, slides))
        return {"orvex: warning: " + where +
                "every gene is constant over the slides: every set scores 0, so the sets found and their p-values "
                "say nothing; check the data"};
    std::vector<std::string> warnings;
    const auto group = [&](const char* letter, const std::string& label, int first, int last) {
        // A group of one slide is trivially equal to itself and an empty one has last below first;
        // neither deserves the warning.
        if (last - first < 1 || !equal(first, last)) return;
        warnings.push_back("orvex: warning: " + where + "the " + std::to_string(last - first + 1) +
                           " slides of group " + letter + (label != letter ? " (" + label + ")" : "") +
                           " are equal on every gene: the group has no variation (copies of one slide, say), so "
                           "the distances within it are 0; check the data");
    };
    if (search.GetGenes() >= 1) {
        // Slides are numbered through both groups: A has 1 to a, B has a + 1 to slides.
        group("A", labelA, 1, a);
        group("B", labelB, a + 1, slides);
    }
    return warnings;
}

// What only the finished or stopped search can tell: where stage 2 ran out of candidate genes, and
// which reports were left out. For a search of another kind brant is null, so the shortage is a
// default one and the texts go without parameter values.
std::vector<std::string> CWAnalysisRecords::SearchWarnings(const CWSearch& search)
{
    std::vector<std::string> warnings;
    const auto* brant = dynamic_cast<const CWBrantSearch*>(&search);
    const CWBrantSearch::PoolShortage shortage = brant ? brant->GetPoolShortage() : CWBrantSearch::PoolShortage();
    // What gives stage 2 enough genes, with the values of this run.
    const auto remedy = [&](const char* sets, int count) {
        if (!brant) return std::string("; ask for fewer ") + sets + ", a smaller set_size or more subsamples";
        const CWBrantUserI& p = brant->Parameters();
        return std::string("; ask for fewer ") + sets + " (" + std::to_string(count) + " now), a smaller set_size (" +
               std::to_string(p.set_size) + ") or more subsamples (" + std::to_string(p.subsamples) +
               "), whose candidates make the pool";
    };
    const int sets = brant ? brant->Parameters().sets : 0;
    // For example " after set 3" when originalSet is 3, and nothing when it is 0, so that the
    // sentence still reads well.
    const std::string after =
        shortage.originalSet > 0 ? " after set " + std::to_string(shortage.originalSet) : std::string();
    // Marked sets give the fuller message, which names them and already mentions the short pool;
    // the plain shortage message is its alternative, so at most one of the two appears.
    const std::string marks = CWResultTables::MarksInWords(CWResultTables::Marks(search));
    if (!marks.empty())
        warnings.push_back("orvex: warning: " + marks +
                           ": its pool of candidate genes (the genes of stage 1's candidates) ran short" + after +
                           " on the data as labelled, and stage 2's sets are disjoint only while the pool holds "
                           "more genes than a set" +
                           remedy("sets", sets));
    else if (shortage.originalSet > 0)
        warnings.push_back("orvex: warning: stage 2's pool of candidate genes ran short" + after +
                           " on the data as labelled: no more genes than a set holds were left, so the later sets "
                           "are those genes rather than the best of a search" +
                           remedy("sets", sets));
    // Independent of the messages above: the pool can last on the data as labelled and still run
    // short under permuted labels. The remedy therefore names permutation_sets, not sets.
    if (shortage.permutedShort > 0) {
        const int permutationSets = brant ? brant->Parameters().permutation_sets : 0;
        warnings.push_back("orvex: warning: stage 2's pool of candidate genes ran short in " +
                           std::to_string(shortage.permutedShort) + " of the " +
                           std::to_string(shortage.permutedSearched) +
                           " permutations searched: their best statistic is of fewer sets than permutation_sets, "
                           "some of them sharing genes or not found, so the p-values may be smaller than full "
                           "searches would give" +
                           remedy("permutation_sets", permutationSets));
    }
    if (brant) {
        const std::string leftOut = CWBrantSearch::ReportsLeftOutWarning(brant->GetReportsLeftOut());
        if (!leftOut.empty()) warnings.push_back(leftOut);
    }
    return warnings;
}

// Shared by AnalysisDone and Stopped, which differ only in the partial text (empty for a full run)
// and the extent. The groups and the annotation file have to be set on the record before its Json
// is taken at the end.
void CWAnalysisRecords::Write(const CWSearch& search, const std::string& partial, const CWRunExtent& extent)
{
    for (const std::string& warning : SearchWarnings(search)) Messages() << warning << '\n';
    const auto* brant = dynamic_cast<const CWBrantSearch*>(&search);
    const CWBrantUserI* parameters = brant ? &brant->Parameters() : nullptr;
    CWHtmlReport::Names names;
    samples.ThrowAnyFailure();
    names.samples =
        CWSampleNames::FromText(samples.read ? samples.text : std::string(), search.GetSlidesA(), search.GetSlidesB());
    std::tie(names.groupA, names.groupB) = GroupLabels(search, samples);
    names.symbols = GeneSymbols(search, genes).symbols;
    if (import) {
        names.valueAxis = import->ValueAxis();
        names.imported = import->Summary();
    }
    record.SetGroups(names.groupA, search.GetSlidesA(), names.groupB, search.GetSlidesB());
    // The annotation file is named only if it gave at least one symbol; a file that was there but
    // went unused leaves the name empty.
    record.SetGeneAnnotation(names.symbols.empty() ? std::string() : search.GetTitle() + ".genes.tsv");
    WriteWholeFile(title + "_sets.tsv", CWResultTables::Sets(search, names.symbols).Tsv());
    WriteWholeFile(title + "_set_genes.tsv", CWResultTables::SetGenes(search, names.symbols).Tsv());
    WriteWholeFile(title + "_null.tsv", CWResultTables::Null(nulls).Tsv());
    WriteWholeFile(title + ".html",
                   CWHtmlReport::Analysis(search, nulls, names, BriefOf(search, parameters, perTask), partial));
    WriteWholeFile(title + "_run.json", record.Json(parameters, nullptr, extent));
}

// The committed and planned counts are the same and there is no signal name, which tells a full
// run from the extent that Stopped passes.
void CWAnalysisRecords::AnalysisDone(const CWSearch& search)
{
    const long long permutations = search.GetPermutations();
    Write(search, std::string(), {"permutations", permutations, permutations, std::string()});
}

// Writes the same set of files as a full run, but with a sentence on how far it got. Stopped after
// 40 of 200 permutations, the page says that the counts and p-values are of those 40; with none
// committed it says that there are none yet.
void CWAnalysisRecords::Stopped(long long committed, const CWSearch* search)
{
    // Stopped within the search on the data as labelled: no sets to show.
    if (!search || !haveSets) return;
    const long long planned = search->GetPermutations();
    const std::string k = std::to_string(committed);
    const std::string partial =
        committed > 0 ? "Partial results: the run was stopped after " + k + " of " + std::to_string(planned) +
                            " permutations; the counts, p-values and permutation distribution are of those " + k + "."
                      : "Partial results: the run was stopped before the first of its " + std::to_string(planned) +
                            " permutations; the sets have no counts or p-values yet.";
    Write(*search, partial, {"permutations", committed, planned, StopSignalName()});
}

// Here facts is passed on without a move, so the order of the members matters only for title.
// haveSearch remembers whether the run had a search parameter file; without one the run record
// gets a null pointer instead of the search parameters.
CWStudyRecords::CWStudyRecords(std::string title_, CWRunFacts facts, const CWRunInputs& inputs)
    : title(std::move(title_)),
      perTask(facts.perTask),
      record(title, facts, inputs.digests),
      study(inputs.simulation),
      search(inputs.search),
      haveSearch(inputs.searchFile.has_value())
{
}

// Adds one row and then writes the table and the page whole, from all rows so far. They are thus
// up to date after each simulation, and Stopped need not write them.
void CWStudyRecords::SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested)
{
    table.Add(simulation, evaluation, tested);
    WriteWholeFile(title + "_simulation.tsv", CWResultTables::Simulations(table.Rows()).Tsv());
    CWHtmlReport::Brief brief;
    brief.emplace_back("simulations so far", std::to_string(evaluation.GetSimulationCount()));
    brief.emplace_back("planted sets", std::to_string(evaluation.GetSetCount()));
    brief.emplace_back("planted set size", std::to_string(evaluation.GetSetSize()));
    char level[32];
    std::snprintf(level, sizeof level, "%g", evaluation.GetSignificanceLevel());
    brief.emplace_back("significance level", level);
    brief.emplace_back("random layout", perTask ? "per-task" : "single");
    // With 20 simulations planned, number 3 gives "3 of the 20" and number 20 gives an empty text,
    // so the last writing replaces the partial page with the full one.
    const std::string partial =
        simulation < study.simulations
            ? "Partial results: " + std::to_string(simulation) + " of the " + std::to_string(study.simulations) +
                  " simulations are done; the figures are of those " + std::to_string(simulation) + "."
            : std::string();
    WriteWholeFile(title + "_simulation.html",
                   CWHtmlReport::Simulation(title, evaluation, table.Rows(), brief, partial));
}

// Takes the rows of the committed simulations back from the table file. This has to happen before
// the next SimulationDone, which writes that file anew from the rows in memory: rows not loaded by
// then are gone from it. If they cannot be loaded, the run goes on with a message.
void CWStudyRecords::Resumed(long long committed)
{
    std::string text;
    ReadWholeFile(title + "_simulation.tsv", text);
    if (!table.Load(text, static_cast<int>(committed)))
        Messages() << "orvex: " << title
                   << "_simulation.tsv: the rows of the simulations before the stop cannot be "
                      "read; the table goes on without them"
                   << std::endl;
}

void CWStudyRecords::StudyDone(const CWSSimulation& evaluation)
{
    (void)evaluation;
    // Search parameters are passed only if the run had a file of them; the study's own always are.
    WriteWholeFile(title + "_run.json", record.Json(haveSearch ? &search : nullptr, &study,
                                                    {"simulations", study.simulations, study.simulations, ""}));
}

void CWStudyRecords::Stopped(long long committed, const CWSearch* analysis)
{
    (void)analysis;
    // Only the run record is left to write, with the committed count below or at the planned one
    // and the name of the signal; the table and the page date from the last SimulationDone.
    WriteWholeFile(title + "_run.json", record.Json(haveSearch ? &search : nullptr, &study,
                                                    {"simulations", committed, study.simulations, StopSignalName()}));
}

CWProgressObserver::CWProgressObserver(std::unique_ptr<CWProgress> progress_) : progress(std::move(progress_)) {}

void CWProgressObserver::OriginalStep(const CWSearch& search, int stage, int step, int steps)
{
    (void)search;
    progress->Original(stage, step, steps);
}

void CWProgressObserver::OriginalDone(const CWSearch& search)
{
    // The total has to be set first, because OriginalDone works out the time left from it: a
    // search of 12 seconds and 200 permutations give 2400 seconds, shown as "about 40:00 left".
    progress->SetTotal(search.GetPermutations());
    progress->OriginalDone();
}

void CWProgressObserver::PermutationDone(const CWSearch& search, int permutation, double outcome)
{
    (void)search, (void)outcome;
    // The permutation's number serves as the count of steps done, which holds when the events come
    // in ascending order. Numbers up to the resumed count are ignored by Step.
    progress->Step(permutation);
}

void CWProgressObserver::SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested)
{
    (void)evaluation, (void)tested;
    progress->Step(simulation);
}

// Has to come before the steps of a resumed run, or they would be counted into this process's
// pace.
void CWProgressObserver::Resumed(long long committed) { progress->Resume(committed); }

void CWProgressObserver::Stopped(long long committed, const CWSearch* search)
{
    (void)committed, (void)search;
    // Ends a line still open in place, so that whatever is printed about the stop starts on a line
    // of its own.
    progress->EndLine();
}

// Mode 1 is a simulation study, and any other mode is handled as an analysis. Failures from
// reading the parameters are thrown before the first observer is added, so in that case the list
// is left as it was.
void AddReportObservers(CWRunObservers& observers, const std::string& title, const CWRunFacts& facts,
                        const CWRunInputs& inputs)
{
    // The progress's total from the parameters as the run uses them: a
    // resumed run goes on without doing the search on the data again.
    // A parameter file that cannot be read ends the run here, as its reading did.
    if (facts.mode == 1 && inputs.simulationFailure) std::rethrow_exception(inputs.simulationFailure);
    // Checked in both modes, since a study can have a search parameter file as well.
    if (inputs.searchFailure) std::rethrow_exception(inputs.searchFailure);
    // One step of progress is a simulation in a study and a permutation in an analysis. CWProgress
    // adds the plural s itself in its message on resuming, so the name it is given below stays
    // singular.
    const long long tasks = facts.mode == 1 ? inputs.simulation.simulations : inputs.search.permutations;
    if (!facts.quiet)
        observers.Add(std::make_unique<CWProgressObserver>(std::make_unique<CWProgress>(
            facts.mode == 1 ? "simulation" : "permutation", tasks, CWProgress::StandardErrorIsATerminalOfItsOwn())));
    if (facts.mode == 1)
        observers.Add(std::make_unique<CWStudyRecords>(title, facts, inputs));
    else
        observers.Add(std::make_unique<CWAnalysisRecords>(title, facts, inputs));
}
