// orvex import on the layouts users hold (GSEA's .txt, CSV sheets, annotation
// columns, platform tables, series-matrix fields), repeated ids, the log
// scale and RNA-seq counts, through the executable.
#include "api/WImport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "io/WLineReader.h"
#include "support/WSha256.h"
#include "testsupport/Expectations.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Messages may be followed by further lines, so the tests often compare the first one alone. Text
// without a line break comes back whole, since find then gives npos.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Cuts at every separator and keeps empty fields: "a\t\tb" gives "a", "" and "b", and a trailing
// separator gives an empty last field. An empty line gives one empty field. Quotes have no special
// meaning here.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == separator)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The ASSERT macros return from this helper, not from the test that calls it, and they require the
// void return type.
void WriteGzip(const std::filesystem::path& p, const std::string& text)
{
    gzFile file = gzopen(p.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // gzwrite returns the number of uncompressed bytes it took, so a full write equals the size of
    // the text.
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    // Closing flushes the compressed data and writes the gzip trailer, so it has to happen before
    // the import reads the file.
    gzclose(file);
}

// The values of a data file's gene lines, as read back.
std::vector<std::vector<double>> Values(const std::string& marr)
{
    // Used where the expected numbers are computed in the test: comparing doubles avoids depending
    // on how many digits the data file shows. The header line is skipped, and the first word of
    // each further line is taken as the id, so ids must not contain spaces.
    std::vector<std::vector<double>> rows;
    std::istringstream in(marr);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string id, cell;
        cells >> id;
        rows.emplace_back();
        while (cells >> cell) rows.back().push_back(std::strtod(cell.c_str(), nullptr));
    }
    return rows;
}

// Genes g1..g3 over samples c1 t1 c2 x1 t2 (c: control, t: treatment, x:
// another group).
const char* const kValues[] = {"1.5\t2.25\t3\t9\t4.125", "-0.5\t0.1\t7.5e-3\t9\t1e1", "5\t6\t7\t9\t8.5"};
// What an import of kValues has to write: 3 genes, 2 samples of A, 2 of B. The columns are
// regrouped to c1 c2 t1 t2 and x1 is dropped, so g1's 1.5 2.25 3 9 4.125 becomes 1.5 3 2.25 4.125.
// Numbers are rewritten too: 7.5e-3 as 0.0075 and 1e1 as 10.
const char* const kSmallMarr = "3 2 2\ng1\t1.5\t3\t2.25\t4.125\ng2\t-0.5\t0.0075\t0.1\t10\ng3\t5\t7\t6\t8.5\n";
// The column number is the position in the written data file, not in the source: t1 is second in
// the source but third here.
const char* const kSmallSheet =
    "column\tsample\tgroup\tlabel\n1\tc1\tA\tctrl\n2\tc2\tA\tctrl\n3\tt1\tB\ttrt\n4\tt2\tB\ttrt\n";
// Starts with a space because it is appended to a command line.
const char* const kSelect = " --control ctrl --treatment trt";

TEST(ImportLayouts, GseaTxtWithAPlatformTableAsAnnotation)
{
    TempDir dir;
    // The table starts at its header, without the "#1.2" line and the size line of a GCT file, and
    // is still passed with --gct.
    WriteFile(dir / "m.txt", std::string("NAME\tDESCRIPTION\tc1\tt1\tc2\tx1\tt2\n") + "g1\tfirst gene\t" + kValues[0] +
                                 "\ng2\tna\t" + kValues[1] + "\ng3\tthird\t" + kValues[2] + "\n");
    // The third line gives a class index per sample in column order: c1 and c2 are 0 (ctrl), t1
    // and t2 are 1 (trt), and x1 is 2 (other), which neither label selects.
    WriteFile(dir / "m.cls", "5 3 1\n# ctrl trt other\n0 1 0 2 1\n");
    // The annotation is made to leave gaps: g2 has no row, and g3 has a row with an empty title.
    // The lines before the table marker have to be skipped to find the header.
    WriteGzip(dir / "GPL0.annot.gz",
              "^PLATFORM = GPL0\n!Platform_title = a test array\n#ID = probe id\n#Gene Symbol = the symbol\n"
              "!platform_table_begin\nID\tGB_ACC\tGene Title\tGene Symbol\n"
              "g1\tX1\tgene one, of two words\tSYM1\ng3\tX3\t\tSYM3\n!platform_table_end\n");
    const RunResult r = dir.Run(std::string("import t --gct m.txt --cls m.cls --annotation GPL0.annot.gz") + kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "orvex: m.txt: 1 sample of other groups dropped (\"other\")\n"
              "orvex: GPL0.annot.gz: 1 of 3 genes are not in the annotation (their symbol is empty)\n");
    EXPECT_EQ(ReadFile(dir / "t.marr"), kSmallMarr);
    EXPECT_EQ(ReadFile(dir / "t.samples.tsv"), kSmallSheet);
    // The annotation's description where it has one, the source's otherwise.
    EXPECT_EQ(
        ReadFile(dir / "t.genes.tsv"),
        "row\tid\tsymbol\tdescription\n1\tg1\tSYM1\t\"gene one, of two words\"\n2\tg2\t\tna\n3\tg3\tSYM3\tthird\n");

    // A file that is neither layout.
    WriteFile(dir / "bad.txt", "ID\tc1\n");
    // A new title, so that the existing t.marr cannot be the reason for the refusal.
    const RunResult bad = dir.Run(std::string("import u --gct bad.txt --cls m.cls") + kSelect);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(FirstLine(bad.err),
              "orvex: bad.txt: line 1: expected \"#1.2\" (a GCT 1.2 file) or the header NAME, DESCRIPTION and the "
              "samples (the same table without GCT's first two lines)");
}

