// The tables, the run record and the pages of whole runs on a small fixture,
// read back and checked against the classic reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "api/WTitleInputs.h"
#include "report/WReportObservers.h"
#include "report/XmlCheck.h"
#include "search/WBrantSearch.h"
#include "support/WSha256.h"
#include "testsupport/Expectations.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

using namespace testsupport;

namespace {

// A gene name that is markup in every sense; names are single tokens, so no blank.
const std::string kHostile = "x<svg>&\"'</td>";

using Table = std::vector<std::vector<std::string>>;

// Tab-separated text with RFC 4180 quotes undone; every line must end in LF.
Table ParseTsv(const std::string& text)
{
    // The table starts with one row holding one empty field, so rows.back().back() is the field
    // being filled at every step. Tab and LF keep this up by opening the next field or row before
    // another character is read.
    Table rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        auto& field = rows.back().back();
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character, and the extra ++i
            // steps over its second half. So "a""b" in quotes reads as a"b, while a single quote
            // closes the quoting without adding anything.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"' && field.empty()) {
            // A quote opens quoting only as the first character of a field. Further on in an
            // unquoted field it falls through to the last branch and is kept as text.
            quoted = true;
        } else if (c == '\t') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            // The argument 1 makes the new row a vector of one empty string, which keeps the rule
            // that an open field exists.
            rows.emplace_back(1);
        } else {
            EXPECT_NE(c, '\r') << "a CR outside quotes";
            field += c;
        }
    }
    // After a final LF the open row is a lone empty field, so anything else there means the text
    // stopped in mid-line. That row is then dropped, since it stands for no line. Empty text
    // passes too and gives a table without rows.
    EXPECT_TRUE(rows.back().size() == 1 && rows.back()[0].empty()) << "no LF at the end";
    rows.pop_back();
    return rows;
}

// Empty parts in the middle are kept, but getline yields nothing after a final separator: "a,,b"
// gives a, an empty part and b, while "a," gives a alone. That is why text whose lines all end in
// LF splits into exactly its lines.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// strtod gives 0 for an empty or non-numeric field and does not throw, so a test that must tell an
// empty column from a zero compares the string itself.
double D(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Runs orvex in dir with standard error on a new pseudo-terminal, standard
// output on the same one when `shared` (otherwise on a file), sends SIGTERM
// once the terminal shows `after`, and returns what it showed; status: the
// exit status, -2 when no terminal can be had here.
std::string OnATerminal(const TempDir& dir, const std::string& args, bool shared, const std::string& after, int& status)
{
    // Set before anything can fail, so that each early return below reports that there is no
    // terminal.
    status = -2;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return "";
    // The slave side can be opened only after grantpt and unlockpt have both succeeded, so ptsname
    // is asked last and a null name stands for a failure of any of the three.
    const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    if (!name) {
        close(master);
        return "";
    }
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied
    // before it is used.
    const std::string terminal = name;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the child opens the slave side. The parent holds no descriptor of it, so the read
        // loop below can end when the run is over; a copy kept open in the parent would make that
        // read wait for ever.
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        // _exit leaves without running the exit handlers or flushing the stdio buffers that fork
        // copied from the test process. The status 127 reaches the caller as an ordinary exit
        // status and fails its comparison with 143.
        if (slave < 0 || chdir(dir.path.c_str()) != 0) _exit(127);
        // The relative name lands in the test's directory because chdir has already been done.
        const int out = shared ? slave : open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0 || dup2(slave, 2) < 0) _exit(127);
        // With exec the shell is replaced by orvex under the same process id, so the SIGTERM sent
        // to pid reaches orvex itself and waitpid returns its status, not a shell's. The args are
        // left unquoted for the shell to split into words.
        execl("/bin/sh", "sh", "-c", (std::string("exec '") + ORVEX_EXE + "' " + args).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    bool sent = false;
    char buffer[4096];
    // The read fails (EIO) once the run has ended and closed the terminal.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(n));
        // All the text so far is searched, not just the last buffer, because the awaited text may
        // be split over two reads. The flag limits the signal to one, and reading goes on
        // afterwards to collect the stop message.
        if (!sent && shown.find(after) != std::string::npos) {
            kill(pid, SIGTERM);
            sent = true;
        }
    }
    close(master);
    int raw = 0;
    // The wait comes only after the output has been drained. A run blocked on writing to a full
    // terminal buffer would not exit, and waiting for it first would hang the test.
    waitpid(pid, &raw, 0);
    // A run ended by the signal itself gives -1, whereas one that catches it and exits by its own
    // code gives that code. The caller can thus ask for 143 as a deliberate exit.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return shown;
}

std::string Data(bool names)
{
    // Both forms hold the same 30 genes on 8 + 8 slides with genes 4, 9 and 17 shifted by 5. The
    // tests rely on these numbers for their rows, slide counts and planted genes.
    std::string data = PlantedData(30, 8, 8, {4, 9, 17}, 5.0, names);
    // The 10 is the length of "probe_4_at". The search cannot hit gene 14 or 24, whose names have
    // another digit after the underscore. Were the name not in the data, replace would throw on
    // npos and the test would fail at once.
    if (names) data.replace(data.find("probe_4_at"), 10, kHostile);
    return data;
}

void WriteInputs(const TempDir& dir, int permutations, bool names)
{
    // Everything but the number of permutations keeps the defaults of SearchFile, which the tests
    // take as 3 sets of 3 genes. Both files share the title t, by which the command line names
    // them.
    SearchFile ui;
    ui.permutations = permutations;
    WriteFile(dir / "t.marr", Data(names));
    WriteFile(dir / "t_UI.txt", ui.Text());
}

// The "Mean Expressions" lines of the classic report: name (mode 0) and the three means.
std::vector<std::vector<std::string>> ClassicMeans(const std::string& report)
{
    std::vector<std::vector<std::string>> lines;
    // If the heading is not in the report, find gives npos and substr throws, so a changed report
    // layout shows up as a failed test and not as an empty list.
    std::istringstream in(report.substr(report.find("Mean Expressions: ")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);  // the header
    // The heading's own line has been read by now, so the next line with "Expressions: " belongs
    // to the following section and ends this one. Blank lines in between are passed over.
    while (std::getline(in, line) && line.find("Expressions: ") == std::string::npos) {
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::istringstream ls(line);
        std::string f;
        while (ls >> f) fields.push_back(f);
        // A row has four tokens when the data has names and three when it has none, since
        // splitting at blanks leaves no trace of a column that is not there. Callers have to
        // offset their index accordingly.
        lines.push_back(fields);
    }
    return lines;
}

}  // namespace

