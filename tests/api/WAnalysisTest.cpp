/*
 * Tests the in-memory analysis, CWAnalysis::Run, mostly by holding it against the command line
 * program run on the same data in a temporary folder: tables, classic output, warnings and run
 * record have to agree. LoadExample turns the example data file into an input whose columns stand
 * in another order than the file's, so agreement also shows that the run sorts the groups itself.
 * The remaining tests cover refusals with their exact wording, stops asked from another thread or
 * from poll, the thread the callbacks run on, and the refusal of a second run at the same time.
 * Background and ThreadCheckedContext hand their own address to callbacks, so each stays where it
 * was built, and a Background has to be joined before it is destroyed.
 */
#include "api/WAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "data/WMicroArrayL.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

namespace {

// ORVEX_SOURCE_DIR is a string macro that the build has to define; the example files are read from
// the source tree when the tests run.
const std::string kExamples = std::string(ORVEX_SOURCE_DIR) + "/examples/";

// examples/all_bt_1000 as a binding hands it over: the treatment columns
// first, then the control columns, then a dropped column that holds a
// missing value; the run takes control, then treatment, each in order.
struct Example {
    // Values lie row by row, one row per gene: gene row r (from 1) and input column c (from 0) are
    // at (r - 1) * samples + c.
    CWAnalysisInput input;
    CWBrantUserI parameters;
    // The data file's text unchanged, so that a test can give the command line the very data that
    // input was built from.
    std::string marr;
    // Slides of groups A and B as the file counts them; the dropped column is in neither, so
    // input.samples is slidesA + slidesB + 1.
    int slidesA = 0;
    int slidesB = 0;
};

// Reads the example with the program's own reader, copies it into the input in the changed column
// order, and takes the search parameters from the example's file with only the two counts
// replaced. Small counts keep a run short; the tests that stop a run pass large ones.
Example LoadExample(int permutations, int subsamples)
{
    Example e;
    std::ifstream in(kExamples + "all_bt_1000.marr");
    std::stringstream text;
    text << in.rdbuf();
    e.marr = text.str();
    std::istringstream data(e.marr);
    // The array is built with sizes of 1 and takes the file's sizes while reading, so genes and
    // slides are asked for only after Read.
    CWMicroArrayL array(1, 1, 1);
    array.PrepareReading(data, 0);
    int counter = 0;
    array.Read(data, counter, 0);
    e.slidesA = array.GetSlidesA();
    e.slidesB = array.GetSlidesB();
    const int G = array.GetGenes();
    std::vector<int> order;  // input column -> slide of the file (1-based), 0 for the dropped one
    // The example has 95 slides in A and 33 in B: input columns 0 to 32 hold slides 96 to 128,
    // columns 33 to 127 hold slides 1 to 95, and column 128 is the dropped one. Expected indices
    // in the tests below count on this order.
    for (int k = 1; k <= e.slidesB; ++k) order.push_back(e.slidesA + k);
    for (int k = 1; k <= e.slidesA; ++k) order.push_back(k);
    order.push_back(0);
    CWAnalysisInput& m = e.input;
    m.genes = G;
    m.samples = static_cast<int>(order.size());
    for (const int slide : order) {
        // Group codes of an input: 0 is control (A), 1 is treatment (B), and -1 leaves the column
        // out of the run.
        m.group.push_back(slide == 0 ? -1 : slide <= e.slidesA ? 0 : 1);
        m.sampleNames.push_back(slide == 0 ? "dropped" : "slide" + std::to_string(slide));
    }
    // The array counts genes and slides from 1, while the vectors of the input count from 0;
    // pushing back in order does the shift.
    for (int g = 1; g <= G; ++g) {
        m.geneNames.push_back(array.GetGeneNameAt(g).str());
        for (const int slide : order)
            m.values.push_back(slide == 0 ? std::numeric_limits<double>::quiet_NaN() : array.GetValueAt(g, slide));
    }
    e.parameters = CWParameterFields::ReadSearchFile(kExamples + "all_bt_1000_UI.txt");
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns an Example.
    EXPECT_EQ(CWParameterFields::SetSearchField(e.parameters, "permutations", {double(permutations)}), "");
    EXPECT_EQ(CWParameterFields::SetSearchField(e.parameters, "subsamples", {double(subsamples)}), "");
    return e;
}

// One column of a table as its TSV holds it (a missing value empty).
std::string OneColumn(const CWResultTable& table, const std::string& name)
{
    // The column is copied into a table of its own, so the text compared has the header line and
    // the same formatting as a full table. The name has to exist, since the result of Column is
    // dereferenced unchecked.
    CWResultTable one;
    one.columns.push_back(*table.Column(name));
    return one.Tsv();
}

// The command line runs once per layout and serves as the reference for both thread counts, so a
// result that depended on the number of threads would differ from it.
TEST(ApiAnalysis, InMemoryTablesEqualTheCommandLinesTablesInBothLayoutsAtAnyThreadCount)
{
    const Example e = LoadExample(3, 6);
    for (const std::string layout : {"single", "per-task"}) {
        // A folder for each layout, so that the second command line run finds no files of the
        // first.
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "demo.marr", e.marr);
        // The parameters go to the command line as a search file written from the same object that
        // Run gets, so both sides search with the same seeds and counts.
        testsupport::WriteFile(dir / "demo_UI.txt", CWParameterFields::SearchFileText(e.parameters));
        const testsupport::RunResult cli = dir.Run("--quiet --streams " + layout + " demo");
        ASSERT_EQ(cli.status, 0) << cli.err;
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(layout + ", threads " + std::to_string(threads));
            std::string out;
            CWRunContext context;
            // The callback holds a reference to out, which is declared before the context and so
            // outlives it.
            context.classicOut = [&out](std::string_view text) { out.append(text); };
            const CWAnalysisResult r = CWAnalysis::Run(e.input, e.parameters, {layout, threads}, context);
            EXPECT_EQ(r.sets.Tsv(), testsupport::ReadFile(dir / "demo_sets.tsv"));
            EXPECT_EQ(r.setGenes.Tsv(), testsupport::ReadFile(dir / "demo_set_genes.tsv"));
            EXPECT_EQ(r.null.Tsv(), testsupport::ReadFile(dir / "demo_null.tsv"));
            EXPECT_EQ(out, cli.out);
            // One row of the null table for each of the 3 permutations asked for.
            EXPECT_EQ(r.null.Rows(), 3u);
            // These two are ASSERTs because the checks below compute indices from the slide counts
            // and would read the wrong places if the counts were off.
            ASSERT_EQ(r.slidesA, e.slidesA);
            ASSERT_EQ(r.sampleNames.size(), static_cast<std::size_t>(e.slidesA + e.slidesB));
            // Slide 1 comes first although it stood in input column 33: the result lists control
            // before treatment, whatever the order of the input.
            EXPECT_EQ(r.sampleNames.front(), "slide1");
            EXPECT_EQ(r.sampleNames.back(), "slide" + std::to_string(e.slidesA + e.slidesB));
            EXPECT_EQ(r.params.permutations, 3);
            EXPECT_NE(r.runJson.find("\"streams\": \"" + layout + "\""), std::string::npos);
            // A set's values are its genes' rows over the slides, A then B.
            ASSERT_FALSE(r.setValues.empty());
            // With 95 and 33 slides each gene of the set has 128 values, the dropped column left
            // out.
            const CWSetValues& first = r.setValues.front();
            const int slides = e.slidesA + e.slidesB;
            ASSERT_EQ(first.values.size(), first.genes.size() * slides);
            const long long row = first.rows.front();
            // Rows count from 1, hence row - 1 here and in the two indices below. Slide 1 is the
            // first control column, at offset slidesB (33); the last slide, 128, is the last
            // treatment column, at offset slidesB - 1 (32).
            EXPECT_EQ(first.genes.front(), e.input.geneNames[row - 1]);
            EXPECT_EQ(first.values[0], e.input.values[(row - 1) * e.input.samples + e.slidesB]);  // slide 1
            EXPECT_EQ(first.values[slides - 1], e.input.values[(row - 1) * e.input.samples + e.slidesB - 1]);
        }
    }
}

