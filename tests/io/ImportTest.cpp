// orvex import on each source format, compressed and not, and its refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/WMicroArrayL.h"
#include "io/WExpressionTable.h"
#include "io/WLineReader.h"
#include "support/WSha256.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Without a line break find returns npos, and substr then gives the whole text, so an empty error
// output yields an empty line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The assertions need a function that returns void, and a fatal one leaves only this helper, not
// the test that called it. Closing the file writes out what zlib still buffers and the gzip
// trailer, so the file is complete only after gzclose.
void WriteGzip(const std::filesystem::path& p, const std::string& text)
{
    gzFile file = gzopen(p.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
}

// What a test compares of a data file: values[g] is the row of names[g], with the a columns of
// group A first and the b columns of group B after them. Both indices start at 0.
struct Data {
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
    int a = 0;
    int b = 0;
};

// Reads a data file back through the program's own reader, so an import is judged by what a later
// run would see. The counts are taken after Read, since the object is built with sizes of 1. The
// reader counts genes and columns from 1, while the vectors filled here start at 0.
Data ReadMarr(const std::filesystem::path& p)
{
    std::ifstream in(p);
    CWMicroArrayL d(1, 1, 1);
    int counter = 0;
    d.PrepareReading(in, 0);
    d.Read(in, counter, 0);
    Data out;
    out.a = d.GetSlidesA();
    out.b = d.GetSlidesB();
    for (int g = 1; g <= d.GetGenes(); ++g) {
        out.names.push_back(d.GetGeneNameAt(g).str());
        std::vector<double> row;
        for (int j = 1; j <= out.a + out.b; ++j) row.push_back(d.Expression(g, j));
        out.values.push_back(row);
    }
    return out;
}

// A small matrix: genes g1..g3, samples c1 t1 c2 x1 t2 (c: control, t:
// treatment, x: another group).
const char* const kMatrix =
    "id\tc1\tt1\tc2\tx1\tt2\n"
    "g1\t1.5\t2.25\t3\t9\t4.125\n"
    "g2\t-0.5\t0.1\t7.5e-3\t9\t1e1\n"
    "g3\t5\t6\t7\t9\t8.5\n";
// Lists the samples of kMatrix with their groups. x1 belongs to neither selected group, so its
// column has to disappear from the output.
const char* const kSheet = "sample\tgroup\nc1\tctrl\nt1\ttrt\nc2\tctrl\nx1\tother\nt2\ttrt\n";
// Starts with a space because it is appended directly to a command.
const char* const kSelect = " --control ctrl --treatment trt";

// Expects kMatrix as selected by kSelect. The columns c1 t1 c2 x1 t2 become c1 c2 t1 t2: group A
// first, each group in source order, and x1 with its 9s gone. Row g1 thus turns from 1.5 2.25 3 9
// 4.125 into 1.5 3 2.25 4.125. The values are compared exactly, so a reading or writing that
// rounds fails here.
void ExpectSmallImport(const TempDir& dir, const std::string& title)
{
    const Data d = ReadMarr(dir / (title + ".marr"));
    EXPECT_EQ(d.a, 2);
    EXPECT_EQ(d.b, 2);
    EXPECT_EQ(d.names, (std::vector<std::string>{"g1", "g2", "g3"}));
    EXPECT_EQ(d.values[0], (std::vector<double>{1.5, 3, 2.25, 4.125}));
    EXPECT_EQ(d.values[1], (std::vector<double>{-0.5, 7.5e-3, 0.1, 1e1}));
    EXPECT_EQ(d.values[2], (std::vector<double>{5, 7, 6, 8.5}));
    EXPECT_EQ(ReadFile(dir / (title + ".samples.tsv")),
              "column\tsample\tgroup\tlabel\n1\tc1\tA\tctrl\n2\tc2\tA\tctrl\n3\tt1\tB\ttrt\n4\tt2\tB\ttrt\n");
}

// Takes the example apart, mixes the columns of its two groups, and imports the result. The import
// has to bring the groups back together in their old order, so the new file must read back equal
// to the example.
TEST(Import, ExampleDataFromAnInterleavedMatrixAndSheetReadsBackExactly)
{
    TempDir dir;
    const std::string source = ORVEX_SOURCE_DIR;
    std::ifstream marr(source + "/examples/all_bt_1000.marr");
    // The file begins with the number of genes and the sizes of the two groups; then each gene has
    // its name and a + b values.
    int genes = 0, a = 0, b = 0;
    marr >> genes >> a >> b;
    // The cells stay text, so the matrix written below carries the very digits of the example and
    // no conversion in the test can hide a difference.
    std::vector<std::vector<std::string>> rows(genes);
    for (auto& row : rows) {
        row.resize(1 + a + b);
        for (std::string& token : row) marr >> token;
    }
    std::ifstream sheetIn(source + "/examples/all_bt.samples.tsv");
    std::string line;
    // Skips the header line. Of the later lines only the second cell, the sample name, is needed.
    std::getline(sheetIn, line);
    std::vector<std::string> samples;
    while (std::getline(sheetIn, line)) {
        std::istringstream cells(line);
        std::string column, sample;
        cells >> column >> sample;
        samples.push_back(sample);
    }
    // The sample names are used below by column number, so their count must match the columns of
    // the data file.
    ASSERT_EQ(static_cast<int>(samples.size()), a + b);
    // B-cell and T-cell columns interleaved, each group in its own order.
    std::vector<int> order;
    // With a = 3 and b = 2 this gives 0 3 1 4 2: the groups alternate until the shorter one runs
    // out, then the rest of the longer one follows.
    for (int k = 0; k < a || k < b; ++k) {
        if (k < a) order.push_back(k);
        if (k < b) order.push_back(a + k);
    }
    std::string matrix = "probe";
    for (const int j : order) matrix += "\t" + samples[j];
    matrix += "\n";
    for (const auto& row : rows) {
        matrix += row[0];
        // Cell 0 of a row is the gene name, so column j stands at 1 + j.
        for (const int j : order) matrix += "\t" + row[1 + j];
        matrix += "\n";
    }
    std::string sheet = "sample\tcell\n";
    // Columns below a belong to the first group, so the label follows from the index alone,
    // whatever the place in the mixed order.
    for (const int j : order) sheet += samples[j] + (j < a ? "\tB-cell\n" : "\tT-cell\n");
    WriteFile(dir / "all.tsv", matrix);
    WriteFile(dir / "all.samples.txt", sheet);

    const RunResult r = dir.Run(
        "import all --matrix all.tsv --samples all.samples.txt --group-column cell --control B-cell "
        "--treatment T-cell");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Data imported = ReadMarr(dir / "all.marr");
    const Data example = ReadMarr(source + "/examples/all_bt_1000.marr");
    EXPECT_EQ(imported.a, example.a);
    EXPECT_EQ(imported.b, example.b);
    EXPECT_EQ(imported.names, example.names);
    // Compared inside EXPECT_TRUE, so a mismatch reports false instead of printing two tables of a
    // thousand rows.
    EXPECT_TRUE(imported.values == example.values);
}

// The same small matrix in each source format has to give the same output files, the same summary
// and the same note on the dropped sample.
TEST(Import, EachFormatCompressedAndNot)
{
    // The second line gives 3 genes and 5 samples. The Description column holds text and must not
    // be taken for a sample.
    const std::string gct = std::string("#1.2\n3\t5\nName\tDescription\tc1\tt1\tc2\tx1\tt2\n") +
                            "g1\tna\t1.5\t2.25\t3\t9\t4.125\ng2\tna\t-0.5\t0.1\t7.5e-3\t9\t1e1\n" +
                            "g3\tna\t5\t6\t7\t9\t8.5\n";
    // Two lines share the key !Sample_characteristics_ch1, so the group field has to be found by
    // the "cell type" in front of the colon, not by the key. The x1 value of g1 is null; since x1
    // is dropped, the import must succeed without --drop-missing and keep all three genes.
    const std::string series =
        "!Series_title\t\"a study\"\n"
        "!Sample_geo_accession\t\"c1\"\t\"t1\"\t\"c2\"\t\"x1\"\t\"t2\"\n"
        "!Sample_characteristics_ch1\t\"age: 3\"\t\"age: 4\"\t\"age: 5\"\t\"age: 6\"\t\"age: 7\"\n"
        "!Sample_characteristics_ch1\t\"cell type: ctrl\"\t\"cell type: trt\"\t\"cell type: ctrl\"\t\"cell type: "
        "other\"\t\"cell type: trt\"\n"
        "!series_matrix_table_begin\n"
        "\"ID_REF\"\t\"c1\"\t\"t1\"\t\"c2\"\t\"x1\"\t\"t2\"\n"
        "\"g1\"\t1.5\t2.25\t3\tnull\t4.125\n\"g2\"\t-0.5\t0.1\t7.5e-3\t9\t1e1\n\"g3\"\t5\t6\t7\t9\t8.5\n"
        "!series_matrix_table_end\n";
    std::string csv = kMatrix;
    // No cell of kMatrix holds a comma, so replacing the tabs is enough and no quoting is needed.
    for (char& c : csv)
        if (c == '\t') c = ',';
    struct Source {
        const char* file;
        std::string text;
        const char* args;
    };
    // The last two rows read the same series file, once with the groups from its own
    // characteristics and once from a separate sheet.
    const Source sources[] = {
        {"m.tsv", kMatrix, "--matrix m.tsv --samples s.tsv --group-column group"},
        {"m.csv", csv, "--matrix m.csv --samples s.tsv --group-column group"},
        {"m.gct", gct, "--gct m.gct --cls m.cls"},
        {"m.txt", series, "--series-matrix m.txt --group-field 'cell type'"},
        {"m.txt", series, "--series-matrix m.txt --samples s.tsv --group-column group"},
    };
    for (const Source& source : sources)
        for (const bool compressed : {false, true}) {
            TempDir dir;
            // The compressed file keeps its plain name, without a .gz ending, so the import can
            // tell the compression only from the content.
            if (compressed)
                WriteGzip(dir / source.file, source.text);
            else
                WriteFile(dir / source.file, source.text);
            // The sheet and the class file are written for every source, though a command reads
            // only those it names.
            WriteFile(dir / "s.tsv", kSheet);
            WriteFile(dir / "m.cls", "5 3 1\n# ctrl trt other\n0 1 0 2 1\n");
            const RunResult r = dir.Run(std::string("import t ") + source.args + kSelect);
            ASSERT_EQ(r.status, 0) << source.args << ": " << r.err;
            EXPECT_EQ(r.out, "t.marr: 3 genes, 2 samples of group A (ctrl) and 2 of group B (trt)\n");
            EXPECT_EQ(FirstLine(r.err),
                      "orvex: " + std::string(source.file) + ": 1 sample of other groups dropped (\"other\")")
                << source.args;
            ExpectSmallImport(dir, "t");
        }
}

// Here the third line of the class file gives class names where the other test has the indices 0,
// 1 and 2; the result must not differ.
TEST(Import, ClassesByNameAndTheRunOnTheImportedData)
{
    TempDir dir;
    WriteFile(dir / "m.gct", std::string("#1.2\n3\t5\nName\tDescription\tc1\tt1\tc2\tx1\tt2\n") +
                                 "g1\t-\t1.5\t2.25\t3\t9\t4.125\ng2\t-\t-0.5\t0.1\t7.5e-3\t9\t1e1\n" +
                                 "g3\t-\t5\t6\t7\t9\t8.5\n");
    WriteFile(dir / "m.cls", "5 3 1\n# ctrl trt other\nctrl trt ctrl other trt\n");
    ASSERT_EQ(dir.Run(std::string("import t --gct m.gct --cls m.cls") + kSelect).status, 0);
    ExpectSmallImport(dir, "t");
}

// One import that must fail. A null matrix means that m.tsv is not written at all, which is how
// the missing file is tested.
struct Refusal {
    const char* name;
    const char* matrix;
    const char* sheet;
    const char* args;  // after "import t"
    int status;
    const char* err;  // the start of the first line of standard error
};

TEST(Import, Refusals)
{
    const std::string select = kSelect;
    const Refusal cases[] = {
        {"sheet sample not in matrix", kMatrix,
         "sample\tgroup\nc1\tctrl\nt1\ttrt\nc2\tctrl\nx1\tother\nt2\ttrt\nz\ttrt\n", "", 1,
         "orvex: s.tsv: line 7: the sample \"z\" is not a column of m.tsv"},
        {"no control sample", kMatrix, kSheet, " --control none --treatment trt", 1,
         "orvex: --control none: no sample of m.tsv has this label in s.tsv (--group-column \"group\"); the labels: "
         "\"ctrl\", \"other\", \"trt\""},
        {"duplicate gene", "id\ta\tb\ng1\t1\t2\ng1\t3\t4\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 3, column 1: the gene id \"g1\" is also that of line 2"},
        {"duplicate sample", "id\ta\ta\ng1\t1\t2\n", "sample\tgroup\na\tctrl\n", "", 1,
         "orvex: m.tsv: line 1, column 3: the sample name \"a\" is also the name of column 2"},
        {"duplicate sheet sample", "id\ta\tb\ng1\t1\t2\n", "sample\tgroup\na\tctrl\na\ttrt\n", "", 1,
         "orvex: s.tsv: line 3, column 1: the sample \"a\" is also that of line 2"},
        {"gene id with a blank", "id\ta\tb\ng 1\t1\t2\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2, column 1: the gene id \"g 1\" holds white space or a control byte"},
        {"gene id with a control byte", "id\ta\tb\ng\x01\t1\t2\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2, column 1: the gene id \"g\\x01\" holds white space or a control byte"},
        {"value refused", "id\ta\tb\ng1\t1\t1,5\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2, column 3: expected a number, found \"1,5\""},
        {"value inf", "id\ta\tb\ng1\tinf\t1\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2, column 2: expected a number, found \"inf\""},
        {"value out of range", "id\ta\tb\ng1\t1\t1e309\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2, column 3: expected a number, found \"1e309\" (out of range)"},
        {"missing value", "id\ta\tb\ng1\t1\t2\ng2\t1\tNA\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 3, column 3: a missing value (gene \"g2\"); --drop-missing drops"},
        {"empty value", "id\ta\tb\ng1\t\t2\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2, column 2: a missing value"},
        {"short row", "id\ta\tb\ng1\t1\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2: 2 cells, the header has 3"},
        {"long row", "id\ta\tb\ng1\t1\t2\t3\t4\n", "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 2: 5 cells, the header has 3"},
        {"duplicate gene after others", "id\ta\tb\ng2\t1\t2\ng1\t1\t2\ng3\t1\t2\ng1\t3\t4\ng2\t3\t4\n",
         "sample\tgroup\na\tctrl\nb\ttrt\n", "", 1,
         "orvex: m.tsv: line 5, column 1: the gene id \"g1\" is also that of line 3"},
        {"a tab in a label", kMatrix, "sample\tgroup\nc1\t\"ctrl\tx\"\nt1\ttrt\nc2\tctrl\nx1\tother\nt2\ttrt\n",
         " --control \"$(printf 'ctrl\\tx')\" --treatment trt", 2,
         "orvex: import: --control \"ctrl\\x09x\": a label holds no tab, line break or other control byte"},
        {"no group column", kMatrix, kSheet, " --group-column nothing", 1,
         "orvex: s.tsv: line 1: no column named \"nothing\" (--group-column)"},
        {"missing matrix", nullptr, kSheet, "", 1, "orvex: m.tsv: the file cannot be opened"},
        {"two sources", kMatrix, kSheet, " --gct m.gct", 2, "orvex: import: give one source"},
        {"unknown option", kMatrix, kSheet, " --treatment-x trt", 2, "orvex: import: unknown option --treatment-x"},
        {"same labels", kMatrix, kSheet, " --treatment ctrl --control ctrl", 2,
         "orvex: import: --control and --treatment name the same label"},
    };
    for (const Refusal& c : cases) {
        TempDir dir;
        if (c.matrix) WriteFile(dir / "m.tsv", c.matrix);
        WriteFile(dir / "s.tsv", c.sheet);
        std::string args = c.args;
        // The defaults unless the case names its own.
        std::string command = "import t --matrix m.tsv --samples s.tsv";
        // The space after "--treatment" in the search below matters: the unknown option
        // "--treatment-x" must not count as a choice of labels, so that case still gets the
        // default ones and fails for its unknown option alone.
        if (args.find("--group-column") == std::string::npos) command += " --group-column group";
        if (args.find("--control") == std::string::npos && args.find("--treatment ") == std::string::npos)
            command += select;
        const RunResult r = dir.Run(command + args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // rfind with position 0 can match only at the start, so this is a prefix test: the tables
        // may leave out the end of a long message.
        EXPECT_EQ(FirstLine(r.err).rfind(c.err, 0), 0u) << c.name << ": " << r.err;
        // A refused import must not leave a data file behind, whichever step refused it.
        EXPECT_FALSE(std::filesystem::exists(dir / "t.marr")) << c.name;
    }
}

// The three steps share one directory and depend on their order: the first makes the t.marr that
// the second must not overwrite and the third replaces with --force.
TEST(Import, DropMissingNeverOverwriteAndTheScaleWarningOfLog2No)
{
    TempDir dir;
    // Both spellings, nan and null, count as missing. With g1 and g3 dropped only g2 is left,
    // hence the count of 1 gene in the file expected below.
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t1\tnan\ng2\t3\t4\ng3\tnull\t4\n");
    WriteFile(dir / "s.tsv", "sample\tgroup\na\tctrl\nb\ttrt\n");
    const std::string command = std::string("import t --matrix m.tsv --samples s.tsv --group-column group") + kSelect;
    RunResult r = dir.Run(command + " --drop-missing");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvex: m.tsv: 2 genes with missing values dropped\n");
    EXPECT_EQ(ReadFile(dir / "t.marr"), "1 1 1\ng2\t3\t4\n");

    // The same command again, now with its output in place and no --force.
    r = dir.Run(command + " --drop-missing");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err), "orvex: t.marr: the file exists and is left as it is (--force replaces it)");

    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t1.5\t250.5\n");
    // "--log2 no" keeps the values as they are: the warning about their scale appears, the status
    // is still 0 and 250.5 is written unchanged.
    r = dir.Run(command + " --force --log2 no");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the values look unlogged"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.marr"), "1 1 1\ng1\t1.5\t250.5\n");
}