TEST(ImportLayouts, CsvSheetsAndSampleNamesWithSpaces)
{
    // A CSV matrix and sheet, a sample name with a space and one with a comma;
    // the sheet's content tells its separator whatever its name.
    const std::string matrix = std::string("id,COLO 205,t1,\"HT-29, p5\",x1,t2\n") + "g1,1.5,2.25,3,9,4.125\n" +
                               "g2,-0.5,0.1,7.5e-3,9,1e1\ng3,5,6,7,9,8.5\n";
    // The name "HT-29, p5" holds the separator, so it matches the matrix column only if the quotes
    // are honoured in both files.
    const std::string sheet = "sample,group\nCOLO 205,ctrl\nt1,trt\n\"HT-29, p5\",ctrl\nx1,other\nt2,trt\n";
    for (const char* sheetName : {"s.csv", "s.txt"}) {
        // A fresh directory for each sheet name: without --force a second import to the same title
        // would be refused because t.marr exists.
        TempDir dir;
        WriteFile(dir / "m.csv", matrix);
        WriteFile(dir / sheetName, sheet);
        const RunResult r =
            dir.Run(std::string("import t --matrix m.csv --samples ") + sheetName + " --group-column group" + kSelect);
        ASSERT_EQ(r.status, 0) << sheetName << ": " << r.err;
        EXPECT_EQ(ReadFile(dir / "t.marr"), kSmallMarr);
        // The sample name with a comma stands without quotes in this tab-separated sheet.
        EXPECT_EQ(ReadFile(dir / "t.samples.tsv"),
                  "column\tsample\tgroup\tlabel\n1\tCOLO 205\tA\tctrl\n2\tHT-29, p5\tA\tctrl\n3\tt1\tB\ttrt\n4\tt2\tB\t"
                  "trt\n");
    }
    // A sheet without the group column lists the columns it has.
    TempDir dir;
    WriteFile(dir / "m.csv", matrix);
    WriteFile(dir / "s.csv", sheet);
    const RunResult r = dir.Run(std::string("import t --matrix m.csv --samples s.csv --group-column cell") + kSelect);
    // Status 1 goes with sources that do not fit the request; refused options give status 2, as in
    // the tests of --collapse and --min-cpm.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err),
              "orvex: s.csv: line 1: no column named \"cell\" (--group-column); the columns: \"sample\", \"group\"");
}

TEST(ImportLayouts, AnnotationColumnsAroundTheValues)
{
    TempDir dir;
    // Annotation stands on both sides of the ids and between the samples: "Gene Symbol" comes
    // before the id column and "note" between t1 and c2. The symbol of g2 is left empty, which
    // matters for the run without --id-column.
    WriteFile(dir / "m.tsv", std::string("Gene Symbol\tprobe\tc1\tt1\tnote\tc2\tx1\tt2\n") + "SYM1\tg1\t" +
                                 "1.5\t2.25\tfirst\t3\t9\t4.125\n" + "\tg2\t-0.5\t0.1\t\"a, b\"\t7.5e-3\t9\t1e1\n" +
                                 "SYM3\tg3\t5\t6\t\t7\t9\t8.5\n");
    WriteFile(dir / "s.tsv", "sample\tgroup\nc1\tctrl\nt1\ttrt\nc2\tctrl\nx1\tother\nt2\ttrt\n");
    const std::string command = "import t --matrix m.tsv --samples s.tsv --group-column group";
    RunResult r = dir.Run(command + " --id-column probe" + kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.tsv: 2 columns that the sample sheet does not name are annotation (\"Gene Symbol\", \"note\")");
    EXPECT_EQ(ReadFile(dir / "t.marr"), kSmallMarr);
    // "Gene Symbol" fills the symbol column, while "note" has no such place and is carried over as
    // a column of its own after the description.
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"),
              "row\tid\tsymbol\tdescription\tnote\n1\tg1\tSYM1\t\tfirst\n2\tg2\t\t\t\"a, b\"\n3\tg3\tSYM3\t\t\n");

    // Without --id-column the first column holds the ids: an empty one is
    // refused; a wrong --id-column lists the columns.
    r = dir.Run(command + " --force" + kSelect);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err), "orvex: m.tsv: line 3, column 1: the gene id is empty");
    // Column names are matched with their case: "Probe" does not find "probe".
    r = dir.Run(command + " --force --id-column Probe" + kSelect);
    EXPECT_EQ(r.status, 1);
    // rfind(text, 0) looks for a match at position 0 only, so the comparison with 0 means "starts
    // with". The rest of the column list is left open.
    EXPECT_EQ(FirstLine(r.err).rfind("orvex: m.tsv: line 1: no column named \"Probe\" (--id-column); the columns: "
                                     "\"Gene Symbol\", \"probe\", \"c1\"",
                                     0),
              0u)
        << r.err;
}