// Runs one after another in one process, their settings alternating, give
// what separate processes give: nothing of a run's layout, threads, pool,
// row budget or generator reaches the next.
TEST(ApiAnalysis, RunsInOneProcessWithAlternatingSettingsGiveWhatSeparateProcessesGive)
{
    const Example e = LoadExample(3, 6);
    std::map<std::string, testsupport::RunResult> cli;
    std::map<std::string, std::string> sets;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "demo.marr", e.marr);
    testsupport::WriteFile(dir / "demo_UI.txt", CWParameterFields::SearchFileText(e.parameters));
    for (const std::string layout : {"single", "per-task"}) {
        // Both layouts write to the same folder and title. --restart makes the second run start
        // anew, and the table is read inside the loop because the next run writes demo_sets.tsv
        // again.
        cli[layout] = dir.Run("--quiet --restart --streams " + layout + " demo");
        ASSERT_EQ(cli[layout].status, 0) << cli[layout].err;
        sets[layout] = testsupport::ReadFile(dir / "demo_sets.tsv");
    }
    // The layout changes at every step and the thread count with it, so a setting left over from
    // one run would show in the tables or the output of the next.
    const CWRunSettings order[] = {{"per-task", 3}, {"single", 1}, {"per-task", 0}, {"single", 2}, {"per-task", 1}};
    for (const CWRunSettings& settings : order) {
        SCOPED_TRACE(settings.layout + ", threads " + std::to_string(settings.threads));
        std::string out;
        CWRunContext context;
        context.classicOut = [&out](std::string_view text) { out.append(text); };
        const CWAnalysisResult r = CWAnalysis::Run(e.input, e.parameters, settings, context);
        EXPECT_EQ(r.sets.Tsv(), sets[settings.layout]);
        EXPECT_EQ(out, cli[settings.layout].out);
        // Compared with Threads() and not with the field threads, which is 0 in one of the
        // settings: the record holds the number the settings resolve to.
        EXPECT_NE(r.runJson.find("\"threads\": " + std::to_string(settings.Threads())), std::string::npos);
    }
}