// Returns the compressed bytes by way of a file in the test's directory, since WriteGzip writes
// only to files. The file is removed before the return, so several calls within one expression can
// use the same name, and directory listings do not show it.
std::string Gzipped(const TempDir& dir, const std::string& text)
{
    WriteGzip(dir / ".gz", text);
    const std::string bytes = ReadFile(dir / ".gz");
    std::filesystem::remove(dir / ".gz");
    return bytes;
}

TEST(Import, RefusalsOfGctClsAndCompressedSources)
{
    TempDir dir;
    const std::string gct = std::string("#1.2\n3\t5\nName\tDescription\tc1\tt1\tc2\tx1\tt2\n") +
                            "g1\tna\t1.5\t2.25\t3\t9\t4.125\ng2\tna\t-0.5\t0.1\t7.5e-3\t9\t1e1\n" +
                            "g3\tna\t5\t6\t7\t9\t8.5\n";
    const std::string cls = "5 3 1\n# ctrl trt other\n0 1 0 2 1\n";
    const std::string gzipped = Gzipped(dir, kMatrix);
    struct Case {
        const char* name;
        std::string gct, cls, matrix;  // matrix: m.tsv.gz
        std::string err;               // the first line of standard error; "" for none
    } cases[] = {
        {"bare #", gct, "5 3 1\n#\n0 1 0 2 1\n", "", "orvex: m.cls: line 2: \"#\" and no class name after it"},
        {"class index", gct, "5 3 1\n\n# ctrl trt\n0 1 0 2 1\n", "",
         "orvex: m.cls: line 4, label 4: \"2\" is neither a class name of line 3 nor a class index 0 to 1"},
        {"counts beyond the file", "#1.2\n5000000\t1000\nName\tDescription\n", cls, "",
         "orvex: m.gct: line 2: the counts give 5000000 genes of 1000 samples, at least 5014999999 bytes, more than "
         "the rest of the file holds"},
        {"more genes than counted", Replaced(gct, "\n3\t5\n", "\n2\t5\n"), cls, "",
         "orvex: m.gct: line 6: a gene more than the 2 that line 2 gives"},
        {"a byte-order mark before #1.2", "\xEF\xBB\xBF" + gct, cls, "", ""},
        {"trailing bytes after the gzip member", "", "", gzipped + "\n",
         ("orvex: m.tsv.gz: byte " + std::to_string(gzipped.size() + 1) +
          " follows the end of the compressed data and begins no gzip member (a damaged file, or another file glued "
          "to it)")},
        {"two gzip members", "", "", Gzipped(dir, std::string(kMatrix, 9)) + Gzipped(dir, kMatrix + 9), ""},
    };
    // The cases share one directory, and the command has no --force: without this clearing, the
    // t.marr of a successful case would make the next import fail for the wrong reason. Removing a
    // file that is not there is no error.
    for (const Case& c : cases) {
        for (const char* name :
             {"m.gct", "m.cls", "m.tsv.gz", "t.marr", "t.samples.tsv", "t.genes.tsv", "t.import.json"})
            std::filesystem::remove(dir / name);
        WriteFile(dir / "m.gct", c.gct);
        WriteFile(dir / "m.cls", c.cls);
        WriteFile(dir / "m.tsv.gz", c.matrix);
        WriteFile(dir / "s.tsv", kSheet);
        const std::string source =
            c.matrix.empty() ? "--gct m.gct --cls m.cls" : "--matrix m.tsv.gz --samples s.tsv --group-column group";
        const RunResult r = dir.Run("import t " + source + kSelect);
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            ExpectSmallImport(dir, "t");
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        // Unlike in the table of refusals above, the whole first line has to match, not just its
        // start.
        EXPECT_EQ(FirstLine(r.err), c.err) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "t.marr")) << c.name;
    }
}