// The classic report serves as the reference: its sets, counts and means are parsed and compared
// field by field with the three tables of the same run. The p-value recomputed from the null table
// ties the tables to each other as well.
TEST(ReportRun, TablesReadBackToTheClassicReport)
{
    struct Case {
        int permutations;
        bool names;
    };
    // The three cases cover p-values with names, a run without any permutation, where no p-value
    // exists, and data without names, where the genes are given by their row numbers.
    for (const Case c : {Case{5, true}, Case{0, true}, Case{5, false}}) {
        SCOPED_TRACE(std::to_string(c.permutations) + (c.names ? " permutations, names" : " permutations, rows"));
        TempDir dir;
        WriteInputs(dir, c.permutations, c.names);
        // Data without names is run with the mode argument 2 before the title; with names the
        // title alone is enough.
        const RunResult r = dir.Run(c.names ? "t" : "2 t");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string report = ReadFile(dir / "t_Report.txt");
        const std::vector<TestedRow> classic = ParseTestedSets(report, 3);
        const Table sets = ParseTsv(ReadFile(dir / "t_sets.tsv"));
        // One line per tested set follows the header. This is an ASSERT because the loop below
        // indexes sets[k + 1] for every classic set.
        ASSERT_EQ(sets.size(), classic.size() + 1);
        EXPECT_EQ(sets[0], (std::vector<std::string>{"set", "genes", "rows", "statistic", "count", "permutations",
                                                     "p_value", "p_value_plus1", "symbols", "found", "overlaps"}));
        const Table nulls = ParseTsv(ReadFile(dir / "t_null.tsv"));
        // The null table has a line per permutation, so with 0 permutations the header is all it
        // holds.
        ASSERT_EQ(nulls.size(), static_cast<size_t>(c.permutations) + 1);
        EXPECT_EQ(nulls[0], (std::vector<std::string>{"permutation", "statistic"}));
        for (size_t k = 0; k < classic.size(); ++k) {
            const std::vector<std::string>& row = sets[k + 1];
            ASSERT_EQ(row.size(), 11u);
            EXPECT_EQ(row[0], std::to_string(k + 1));
            // Enough candidate genes: every set is found, and none shares genes with another.
            EXPECT_EQ(row[9], "true");
            EXPECT_EQ(row[10], "");
            std::vector<std::string> rows;
            for (const int g : classic[k].genes) rows.push_back(std::to_string(g));
            EXPECT_EQ(Split(row[2], ','), rows);
            // Splitting at commas works for the hostile name too, as it contains none. Its quote
            // character has already been undone by ParseTsv.
            const std::vector<std::string> genes = Split(row[1], ',');
            ASSERT_EQ(genes.size(), rows.size());
            for (size_t j = 0; j < genes.size(); ++j)
                EXPECT_EQ(genes[j], !c.names ? rows[j] : rows[j] == "4" ? kHostile : "probe_" + rows[j] + "_at");
            // The tolerance is half a unit of the sixth decimal, which leaves room for a classic
            // figure rounded to six decimals while the table may carry more digits.
            EXPECT_NEAR(D(row[3]), classic[k].statistic, 5e-7);
            const int count = std::stoi(row[4]);
            // The classic report gives the two numbers as one text, count/permutations, so the
            // table's two columns are joined the same way and compared as text.
            EXPECT_EQ(row[4] + "/" + row[5], classic[k].counts);
            EXPECT_EQ(std::stoi(row[5]), c.permutations);
            if (c.permutations == 0)
                EXPECT_EQ(row[6], "");
            else
                EXPECT_NEAR(D(row[6]), classic[k].pvalue, 5e-7);
            // Compared without tolerance: the printed value has to read back to the very double
            // computed here. A count of 2 in 5 permutations gives 3/6 = 0.5, and 0 in 0 gives 1/1
            // = 1, so this column is filled even where p_value is empty.
            EXPECT_EQ(D(row[7]), (count + 1.0) / (c.permutations + 1.0));
            // The count is the permutations whose statistic reached the set's.
            int reached = 0;
            // The loop starts at 1 to step over the header. A permutation that ties with the set
            // counts as having reached it, hence >= and not >. With no permutations the sum stays
            // 0, as the count must.
            for (size_t b = 1; b < nulls.size(); ++b) reached += D(nulls[b][1]) >= D(row[3]) ? 1 : 0;
            EXPECT_EQ(reached, count);
        }
        if (c.permutations == 0) {
            // D would accept "1" and "1.0" alike, so the text itself is compared: (0 + 1) / (0 +
            // 1) is to be written as a plain 1.
            EXPECT_EQ(sets[1][7], "1");
        }

        const Table genes = ParseTsv(ReadFile(dir / "t_set_genes.tsv"));
        const auto means = ClassicMeans(report);
        // The table has one line for each gene of each set, in the order of the classic lines, so
        // both are walked with the same index.
        ASSERT_EQ(genes.size(), means.size() + 1);
        for (size_t k = 0; k < means.size(); ++k) {
            const std::vector<std::string>& row = genes[k + 1];
            // With names the first token of a classic line is the name and the means start at 1;
            // without them they start at 0.
            const size_t first = c.names ? 1 : 0;
            if (c.names) {
                // The classic report shows the hostile name as x&lt;svg&gt;, escaped and without
                // its tail, so that token is mapped back to the full name, which the table has to
                // carry unchanged.
                EXPECT_EQ(row[2], means[k][0] == "x&lt;svg&gt;" ? kHostile : means[k][0]);
            }
            // Columns 5 to 7 are the three means. The tolerance is relative above 1 and absolute
            // below it, so large linear means are not held to more digits than a double has.
            for (int m = 0; m < 3; ++m)
                EXPECT_NEAR(D(row[5 + m]), D(means[k][first + m]), 1e-13 * std::max(1.0, std::fabs(D(row[5 + m]))));
            EXPECT_DOUBLE_EQ(D(row[8]), std::log2(D(row[7])));
            // The planted genes are shifted by 5 in group B.
            if (row[1] == "4" || row[1] == "9" || row[1] == "17") {
                // The bound of 3 leaves room for the noise of eight slides a group around the
                // planted shift of 5, and its sign fixes the direction as B minus A.
                EXPECT_GT(D(row[4]) - D(row[3]), 3.0) << row[1];
            }
        }
    }
}

TEST(ReportRun, RunRecordNamesSeedsLayoutAndInputs)
{
    for (const std::string layout : {"single", "per-task"}) {
        SCOPED_TRACE(layout);
        TempDir dir;
        WriteInputs(dir, 2, true);
        // Two permutations are asked for along with two threads, so that there is a permutation
        // for each thread and threads_used can be expected to be 2.
        const RunResult r = dir.Run("--quiet --streams " + layout + " -t 2 t");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const nlohmann::json j = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
        EXPECT_EQ(j["random_layout"]["streams"], layout);
        EXPECT_EQ(j["seeds"]["search"], nlohmann::json({12, 34, 56, 78}));
        EXPECT_EQ(j["parameters"]["search"]["permutations"], 2);
        EXPECT_EQ(j["parameters"]["search"]["set_size"], 3);
        EXPECT_EQ(j["threads"], 2);
        EXPECT_EQ(j["threads_used"], 2);
        EXPECT_EQ(j["ranks"], 1);
        EXPECT_EQ(j["command_line"].back(), "t");
        EXPECT_GT(j["peak_memory_bytes"].get<long long>(), 0);
        EXPECT_GE(j["seconds"].get<double>(), 0.0);
        EXPECT_TRUE(j["start_time"].is_string() && j["end_time"].is_string());
        // The record is const here, and indexing a const JSON array past its end is undefined, so
        // the size is asserted before the entries are read.
        ASSERT_EQ(j["inputs"].size(), 2u);
        EXPECT_EQ(j["inputs"][0]["file"], "t.marr");
        // The hash is taken again from the file on disk after the run, so this also fails if the
        // run altered its own input.
        EXPECT_EQ(j["inputs"][0]["sha256"], Sha256OfFile((dir / "t.marr").string()));
        EXPECT_EQ(j["inputs"][1]["file"], "t_UI.txt");
        EXPECT_EQ(r.err.find("orvex: permutation"), std::string::npos);  // --quiet: no progress
    }
}

TEST(ReportRun, PageParsesAsXmlWithOneMarkPerSet)
{
    TempDir dir;
    WriteInputs(dir, 5, true);
    // Only columns 1 and 16 are described, the first with a name that is markup. The other
    // fourteen have to fall back on labels made of group and position, such as A2 for the second
    // slide of A.
    WriteFile(dir / "t.samples.tsv", "column\tsample\tgroup\n1\t<i>s&1</i>\tA\n16\tlast\tB\n");
    ASSERT_EQ(dir.Run("--quiet t").status, 0);
    const std::string page = ReadFile(dir / "t.html");
    const XmlCheck xml = XmlChecker::Check(page);
    // Asserted before any count is used, because counts from a page that failed to parse would
    // mean nothing.
    ASSERT_TRUE(xml.ok) << xml.error;
    EXPECT_EQ(xml.Count("html"), 1);
    EXPECT_EQ(xml.Count("script"), 0);
    EXPECT_EQ(page.find("src="), std::string::npos) << "the page loads nothing";
    // The search tests three sets, and each has to have its own line in the histogram of the
    // permutation statistics.
    EXPECT_EQ(xml.CountClass("line", "mark"), 3);
    EXPECT_EQ(xml.CountClass("rect", "bar") > 0, true);
    EXPECT_EQ(xml.Count("svg"), 1 + 2 * 3);  // the histogram, then a heatmap and a strip plot per set
    // Names from the data and the samples table are text, never markup.
    EXPECT_EQ(page.find(kHostile), std::string::npos);
    // The full escaped form is looked for as well as the absence of the raw one: a page that
    // simply left the gene out would pass the check above.
    EXPECT_NE(page.find("x&lt;svg&gt;&amp;&quot;&#39;&lt;/td&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;i&gt;s&amp;1&lt;/i&gt;"), std::string::npos);
    EXPECT_NE(page.find(">last</text>"), std::string::npos);
    EXPECT_NE(page.find(">A2</text>"), std::string::npos);  // a column the table does not name

    // The checker itself refuses what the page must never hold.
    for (const char* bad :
         {"<html xmlns=\"x\"><br></html>", "<html xmlns=\"x\"><p/></html>", "<html xmlns=\"x\">&nbsp;</html>",
          "<html xmlns=\"x\"><svg></svg></html>", "<html xmlns=\"x\"><a b=\"1\" b=\"2\"></a></html>",
          "<html xmlns=\"x\"><a b=1></a></html>", "<html xmlns=\"x\">a < b</html>", "<html></html>"})
        EXPECT_FALSE(XmlChecker::Check(bad).ok) << bad;
}