TEST(ImportLayouts, AGeneNameColumnIsTheSymbolWhenNoSymbolColumnIs)
{
    // Count tables and gene exports name their symbols "gene_name"; beside a
    // symbol column (as in some platform tables) a gene name is the description.
    struct Case {
        // In the first matrix gene_name is the only candidate and becomes the symbol. In the
        // second GENE_SYMBOL takes that place and the gene name moves to the description.
        const char* matrix;
        const char* genes;  // TITLE.genes.tsv after its header
    } cases[] = {
        {"gene_id\tgene_name\ta\tb\ng1\tTP53\t1\t2\n", "1\tg1\tTP53\t\n"},
        {"gene_id\tGene Name\tGENE_SYMBOL\ta\tb\ng1\ttumor protein p53\tTP53\t1\t2\n",
         "1\tg1\tTP53\ttumor protein p53\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "m.tsv", c.matrix);
        WriteFile(dir / "s.tsv", "sample\tgroup\na\tctrl\nb\ttrt\n");
        const RunResult r =
            dir.Run(std::string("import t --matrix m.tsv --samples s.tsv --group-column group") + kSelect);
        ASSERT_EQ(r.status, 0) << c.matrix << ": " << r.err;
        EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), std::string("row\tid\tsymbol\tdescription\n") + c.genes) << c.matrix;
    }
    // The same in an annotation file (a gene export: "Gene stable ID", "Gene name").
    TempDir dir;
    WriteFile(dir / "m.tsv", "id\ta\tb\nENSG1\t1\t2\n");
    WriteFile(dir / "s.tsv", "sample\tgroup\na\tctrl\nb\ttrt\n");
    // No --id-column is given, so the ids are found in the first column, "Gene stable ID",
    // although the matrix calls its own id column "id".
    WriteFile(dir / "genes.csv", "Gene stable ID,Gene name\nENSG1,TP53\n");
    const RunResult r = dir.Run(
        std::string("import t --matrix m.tsv --samples s.tsv --group-column group --annotation genes.csv") + kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), "row\tid\tsymbol\tdescription\n1\tENSG1\tTP53\t\n");
}

TEST(ImportLayouts, RepeatedIdsRefusedOrCollapsedThreeWays)
{
    TempDir dir;
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t1\t2\ng2\t5\t5\ng1\t4\t6\ng3\t7\t7\ng2\t9\t1\n");
    WriteFile(dir / "s.tsv", "sample\tgroup\na\tctrl\nb\ttrt\n");
    // --force lets the runs below replace the files of the run before under the same title.
    const std::string command =
        std::string("import t --force --matrix m.tsv --samples s.tsv --group-column group") + kSelect;
    RunResult r = dir.Run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.tsv: line 4, column 1: the gene id \"g1\" is also that of line 2 (2 rows repeat an id; "
              "--collapse max-mean, mean or first makes one row of each id)");
    // A refused import leaves no data file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "t.marr"));
    // The rows by hand: for max-mean, g1's means are 1.5 and 5, so its second row wins. For mean,
    // g1 becomes (1+4)/2 = 2.5 and (2+6)/2 = 4, and g2 becomes (5+9)/2 = 7 and (5+1)/2 = 3. The
    // genes keep the order in which their ids first appear.
    struct Case {
        const char* how;
        const char* marr;
    } cases[] = {
        {"first", "3 1 1\ng1\t1\t2\ng2\t5\t5\ng3\t7\t7\n"},
        // g2's rows have the same mean: the first is kept.
        {"max-mean", "3 1 1\ng1\t4\t6\ng2\t5\t5\ng3\t7\t7\n"},
        {"mean", "3 1 1\ng1\t2.5\t4\ng2\t7\t3\ng3\t7\t7\n"},
    };
    for (const Case& c : cases) {
        r = dir.Run(command + " --collapse " + c.how);
        ASSERT_EQ(r.status, 0) << c.how << ": " << r.err;
        EXPECT_EQ(r.err, std::string("orvex: m.tsv: 2 rows repeat the id of an earlier row; one row kept for each id "
                                     "(--collapse ") +
                             c.how + "): 3 genes\n");
        EXPECT_EQ(ReadFile(dir / "t.marr"), c.marr) << c.how;
        EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), "row\tid\tsymbol\tdescription\n1\tg1\t\t\n2\tg2\t\t\n3\tg3\t\t\n");
    }
    r = dir.Run(command + " --collapse max");
    // An unknown method is a wrong command line rather than a fault of the data, hence status 2.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(FirstLine(r.err), "orvex: import: --collapse takes one of max-mean, mean, first, not \"max\"");
}

TEST(ImportLayouts, SeriesMatrixGroupsFromSourceNameTitleAndAWrongKey)
{
    TempDir dir;
    // Source name, title and characteristics each offer a grouping of the same five samples. x1
    // has an age but no cell type, so neither characteristic is present for every sample.
    WriteFile(dir / "m.txt",
              std::string("!Sample_title\t\"ctrl 1\"\t\"trt 1\"\t\"ctrl 2\"\t\"x\"\t\"trt 2\"\n") +
                  "!Sample_geo_accession\t\"c1\"\t\"t1\"\t\"c2\"\t\"x1\"\t\"t2\"\n" +
                  "!Sample_source_name_ch1\t\"ctrl\"\t\"trt\"\t\"ctrl\"\t\"other\"\t\"trt\"\n" +
                  "!Sample_characteristics_ch1\t\"cell type: B\"\t\"cell type: T\"\t\"cell type: B\"\t\"age: 3\"\t"
                  "\"cell type: T\"\n" +
                  "!series_matrix_table_begin\n\"ID_REF\"\t\"c1\"\t\"t1\"\t\"c2\"\t\"x1\"\t\"t2\"\n" + "\"g1\"\t" +
                  kValues[0] + "\n\"g2\"\t" + kValues[1] + "\n\"g3\"\t" + kValues[2] + "\n!series_matrix_table_end\n");
    // The key is "source_name", without the "!Sample_" prefix and the "_ch1" suffix of the line it
    // selects.
    RunResult r = dir.Run(std::string("import t --series-matrix m.txt --group-field source_name") + kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.marr"), kSmallMarr);
    EXPECT_EQ(ReadFile(dir / "t.samples.tsv"), kSmallSheet);

    // Titles are unique here, so each group holds one sample. The labels contain spaces and need
    // the quotes on the command line.
    r = dir.Run("import u --series-matrix m.txt --group-field title --control 'ctrl 2' --treatment 'trt 1'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "u.marr"), "3 1 1\ng1\t3\t2.25\ng2\t0.0075\t0.1\ng3\t7\t6\n");
    // The samples are named by their accession, c2 and t1, while the titles that selected them
    // appear as labels.
    EXPECT_EQ(ReadFile(dir / "u.samples.tsv"), "column\tsample\tgroup\tlabel\n1\tc2\tA\tctrl 2\n2\tt1\tB\ttrt 1\n");

    // "celltype" does not match "cell type": keys are not matched loosely, and the message lists
    // the keys that exist.
    r = dir.Run("import v --series-matrix m.txt --group-field celltype --control B --treatment T");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.txt: no sample has the field \"celltype\" (--group-field); the fields: \"title\", "
              "\"source_name\", \"cell type\", \"age\"");
    // A key that some samples lack names the first of them.
    r = dir.Run("import v --series-matrix m.txt --group-field age --control 3 --treatment 4");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.txt: line 6, column 2: the sample \"c1\" has no !Sample_characteristics_ch1 entry \"age: "
              "LABEL\"");
}