// If the mark stayed on the first cell, that column would not be called "group" and --group-column
// could not find it. The sheet also has its two columns in the other order, so they must be found
// by name and not by place.
TEST(Import, AByteOrderMarkBeforeTheSheetsFirstColumnName)
{
    TempDir dir;
    WriteFile(dir / "m.tsv", kMatrix);
    WriteFile(dir / "s.tsv", "\xEF\xBB\xBFgroup\tsample\nctrl\tc1\ntrt\tt1\nctrl\tc2\nother\tx1\ntrt\tt2\n");
    const RunResult r = dir.Run(std::string("import t --matrix m.tsv --samples s.tsv --group-column group") + kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectSmallImport(dir, "t");
}

TEST(Import, RunningOutOfMemoryEndsWithOneLineAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    // 300000 genes of 40 samples: 96 MB of values in a 26 MB file, under 64 MB
    // of address space for the whole process.
    TempDir dir;
    // Even samples are controls and odd ones treatments, 20 of each, so the selection itself is
    // valid and only the memory can stop the import.
    std::string matrix = "id";
    std::string sheet = "sample\tgroup\n";
    for (int s = 0; s < 40; ++s) {
        matrix += "\ts" + std::to_string(s);
        sheet += "s" + std::to_string(s) + (s % 2 ? "\ttrt\n" : "\tctrl\n");
    }
    matrix += "\n";
    std::string row;
    for (int s = 0; s < 40; ++s) row += "\t1";
    row += "\n";
    for (int g = 0; g < 300000; ++g) matrix += "g" + std::to_string(g) + row;
    WriteFile(dir / "m.tsv", matrix);
    WriteFile(dir / "s.tsv", sheet);
    // ulimit counts in units of 1024 bytes, so 65536 is 64 MB. It is set in the shell that starts
    // the import and does not touch the test process.
    const RunResult r = dir.Run(std::string("import t --matrix m.tsv --samples s.tsv --group-column group") + kSelect,
                                "", "ulimit -v 65536 && ");
    EXPECT_EQ(r.status, 1) << r.err;
    // The line at which the memory runs out is not fixed, so the text is checked before and after
    // the number only.
    EXPECT_EQ(r.err.rfind("orvex: m.tsv: line ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": out of memory: the file needs more memory than this process may take\n"), std::string::npos)
        << r.err;
    // The first line break is also the last character, which proves that exactly one line was
    // written.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // Only the two inputs remain: neither an output nor a temporary file is left.
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"m.tsv", "s.tsv"}));
#endif
}

