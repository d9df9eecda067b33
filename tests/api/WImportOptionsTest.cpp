// The import's option rules on CWImportOptions alone: which options go with
// which source, their combinations and refusals, as every front end meets them.
#include "api/WImportOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/WImport.h"
#include "data/WMicroArray.h"
#include "io/WLineReader.h"
#include "testsupport/OrvexRun.h"

namespace {

using Options = CWImportOptions;

// A matrix, a series matrix with a field, and a GCT import, each sound.
Options Matrix()
{
    // The names are placeholders: Check judges the options alone, so neither m.tsv nor s.tsv has
    // to exist. The other two bases start from this one and change how the samples are grouped.
    Options o;
    o.title = "t";
    o.source = Options::Source::Matrix;
    o.sourceFile = "m.tsv";
    o.samplesFile = "s.tsv";
    o.groupColumn = "group";
    o.control = "ctrl";
    o.treatment = "trt";
    return o;
}

Options Series()
{
    Options o = Matrix();
    o.source = Options::Source::SeriesMatrix;
    // The sheet and its column must go when a field gives the groups; leaving either would make
    // this base one of the refused cases below.
    o.samplesFile.clear();
    o.groupColumn.clear();
    o.groupField = "cell";
    return o;
}

Options Gct()
{
    Options o = Matrix();
    o.source = Options::Source::Gct;
    o.samplesFile.clear();
    o.groupColumn.clear();
    // A GCT import takes its groups from the CLS file, which stands in for both the sheet and its
    // column.
    o.clsFile = "m.cls";
    return o;
}

struct Rule {
    const char* what;
    // A function rather than a value, so the plain bases and the changed ones fit the same field
    // and the options are built when the rule is checked.
    std::function<Options()> options;
    std::string refusal;  // "" when taken
};

}  // namespace