TEST(ImportLayouts, AMissingLabelNamesWhereTheLabelsAreAndLongListsAreCut)
{
    // Twelve samples titled s1..s12, each its own group by title.
    std::string titles = "!Sample_title", ids = "!Sample_geo_accession", values = "\"g1\"";
    for (int k = 1; k <= 12; ++k) {
        titles += "\t\"s" + std::to_string(k) + "\"";
        ids += "\t\"c" + std::to_string(k) + "\"";
        values += "\t" + std::to_string(k);
    }
    TempDir dir;
    // substr(21) cuts off "!Sample_geo_accession", which is 21 characters long, and leaves the
    // accessions with their leading tab, ready to follow "ID_REF" as the table header.
    WriteFile(dir / "m.txt", titles + "\n" + ids + "\n!series_matrix_table_begin\n\"ID_REF\"" + ids.substr(21) + "\n" +
                                 values + "\n!series_matrix_table_end\n");
    RunResult r = dir.Run("import t --series-matrix m.txt --group-field title --control s1 --treatment s2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "t.marr: 1 gene, 1 sample of group A (s1) and 1 of group B (s2)\n");
    // Ten labels are still listed in full. They are sorted as text, so "s10" comes before "s3".
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.txt: 10 samples of other groups dropped (\"s10\", \"s11\", \"s12\", \"s3\", "
              "\"s4\", \"s5\", \"s6\", \"s7\", \"s8\", \"s9\")");
    // A thirteenth sample is added to the titles, the accessions, the table header and the values
    // alike, so that the four stay the same width.
    WriteFile(dir / "m.txt", titles + "\t\"s13\"\n" + ids + "\t\"c13\"\n!series_matrix_table_begin\n\"ID_REF\"" +
                                 ids.substr(21) + "\t\"c13\"\n" + values + "\t13\n!series_matrix_table_end\n");
    r = dir.Run("import u --series-matrix m.txt --group-field title --control s1 --treatment s2");
    ASSERT_EQ(r.status, 0) << r.err;
    // Eleven labels are dropped now: ten are named and the last in sorted order, "s9", is counted
    // as "1 more".
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.txt: 11 samples of other groups dropped (\"s10\", \"s11\", \"s12\", \"s13\", "
              "\"s3\", \"s4\", \"s5\", \"s6\", \"s7\", \"s8\" and 1 more)");

    // A label that no sample has names the field, CLS file or sheet column it was looked up in.
    r = dir.Run("import v --series-matrix m.txt --group-field title --control S1 --treatment s2");
    EXPECT_EQ(r.status, 1);
    // Labels are compared with their case, so S1 is not s1. Unlike the list of dropped labels,
    // this one names all 13, so the user can find the right one.
    EXPECT_EQ(FirstLine(r.err),
              "orvex: --control S1: no sample of m.txt has this label in its field \"title\" (--group-field); the "
              "labels: \"s1\", \"s10\", \"s11\", \"s12\", \"s13\", \"s2\", \"s3\", \"s4\", \"s5\", \"s6\", \"s7\", "
              "\"s8\", \"s9\"");
    WriteFile(dir / "m.gct", "#1.2\n1\t2\nNAME\tDescription\ta\tb\ng1\t-\t1\t2\n");
    WriteFile(dir / "m.cls", "2 2 1\n# ctrl trt\n0 1\n");
    // The wrong label is the treatment this time, and the message names both the source and the
    // CLS file that holds the labels.
    r = dir.Run("import w --gct m.gct --cls m.cls --control ctrl --treatment TRT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err),
              "orvex: --treatment TRT: no sample of m.gct has this label in m.cls; the labels: \"ctrl\", \"trt\"");
}

TEST(ImportScale, TheLogRuleEachWayAndLog2YesRefusingMinusOne)
{
    TempDir dir;
    WriteFile(dir / "s.tsv", "sample\tgroup\na\tctrl\nb\ttrt\n");
    const std::string command =
        std::string("import t --force --matrix m.tsv --samples s.tsv --group-column group") + kSelect;
    // Computes the expected values with the formula that the messages state, log2(value + 1),
    // which maps 0 to 0.
    auto log2p1 = [](double v) { return std::log2(v + 1); };
    // MAS5-like values: unlogged by the 99 % quantile.
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t150\t20000\ng2\t0\t35.5\n");
    RunResult r = dir.Run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    // The quantiles interpolate between the sorted values 0, 35.5, 150 and 20000. For 25 % the
    // position is 0.25 * 3 = 0.75, which gives 0.75 * 35.5 = 26.625; for 99 % it is 2.97, which
    // gives 150 + 0.97 * 19850 = 19404.5.
    EXPECT_EQ(r.err,
              "orvex: m.tsv: the values look unlogged (0, 25, 99 and 100 % quantiles 0, 26.625, 19404.5, 20000); "
              "imported as log2(value + 1) (--log2 no imports them as they are)\n");
    EXPECT_EQ(Values(ReadFile(dir / "t.marr")),
              (std::vector<std::vector<double>>{{log2p1(150), log2p1(20000)}, {0, log2p1(35.5)}}));
    r = dir.Run(command + " --log2 no");
    ASSERT_EQ(r.status, 0) << r.err;
    // The values are written as they are, but the user is still warned that they look unlogged.
    EXPECT_EQ(FirstLine(r.err).rfind("orvex: m.tsv: warning: the values look unlogged (", 0), 0u) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.marr"), "2 1 1\ng1\t150\t20000\ng2\t0\t35.5\n");
    // Whole numbers that look unlogged may be counts.
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t150\t20000\ng2\t0\t35\n");
    r = dir.Run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    // The only change from the first matrix is 35 for 35.5, which makes all the values whole and
    // adds the hint about --counts.
    EXPECT_NE(r.err.find("(--log2 no imports them as they are); for RNA-seq counts, --counts writes log2 counts per "
                         "million\n"),
              std::string::npos)
        << r.err;

    // Log2 values stay as they are under auto; yes takes log2(value + 1)
    // anyway, zeros included.
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t0\t2.5\ng2\t7\t14\n");
    r = dir.Run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    // Nothing was changed or dropped, so nothing is reported.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir / "t.marr"), "2 1 1\ng1\t0\t2.5\ng2\t7\t14\n");
    r = dir.Run(command + " --log2 yes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The 7 becomes log2(8) = 3 and the 0 stays 0. An explicit yes needs no message, unlike the
    // choice made by auto.
    EXPECT_EQ(Values(ReadFile(dir / "t.marr")), (std::vector<std::vector<double>>{{0, log2p1(2.5)}, {3, log2p1(14)}}));

    // A value of -1 or below cannot be transformed.
    const std::string before = ReadFile(dir / "t.marr");
    // -1 is the edge of the range: value + 1 is 0, which has no logarithm.
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t0\t2.5\ng2\t-1\t14\n");
    r = dir.Run(command + " --log2 yes");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err),
              "orvex: m.tsv: line 3, column 2: the value -1 is -1 or below, so log2(value + 1) is undefined (--log2 "
              "yes)");
    // The 20000 makes auto take the values for unlogged, and the -2 then cannot be transformed.
    // The message therefore also has to say why a transform was tried at all.
    WriteFile(dir / "m.tsv", "id\ta\tb\ng1\t-2\t20000\ng2\t150\t35.5\n");
    r = dir.Run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err).rfind("orvex: m.tsv: line 2, column 2: the value -2 is -1 or below, so log2(value + 1) "
                                     "is undefined (--log2 auto found the values unlogged: ",
                                     0),
              0u)
        << r.err;
    // Both refused runs had --force, yet the earlier file is intact: the values are checked before
    // the old file is replaced.
    EXPECT_EQ(ReadFile(dir / "t.marr"), before);
}