TEST(Import, TheFilesAreReplacedWholeOrNotAtAll)
{
    // One gene of 300 samples with long names: the sheet is far longer than
    // the data file.
    TempDir dir;
    // Builds the matrix with one value in every cell, so two imports differ in the data file while
    // the sample names, and with them the sheet, stay the same.
    auto matrix = [](const char* value) {
        std::string text = "id";
        for (int s = 0; s < 300; ++s) text += "\tsample_with_a_rather_long_name_" + std::to_string(s);
        text += "\ng1";
        for (int s = 0; s < 300; ++s) text += std::string("\t") + value;
        return text + "\n";
    };
    std::string sheet = "sample\tgroup\n";
    for (int s = 0; s < 300; ++s)
        sheet += "sample_with_a_rather_long_name_" + std::to_string(s) + (s < 150 ? "\tctrl\n" : "\ttrt\n");
    WriteFile(dir / "m.tsv", matrix("2.5"));
    WriteFile(dir / "s.tsv", sheet);
    const std::string command =
        std::string("import t --matrix m.tsv --samples s.tsv --group-column group --force") + kSelect;
    ASSERT_EQ(dir.Run(command).status, 0);
    const std::string oldData = ReadFile(dir / "t.marr");
    const std::string oldSheet = ReadFile(dir / "t.samples.tsv");
    const std::string oldRecord = ReadFile(dir / "t.import.json");
    // The test works only if the 4096-byte limit lies between the two sizes. The data file has
    // 1213 bytes: 10 for the counts, 2 for the gene name, 300 times 4 for the values and a line
    // break. In the sheet the sample names alone take more than 9300.
    ASSERT_LT(oldData.size(), 4096u);
    ASSERT_GT(oldSheet.size(), 8192u);

    // Room for the new data file but not for the new sheet (a file-size limit
    // of 4 KB gives the short write of a full device).
    WriteFile(dir / "m.tsv", matrix("1.5"));
    // The limit is 8 blocks of 512 bytes. Ignoring XFSZ is needed because the signal would
    // otherwise end the process at the limit; ignored, it lets the write fail with an error that
    // the import can report. The import inherits the ignored signal from the shell.
    const RunResult r = dir.Run(command, "", "trap '' XFSZ; ulimit -f 8 && ");
    EXPECT_EQ(r.status, 1);
    // The end of the temporary file's name varies, so the comparison stops in front of it.
    EXPECT_EQ(r.err.rfind("orvex: t.samples.tsv: the file cannot be written (cannot write t.samples.tsv.tmp.", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("); t.marr, t.samples.tsv, t.genes.tsv and t.import.json are left as they were\n"),
              std::string::npos)
        << r.err;
    // The new data file would have fitted within the limit, so finding the old one shows that
    // nothing is replaced until all the files are written.
    EXPECT_EQ(ReadFile(dir / "t.marr"), oldData);
    EXPECT_EQ(ReadFile(dir / "t.samples.tsv"), oldSheet);
    EXPECT_EQ(ReadFile(dir / "t.import.json"), oldRecord);
    EXPECT_EQ(dir.Files(),
              (std::set<std::string>{"m.tsv", "s.tsv", "t.marr", "t.samples.tsv", "t.genes.tsv", "t.import.json"}));

    // Without the limit the pair is replaced.
    ASSERT_EQ(dir.Run(command).status, 0);
    // The expected file is built by hand: one gene, 150 samples in each group, then 300 values.
    std::string newData = "1 150 150\ng1";
    for (int s = 0; s < 300; ++s) newData += "\t1.5";
    EXPECT_EQ(ReadFile(dir / "t.marr"), newData + "\n");
    EXPECT_EQ(ReadFile(dir / "t.samples.tsv"), oldSheet);
    // The record holds the hash of the whole data file, its last line break included, so it must
    // change together with the data.
    EXPECT_NE(ReadFile(dir / "t.import.json").find("\"data_sha256\": \"" + Sha256Hex(newData + "\n") + "\""),
              std::string::npos);
}

// SIGTERM (or SIGINT) stops an import before it replaces a file: the old
// files stay as they were, no temporary file is left, and the status is
// that of the signal. The source is a named pipe that the test fills, so
// that the signal comes while the import reads it.
TEST(Import, AStopLeavesTheFilesAsTheyWereAndNoTemporaryFile)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        WriteFile(dir / "m.tsv", kMatrix);
        WriteFile(dir / "s.tsv", kSheet);
        const std::string args = std::string("--matrix m.fifo --samples s.tsv --group-column group --force") + kSelect;
        // A first import from an ordinary file makes the outputs that the stopped one must leave
        // alone.
        ASSERT_EQ(dir.Run(std::string("import t --matrix m.tsv --samples s.tsv --group-column group") + kSelect).status,
                  0);
        // Taken before the pipe and .stderr exist; both are removed again before the listings are
        // compared.
        const std::set<std::string> before = dir.Files();
        const std::string data = ReadFile(dir / "t.marr");
        const std::string sheet = ReadFile(dir / "t.samples.tsv");
        const std::string genes = ReadFile(dir / "t.genes.tsv");
        ASSERT_EQ(mkfifo((dir / "m.fifo").c_str(), 0600), 0);

        // The child is started by hand because the test needs its process id while it runs. It
        // leaves through _exit, so it neither flushes buffers copied from the test process nor
        // goes on with the tests.
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(".stderr", "w", stderr)) _exit(127);
            // The exec makes the import take the place of the shell, so pid is the import itself:
            // /proc, kill and waitpid below all concern it and not a shell around it.
            execl("/bin/sh", "sh", "-c", (std::string("exec '") + ORVEX_EXE + "' import t " + args).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The import has taken over the signal and opened the pipe; it reads
        // the first lines, the signal comes, then the rest.
        const int fifo = open((dir / "m.fifo").c_str(), O_WRONLY);
        // Opening a pipe for writing waits until a reader has opened it, so from here on the
        // import has its source open.
        ASSERT_GE(fifo, 0);
        const std::string text = kMatrix;
        // The first part holds the header and the row of g1, so the import still has to wait for
        // more input.
        const std::size_t half = text.find("g2");
        ASSERT_EQ(write(fifo, text.data(), half), static_cast<ssize_t>(half));
        // SigCgt is a hexadecimal mask of the signals a process handles, with signal n at bit n -
        // 1: SIGTERM, 15, is 0x4000 and SIGINT, 2, is 0x2.
        const unsigned long long bit = 1ULL << (signal - 1);
        // Waits up to about 4 seconds, 2000 times 2 ms, until the handler is installed. A signal
        // sent earlier would end the process directly and fail the WIFEXITED check below. The 7
        // skips "SigCgt:", and stoull passes over the blank after it.
        for (int i = 0; i < 2000; ++i) {
            const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
            const std::size_t at = status.find("SigCgt:");
            if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & bit)) break;
            usleep(2000);
        }
        kill(pid, signal);
        // The rest comes after the signal, and closing the pipe then gives the import its end of
        // file, so it cannot hang in a read.
        ASSERT_EQ(write(fifo, text.data() + half, text.size() - half), static_cast<ssize_t>(text.size() - half));
        close(fifo);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string err = ReadFile(dir / ".stderr");
        std::filesystem::remove(dir / ".stderr");
        std::filesystem::remove(dir / "m.fifo");
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        // 128 plus the signal number, as shells report it: 128 + 15 is 143 and 128 + 2 is 130.
        EXPECT_EQ(WEXITSTATUS(status), signal == SIGTERM ? 143 : 130);
        EXPECT_EQ(err, std::string("orvex: import: stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                           "; t.marr, t.samples.tsv and t.genes.tsv are left as they were: the same command imports "
                           "anew\n");
        EXPECT_EQ(dir.Files(), before);
        EXPECT_EQ(ReadFile(dir / "t.marr"), data);
        EXPECT_EQ(ReadFile(dir / "t.samples.tsv"), sheet);
        EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), genes);
    }
}