TEST(ImportOptions, EachRuleRefusesWhatDoesNotGoTogether)
{
    // Builds a case from a base and a change. The inner lambda captures both by value because it
    // outlives this call, and it changes a fresh copy of the base, so no case sees the change of
    // another.
    const auto with = [](Options (*base)(), std::function<void(Options&)> change) {
        return [base, change] {
            Options o = base();
            change(o);
            return o;
        };
    };
    // The accepted cases come first, with an empty refusal. Each refused case departs from a sound
    // base by what its name says, so the expected text can be traced to one rule.
    const Rule rules[] = {
        {"a matrix", Matrix, ""},
        {"a series matrix with a field", Series, ""},
        {"a series matrix with a sheet",
         with(Series,
              [](Options& o) {
                  // Turns the field grouping into a sheet grouping; with the field left in place
                  // both groupings would be given, which is refused.
                  o.groupField.clear();
                  o.samplesFile = "s.tsv";
                  o.groupColumn = "group";
              }),
         ""},
        {"a gct", Gct, ""},
        {"counts with a filter",
         with(Matrix,
              [](Options& o) {
                  o.counts = true;
                  o.minCpm = 0.5;
                  // Zero is the lowest value taken: the range rule refuses -2 further down but
                  // lets 0 through.
                  o.minSamples = 0;
              }),
         ""},
        {"an id column with an annotation",
         with(Gct,
              [](Options& o) {
                  // An id column goes with a GCT source here because an annotation is given; the
                  // same option without one is refused below.
                  o.annotationFile = "a.tsv";
                  o.idColumn = "ID";
              }),
         ""},
        {"no title", with(Matrix, [](Options& o) { o.title.clear(); }), "the title is missing"},
        {"no source", with(Matrix, [](Options& o) { o.sourceFile.clear(); }),
         "give one source: --matrix, --gct or --series-matrix"},
        {"no control", with(Matrix, [](Options& o) { o.control.clear(); }),
         "--control is needed (the label of group A)"},
        {"no treatment", with(Matrix, [](Options& o) { o.treatment.clear(); }),
         "--treatment is needed (the label of group B)"},
        {"one label twice", with(Matrix, [](Options& o) { o.treatment = "ctrl"; }),
         "--control and --treatment name the same label"},
        {"a tab in a label", with(Matrix, [](Options& o) { o.control = "a\tb"; }),
         "--control " + QuotedToken("a\tb") + ": a label holds no tab, line break or other control byte"},
        {"a matrix without a sheet", with(Matrix, [](Options& o) { o.samplesFile.clear(); }),
         "--samples is needed with --matrix"},
        {"a sheet without its column", with(Matrix, [](Options& o) { o.groupColumn.clear(); }),
         "--group-column is needed with --samples"},
        {"a cls with a matrix", with(Matrix, [](Options& o) { o.clsFile = "m.cls"; }),
         "--cls does not go with --matrix"},
        {"a field with a matrix", with(Matrix, [](Options& o) { o.groupField = "cell"; }),
         "--group-field does not go with --matrix"},
        {"a gct without its cls", with(Gct, [](Options& o) { o.clsFile.clear(); }), "--cls is needed with --gct"},
        {"a sheet with a gct", with(Gct, [](Options& o) { o.samplesFile = "s.tsv"; }),
         "--samples does not go with --gct"},
        {"a sample column with a gct", with(Gct, [](Options& o) { o.sampleColumn = "id"; }),
         "--sample-column does not go with --gct"},
        {"a cls with a series matrix", with(Series, [](Options& o) { o.clsFile = "m.cls"; }),
         "--cls does not go with --series-matrix"},
        {"a series matrix with both groupings", with(Series, [](Options& o) { o.samplesFile = "s.tsv"; }),
         "--series-matrix takes either --samples SHEET --group-column NAME or --group-field KEY"},
        {"a series matrix with neither", with(Series, [](Options& o) { o.groupField.clear(); }),
         "--series-matrix takes either --samples SHEET --group-column NAME or --group-field KEY"},
        {"a group column with a field", with(Series, [](Options& o) { o.groupColumn = "group"; }),
         "--group-column does not go with --group-field"},
        {"a sample column without a sheet", with(Series, [](Options& o) { o.sampleColumn = "id"; }),
         "--sample-column does not go with --group-field"},
        {"an id column without a matrix or annotation", with(Gct, [](Options& o) { o.idColumn = "ID"; }),
         "--id-column does not go without --matrix or --annotation"},
        {"a symbol column without an annotation", with(Matrix, [](Options& o) { o.symbolColumn = "sym"; }),
         "--symbol-column does not go without --annotation"},
        {"log2 with counts",
         with(Matrix,
              [](Options& o) {
                  o.counts = true;
                  // Auto is set explicitly. The accepted counts case leaves log2 alone, so Check
                  // tells an option that was given from one that was not, even when the value
                  // given is the automatic one.
                  o.log2 = Options::Log2::Auto;
              }),
         "--log2 does not go with --counts (counts are written as log2 counts per million)"},
        {"a cpm filter without counts", with(Matrix, [](Options& o) { o.minCpm = 1; }),
         "--min-cpm does not go without --counts"},
        {"a sample count without counts", with(Matrix, [](Options& o) { o.minSamples = 2; }),
         "--min-samples does not go without --counts"},
        {"a negative cpm",
         with(Matrix,
              [](Options& o) {
                  // counts is on so that the negative value is what gets refused, not a --min-cpm
                  // without --counts.
                  o.counts = true;
                  o.minCpm = -1;
              }),
         "--min-cpm takes a number of 0 or more, not \"-1\""},
        {"a negative sample count",
         with(Matrix,
              [](Options& o) {
                  o.counts = true;
                  o.minSamples = -2;
              }),
         "--min-samples takes a whole number of 0 or more, not \"-2\""},
    };
    // Check returns the refusal as text, empty when the options are taken, so one comparison
    // covers both kinds of case.
    for (const Rule& rule : rules) EXPECT_EQ(rule.options().Check(), rule.refusal) << rule.what;
}

// CWImport::Run trusts no caller: it refuses what Check refuses before it
// reads or writes a file.
TEST(ImportOptions, TheImportAppliesTheRulesItself)
{
    testsupport::TempDir dir;
    Options o = Matrix();
    // The title lies in the temporary directory so that anything the import wrote would show up in
    // dir.Files().
    o.title = (dir / "t").string();
    o.clsFile = "m.cls";
    try {
        // Neither m.tsv nor s.tsv is created. A refusal that names --cls rather than a file that
        // cannot be read shows that the rules are applied before the sources are opened.
        CWImport::Run(o, {});
        ADD_FAILURE() << "a cls with a matrix is refused";
    } catch (const CWImportError& e) {
        // Run puts "import: " before the text that Check returns for the same options.
        EXPECT_EQ(std::string(e.what()), "import: --cls does not go with --matrix");
    }
    EXPECT_TRUE(dir.Files().empty());
}