TEST(ImportCounts, LogCpmAndTheFilterOfAHandComputedCase)
{
    TempDir dir;
    // Every library holds 100 counts (g2 and g4 included), so a count of 1
    // is 10^4 per million: g2 reaches 1 per million in one sample, g4 in none.
    WriteFile(dir / "m.tsv",
              "id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\ng2\t0\t1\t0\t0\ng3\t90\t79\t70\t60\ng4\t0\t0\t0\t0\n");
    // The sheet lists the samples in another order than the matrix. They are matched by name: by
    // position, a2 would have become a treatment sample.
    WriteFile(dir / "s.tsv", "sample\tgroup\na1\tctrl\nb1\ttrt\na2\tctrl\nb2\ttrt\n");
    const std::string command =
        std::string("import t --force --counts --matrix m.tsv --samples s.tsv --group-column group") + kSelect;
    RunResult r = dir.Run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    // Neither filter option is given, so the message shows the values used: 1 per million in at
    // least 2 samples. g2 reaches that in one sample and g4 in none, so both go.
    EXPECT_EQ(r.err,
              "orvex: m.tsv: 2 of 4 genes dropped: fewer than 2 samples with a count per million of 1 or more "
              "(--min-cpm, --min-samples)\n");
    EXPECT_EQ(r.out, "t.marr: 2 genes, 2 samples of group A (ctrl) and 2 of group B (trt)\n");
    // R: t(log2(t(counts + 0.5) / (lib.size + 1) * 1e6)) with lib.size the
    // column sums of all four genes.
    EXPECT_EQ(Values(ReadFile(dir / "t.marr")),
              (std::vector<std::vector<double>>{
                  {16.665674509351138, 17.630909091190464, 18.204094424135267, 18.613207089457003},
                  {19.773202973655586, 19.586240041856733, 19.412908438971172, 19.192220323846975}}));
    // The library sizes are those before the filter: a2 has 20 + 1 + 79 = 100, where the 1 belongs
    // to the dropped g2.
    EXPECT_EQ(
        ReadFile(dir / "t.samples.tsv"),
        "column\tsample\tgroup\tlabel\tlibrary_size\n1\ta1\tA\tctrl\t100\n2\ta2\tA\tctrl\t100\n3\tb1\tB\ttrt\t100\n"
        "4\tb2\tB\ttrt\t100\n");
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), "row\tid\tsymbol\tdescription\n1\tg1\t\t\n2\tg3\t\t\n");

    // One sample is now enough, so g2 stays with its single count in a2, and only g4 is dropped.
    r = dir.Run(command + " --min-samples 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstLine(r.out), "t.marr: 3 genes, 2 samples of group A (ctrl) and 2 of group B (trt)");
    EXPECT_EQ(r.err,
              "orvex: m.tsv: 1 of 4 genes dropped: fewer than 1 sample with a count per million of 1 or more "
              "(--min-cpm, --min-samples)\n");
    // With a limit of 0 even g4 stays, since a count of 0 reaches 0 per million.
    r = dir.Run(command + " --min-cpm 0");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "orvex: m.tsv: no gene dropped: each of the 4 genes has at least 2 samples with a count per million of "
              "0 or more (--min-cpm, --min-samples)\n");
    // The limit is inclusive. g1 has 100000, 200000, 300000 and 400000 per million, so exactly two
    // samples reach 300000 and the gene is kept.
    r = dir.Run(command + " --min-cpm 300000");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), "row\tid\tsymbol\tdescription\n1\tg1\t\t\n2\tg3\t\t\n");
    // One more and g1 reaches the limit in b2 alone, so it is dropped. g3 has 600000 or more in
    // every sample and stays.
    r = dir.Run(command + " --min-cpm 300001");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), "row\tid\tsymbol\tdescription\n1\tg3\t\t\n");

    // The bad counts and the empty library are found in the data and give status 1; the option
    // conflicts give status 2 although their matrix is sound. Columns are counted from 1 with the
    // id column included, so b1 is column 4.
    struct Refusal {
        const char* matrix;
        const char* args;
        int status;
        const char* err;
    } refusals[] = {
        {"id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\ng2\t0\t2.5\t0\t0\n", "", 1,
         "orvex: m.tsv: line 3, column 3: the count 2.5 is not a whole number; --counts takes whole counts of 0 or "
         "more"},
        {"id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\ng2\t0\t1\t-3\t0\n", "", 1,
         "orvex: m.tsv: line 3, column 4: the count -3 is negative; --counts takes whole counts of 0 or more"},
        {"id\ta1\ta2\tb1\tb2\ng1\t10\t0\t30\t40\n", "", 1,
         "orvex: m.tsv: line 1, column 3: the sample \"a2\" holds no count (its library size is 0)"},
        {"id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\n", " --log2 no", 2,
         "orvex: import: --log2 does not go with --counts (counts are written as log2 counts per million)"},
        {"id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\n", " --min-cpm -1", 2,
         "orvex: import: --min-cpm takes a number of 0 or more, not \"-1\""},
    };
    // Taken after the last successful run, to show that none of the refusals below touches the
    // data file even though --force is given.
    const std::string kept = ReadFile(dir / "t.marr");
    for (const Refusal& c : refusals) {
        WriteFile(dir / "m.tsv", c.matrix);
        r = dir.Run(command + c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(FirstLine(r.err).rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(dir / "t.marr"), kept);
    }
    r = dir.Run(std::string("import t --force --matrix m.tsv --samples s.tsv --group-column group --min-cpm 2") +
                kSelect);
    // The matrix left by the loop is sound, so the refusal comes from the options: --min-cpm is
    // given without --counts.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(FirstLine(r.err), "orvex: import: --min-cpm does not go without --counts");
}