TEST(ReportRun, EveryFileButTheRunRecordIsTheSameForEveryThreadCount)
{
    // Holds the files of the one-thread run; it is empty only before that run, which is how the
    // loop tells reference from comparison.
    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "3"}) {
        TempDir dir;
        WriteInputs(dir, 5, true);
        // The per-task layout is the one used here because its result is expected not to depend on
        // how the permutations are shared among threads.
        ASSERT_EQ(dir.Run(std::string("--quiet --streams per-task -t ") + threads + " t").status, 0);
        std::map<std::string, std::string> files;
        for (const std::string& name : dir.Files())
            if (name != "t_run.json") files[name] = ReadFile(dir / name);
        // The record is left out of the comparison since it holds the thread count, the times and
        // the memory, but it still has to be written.
        EXPECT_TRUE(dir.Files().count("t_run.json"));
        if (first.empty())
            first = files;
        else
            EXPECT_TRUE(files == first) << "thread count 3 differs";
    }
    EXPECT_EQ(first.size(), 9u);  // the two inputs, the three classic reports, three tables and the page
}

TEST(ReportRun, ProgressOfTheSearchOnTheDataThenPerPermutationOnStandardError)
{
    for (const std::string layout : {"single", "per-task"}) {
        SCOPED_TRACE(layout);
        TempDir dir;
        WriteInputs(dir, 5, true);
        // Run without --quiet, so that the progress is written.
        const RunResult r = dir.Run("--streams " + layout + " -t 2 t");
        ASSERT_EQ(r.status, 0);
        // Not a terminal: a line as each stage starts and one per set of
        // stage 2 (this search is far quicker than the seconds between
        // others), then one per permutation.
        const std::string original = "orvex: search on the data as labelled, ";
        const std::vector<std::string> starts = {original + "stage 1, subsample 1/10, ",
                                                 original + "stage 2, set 1/3, ",
                                                 original + "stage 2, set 2/3, ",
                                                 original + "stage 2, set 3/3, ",
                                                 "orvex: search on the data as labelled done, ",
                                                 "orvex: permutation 1/5, ",
                                                 "orvex: permutation 2/5, ",
                                                 "orvex: permutation 3/5, ",
                                                 "orvex: permutation 4/5, ",
                                                 "orvex: permutation 5/5, ",
                                                 "orvex: HTML report: t.html"};
        std::vector<std::string> lines = Split(r.err, '\n');
        // The exact number matters as much as the beginnings: an additional progress line would
        // shift every index used below.
        ASSERT_EQ(lines.size(), starts.size()) << r.err;
        // rfind with position 0 tests the start of the line only. The rest, such as times and
        // estimates, differs between runs and is left open.
        for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k].rfind(starts[k], 0), 0u) << lines[k];
        EXPECT_NE(lines[4].find(" left"), std::string::npos);  // the first estimate, before any permutation
        EXPECT_NE(lines[5].find(" left"), std::string::npos);
        // The last permutation has no time left to estimate, so its line says done instead.
        EXPECT_NE(lines[9].find(" done"), std::string::npos);
        EXPECT_EQ(r.out.find("orvex:"), std::string::npos);  // standard output keeps its classic lines
    }
}

// A terminal of its own has the progress rewritten in place, and a stop
// ends the open line before its message; one that standard output writes
// to as well has a line per step, as a log.
TEST(ReportRun, ProgressInPlaceOnATerminalOfItsOwnAndTheStopMessageOnALineOfItsOwn)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "standard output on the terminal too" : "standard output on a file");
        TempDir dir;
        // With 200 permutations there is plenty of work left when the second one is shown, so the
        // signal normally arrives in mid-search.
        WriteInputs(dir, 200, true);
        int status = 0;
        const std::string shown = OnATerminal(dir, "t", shared, "orvex: permutation 2/200, ", status);
        if (status == -2) GTEST_SKIP() << "no pseudo-terminal here";
        // A fast machine may still finish first. That says nothing about the stop message, so the
        // case is skipped and not failed.
        if (status == 0) GTEST_SKIP() << "the run ended before the signal reached it";
        // 143 is 128 + 15, the usual exit status for SIGTERM. It has to come from a normal exit,
        // as OnATerminal gives -1 for a run the signal killed outright.
        ASSERT_EQ(status, 143) << shown;
        const size_t stop = shown.find("orvex: stopped by SIGTERM after ");
        ASSERT_NE(stop, std::string::npos) << shown;
        // Guards the look at the character before the message, which would be out of range at
        // position 0.
        ASSERT_GT(stop, 0u);
        EXPECT_EQ(shown[stop - 1], '\n') << "the stop message does not start a line: " << shown.substr(0, stop);
        // Rewriting in place shows as a CR directly before the text. An ordinary line end may also
        // reach the master as CR LF, but there the LF stands between the CR and the next "orvex:",
        // so a log of lines does not match.
        const bool rewritten =
            shown.find("\rorvex: search on the data as labelled, stage 1, subsample 1/10, ") != std::string::npos &&
            shown.find("\rorvex: permutation 2/200, ") != std::string::npos;
        EXPECT_EQ(rewritten, !shared) << shown;
        if (shared) {
            EXPECT_EQ(shown.find("\rorvex: "), std::string::npos) << shown;
        }
    }
}

// A stop before the first permutation is committed: after the search on the
// data as labelled its sets are shown without counts, marked partial;
// within it there are no sets, and nothing is written.
TEST(ReportRun, AStopBeforeAnyPermutationIsCommitted)
{
    // The search is driven in this process and not through the program, since a signal could not
    // be timed to fall between the original search and the first permutation.
    for (const bool originalDone : {true, false}) {
        SCOPED_TRACE(originalDone ? "after the search on the data" : "within it");
        TempDir dir;
        WriteInputs(dir, 4, true);
        const std::string title = (dir / "t").string();
        CWBrantSearch search;
        // The order is fixed: the inputs are loaded, then the seeds set, then the search started.
        // The records have to be its observer before StartOriginal, or they would have no sets to
        // show when stopped.
        CWTitleInputs::Load(search, title, 0);
        search.SetSeeds();
        CWRunFacts facts;
        CWAnalysisRecords records(title, facts, CWRunInputs());
        if (originalDone) {
            CoutCapture classic;
            search.SetObserver(&records);
            search.StartOriginal();
        }
        // The 0 is the number of permutations committed, which comes back below as
        // tasks_committed.
        records.Stopped(0, &search);
        if (!originalDone) {
            // The directory must hold exactly the two inputs, so that a stop this early leaves no
            // half-made table, page or run record behind.
            EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.marr", "t_UI.txt"}));
            continue;
        }
        const Table sets = ParseTsv(ReadFile(dir / "t_sets.tsv"));
        // The header and the three sets: they are known once the original search is over, although
        // nothing can be said yet about their significance.
        ASSERT_EQ(sets.size(), 4u);
        for (size_t k = 1; k < sets.size(); ++k) {
            EXPECT_EQ(sets[k][5], "0");  // permutations
            EXPECT_EQ(sets[k][6], "");   // no p-value without a permutation
        }
        // The whole text is compared, so the table still has its header and final LF when there is
        // no permutation to list.
        EXPECT_EQ(ReadFile(dir / "t_null.tsv"), "permutation\tstatistic\n");
        const std::string page = ReadFile(dir / "t.html");
        EXPECT_TRUE(XmlChecker::Check(page).ok);
        EXPECT_NE(page.find("<p class=\"partial\">Partial results: the run was stopped before the first of its 4 "
                            "permutations"),
                  std::string::npos);
        const nlohmann::json j = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
        EXPECT_EQ(j["partial"], true);
        EXPECT_EQ(j["tasks_committed"], 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "t_Report.txt"));
    }
}