// Each limit of the line reader, made small: the refusal names the file and
// the line or byte.
TEST(LineReader, LimitsRefuseNamingTheLine)
{
    TempDir dir;
    // The floor is 131072 bytes. A small compressed file may expand that far even when 10 times
    // its size is less, so the tiny files below are not stopped by the factor alone.
    CWLineReader::Limits limits;
    limits.maxLine = 1000;
    limits.expansion = 10;
    limits.expansionFloor = 1 << 17;
    // The second line has 1001 bytes, one more than allowed.
    const std::string longLine = "a\n" + std::string(1001, 'x') + "\nb\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // the start of the message
    } cases[] = {
        {"long", longLine, "long: line 2: the line is longer than 1000 bytes, the most a line may hold"},
        {"long.gz", Gzipped(dir, longLine), "long.gz: line 2: the line is longer than 1000 bytes"},
        {"last.gz", Gzipped(dir, "a\n" + std::string(1001, 'x')), "last.gz: line 2: the line is longer"},
        // A megabyte of line ends in a kilobyte: the lines are short, the
        // expansion is not.
        {"bomb.gz", Gzipped(dir, std::string(1 << 20, '\n')),
         "bomb.gz: line 131073: the compressed data expands to more than 131072 bytes, 10 times the file's size"},
        {"trailing.gz", Gzipped(dir, "a\nb\n") + std::string(3, '\0'), "trailing.gz: byte "},
    };
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        CWLineReader in((dir / c.name).string(), limits);
        std::string message;
        try {
            // Reads to the end if nothing is thrown; the message then stays empty and the
            // comparison below fails.
            for (std::string line; in.Next(line);) {}
        } catch (const CWImportError& e) {
            message = e.what();
        }
        // Each expected message starts with the file's name, so joining it to the directory gives
        // the full path followed by the text, just as the reader reports it.
        const std::string prefix = (dir / c.message).string();
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << c.name;
    }
}