// The example's annotation and labels fit its data: a row per gene line in
// its order, as import writes them; the sheet's label column names the groups.
TEST(ImportCounts, ACountToolsTableWithItsCommandLineFirst)
{
    // A "#" line before the header that names no sample is a comment; the
    // columns the sheet does not name are annotation; lines keep their numbers.
    const std::string comment = "# Program:featureCounts v2.0.3; Command:\"featureCounts\" \"-o\" \"counts.txt\"\n";
    const std::string header = "Geneid\tChr\tStart\tEnd\tStrand\tLength\ta1\ta2\tb1\tb2\n";
    TempDir dir;
    WriteFile(dir / "s.tsv", "sample\tgroup\na1\tctrl\na2\tctrl\nb1\ttrt\nb2\ttrt\n");
    const std::string command =
        std::string("import t --force --counts --matrix c.txt --samples s.tsv --group-column group") + kSelect;
    // Five columns stand between the ids and the counts. They hold text such as "chr1;chr1" and
    // numbers such as the length, and none of them may be taken for a sample.
    WriteFile(dir / "c.txt", comment + header + "g1\tchr1;chr1\t10;50\t20;60\t+;+\t22\t10\t20\t30\t40\n" +
                                 "g2\tchr2\t5\t9\t-\t5\t90\t80\t70\t60\n");
    RunResult r = dir.Run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FirstLine(r.err),
              "orvex: c.txt: 5 columns that the sample sheet does not name are annotation (\"Chr\", "
              "\"Start\", \"End\", \"Strand\", \"Length\")");
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"),
              "row\tid\tsymbol\tdescription\tChr\tStart\tEnd\tStrand\tLength\n"
              "1\tg1\t\t\tchr1;chr1\t10;50\t20;60\t+;+\t22\n2\tg2\t\t\tchr2\t5\t9\t-\t5\n");
    // log2((10 + 0.5) / 101 * 1e6), the first sample's library size 100.
    EXPECT_DOUBLE_EQ(Values(ReadFile(dir / "t.marr"))[0][0], std::log2(10.5 / 101 * 1e6));
    WriteFile(dir / "c.txt", comment + header + "g1\tchr1\t1\t2\t+\t2\t10\t20.5\t30\t40\n");
    r = dir.Run(command);
    EXPECT_EQ(r.status, 1);
    // The notice about the annotation columns comes first in stderr, so the refusal is searched
    // for at the start of a later line, after a line break.
    EXPECT_NE(r.err.find("\norvex: c.txt: line 3, column 8: the count 20.5 is not a whole number"), std::string::npos)
        << r.err;
    // A "#" header that names the samples is the header.
    WriteFile(dir / "c.txt", "#id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\n");
    r = dir.Run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    // The four count columns were recognised through the "#" header, so no annotation columns
    // remain.
    EXPECT_EQ(ReadFile(dir / "t.genes.tsv"), "row\tid\tsymbol\tdescription\n1\tg1\t\t\n");
}