// The study's table is checked against the classic summary by working the summary's totals out
// again from the table's rows, and its two error rates from the gene counts in the same row.
TEST(ReportRun, StudyTableAndPageAfterEverySimulation)
{
    for (const std::string layout : {"single", "per-task"}) {
        SCOPED_TRACE(layout);
        TempDir dir;
        WriteFile(dir / "s_simu_UI.txt", SimulationParameters(3, 30, 1, 3));
        SearchFile ui;
        // One set is planted but two are searched for, so the second can only bring in genes that
        // were not planted and the false discovery rates have something to count.
        ui.sets = 2;
        ui.permutations = 19;
        WriteFile(dir / "s_UI.txt", ui.Text());
        const RunResult r = dir.Run("--streams " + layout + " 1 s");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const Table table = ParseTsv(ReadFile(dir / "s_simulation.tsv"));
        // The header and one line for each of the three simulations.
        ASSERT_EQ(table.size(), 4u);
        EXPECT_EQ(table[0], (std::vector<std::string>{"simulation", "sets_found", "planted_sets_recovered",
                                                      "genes_found", "genes_false", "fdr1", "fdr2"}));
        int allRecovered = 0;
        double fdr2 = 0;
        for (size_t k = 1; k < table.size(); ++k) {
            EXPECT_EQ(table[k][0], std::to_string(k));
            // With a single planted set, a 1 in this column means that all of them were recovered.
            allRecovered += table[k][2] == "1" ? 1 : 0;
            // A running mean, which needs no division after the loop. Rates of 1/3, 0 and 0 take
            // it through 1/3 and 1/6 to 1/9, the mean of the three.
            fdr2 += (D(table[k][6]) - fdr2) / k;
            // The second rate divides the false genes by the 3 planted ones, whatever the number
            // found.
            EXPECT_EQ(D(table[k][6]), std::stoi(table[k][4]) / 3.0);
            const int found = std::stoi(table[k][3]);
            const int false_ = std::stoi(table[k][4]);
            // The first rate divides by all genes the search returned: genes_found holds only the
            // true ones, so the total is found + false_. With 2 true and 1 false gene it is 1/3. A
            // simulation that returned none counts as 0, which avoids 0/0.
            EXPECT_EQ(D(table[k][5]), found + false_ == 0 ? 0.0 : false_ / static_cast<double>(found + false_));
        }
        const std::string summary = ReadFile(dir / "s_report.txt");
        // The blank after the number ends it, so that an expected 1 does not match a 10 in the
        // summary.
        EXPECT_NE(summary.find("#Cases in which all sets were recovered: " + std::to_string(allRecovered) + " "),
                  std::string::npos)
            << summary;
        char rate[32];
        // The format repeats the width and decimals of the classic line, padding included: 1/9
        // becomes four blanks and 0.1111. The comparison is therefore of text as rounded for the
        // report.
        std::snprintf(rate, sizeof rate, "%10.4f", fdr2);
        EXPECT_NE(summary.find(std::string("False Discovery Rate 2**: ") + rate), std::string::npos) << summary;
        const XmlCheck xml = XmlChecker::Check(ReadFile(dir / "s_simulation.html"));
        ASSERT_TRUE(xml.ok) << xml.error;
        EXPECT_EQ(xml.Count("svg"), 2);
        EXPECT_EQ(xml.CountClass("rect", "bar"), 1 + 2);  // the planted set, all sets, all genes
        const std::vector<std::string> lines = Split(r.err, '\n');
        // Three lines for the simulations and one for the page. The permutations within a
        // simulation report no progress of their own.
        ASSERT_EQ(lines.size(), 4u) << r.err;
        EXPECT_EQ(lines[2].rfind("orvex: simulation 3/3, ", 0), 0u);
        EXPECT_EQ(lines[3], "orvex: HTML report: s_simulation.html");  // where the page is, once the study is done
        const nlohmann::json j = nlohmann::json::parse(ReadFile(dir / "s_run.json"));
        EXPECT_EQ(j["seeds"]["simulation"], nlohmann::json({12, 34, 56, 78}));
        EXPECT_EQ(j["parameters"]["simulation"]["simulations"], 3);
    }
}