// Each case spoils one thing in a copy of a good input, so the message can only be about that one
// thing.
TEST(ApiAnalysis, RefusedInputNamesWhatIsWrong)
{
    Example e = LoadExample(0, 1);
    // Gives the message of the refusal, or "taken" when the run goes through, which then shows as
    // a plain mismatch in the comparison. An exception of another type is not caught and fails the
    // test.
    const auto refusal = [&](CWAnalysisInput input, const CWBrantUserI& p, CWRunSettings settings = {}) {
        CWRunContext context;
        try {
            CWAnalysis::Run(input, p, settings, context);
        } catch (const CWApiError& error) {
            EXPECT_EQ(error.Status(), 1);
            return std::string(error.what());
        }
        return std::string("taken");
    };
    CWAnalysisInput missing = e.input;
    // Index 5 * samples + 2 is the sixth gene and the third input column. Treatment columns come
    // first, so that column is slide 95 + 3 = 98. The message counts genes and samples from 1, in
    // the order of the input.
    missing.values[5 * missing.samples + 2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(refusal(missing, e.parameters),
              "orvex: gene 6 (\"" + e.input.geneNames[5] + "\"), sample 3 (\"slide" + std::to_string(e.slidesA + 3) +
                  "\"): a missing value; drop the gene or the sample (an analysis takes no missing values)");
    CWAnalysisInput oneGroup = e.input;
    // Every treatment column becomes a dropped one, which leaves the control group alone.
    for (int& g : oneGroup.group)
        if (g == 1) g = -1;
    EXPECT_EQ(refusal(oneGroup, e.parameters),
              "orvex: no sample in the treatment group; an analysis compares two groups");
    CWAnalysisInput shortNames = e.input;
    shortNames.geneNames.pop_back();
    EXPECT_EQ(refusal(shortNames, e.parameters), "orvex: 999 gene names for 1000 genes");
    CWBrantUserI zeroSeeds = e.parameters;
    // All four seeds are zero, so the message names all four. rfind with position 0 looks only at
    // the start of the text: the result is 0 exactly when the message begins this way, and the
    // rest of its wording is left open.
    zeroSeeds.seed1 = zeroSeeds.seed2 = zeroSeeds.seed3 = zeroSeeds.seed4 = 0;
    EXPECT_EQ(refusal(e.input, zeroSeeds).rfind("orvex: parameters seed1, seed2, seed3, seed4: \"seed1:\" is 0", 0),
              0u);
    EXPECT_EQ(refusal(e.input, e.parameters, {"threads", 1}),
              "orvex: layout takes \"single\" or \"per-task\", not \"threads\"");
    CWAnalysisInput shortSymbols = e.input;
    // Symbols are optional, as the other inputs without them show, but when given there has to be
    // one for each gene.
    shortSymbols.symbols.assign(3, "S");
    EXPECT_EQ(refusal(shortSymbols, e.parameters), "orvex: 3 gene symbols for 1000 genes");
    CWAnalysisInput sameLabels = e.input;
    sameLabels.controlLabel = sameLabels.treatmentLabel = "cells";
    EXPECT_EQ(refusal(sameLabels, e.parameters),
              "orvex: the control and the treatment group are both labelled \"cells\"; a label names one group");
}

// What the search cannot serve is refused before it starts, in the user's
// words: the setting or name, its value or places, the data's size.
TEST(ApiAnalysis, RepeatedNamesAndDesignsTheSearchCannotServeAreRefusedBeforeItStarts)
{
    Example e = LoadExample(0, 1);
    // The end of the message for a group that is too small, kept apart from the table of cases for
    // its length.
    const std::string groups =
        "(the distance compares the slides within each group with those between them): add "
        "slides to it, or compare other groups";
    struct Case {
        const char* what;
        // Changes a fresh copy of the good input and parameters, so that no case sees the change
        // of another.
        std::function<void(CWAnalysisInput&, CWBrantUserI&)> change;
        std::string refusal;
    };
    // In the first case genes 3, 4 and 10 all get the id of gene 4. The first repeat met is gene
    // 4, which repeats gene 3, and genes 4 and 10 make the "2 genes" of the message. The limits
    // 95, 33 and 1000 in the later cases are the example's slides in A, slides in B and genes.
    const std::vector<Case> cases = {
        {"a repeated gene id",
         [](CWAnalysisInput& in, CWBrantUserI&) { in.geneNames[9] = in.geneNames[2] = in.geneNames[3]; },
         "orvex: gene 4: the gene id \"" + e.input.geneNames[3] +
             "\" is also that of gene 3 (2 genes repeat an "
             "earlier gene id); each gene needs an id of its own: make one row of each id (orvex import --collapse "
             "does) or rename them"},
        {"a repeated sample name", [](CWAnalysisInput& in, CWBrantUserI&) { in.sampleNames[7] = in.sampleNames[1]; },
         "orvex: sample 8: the sample name \"" + e.input.sampleNames[1] +
             "\" is also that of sample 2; each sample needs a name of its own: rename them"},
        {"a group of one slide",
         [](CWAnalysisInput& in, CWBrantUserI&) {
             // Starts at 1 to spare column 0, which is a treatment slide in this input order, so
             // group B keeps exactly one slide.
             for (int s = 1; s < in.samples; ++s)
                 if (in.group[s] == 1) in.group[s] = -1;
         },
         "orvex: group B has 1 slide; an analysis needs at least 2 slides in each group " + groups},
        {"a set larger than the data", [](CWAnalysisInput&, CWBrantUserI& p) { p.set_size = 1001; },
         "orvex: parameters set_size: 1001, but the data hold 1000 genes; set_size takes 1 to 1000"},
        {"no slide of A in stage 1", [](CWAnalysisInput&, CWBrantUserI& p) { p.used_slides_A = 0; },
         "orvex: parameters used_slides_A: 0 leaves stage 1 no slide of group A; used_slides_A takes 1 to 95, the "
         "group's slides (95: every slide in one draw)"},
        {"no slide of B in stage 2", [](CWAnalysisInput&, CWBrantUserI& p) { p.chosen_slides_from_B = -2; },
         "orvex: parameters chosen_slides_from_B: -2 leaves stage 2 no slide of group B; chosen_slides_from_B takes "
         "1 to 33, the group's slides (33: every slide in one draw)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWAnalysisInput input = e.input;
        CWBrantUserI p = e.parameters;
        c.change(input, p);
        std::string messages;
        CWRunContext context;
        context.messages = [&messages](CWMessageKind, std::string_view text) { messages.append(text); };
        try {
            CWAnalysis::Run(input, p, {}, context);
            // Reached only when Run returns: without it a case that is no longer refused would
            // pass unnoticed.
            ADD_FAILURE() << "taken";
        } catch (const CWApiError& error) {
            EXPECT_EQ(error.what(), c.refusal);
            EXPECT_EQ(error.Status(), 1);
        }
        EXPECT_EQ(messages, "");  // refused before any warning about the parameters
    }
    // Without names the genes are their rows: repeated names are no matter.
    CWAnalysisInput numbered = e.input;
    // The same kind of repeat that was refused above, now with the names switched off. The run has
    // to reach its end, and its slide count shows that it gave a result.
    numbered.withNames = false;
    numbered.geneNames[9] = numbered.geneNames[3];
    CWRunContext context;
    EXPECT_EQ(CWAnalysis::Run(numbered, e.parameters, {}, context).slidesA, e.slidesA);
}

TEST(ApiAnalysis, NamesTheMarrFormRefusesAreKeptAndWithoutNamesTheGenesAreTheirRows)
{
    Example e = LoadExample(0, 1);
    // A comma, quotes and a tab in the first name, and a space in each of the others. The names
    // are only changed and stay distinct, since repeated ones would be refused.
    e.input.geneNames[0] = "a name, with \"quotes\"\tand a tab";
    for (std::size_t g = 1; g < e.input.geneNames.size(); ++g) e.input.geneNames[g] += " x";
    CWRunContext named;
    const CWAnalysisResult withNames = CWAnalysis::Run(e.input, e.parameters, {}, named);
    const CWResultColumn& genes = *withNames.setGenes.Column("gene");
    const CWResultColumn& namedRows = *withNames.setGenes.Column("row");
    // Without this the loop below would pass on an empty table.
    ASSERT_GT(genes.texts.size(), 0u);
    // The row column leads back to the input: row r of the data is geneNames[r - 1].
    for (std::size_t r = 0; r < genes.texts.size(); ++r)
        EXPECT_EQ(genes.texts[r], e.input.geneNames[namedRows.wholes[r] - 1]);
    e.input.withNames = false;
    CWRunContext numbered;
    const CWAnalysisResult withoutNames = CWAnalysis::Run(e.input, e.parameters, {}, numbered);
    const CWResultColumn& labels = *withoutNames.setGenes.Column("gene");
    const CWResultColumn& rows = *withoutNames.setGenes.Column("row");
    ASSERT_EQ(labels.texts.size(), rows.wholes.size());
    // Without names the label of a gene is its row number written as text, for instance "17" for
    // row 17.
    for (std::size_t r = 0; r < rows.wholes.size(); ++r) EXPECT_EQ(labels.texts[r], std::to_string(rows.wholes[r]));
    // The names change nothing of the search.
    EXPECT_EQ(withoutNames.sets.Column("statistic")->reals.size(), withNames.sets.Column("statistic")->reals.size());
    // Columns that do not hold gene names, compared as text; a missing value is empty there, so
    // two missing ones count as equal, which NaN values would not.
    for (const char* column : {"statistic", "found", "overlaps"})
        EXPECT_EQ(OneColumn(withoutNames.sets, column), OneColumn(withNames.sets, column)) << column;
}

// The run record's "groups" entry (its text up to the next entry).
std::string GroupsOf(const std::string& runJson)
{
    // Cuts by the order of the entries: "gene_annotation" has to come after "groups" in the
    // record. When either is missing or the order is reversed the result is a fixed text, so two
    // broken records would compare equal; a caller should also look for something it expects
    // inside.
    const std::size_t from = runJson.find("\"groups\"");
    const std::size_t to = runJson.find("\"gene_annotation\"");
    if (from == std::string::npos || to == std::string::npos || to < from) return "no groups";
    return runJson.substr(from, to - from);
}

TEST(ApiAnalysis, SymbolsAndGroupLabelsReachTheTablesRecordAndWarningsAsTheImportsFilesDo)
{
    // The same annotation is given twice, in the input's fields and as the files an import leaves
    // beside the data, and the two runs have to agree on it.
    Example e = LoadExample(0, 1);
    // A design that warns: stage 2 draws every slide of group A.
    e.parameters.chosen_slides_from_A = e.slidesA;
    std::string genesTsv = "row\tid\tsymbol\tdescription\n";
    for (int g = 1; g <= e.input.genes; ++g) {
        // Each seventh gene has no symbol, so blank symbols are carried through the tables as
        // well.
        const std::string symbol = g % 7 == 0 ? "" : "SYM" + std::to_string(g);
        e.input.symbols.push_back(symbol);
        genesTsv += std::to_string(g) + "\t" + e.input.geneNames[g - 1] + "\t" + symbol + "\t\n";
    }
    // Group A is labelled "B cells" and group B "T cells": the label is free text and says nothing
    // about the letter of the group.
    e.input.controlLabel = "B cells";
    e.input.treatmentLabel = "T cells";
    std::string samplesTsv = "column\tsample\tgroup\tlabel\n";
    // The columns here are those of demo.marr, control slides first, and not those of the input,
    // where treatment comes first.
    for (int k = 1; k <= e.slidesA + e.slidesB; ++k)
        samplesTsv += std::to_string(k) + "\tslide" + std::to_string(k) + "\t" + (k <= e.slidesA ? "A" : "B") + "\t" +
                      (k <= e.slidesA ? e.input.controlLabel : e.input.treatmentLabel) + "\n";

    // What a front end did to its source, as the import's record says it.
    CWImportRecord imported;
    imported.sources = {{"matrix", "expr.tsv", ""}};
    imported.control = e.input.controlLabel;
    imported.treatment = e.input.treatmentLabel;
    imported.transform = "log2(x+1)";
    imported.transformChosenBy = "the front end";
    imported.genesWritten = e.input.genes;
    e.input.importRecord = imported;

    testsupport::TempDir dir;
    // The command line finds the annotation by title: each file is named after demo and lies in
    // the same folder.
    testsupport::WriteFile(dir / "demo.marr", e.marr);
    testsupport::WriteFile(dir / "demo.import.json", imported.ToJson().dump(2));
    testsupport::WriteFile(dir / "demo_UI.txt", CWParameterFields::SearchFileText(e.parameters));
    testsupport::WriteFile(dir / "demo.genes.tsv", genesTsv);
    testsupport::WriteFile(dir / "demo.samples.tsv", samplesTsv);
    const testsupport::RunResult cli = dir.Run("--quiet demo");
    ASSERT_EQ(cli.status, 0) << cli.err;

    std::string messages;
    CWRunContext context;
    context.messages = [&messages](CWMessageKind, std::string_view text) { messages.append(text); };
    const CWAnalysisResult r = CWAnalysis::Run(e.input, e.parameters, {}, context);
    EXPECT_EQ(r.sets.Tsv(), testsupport::ReadFile(dir / "demo_sets.tsv"));
    EXPECT_EQ(r.setGenes.Tsv(), testsupport::ReadFile(dir / "demo_set_genes.tsv"));
    const CWResultColumn& symbols = *r.setGenes.Column("symbol");
    const CWResultColumn& rows = *r.setGenes.Column("row");
    ASSERT_GT(rows.wholes.size(), 0u);
    for (std::size_t k = 0; k < rows.wholes.size(); ++k)
        EXPECT_EQ(symbols.texts[k], e.input.symbols[rows.wholes[k] - 1]);
    EXPECT_EQ(GroupsOf(r.runJson), GroupsOf(testsupport::ReadFile(dir / "demo_run.json")));
    // Makes sure that the equality above compared real entries and not two texts saying there are
    // no groups.
    EXPECT_NE(GroupsOf(r.runJson).find("\"T cells\""), std::string::npos);
    // The record given reaches the run record as the file beside the data does.
    const nlohmann::json importOfRun = nlohmann::json::parse(r.runJson)["import"];
    // Compared as parsed JSON, so indentation plays no part: the file was written with an indent
    // of 2, the text here with none.
    EXPECT_EQ(importOfRun, nlohmann::json::parse(imported.ToJson().dump()));
    EXPECT_EQ(importOfRun, nlohmann::json::parse(testsupport::ReadFile(dir / "demo_run.json"))["import"]);
    const std::size_t warning = messages.find("orvex: warning: chosen_slides_from_A");
    ASSERT_NE(warning, std::string::npos) << messages;
    // Takes one line, from the warning's start to the line break. It has to name the group by
    // letter and label, and to stand word for word in the error output of the command line.
    const std::string line = messages.substr(warning, messages.find('\n', warning) - warning);
    EXPECT_NE(line.find("group A (B cells)"), std::string::npos) << line;
    EXPECT_NE(cli.err.find(line), std::string::npos) << cli.err;

    // Without labels the groups are A and B, as the command line's without TITLE.samples.tsv.
    e.input.controlLabel.clear();
    e.input.treatmentLabel.clear();
    CWRunContext plain;
    const CWAnalysisResult unlabelled = CWAnalysis::Run(e.input, e.parameters, {}, plain);
    EXPECT_NE(GroupsOf(unlabelled.runJson).find("\"label\": \"A\""), std::string::npos) << unlabelled.runJson;
    // With no import record the entry "import" is still in the run record, as null.
    e.input.importRecord.reset();
    const CWAnalysisResult unrecorded = CWAnalysis::Run(e.input, e.parameters, {}, plain);
    EXPECT_TRUE(nlohmann::json::parse(unrecorded.runJson)["import"].is_null());
}

// A run on another thread that has begun (its first classic line is out).
struct Background {
    // The thread is started in the body, when all members are initialised, since it uses context,
    // status and what from the start. It keeps a reference to e, which has to outlive it. The
    // constructor returns only after the run has printed something, so what a test does next meets
    // a run in progress.
    explicit Background(const Example& e)
    {
        context.classicOut = [this](std::string_view) { started = true; };
        thread = std::thread([this, &e] {
            try {
                CWAnalysis::Run(e.input, e.parameters, {"single", 2}, context);
            } catch (const CWRunStopped& stopped) {
                status = stopped.Status();
                what = stopped.what();
            }
        });
        while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CWRunContext context;
    // Atomic because the run's thread sets it while the constructor polls it.
    std::atomic<bool> started{false};
    // The test has to ask for the stop and join: destroying a std::thread that is still joinable
    // ends the process.
    std::thread thread;
    // Written by the run's thread without a lock, so read it and what only after the join. It
    // stays 0 when the run ends without being stopped.
    int status = 0;
    std::string what;
};

// Values on a linear scale (2^value, as MAS5 gives them) are warned about in
// memory as on the command line; log2 values are not.
TEST(ApiAnalysis, UnloggedValuesAreWarnedAbout)
{
    for (const bool unlogged : {false, true}) {
        Example e = LoadExample(0, 1);
        if (unlogged)
            for (double& v : e.input.values) v = std::exp2(v);
        std::string messages;
        CWRunContext context;
        context.messages = [&messages](CWMessageKind, std::string_view text) { messages.append(text); };
        CWAnalysis::Run(e.input, e.parameters, {}, context);
        // Both directions are checked: the warning has to be there for the raised values and
        // absent for the original ones. The text searched for ends before the quantiles
        // themselves, so their numbers are not fixed here.
        EXPECT_EQ(messages.find("orvex: warning: the values look unlogged (0, 25, 99 and 100 % quantiles ") !=
                      std::string::npos,
                  unlogged)
            << messages;
    }
}

// A labelled data file's text as a binding hands it over, in its own order.
CWAnalysisInput InputOf(const std::string& marr)
{
    CWAnalysisInput in;
    std::istringstream text(marr);
    int a = 0;
    int b = 0;
    text >> in.genes >> a >> b;
    in.samples = a + b;
    for (int s = 0; s < in.samples; ++s) in.group.push_back(s < a ? 0 : 1);
    // The cast makes the product a size_t, so it is not computed in int.
    in.values.resize(static_cast<std::size_t>(in.genes) * in.samples);
    for (int g = 0; g < in.genes; ++g) {
        in.geneNames.emplace_back();
        text >> in.geneNames.back();
        for (int s = 0; s < in.samples; ++s) text >> in.values[static_cast<std::size_t>(g) * in.samples + s];
    }
    return in;
}

// A pool of candidate genes too small for the sets asked for: in memory the tables carry the same
// marks, the warnings are the same and each is given once, and the slides
// drawn are those the page and the run record name.
TEST(ApiAnalysis, SetsStageTwoCouldNotFindAreMarkedAndWarnedAboutAsOnTheCommandLine)
{
    const std::string marr = testsupport::ShortPoolData();
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "t.marr", marr);
    testsupport::WriteFile(dir / "t_UI.txt", testsupport::ShortPoolSearch().Text());
    const CWBrantUserI parameters = CWParameterFields::ReadSearchFile((dir / "t_UI.txt").string());
    // The search's own warnings: those of the pool.
    const auto poolWarnings = [](const std::string& messages) {
        // Keeps only the lines about the pool and ends each with a line break, so that counting
        // line breaks counts warnings.
        std::string lines;
        std::istringstream in(messages);
        for (std::string line; std::getline(in, line);)
            if (line.find("pool of candidate genes") != std::string::npos) lines += line + "\n";
        return lines;
    };
    for (const std::string layout : {"single", "per-task"}) {
        SCOPED_TRACE(layout);
        const testsupport::RunResult cli = dir.Run("--quiet --streams " + layout + " t");
        ASSERT_EQ(cli.status, 0) << cli.err;
        std::string messages;
        CWRunContext context;
        context.messages = [&messages](CWMessageKind, std::string_view text) { messages.append(text); };
        const CWAnalysisResult r = CWAnalysis::Run(InputOf(marr), parameters, {layout, 2}, context);
        EXPECT_EQ(r.sets.Tsv(), testsupport::ReadFile(dir / "t_sets.tsv"));
        // Six sets were asked for and stage 2 found four; the two it did not find keep their rows,
        // marked false.
        EXPECT_EQ(OneColumn(r.sets, "found"), "found\ntrue\ntrue\ntrue\ntrue\nfalse\nfalse\n");
        EXPECT_EQ(r.sets.Column("found")->kind, CWResultColumn::Logical);
        // Index 5 is the sixth set, one of those not found: its statistic is missing and not a
        // number that could be taken for a result.
        EXPECT_TRUE(std::isnan(r.sets.Column("statistic")->reals.at(5)));
        // Values are kept only for the sets found, so setValues is shorter than the table of sets
        // and its indices are not to be used for table rows in general.
        EXPECT_EQ(r.setValues.size(), 4u);
        const std::string warnings = poolWarnings(messages);
        EXPECT_EQ(warnings, poolWarnings(cli.err));
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << messages;
        EXPECT_EQ((std::vector<int>{r.drawnA1, r.drawnB1, r.drawnA2, r.drawnB2}), (std::vector<int>{2, 1, 2, 1}));
        EXPECT_NE(r.runJson.find("\"slides_drawn\""), std::string::npos);
    }
}

TEST(ApiAnalysis, AStopFromAnotherThreadEndsTheRunAndTheNextRunGoesToItsEnd)
{
    // 1000 permutations of 40 subsamples are meant to outlast the start of the thread, so that the
    // stop meets an unfinished run.
    const Example e = LoadExample(1000, 40);
    Background run(e);
    const auto asked = std::chrono::steady_clock::now();
    run.context.stop.Request();
    run.thread.join();
    // The time runs from the request to the end of the join, so it includes the winding up of the
    // run and its thread.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    // 128 plus the signal number, as shells report it: SIGINT is 2, and it is what Request stands
    // for without an argument.
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.what, "orvex: stopped by SIGINT before the end of the analysis; nothing of it is kept");

    // A stop belongs to the context of its run: a new context starts without one, and both
    // permutations are done.
    const Example small = LoadExample(2, 3);
    CWRunContext next;
    const CWAnalysisResult r = CWAnalysis::Run(small.input, small.parameters, {"per-task", 2}, next);
    EXPECT_EQ(r.null.Rows(), 2u);

    // A binding's way: poll, on the calling thread, asks for the stop.
    CWRunContext polled;
    int polls = 0;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    // polls and elsewhere are plain variables because poll is expected on the calling thread only.
    // elsewhere stays true once a call came from another thread, and the check after the run reads
    // it.
    polled.poll = [&] {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        // Asks at the third call exactly; later calls while the run winds down only count on,
        // hence at least 3 below.
        if (++polls == 3) polled.stop.Request();
    };
    EXPECT_THROW(CWAnalysis::Run(e.input, e.parameters, {"per-task", 3}, polled), CWRunStopped);
    EXPECT_GE(polls, 3);
    EXPECT_FALSE(elsewhere);
}

// A context whose callbacks note every call made on a thread other than the caller's.
struct ThreadCheckedContext {
    // The callbacks keep this object's address, so it must not be copied or moved once built. It
    // has to be built on the thread that will call Run, because caller is taken at construction.
    ThreadCheckedContext()
    {
        const auto note = [this] {
            ++calls;
            elsewhere += std::this_thread::get_id() != caller;
        };
        context.classicOut = [note](std::string_view) { note(); };
        context.messages = [note](CWMessageKind, std::string_view) { note(); };
        context.poll = [note] { note(); };
        // Progress is switched on so that calls made for it are checked too.
        context.progress = true;
    }
    CWRunContext context;
    std::thread::id caller = std::this_thread::get_id();
    int calls = 0;
    int elsewhere = 0;
};

TEST(ApiAnalysis, EveryCallbackRunsOnTheCallingThreadInBothLayouts)
{
    Example e = LoadExample(30, 1);
    e.parameters.chosen_slides_from_A = e.slidesA;  // a warning too
    for (const std::string layout : {"single", "per-task"}) {
        SCOPED_TRACE(layout);
        ThreadCheckedContext checked;
        CWAnalysis::Run(e.input, e.parameters, {layout, 4}, checked.context);
        // Zero calls from elsewhere would mean nothing if no callback had run at all.
        EXPECT_GT(checked.calls, 0);
        EXPECT_EQ(checked.elsewhere, 0);
    }
}

// The background run has to be in progress when the second one starts, which the constructor of
// Background makes sure of.
TEST(ApiAnalysis, ASecondConcurrentRunIsRefused)
{
    const Example e = LoadExample(1000, 40);
    Background run(e);
    CWRunContext second;
    try {
        CWAnalysis::Run(e.input, e.parameters, {}, second);
        ADD_FAILURE() << "a second run was taken";
    } catch (const CWRunStopped&) {
        // This handler stands before the one for CWApiError, as handlers are tried in order: a
        // stop is then never mistaken for the refusal. ADD_FAILURE does not leave the test, so the
        // join below is reached in each case.
        ADD_FAILURE() << "the second run was stopped";
    } catch (const CWApiError& error) {
        EXPECT_STREQ(error.what(), CWApiError::kAnotherRunMessage);
        EXPECT_EQ(error.Status(), 1);
    }
    // The first run is still there to be stopped after the refusal. Its status is 128 + 15 = 143,
    // so the signal given to Request decides the status.
    run.context.stop.Request(SIGTERM);
    run.thread.join();
    EXPECT_EQ(run.status, 143);
}

}  // namespace