TEST(ImportExamples, TheAnnotationAndLabelsOfTheExampleData)
{
    const std::string examples = std::string(ORVEX_SOURCE_DIR) + "/examples/";
    std::istringstream marr(ReadFile(examples + "all_bt_1000.marr"));
    int genes = 0, a = 0, b = 0;
    marr >> genes >> a >> b;
    std::string line;
    // The extraction above stops before the line break; this reads the rest of the header line so
    // that the loop starts at the first gene.
    std::getline(marr, line);
    std::istringstream annotation(ReadFile(examples + "all_bt_1000.genes.tsv"));
    std::getline(annotation, line);
    EXPECT_EQ(line, "row\tid\tsymbol\tdescription");
    int withoutSymbol = 0;
    for (int g = 1; g <= genes; ++g) {
        std::string id;
        marr >> id;
        // Drops the values of the gene whose id was just read, so that the next extraction finds
        // the next id.
        std::getline(marr, line);
        ASSERT_TRUE(std::getline(annotation, line)) << g;
        const std::vector<std::string> fields = Split(line, '\t');
        // The description is empty, so each row ends in a tab. Split keeps that as a fourth field.
        ASSERT_EQ(fields.size(), 4u) << line;
        EXPECT_EQ(fields[0], std::to_string(g));
        EXPECT_EQ(fields[1], id);
        EXPECT_EQ(fields[3], "");
        // Adds 1 for a row with an empty symbol and 0 otherwise.
        withoutSymbol += fields[2].empty();
    }
    // No row may follow the last gene, so the two files have the same number of genes.
    EXPECT_FALSE(std::getline(annotation, line));
    EXPECT_EQ(withoutSymbol, 29);  // as the README says

    std::istringstream sheet(ReadFile(examples + "all_bt.samples.tsv"));
    std::getline(sheet, line);
    const std::vector<std::string> header = Split(line, '\t');
    // The label is looked up as the last column and the group as the third, so the sheet may hold
    // other columns between them.
    ASSERT_EQ(header.back(), "label");
    int rows = 0;
    while (std::getline(sheet, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), header.size()) << line;
        EXPECT_EQ(fields.back(), fields[2] == "A" ? "B-cell" : "T-cell") << line;
        ++rows;
    }
    // The data file's header counts the samples per group, and the sheet must describe exactly
    // that many.
    EXPECT_EQ(rows, a + b);
}