// Chromium reads the page as HTML, whose parser repairs and regroups elements silently, while
// XmlCheck reads it as XML. Equal counts show that both parsers see the same elements.
TEST(ReportRun, ChromiumFindsTheSvgElementsOfTheXmlParse)
{
    // The shell returns a non-zero status if there is no such command, and the test is then
    // skipped so that the suite also runs on machines without a browser.
    if (std::system("command -v chromium > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed: the page is not rendered";
    TempDir dir;
    WriteInputs(dir, 5, true);
    ASSERT_EQ(dir.Run("--quiet t").status, 0);
    const XmlCheck xml = XmlChecker::Check(ReadFile(dir / "t.html"));
    ASSERT_TRUE(xml.ok) << xml.error;
    // Chromium refuses to start as root with its sandbox on, which is the usual situation in a
    // container.
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    // HOME is set to the test's directory so that the browser's profile is written there and goes
    // with it. The timeout turns a browser that hangs into a non-zero status, which is then
    // skipped.
    const std::string cmd = "cd '" + dir.path.string() + "' && HOME='" + dir.path.string() +
                            "' timeout 120 chromium --headless" + sandbox + " --disable-gpu --dump-dom file://" +
                            (dir / "t.html").string() + " > dom.html 2> /dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "chromium could not render the page here";
    const std::string dom = ReadFile(dir / "dom.html");
    int svgs = 0;
    // The search resumes one character after each hit, so the same tag is not counted twice.
    for (size_t at = dom.find("<svg"); at != std::string::npos; at = dom.find("<svg", at + 1)) ++svgs;
    EXPECT_EQ(svgs, xml.Count("svg"));
    int marks = 0;
    for (size_t at = dom.find("class=\"mark\""); at != std::string::npos; at = dom.find("class=\"mark\"", at + 1))
        ++marks;
    EXPECT_EQ(marks, xml.CountClass("line", "mark"));
    EXPECT_EQ(dom.find("<script"), std::string::npos);
}

namespace {

// The fixture's annotation: every row's id, symbol "G<row>", except a long
// symbol for row 4 (cut on the page) and none for row 9.
std::string GeneSymbol(int row)
{
    // The two exceptions fall on planted genes, which are expected among the sets found, so both
    // are sure to reach the tables and the page.
    return row == 4 ? "A_VERY_LONG_SYMBOL_CUT_ON_THE_PAGE" : row == 9 ? "" : "G" + std::to_string(row);
}

// Rows are numbered from 1, so the default wrongRow of 0 matches none and every id agrees with the
// data. Any other value replaces that one row's id by "other".
std::string GenesFile(int genes, int wrongRow = 0)
{
    std::string text = "row\tid\tsymbol\tdescription\n";
    for (int r = 1; r <= genes; ++r) {
        // Row 4 has to carry the same hostile name that Data puts in its place, or the whole
        // annotation would be refused as belonging to other data.
        const std::string id = r == 4 ? kHostile : "probe_" + std::to_string(r) + "_at";
        text += std::to_string(r) + "\t" + (r == wrongRow ? "other" : id) + "\t" + GeneSymbol(r) + "\tgene " +
                std::to_string(r) + "\n";
    }
    return text;
}

// The first a columns belong to group A, the rest to B. Group A is labelled B-cell and group B
// T-cell, so a check on "B" alone would not tell the letter from the label; the tests compare
// whole phrases.
std::string LabelledSamples(int a, int b)
{
    std::string text = "column\tsample\tgroup\tlabel\n";
    for (int k = 1; k <= a + b; ++k)
        text += std::to_string(k) + "\ts" + std::to_string(k) + "\t" + (k <= a ? "A\tB-cell" : "B\tT-cell") + "\n";
    return text;
}

// The columns of a table by name.
std::map<std::string, size_t> Columns(const Table& table)
{
    // Looking columns up by name keeps a test valid when columns are added or moved, and at() on
    // the result throws for a name the header does not have.
    std::map<std::string, size_t> at;
    for (size_t c = 0; c < table[0].size(); ++c) at[table[0][c]] = c;
    return at;
}

// The values of a gene line of the fixture's data (names in the data).
std::vector<double> ValuesOf(const std::string& data, int row)
{
    std::istringstream in(data);
    std::string line;
    // Row 0 is the header, so the loop reads row + 1 lines and leaves the wanted one in line.
    for (int k = 0; k <= row; ++k) std::getline(in, line);
    std::istringstream fields(line);
    std::string name;
    // The name is taken as one blank-free token before the numbers. On data without names this
    // would swallow the first value.
    fields >> name;
    std::vector<double> values;
    for (double v; fields >> v;) values.push_back(v);
    return values;
}

}  // namespace

TEST(ReportRun, SymbolsLabelsAndEffectsReachTheTablesThePageAndTheRecord)
{
    TempDir dir;
    WriteInputs(dir, 5, true);
    WriteFile(dir / "t.genes.tsv", GenesFile(30));
    WriteFile(dir / "t.samples.tsv", LabelledSamples(8, 8));
    const RunResult r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("genes.tsv"), std::string::npos) << r.err;

    const Table sets = ParseTsv(ReadFile(dir / "t_sets.tsv"));
    const auto s = Columns(sets);
    for (size_t k = 1; k < sets.size(); ++k) {
        // Joined like the genes, an unknown symbol left empty in its place.
        std::string joined;
        const std::vector<std::string> rows = Split(sets[k][s.at("rows")], ',');
        // Unknown symbols keep their place between the commas, so the n-th symbol belongs to the
        // n-th gene: rows 4, 9 and 17 would give the long symbol, nothing, and G17.
        for (size_t j = 0; j < rows.size(); ++j) joined += (j > 0 ? "," : "") + GeneSymbol(std::stoi(rows[j]));
        EXPECT_EQ(sets[k][s.at("symbols")], joined) << "set " << k;
    }

    const Table genes = ParseTsv(ReadFile(dir / "t_set_genes.tsv"));
    const auto g = Columns(genes);
    const std::string data = Data(true);
    bool sawLong = false;
    bool sawNone = false;
    for (size_t k = 1; k < genes.size(); ++k) {
        const std::vector<std::string>& row = genes[k];
        const int gene = std::stoi(row[g.at("row")]);
        sawLong = sawLong || gene == 4;
        sawNone = sawNone || gene == 9;
        EXPECT_EQ(row[g.at("symbol")], GeneSymbol(gene));
        EXPECT_NEAR(D(row[g.at("log2_fold_change")]), D(row[g.at("mean_log2_B")]) - D(row[g.at("mean_log2_A")]), 1e-12);
        // Welch's t and degrees of freedom of B against A, from the data's values.
        const std::vector<double> v = ValuesOf(data, gene);
        // Asserted because the sums below index the values as two blocks of 8, A at 0 to 7 and B
        // at 8 to 15.
        ASSERT_EQ(v.size(), 16u);
        double mean[2] = {0, 0};
        double var[2] = {0, 0};
        for (int grp = 0; grp < 2; ++grp) {
            for (int i = 0; i < 8; ++i) mean[grp] += v[grp * 8 + i] / 8;
            // A second loop, because the deviations need the finished mean. The division is by 7,
            // one less than the slides, which gives the unbiased sample variance that Welch's test
            // uses.
            for (int i = 0; i < 8; ++i) var[grp] += (v[grp * 8 + i] - mean[grp]) * (v[grp * 8 + i] - mean[grp]) / 7;
        }
        const double se2 = var[0] / 8 + var[1] / 8;
        const double t = (mean[1] - mean[0]) / std::sqrt(se2);
        // The Welch-Satterthwaite formula. With both variances 1, se2 is 0.25 and the result is
        // 0.0625 / (2 x 0.015625 / 7) = 14, the degrees of freedom of a pooled test on 8 + 8
        // slides; unequal variances give less.
        const double df = se2 * se2 / ((var[0] / 8) * (var[0] / 8) / 7 + (var[1] / 8) * (var[1] / 8) / 7);
        // The tolerance scales with the value because the sums are taken in another order than the
        // program may use, and the error of t grows with its size.
        EXPECT_NEAR(D(row[g.at("welch_t")]), t, 1e-9 * std::fabs(t));
        EXPECT_NEAR(D(row[g.at("welch_df")]), df, 1e-9 * df);
        const double p = D(row[g.at("welch_p")]);
        EXPECT_TRUE(p > 0 && p <= 1) << p;
        // The planted genes are up by 5 in B.
        if (gene == 4 || gene == 9 || gene == 17) {
            EXPECT_GT(t, 3.0);
            EXPECT_LT(p, 1e-3);
        }
    }
    // Without this the comparisons for a cut symbol and for no symbol could pass simply because
    // neither gene was in a set.
    ASSERT_TRUE(sawLong && sawNone) << "the planted genes 4 and 9 are in the sets";

    const std::string page = ReadFile(dir / "t.html");
    ASSERT_TRUE(XmlChecker::Check(page).ok);
    EXPECT_NE(page.find("Groups: A is B-cell (8 slides), B is T-cell (8 slides)."), std::string::npos);
    EXPECT_NE(page.find(">B-cell (8)</text>"), std::string::npos);  // the heatmap's bands
    EXPECT_NE(page.find(">T-cell (8)</text>"), std::string::npos);
    EXPECT_NE(page.find(">group B-cell (8 slides)</text>"), std::string::npos);  // the strip plots' legend
    EXPECT_NE(page.find(">T-cell</text>"), std::string::npos);                   // and axis
    EXPECT_NE(page.find("<th>log2 fold change (T-cell &#8722; B-cell)</th>"), std::string::npos);
    // A gene with a symbol is shown as the symbol followed by its id in parentheses.
    EXPECT_NE(page.find("<td>G17 (probe_17_at)</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>probe_9_at</td>"), std::string::npos);  // no symbol: the id alone
    // The long name is cut in the plots, whole in their tooltips.
    const std::string whole = "A_VERY_LONG_SYMBOL_CUT_ON_THE_PAGE (x&lt;svg&gt;&amp;&quot;&#39;&lt;/td&gt;)";
    EXPECT_NE(page.find("<td>" + whole + "</td>"), std::string::npos);
    // The two kinds of plot cut at different lengths, here 24 and 26 characters with the ~
    // counted. The title element holds the whole name, which a browser shows as a tooltip.
    EXPECT_NE(page.find("<title>" + whole + "</title>A_VERY_LONG_SYMBOL_CUT_~</text>"), std::string::npos);
    EXPECT_NE(page.find("<title>" + whole + "</title>A_VERY_LONG_SYMBOL_CUT_ON~</text>"), std::string::npos);

    const nlohmann::json j = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
    EXPECT_EQ(j["groups"], nlohmann::json::parse(R"([{"group": "A", "label": "B-cell", "slides": 8},
                                                     {"group": "B", "label": "T-cell", "slides": 8}])"));
    EXPECT_EQ(j["gene_annotation"], "t.genes.tsv");
    bool hashed = false;
    // The annotation's place among the inputs is not fixed by this test, so all entries are looked
    // through.
    for (const auto& input : j["inputs"]) hashed = hashed || input["file"] == "t.genes.tsv";
    EXPECT_TRUE(hashed);
}

TEST(ReportRun, AGenesFileThatDoesNotMatchIsNotUsedWithOneWarning)
{
    TempDir dir;
    WriteInputs(dir, 2, true);
    WriteFile(dir / "t.genes.tsv", GenesFile(30, 12));
    const RunResult r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "orvex: warning: t.genes.tsv line 13: row 12 has the id \"other\", the data's gene 12 is \"probe_12_at\"; the "
        "gene symbols are not used\n";
    // The whole of standard error is compared, so a second warning or a stray line fails as well.
    EXPECT_EQ(r.err, warning);
    const Table sets = ParseTsv(ReadFile(dir / "t_sets.tsv"));
    for (size_t k = 1; k < sets.size(); ++k)
        EXPECT_EQ(sets[k][Columns(sets).at("symbols")].find('G'), std::string::npos);
    // The text " (probe_" arises where a symbol stands before an id, so its absence shows that the
    // page went back to ids alone.
    EXPECT_EQ(ReadFile(dir / "t.html").find(" (probe_"), std::string::npos);
    const nlohmann::json j = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
    EXPECT_TRUE(j["gene_annotation"].is_null());
    // Without names in the data only the number of rows is checked: the same file is used.
    WriteFile(dir / "t.marr", Data(false));
    const RunResult rows = dir.Run("--quiet 2 t");
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.err, "");
    // Without names the id is the row number, so the symbol is followed by 17 and not by a probe
    // name.
    EXPECT_NE(ReadFile(dir / "t.html").find("G17 (17)"), std::string::npos);
}