TEST(LineReader, MembersJoinAndOnlyTheFirstLineLosesAByteOrderMark)
{
    TempDir dir;
    // The line "bc" begins in the first member and ends in the second, and the empty third member
    // adds no line. The literals are split after \xBF because a following "a" or "d" would be read
    // as part of the hexadecimal escape.
    WriteFile(dir / "z", Gzipped(dir,
                                 "\xEF\xBB\xBF"
                                 "a\r\nb") +
                             Gzipped(dir,
                                     "c\n\xEF\xBB\xBF"
                                     "d\n") +
                             Gzipped(dir, ""));
    // The same bytes uncompressed, which must give the same lines.
    WriteFile(dir / "p",
              "\xEF\xBB\xBF"
              "a\r\nbc\n\xEF\xBB\xBF"
              "d\n");
    for (const char* name : {"z", "p"}) {
        CWLineReader in((dir / name).string());
        std::vector<std::string> lines;
        for (std::string line; in.Next(line);) lines.push_back(line);
        // The "\r" in front of a line break is removed, and the mark before "d" stays since it
        // does not begin the file.
        EXPECT_EQ(lines, (std::vector<std::string>{"a", "bc",
                                                   "\xEF\xBB\xBF"
                                                   "d"}))
            << name;
    }
}

TEST(LineReader, LinesOfAnyLengthPlainOrCompressedAndADamagedFile)
{
    TempDir dir;
    const std::string longLine(200000, 'x');
    // Holds a "\r\n" ending, a line of 200000 characters, an empty line that must be kept, and a
    // last line without a line break that must still be delivered.
    const std::string text = "a\r\n" + longLine + "\n\nlast";
    WriteFile(dir / "p", text);
    WriteGzip(dir / "z", text);
    for (const char* name : {"p", "z"}) {
        CWLineReader in((dir / name).string());
        std::vector<std::string> lines;
        for (std::string line; in.Next(line);) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"a", longLine, "", "last"})) << name;
        // After the end the count stays at the number of lines read.
        EXPECT_EQ(in.Line(), 4);
    }
    // The gzip magic, then a stream cut short.
    std::string damaged = ReadFile(dir / "z");
    // Half the file still begins with the gzip magic, so it is read as compressed data and must
    // end in an error, not be taken for a shorter text.
    damaged.resize(damaged.size() / 2);
    WriteFile(dir / "d", damaged);
    CWLineReader in((dir / "d").string());
    std::string line;
    EXPECT_THROW(
        {
            while (in.Next(line)) {}
        },
        CWImportError);
}

TEST(LineReader, CellsSplitWithQuotes)
{
    // Within quotes a comma does not split and a doubled quote stands for one; the blanks around
    // the unquoted f are trimmed. Two tabs in a row enclose an empty cell, which must be kept or
    // later cells would shift to the wrong column.
    EXPECT_EQ(SplitCells("a,\"b,c\",\"d\"\"e\", f ", ','), (std::vector<std::string>{"a", "b,c", "d\"e", "f"}));
    EXPECT_EQ(SplitCells("\"a\"\t\tb", '\t'), (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