// TITLE.import.json says what each import did to its sources, with the
// SHA-256 of what it read and of the data file it wrote; the sheet keeps its
// bytes.
TEST(ImportRecord, WhatALog2AndACountsImportDid)
{
    TempDir dir;
    // Unlogged values (log2(x + 1) by the rule), a sample of another group, a
    // gene with a missing value and a repeated id.
    const std::string matrix =
        "id\tc1\tt1\tx1\tc2\tt2\ng1\t150\t20000\t9\t300\t400\ng2\t\t35\t9\t1\t2\n"
        "g1\t50\t100\t9\t300\t400\ng3\t10\t20\t9\t30\t40\n";
    const std::string sheet = "sample\tgroup\nc1\tctrl\nt1\ttrt\nc2\tctrl\nx1\tother\nt2\ttrt\n";
    WriteFile(dir / "m.tsv", matrix);
    WriteFile(dir / "s.tsv", sheet);
    // Of the 4 rows, g2 is dropped for its empty value in c1 and the second g1 is merged into the
    // first, which leaves the 2 genes that the record must report.
    RunResult r = dir.Run(std::string("import t --matrix m.tsv --samples s.tsv --group-column group --drop-missing "
                                      "--collapse mean") +
                          kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json record = nlohmann::json::parse(ReadFile(dir / "t.import.json"));
    const std::string chosenBy = record["transform_chosen_by"];
    // Only the start of the text is compared, so the quantile values themselves are not fixed
    // here.
    EXPECT_EQ(chosenBy.rfind("--log2 auto: the values looked unlogged (0, 25, 99 and 100 % quantiles ", 0), 0u)
        << chosenBy;
    // Removed because it was checked by its start above; the rest of the record can then be
    // compared as a whole, which also catches a key that is missing or added.
    record.erase("transform_chosen_by");
    EXPECT_EQ(record, nlohmann::json::parse(R"j({
        "data_file": "t.marr", "data_sha256": ")j" +
                                            Sha256Hex(ReadFile(dir / "t.marr")) + R"j(",
        "sources": [{"role": "matrix", "file": "m.tsv", "sha256": ")j" +
                                            Sha256Hex(matrix) + R"j("},
                    {"role": "samples", "file": "s.tsv", "sha256": ")j" +
                                            Sha256Hex(sheet) + R"j("}],
        "groups": [{"group": "A", "label": "ctrl", "samples": 2}, {"group": "B", "label": "trt", "samples": 2}],
        "samples_in_source": 5, "samples_dropped": 1, "dropped_labels": ["other"],
        "genes_in_source": 4, "genes_with_missing_values_dropped": 1,
        "collapse": "mean", "rows_collapsed": 1, "cpm_filter": null,
        "transform": "log2(x+1)", "genes_written": 2})j"));
    // The sheet of an import without counts has no library_size column.
    EXPECT_EQ(ReadFile(dir / "t.samples.tsv"),
              "column\tsample\tgroup\tlabel\n1\tc1\tA\tctrl\n2\tc2\tA\tctrl\n3\tt1\tB\ttrt\n4\tt2\tB\ttrt\n");

    // Counts: the CPM filter's count, and the library sizes where the sheet has them.
    WriteFile(dir / "m.tsv",
              "id\ta1\ta2\tb1\tb2\ng1\t10\t20\t30\t40\ng2\t0\t1\t0\t0\ng3\t90\t79\t70\t60\ng4\t0\t0\t0\t0\n");
    WriteFile(dir / "s.tsv", "sample\tgroup\na1\tctrl\nb1\ttrt\na2\tctrl\nb2\ttrt\n");
    // The same title is used again, so --force is needed to replace the files of the first import.
    r = dir.Run(std::string("import t --force --counts --matrix m.tsv --samples s.tsv --group-column group") + kSelect);
    ASSERT_EQ(r.status, 0) << r.err;
    record = nlohmann::json::parse(ReadFile(dir / "t.import.json"));
    // The filter's default limits are recorded as numbers although the command line does not give
    // them. The 2 genes dropped are g2 and g4, as 4 in the source and 2 written confirm.
    EXPECT_EQ(record["cpm_filter"], nlohmann::json::parse(R"({"min_cpm": 1, "min_samples": 2, "genes_dropped": 2})"));
    EXPECT_EQ(record["transform"], "log2 CPM");
    EXPECT_EQ(record["transform_chosen_by"], "--counts");
    EXPECT_EQ(record["library_sizes_in"], "t.samples.tsv, column library_size");
    EXPECT_EQ(record["collapse"], "none");
    EXPECT_EQ(record["samples_dropped"], 0);
    EXPECT_EQ(record["genes_in_source"], 4);
    EXPECT_EQ(record["genes_written"], 2);
    EXPECT_EQ(record["data_sha256"], Sha256Hex(ReadFile(dir / "t.marr")));
    // What the front ends read back is the record as written.
    EXPECT_EQ(
        CWImportRecord::FromJson(nlohmann::ordered_json::parse(ReadFile(dir / "t.import.json"))).ToJson().dump(2) +
            "\n",
        ReadFile(dir / "t.import.json"));
}

// The import as a library call: its messages reach the sink given, its
// refusals are exceptions, nothing reaches the process's streams.
TEST(ImportApi, MessagesToTheSinkAndRefusalsAsExceptions)
{
    TempDir dir;
    WriteFile(dir / "m.tsv", std::string("id\tc1\tt1\tc2\tx1\tt2\ng1\t") + kValues[0] + "\ng2\t" + kValues[1] +
                                 "\ng3\t" + kValues[2] + "\n");
    WriteFile(dir / "s.tsv", "sample\tgroup\nc1\tctrl\nt1\ttrt\nc2\tctrl\nx1\tother\nt2\ttrt\n");
    // The source kind is left at its default, and the import reads the matrix given as sourceFile.
    CWImportOptions o;
    o.title = (dir / "t").string();
    o.sourceFile = (dir / "m.tsv").string();
    o.samplesFile = (dir / "s.tsv").string();
    o.groupColumn = "group";
    o.control = "ctrl";
    o.treatment = "trt";
    std::vector<std::string> messages;
    // Each line is copied into a string, so the list does not depend on the text behind the view
    // after the call returns.
    const CWImport::Messages sink = [&messages](std::string_view line) { messages.emplace_back(line); };
    // The captures are in place before the first call and are read at the end, so they cover the
    // successful import and both refusals.
    CoutCapture out;
    CerrCapture err;
    const CWImport::Summary summary = CWImport::Run(o, sink);
    EXPECT_EQ(summary.dataFile, o.title + ".marr");
    EXPECT_EQ(summary.genes, 3u);
    EXPECT_EQ(summary.slidesA, 2u);
    EXPECT_EQ(summary.slidesB, 2u);
    // A message reaches the sink complete, with its "orvex: " prefix and line break; the texts of
    // the exceptions below have neither.
    EXPECT_EQ(messages, (std::vector<std::string>{"orvex: " + o.sourceFile +
                                                  ": 1 sample of other groups dropped (\"other\")\n"}));
    EXPECT_EQ(ReadFile(dir / "t.marr"), kSmallMarr);

    // Two things are wrong now: no sample has this label, and t.marr exists from the first call.
    // Without force the existing file is reported first.
    o.treatment = "none";
    try {
        CWImport::Run(o, sink);
        ADD_FAILURE() << "a treatment label of no sample is refused";
    } catch (const CWImportError& e) {
        EXPECT_EQ(std::string(e.what()), o.title + ".marr: the file exists and is left as it is (--force replaces it)");
    }
    // With force the existing file is no obstacle any more, and the import gets as far as looking
    // up the label.
    o.force = true;
    try {
        CWImport::Run(o, sink);
        ADD_FAILURE() << "a treatment label of no sample is refused";
    } catch (const CWImportError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("--treatment none: no sample of ", 0), 0u) << e.what();
    }
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
}

}  // namespace