TEST(ReportRun, PageSaysWhatWasFoundWithItsVersionAndACountOfZeroAsABound)
{
    struct Case {
        int permutations;
        std::vector<std::string> texts;
    };
    // With 5 permutations the smallest possible value is 1/6, about 0.167, so no set can get below
    // 0.05 and the page has to say that. With 25 it is 1/26, about 0.0385, which can. The cut
    // texts in the second case leave open how many sets pass and whether the verb is singular.
    const Case cases[] = {
        {5,
         {"<p class=\"found\">None of the 3 tested sets has a p-value (count + 1) / (permutations + 1) below 0.05 "
          "after 5 permutations, and none can: the smallest possible is 1/6.</p>",
          "<td class=\"n nw\">&#8804; 1/6</td>", "<td class=\"n nw\">0 / 5</td>"}},
        {25,
         {"of the 3 tested sets ha", "below 0.05 after 25 permutations: set 1 (0.0385)",
          "<td class=\"n nw\">&#8804; 1/26</td>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.permutations) + " permutations");
        TempDir dir;
        WriteInputs(dir, c.permutations, true);
        ASSERT_EQ(dir.Run("--quiet t").status, 0);
        const std::string page = ReadFile(dir / "t.html");
        for (const std::string& text : c.texts) EXPECT_NE(page.find(text), std::string::npos) << text;
        // The line break in the pattern pins the version to the place directly under the heading.
        EXPECT_NE(page.find("</h1>\n<p class=\"version\">orvex "), std::string::npos);
        EXPECT_NE(page.find(">log2 expression</text>"), std::string::npos);
        EXPECT_EQ(page.find("look unlogged"), std::string::npos);
    }
}

TEST(ReportRun, UnloggedValuesAreSaidToBeSoAndPlottedAsValues)
{
    TempDir dir;
    WriteInputs(dir, 2, true);
    // The fixture's values as 2^value: up to some thousands.
    std::istringstream in(Data(true));
    // The first line names the columns and is copied as it is; only the numbers of the gene lines
    // are raised to powers of two.
    std::string line;
    std::getline(in, line);
    std::ostringstream out;
    out << line << "\n";
    // The default of six digits would round the larger powers, so more are kept to stay close to
    // the original values after the transformation.
    out.precision(12);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        out << name;
        for (double v; fields >> v;) out << "\t" << std::exp2(v);
        out << "\n";
    }
    // Replaces the data that WriteInputs has just written, while its parameter file stays in use.
    WriteFile(dir / "t.marr", out.str());
    const RunResult r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    // Said once on standard error before the search, with the quantiles the rule took.
    EXPECT_EQ(r.err.rfind("orvex: warning: t.marr: the values look unlogged (0, 25, 99 and 100 % quantiles ", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("): the report's linear means are of 2^value, and log2_fold_change is a difference of the "
                         "values, not a log2 fold change (orvex import --log2 yes writes log2(value + 1))\n"),
              std::string::npos)
        << r.err;
    // Two parts of the message were matched above; a single LF in all of standard error shows that
    // they belong to one line and that nothing else was said.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const std::string page = ReadFile(dir / "t.html");
    EXPECT_NE(page.find("The values look unlogged"), std::string::npos);
    EXPECT_NE(page.find("<th>difference (B &#8722; A)</th>"), std::string::npos);
    EXPECT_NE(page.find(">value</text>"), std::string::npos);
    // The axis title and the column heading switch together: a plain difference must not be
    // labelled as a log2 quantity anywhere on the page.
    EXPECT_EQ(page.find(">log2 expression</text>"), std::string::npos);
}

// An analysis of imported counts carries TITLE.import.json into its run
// record and page (the axis "log2 CPM" and what the import did); a record of
// another data file is named and left out, and without one the run is as before.
TEST(ReportRun, TheImportRecordReachesTheRunRecordAndThePage)
{
    TempDir dir;
    std::string matrix = "id";
    std::string sheet = "sample\tgroup\n";
    for (int s = 1; s <= 16; ++s) {
        matrix += "\ts" + std::to_string(s);
        sheet += "s" + std::to_string(s) + (s <= 8 ? "\tctrl\n" : "\ttrt\n");
    }
    // Each count is 20 to 60, spread by the remainder so that no gene is constant. Genes 4, 14 and
    // 24 get 200 more in the eight treated samples, which gives the search a set of three to find.
    for (int g = 1; g <= 30; ++g) {
        matrix += "\ng" + std::to_string(g);
        for (int s = 1; s <= 16; ++s)
            matrix += "\t" + std::to_string(20 + (g * 7 + s * 13) % 41 + (s > 8 && g % 10 == 4 ? 200 : 0));
    }
    // Each row was begun with an LF instead of ended with one, so the last one is added here.
    WriteFile(dir / "m.tsv", matrix + "\n");
    WriteFile(dir / "s.tsv", sheet);
    ASSERT_EQ(dir.Run("import t --counts --matrix m.tsv --samples s.tsv --group-column group --control ctrl "
                      "--treatment trt")
                  .status,
              0);
    WriteFile(dir / "t_UI.txt", SearchFile{}.Text());
    RunResult r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json record = nlohmann::json::parse(ReadFile(dir / "t.import.json"));
    nlohmann::json run = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
    // The record is carried over whole, not as a selection of its fields.
    EXPECT_EQ(run["import"], record);
    EXPECT_EQ(run["inputs"].back()["file"], "t.import.json");
    std::string page = ReadFile(dir / "t.html");
    EXPECT_NE(page.find(">log2 CPM</text>"), std::string::npos);
    EXPECT_EQ(page.find(">log2 expression</text>"), std::string::npos);
    // The two gene numbers are read from the record, not written out, so the sentence is checked
    // against what the import actually counted.
    EXPECT_NE(page.find("<p class=\"note import\">Imported from m.tsv and s.tsv: " +
                        std::to_string(record["cpm_filter"]["genes_dropped"].get<int>()) +
                        " genes dropped by the CPM filter (fewer than 8 samples with a count per million of 1 or "
                        "more); the counts written as log2 counts per million, log2((count + 0.5) / (library size + "
                        "1) x 10^6) (library sizes in t.samples.tsv, column library_size); " +
                        std::to_string(record["genes_written"].get<int>()) + " genes written.</p>"),
              std::string::npos)
        << page.substr(page.find("<p class=\"note"), 600);
    const XmlCheck xml = XmlChecker::Check(page);
    EXPECT_TRUE(xml.ok) << xml.error;

    // The data file changed after the import: the record is of another one.
    const std::string data = ReadFile(dir / "t.marr");
    // The LF and the tab around g1 keep g10 to g19 from matching. Changing a single leading digit
    // leaves a valid data file whose hash no longer fits the one in the record.
    WriteFile(dir / "t.marr", Replaced(data, "\ng1\t1", "\ng1\t2"));
    r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    // The run still succeeds: a record that does not belong to the data costs a warning and the
    // import's details, not the analysis.
    EXPECT_EQ(r.err,
              "orvex: warning: t.import.json: the record of another t.marr than this one (its data_sha256 differs); "
              "the run record and the page go without it\n");
    run = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
    EXPECT_TRUE(run["import"].is_null());
    page = ReadFile(dir / "t.html");
    EXPECT_NE(page.find(">log2 expression</text>"), std::string::npos);
    EXPECT_EQ(page.find("note import"), std::string::npos);
    // A damaged record, and none.
    WriteFile(dir / "t.marr", data);
    // The data has been put back first, so its hash fits again and the cut record is the only
    // thing wrong. Forty characters end inside the JSON object.
    WriteFile(dir / "t.import.json", ReadFile(dir / "t.import.json").substr(0, 40));
    r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "orvex: warning: t.import.json: not JSON (the file is cut or damaged); the run record and the page go "
              "without it\n");
    std::filesystem::remove(dir / "t.import.json");
    r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Having no record at all is an ordinary run: the field is still written, as null, and there
    // is no warning.
    EXPECT_TRUE(nlohmann::json::parse(ReadFile(dir / "t_run.json"))["import"].is_null());
}

TEST(ReportRun, ASmallDesignIsWarnedAboutOnceBeforeTheSearchNamingFieldAndGroups)
{
    struct Case {
        std::string sets;
        std::string warning;
    };
    // Each case changes one aspect against 8 + 8 slides. Asking for 10 exceeds the group and
    // halves both to 4 and 4; asking for all 8 leaves nothing to vary between draws; 0 leaves
    // stage 1 without slides; and the defaults have to stay silent.
    const Case cases[] = {
        {"--set chosen_slides_from_A=10",
         "orvex: warning: chosen_slides_from_A is 10, but group A (B-cell) has 8 slides and group B (T-cell) has 8 "
         "slides: stage 2 draws 4 slides from A and 4 from B instead (half of each group: both groups shrink, also "
         "one with enough slides)\n"},
        {"--set used_slides_B=8",
         "orvex: warning: used_slides_B is 8, but group A (B-cell) has 8 slides and group B (T-cell) has 8 slides: "
         "stage 1 does no cross-validation: one draw of all slides\n"},
        {"--set chosen_slides_from_A=8 --set chosen_slides_from_B=8",
         "orvex: warning: chosen_slides_from_A is 8 and chosen_slides_from_B is 8, but group A (B-cell) has 8 slides "
         "and group B (T-cell) has 8 slides: stage 2 does no cross-validation: one draw of all slides\n"},
        {"--set used_slides_A=0",
         "orvex: parameters used_slides_A: 0 leaves stage 1 no slide of group A (B-cell); used_slides_A takes 1 "
         "to 8, the group's slides (8: every slide in one draw)\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        TempDir dir;
        WriteInputs(dir, 1, true);
        WriteFile(dir / "t.samples.tsv", LabelledSamples(8, 8));
        const RunResult r = dir.Run("--quiet " + c.sets + " t");
        ASSERT_EQ(r.status, 0) << r.err;
        // Equality with the whole of standard error checks both that the warning comes once and
        // that no other joins it.
        EXPECT_EQ(r.err, c.warning);
    }
    // A group of one slide halves to none: the sentence that an in-memory
    // run refuses with comes first, then what the classic run does.
    TempDir dir;
    WriteInputs(dir, 1, true);
    // Only group A shrinks to one slide. Both used_slides values are set to 1 so that stage 1 can
    // draw, which leaves the messages about the group's size to be seen.
    WriteFile(dir / "t.marr", PlantedData(30, 1, 8, {4, 9, 17}, 5.0, true));
    WriteFile(dir / "t.samples.tsv", LabelledSamples(1, 8));
    const RunResult r = dir.Run("--quiet --set used_slides_A=1 --set used_slides_B=1 t");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "orvex: group A (B-cell) has 1 slide; an analysis needs at least 2 slides in each group (the distance "
              "compares the slides within each group with those between them): add slides to it, or compare other "
              "groups\n"
              "orvex: warning: used_slides_A is 1, but group A (B-cell) has 1 slide and group B (T-cell) has 8 slides: "
              "stage 1 does no cross-validation: one draw of all slides\n"
              "orvex: warning: chosen_slides_from_A is 4, but group A (B-cell) has 1 slide and group B (T-cell) has 8 "
              "slides: stage 2 draws 0 slides from A and 4 from B instead (half of each group: both groups shrink, "
              "also one with enough slides); a group of 0 slides is left out of the draws, and every score is "
              "negative\n");
    const Table sets = ParseTsv(ReadFile(dir / "t_sets.tsv"));
    // Half of one slide rounds down to 0, so the draws hold slides of B only and the score has
    // nothing between groups to set against the distances within; the run ends normally with a
    // negative statistic.
    EXPECT_LT(std::stod(sets[1][Columns(sets).at("statistic")]), 0);
}

namespace {

// How often `part` occurs in `text`.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ReportRun, SetsStageTwoCouldNotFindOrThatShareGenesAreMarkedAndWarnedAboutOnce)
{
    TempDir dir;
    WriteFile(dir / "t.marr", ShortPoolData());
    WriteFile(dir / "t_UI.txt", ShortPoolSearch().Text());
    const RunResult r = dir.Run("--quiet t");
    ASSERT_EQ(r.status, 0) << r.err;

    // The classic files keep them as the classic search records them: the
    // failed removals' reports on standard output, placeholders and -100.
    EXPECT_NE(r.out.find("CWISJump::RemoveGenes::Too few genes!"), std::string::npos);
    // The 5 is the size of a set in this fixture, by which the report's lines are split into
    // genes.
    const std::vector<TestedRow> classic = ParseTestedSets(ReadFile(dir / "t_Report.txt"), 5);
    ASSERT_EQ(classic.size(), 6u);
    // These indices count from 0 and stand for sets 5 and 6.
    for (const size_t k : {4u, 5u}) {
        EXPECT_EQ(classic[k].statistic, -100.0);
        EXPECT_LT(classic[k].genes[0], 0);
    }

    const Table sets = ParseTsv(ReadFile(dir / "t_sets.tsv"));
    const auto c = Columns(sets);
    ASSERT_EQ(sets.size(), 7u);
    EXPECT_EQ(c.at("found"), c.at("symbols") + 1);
    EXPECT_EQ(c.at("overlaps"), c.at("symbols") + 2);
    const std::vector<std::string> found = {"true", "true", "true", "true", "false", "false"};
    // The overlap is noted on the later set alone: set 4 names set 3, while the entry of set 3
    // stays empty.
    const std::vector<std::string> overlaps = {"", "", "", "3", "", ""};
    for (size_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE("set " + std::to_string(k));
        const std::vector<std::string>& row = sets[k];
        EXPECT_EQ(row[c.at("found")], found[k - 1]);
        EXPECT_EQ(row[c.at("overlaps")], overlaps[k - 1]);
        // A set not found has no statistic and no p-value; its count is kept.
        const bool missing = found[k - 1] == "false";
        for (const char* column : {"statistic", "p_value", "p_value_plus1", "genes", "rows"})
            EXPECT_EQ(row[c.at(column)].empty(), missing) << column;
        // The count is kept even without a statistic, since the classic report gives one for a
        // placeholder as well.
        EXPECT_FALSE(row[c.at("count")].empty());
    }
    const std::vector<std::string> set3 = Split(sets[3][c.at("rows")], ',');
    const std::vector<std::string> set4 = Split(sets[4][c.at("rows")], ',');
    // find_first_of returns the end of set3 if the two have no row in common, so this confirms
    // from the genes themselves what the overlaps column claims.
    EXPECT_NE(std::find_first_of(set3.begin(), set3.end(), set4.begin(), set4.end()), set3.end());

    // One warning for the sets and one for the permutations, each once.
    EXPECT_EQ(Occurrences(r.err,
                          "orvex: warning: stage 2 did not find sets 5 and 6, and set 4 shares genes with set "
                          "3: its pool of candidate genes (the genes of stage 1's candidates) ran short after "
                          "set 3 on the data as labelled, and stage 2's sets are disjoint only while the pool "
                          "holds more genes than a set; ask for fewer sets (6 now), a smaller set_size (5) or "
                          "more subsamples (4), whose candidates make the pool\n"),
              1u)
        << r.err;
    EXPECT_EQ(Occurrences(r.err,
                          "orvex: warning: stage 2's pool of candidate genes ran short in 3 of the 3 "
                          "permutations searched: "),
              1u)
        << r.err;
    // The phrase occurs once in each of the two warnings above, so a total of 2 excludes a further
    // one in other words.
    EXPECT_EQ(Occurrences(r.err, "pool of candidate genes"), 2u) << r.err;

    // The page says so beside the sets table, and what a draw takes.
    const std::string page = ReadFile(dir / "t.html");
    const size_t table = page.find("<h2>Tested sets</h2>");
    const size_t sentence = page.find(
        "<p class=\"warning\">Stage 2 did not find sets 5 and 6, and set 4 shares genes with set 3: its "
        "pool of candidate genes");
    // Asserted first because a position of npos would make the order checks below meaningless.
    ASSERT_NE(sentence, std::string::npos);
    EXPECT_LT(table, sentence);
    EXPECT_LT(sentence, page.find("<h2>Permutation distribution</h2>"));
    // The page gives the slides really drawn, 2 and 1, next to the 5 and 5 asked for, as the
    // groups are too small for the request.
    EXPECT_NE(page.find("<dt>stage 1 slides drawn A / B</dt><dd>2 / 1 (used_slides 5 / 5)</dd>"), std::string::npos);
    EXPECT_NE(page.find("<dt>stage 2 slides drawn A / B</dt><dd>2 / 1 (chosen_slides 5 / 5)</dd>"), std::string::npos);
    EXPECT_EQ(page.find("chosen slides A / B"), std::string::npos);
    EXPECT_TRUE(XmlChecker::Check(page).ok);

    const nlohmann::json record = nlohmann::json::parse(ReadFile(dir / "t_run.json"));
    EXPECT_EQ(record["slides_drawn"], nlohmann::json::parse(R"({"stage1": {"A": 2, "B": 1, "cross_validation": true},
                                        "stage2": {"A": 2, "B": 1, "cross_validation": true}})"));

    // The per-task layout counts the permutations' searches wherever they ran.
    for (const char* threads : {"1", "3"}) {
        // The runs repeat in the same directory with 1 and 3 threads, so the count of short pools
        // has to be gathered from all threads to reach 3 of 3.
        const RunResult t = dir.Run(std::string("--quiet --streams per-task --threads ") + threads + " t");
        ASSERT_EQ(t.status, 0) << t.err;
        EXPECT_EQ(Occurrences(t.err, "pool of candidate genes"), 2u) << t.err;
        EXPECT_NE(t.err.find("ran short in 3 of the 3 permutations searched"), std::string::npos) << t.err;
    }
}

// At the caps (permutation_sets 1000000, and sets enough for thousands of
// failed starts on the data as labelled) each search writes its first
// reports and counts the rest: bounded lines, the same at every thread
// count, and one line on standard error for the rest.
TEST(ReportRun, AtTheCapsEachSearchWritesItsFirstReportsAndOneLineCountsTheRest)
{
    TempDir dir;
    WriteFile(dir / "t.marr", ShortPoolData());
    SearchFile ui = ShortPoolSearch();
    ui.sets = 3000;
    WriteFile(dir / "t_UI.txt", ui.Text());
    const long long bound = CWBrantSearch::kReportsWritten;
    // The trailing blank separates the option from the next one, as the texts are simply joined;
    // the empty entry runs the default layout.
    for (const std::string layout : {"", "--streams per-task "}) {
        SCOPED_TRACE(layout);
        RunResult first;
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(threads);
            const RunResult r =
                dir.Run("--quiet " + layout + "--threads " + threads + " --set permutation_sets=1000000 t");
            ASSERT_EQ(r.status, 0) << r.err;
            // A RunResult not yet filled in has a negative status, which marks the first run of a
            // layout. It is kept as the reference for the run with three threads.
            if (first.status < 0) {
                first = r;
                continue;
            }
            EXPECT_EQ(r.out, first.out);
            EXPECT_EQ(r.err, first.err);
        }
        // The search on the data as labelled and each of the 3 permutations.
        std::vector<size_t> searchStarts = {0};
        for (size_t at = first.out.find("   Permutation #  "); at != std::string::npos;
             at = first.out.find("   Permutation #  ", at + 1))
            searchStarts.push_back(at);
        // Four starts, the beginning of the output and the three permutation headings. The end of
        // the text is then added as a fifth bound, so that each search is the slice from one entry
        // to the next.
        ASSERT_EQ(searchStarts.size(), 4u);
        searchStarts.push_back(first.out.size());
        for (size_t k = 0; k + 1 < searchStarts.size(); ++k)
            EXPECT_EQ(Occurrences(first.out.substr(searchStarts[k], searchStarts[k + 1] - searchStarts[k]),
                                  "::Not Fatal\r\n"),
                      static_cast<size_t>(bound))
                << "search " << k;
        // Each report takes some 120 bytes.
        EXPECT_LT(first.out.size(), static_cast<size_t>(4 * bound * 150 + 100000));
        EXPECT_EQ(Occurrences(first.err, "orvex: warning: standard output leaves out "), 1u) << first.err;
        EXPECT_NE(first.err.find("\"Not Fatal\" failure reports of 4 searches: the search on the data as labelled "
                                 "and each permutation's (in a study, each simulation's analysis) write their first "
                                 "10000 and count the rest"),
                  std::string::npos)
            << first.err;
        EXPECT_NE(first.err.find("stage 2 did not find sets 5 to 3000, and set 4 shares genes with set 3"),
                  std::string::npos)
            << first.err;
    }
    // The page shows the sets not found together.
    const std::string page = ReadFile(dir / "t.html");
    EXPECT_NE(page.find("<h3>Sets 5 to 3000</h3>"), std::string::npos);
    // Sets 5 to 3000 share one heading, so none of them may have a section of its own.
    EXPECT_EQ(page.find("<h3>Set 6</h3>"), std::string::npos);
    EXPECT_NE(page.find(">S5 to S3000 (no set)<"), std::string::npos);
    EXPECT_TRUE(XmlChecker::Check(page).ok);
    const std::vector<TestedRow> classic = ParseTestedSets(ReadFile(dir / "t_Report.txt"), 5);
    // The page groups the sets that were not found, but the classic report still lists all 3000,
    // with -100 for the last.
    ASSERT_EQ(classic.size(), 3000u);
    EXPECT_EQ(classic.back().statistic, -100.0);
}

TEST(ReportRun, DataWithoutVariationIsWarnedAboutOnce)
{
    struct Case {
        std::string values;  // of every gene, 3 + 3 slides
        std::string warning;
    };
    // In the first case each group is also equal on every gene, yet only the general warning may
    // come. In the second only group A is without variation. The third varies in both groups and
    // has to stay silent.
    const Case cases[] = {
        {"2 2 2 2 2 2",
         "orvex: warning: t.marr: every gene is constant over the slides: every set scores 0, so the sets found and "
         "their p-values say nothing; check the data\n"},
        {"1 1 1 4 5 6",
         "orvex: warning: t.marr: the 3 slides of group A (B-cell) are equal on every gene: the group has no "
         "variation (copies of one slide, say), so the distances within it are 0; check the data\n"},
        {"1 2 3 4 5 6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        TempDir dir;
        // The search is cut down to fit 3 + 3 slides. Drawing 2 of 3 in both stages keeps the
        // warnings about a small design away, which would otherwise mix with the text compared
        // below.
        SearchFile ui;
        ui.set_size = 2;
        ui.sets = 1;
        ui.used_slides = 2;
        ui.chosen_slides = 2;
        ui.permutations = 2;
        ui.permutation_sets = 1;
        // Every gene the same: groups equal on every gene exactly when a row's are.
        WriteFile(dir / "t.marr", SameRowsData(12, 3, 3, c.values));
        WriteFile(dir / "t_UI.txt", ui.Text());
        // The labels are needed because the expected warning names the group as A (B-cell).
        WriteFile(dir / "t.samples.tsv", LabelledSamples(3, 3));
        const RunResult r = dir.Run("--quiet t");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warning);
    }
}
