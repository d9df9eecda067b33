/*
 * Imports an expression table (delimited matrix, GCT or series matrix) into a title's data file,
 * sample sheet, gene table and JSON record. CWImport::Run checks the options and hands over to
 * Importer, whose steps share its members and depend on their order. Samples become the index list
 * kept, values become the flat row-major array in Rows, and later steps change those rows in
 * place. Rows hold gene indexes into the source table, so ids, line numbers and annotation are
 * still looked up there. The output files are opened once every check on the values has passed,
 * and they replace their targets together.
 */
#include "api/WImport.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "api/WImportAnnotation.h"
#include "api/WImportTransforms.h"
#include "api/WTitleFiles.h"
#include "data/WMicroArray.h"
#include "io/WExpressionTable.h"
#include "io/WLineReader.h"
#include "report/WTsvWriter.h"
#include "stats/WLogScale.h"
#include "support/WAtomicFile.h"
#include "support/WSha256.h"
#include "support/WStop.h"

namespace {

using Options = CWImportOptions;

std::string Quoted(const std::string& text) { return QuotedToken(text); }

// The names in order, quoted; past `most` of them the rest are counted.
std::string QuotedList(const std::set<std::string>& names, std::size_t most = SIZE_MAX)
{
    // With three names and most = 2, the third pass finds listed == 2 and returns the first two
    // followed by "and 1 more". A set of exactly most names is listed in full, because the loop
    // ends before that test can succeed.
    std::string list;
    std::size_t listed = 0;
    for (const std::string& name : names) {
        if (listed == most) return list + " and " + std::to_string(names.size() - most) + " more";
        list += (list.empty() ? "" : ", ") + Quoted(name);
        ++listed;
    }
    return list;
}

// Takes a container as it comes, so field and column names keep the source's order and repeats are
// kept too, where QuotedList sorts its names and drops repeats.
template <class Names>
std::string QuotedInOrder(const Names& names)
{
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + Quoted(name);
    return list;
}

std::string Number(double value) { return CWTsvWriter::NumberText(value); }

// A file's name without its folder, as a file beside it names it.
std::string FileNameOf(const std::string& name) { return std::filesystem::path(name).filename().string(); }

// A figure for a message: 6 significant digits.
std::string Brief(double value)
{
    // "%.6g" writes at most 6 significant digits, a sign, a point and a short exponent, so 32
    // characters are ample. 1234.5678 becomes "1234.57". This is for messages; written values go
    // through AppendValue, which loses nothing.
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// What the import is doing, for the message when memory runs out.
struct Doing {
    // Both parts are kept current by the steps as they move from file to file. They complete a
    // sentence such as "expr.tsv: out of memory reading it", so what has to be a phrase that reads
    // well before "it".
    std::string file;
    const char* what = "reading";
};

// The labels of the table's samples, in its order.
std::vector<std::string> Labels(const Options& o, const CWExpressionTable& table, const CWSampleSheet* sheet)
{
    // The labels come from one of three places: the CLS file for a GCT source, a field of the
    // samples when a group field is given, or the sample sheet. sheet is null in the first two
    // cases and is not touched there. Every path either labels all the samples or throws.
    std::vector<std::string> labels(table.samples.size());
    if (o.source == Options::Source::Gct) return ReadCls(o.clsFile, table.samples.size());
    if (!o.groupField.empty()) {
        // A field that no sample has is probably a mistyped option, so it is refused here with the
        // list of known fields, before the loop below looks for samples that lack it.
        bool known = false;
        for (const std::string& key : table.fieldKeys) known = known || key == o.groupField;
        if (!known)
            throw CWImportError(table.fileName + ": no sample has the field " + Quoted(o.groupField) +
                                " (--group-field); the fields: " +
                                (table.fieldKeys.empty() ? std::string("none") : QuotedInOrder(table.fieldKeys)));
        // Needed for the error text below: it names the series matrix line where the missing entry
        // would stand. Keys other than the two named ones are reported as "key: LABEL" entries of
        // the characteristics lines.
        const std::string line = o.groupField == "source_name" ? "!Sample_source_name_ch1"
                                 : o.groupField == "title"     ? "!Sample_title"
                                                               : "!Sample_characteristics_ch1";
        for (std::size_t s = 0; s < table.samples.size(); ++s) {
            const auto fields = table.sampleFields.find(table.samples[s]);
            // A sample without any fields has no inner map to search, so the iterator is a
            // value-initialized placeholder. The test below must look at fields first, because
            // comparing it would dereference the end of the outer map.
            const auto it = fields == table.sampleFields.end() ? decltype(fields->second.end()){}
                                                               : fields->second.find(o.groupField);
            if (fields == table.sampleFields.end() || it == fields->second.end())
                throw CWImportError(table.fileName + ": line " + std::to_string(table.headerLine) + ", column " +
                                    std::to_string(table.sampleColumns[s]) + ": the sample " +
                                    Quoted(table.samples[s]) + " has no " + line + " entry" +
                                    (line == "!Sample_characteristics_ch1" ? " \"" + o.groupField + ": LABEL\"" : ""));
            labels[s] = it->second;
        }
        return labels;
    }
    // The sheet may list the samples in another order than the table, so its rows are matched by
    // name and the label is stored at the table's column. Sheet rows b, a against table columns a,
    // b fill labels[1] first and then labels[0].
    std::unordered_map<std::string, std::size_t> column;
    for (std::size_t s = 0; s < table.samples.size(); ++s) column.emplace(table.samples[s], s);
    // The check runs both ways: a sheet row without a column is refused in the loop, and a column
    // without a sheet row after it. Without found, an unlisted sample would keep an empty label
    // and be dropped as if it belonged to another group.
    std::vector<bool> found(table.samples.size(), false);
    for (const CWSampleSheet::Row& row : sheet->rows) {
        const auto it = column.find(row.sample);
        if (it == column.end())
            throw CWImportError(sheet->fileName + ": line " + std::to_string(row.line) + ": the sample " +
                                Quoted(row.sample) + " is not a column of " + table.fileName);
        labels[it->second] = row.label;
        found[it->second] = true;
    }
    for (std::size_t s = 0; s < table.samples.size(); ++s)
        if (!found[s])
            throw CWImportError(table.fileName + ": line " + std::to_string(table.headerLine) + ", column " +
                                std::to_string(table.sampleColumns[s]) + ": the sample " + Quoted(table.samples[s]) +
                                " is not in the sample sheet " + sheet->fileName);
    return labels;
}

// Shortest text that reads back to the same double.
void AppendValue(std::string& out, double value)
{
    // std::to_chars without a precision gives the shortest round-trip form and ignores the locale,
    // so the decimal separator is a point everywhere. That form of a double takes about 24
    // characters at most, so the 64 cannot run out and the result's error code needs no test.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// The imported rows: for each, its gene in the table, and its values over the
// kept samples, row by row.
struct Rows {
    // gene[r] is an index into the table's genes, not a row number. The value of row r in written
    // column c is values[r * columns + c], so a step that removes or reorders rows has to change
    // both vectors alike.
    std::vector<std::size_t> gene;
    std::vector<double> values;
};

// The steps of an import, in order, on what the steps before them left.
class Importer {
public:
    // The options, the message function and doing are held by reference and must outlive the
    // importer. CWImport::Run relies on this for doing, which it reads after the importer is gone.
    Importer(const Options& options, const CWImport::Messages& say, Doing& doing)
        : o(options),
          say(say),
          doing(doing),
          dataName(o.title + ".marr"),
          sheetName(o.title + ".samples.tsv"),
          genesName(o.title + ".genes.tsv"),
          importName(o.title + ".import.json")
    {
    }

    // The order matters. The lock comes before any reading, TakeGroups sets the columns that
    // DropMissing copies, Transform computes the library sizes that FilterCounts uses, and
    // Annotate numbers the rows, so it has to follow the last step that removes any. The record is
    // moved out at the end, when its file has been written.
    CWImport::Summary Run()
    {
        LockAndCheckTargets();
        ReadSources();
        TakeGroups();
        DropMissing();
        Transform();
        Collapse();
        FilterCounts();
        const std::string genesText = Annotate();
        WriteTogether(genesText);
        CWImport::Summary summary;
        summary.dataFile = dataName;
        summary.genes = rows.gene.size();
        summary.slidesA = slidesA;
        summary.slidesB = slidesB;
        summary.record = std::move(record);
        return summary;
    }

private:
    // Adds the program's prefix and the line end, so callers pass the bare sentence. An empty
    // message function is allowed and makes the import silent.
    void Message(const std::string& text) const
    {
        if (say) say("orvex: " + text + "\n");
    }

    // Where a value of the written rows is in the source.
    std::string Where(std::size_t gene, std::size_t column) const
    {
        // gene is an index into the source table, while column is a position among the written
        // columns, which kept maps back to the source. With kept = {1, 3, 0}, written column 2 is
        // source sample 0. It can be used from TakeGroups on, once kept is filled.
        return table.fileName + ": line " + std::to_string(table.genes[gene].line) + ", column " +
               std::to_string(table.sampleColumns[kept[column]]) + ": ";
    }

    // The title's lock, and files that may be replaced and written.
    void LockAndCheckTargets()
    {
        // No run of the title reads or writes its files meanwhile.
        lock = CWTitleFiles::LockTitle(o.title);
        // The warning is passed on even when the lock is then refused, since refusal is tested
        // after it.
        if (!lock->Warning().empty()) Message(lock->Warning());
        if (lock->IsRefused()) throw CWImportError(lock->Refusal());
        // All four targets are checked before the source is read, so that a long import does not
        // fail at its end over a file that was in the way from the start.
        for (const std::string& name : {dataName, sheetName, genesName, importName}) {
            std::error_code error;
            // symlink_status looks at the link itself, so a link whose target is gone still counts
            // as an existing file and needs --force.
            if (!o.force && std::filesystem::exists(std::filesystem::symlink_status(name, error)))
                throw CWImportError(name + ": the file exists and is left as it is (--force replaces it)");
            std::string reason;
            if (!CanCreateFileBeside(name, &reason))
                throw CWImportError(name + ": the file cannot be written there (" + reason + ")");
        }
    }

    void ReadSources()
    {
        // The source, and the labels of its samples.
        doing.file = o.sourceFile;
        // This condition mirrors the branches of Labels: the sheet is read exactly when neither
        // the CLS file nor a group field gives the labels, which is when Labels dereferences the
        // pointer to it.
        withSheet = o.source != Options::Source::Gct && o.groupField.empty();
        if (withSheet) {
            // The sheet is read before the matrix, because its sample names tell the matrix reader
            // which columns hold values. doing.file follows each switch so that an out-of-memory
            // message names the file being read.
            doing.file = o.samplesFile;
            sheet = ReadSampleSheet(o.samplesFile, o.sampleColumn, o.groupColumn);
            doing.file = o.sourceFile;
        }
        if (o.source == Options::Source::Matrix) {
            CWMatrixLayout layout;
            layout.idColumn = o.idColumn;
            for (const CWSampleSheet::Row& row : sheet.rows) layout.valueColumns.push_back(row.sample);
            table = ReadDelimitedMatrix(o.sourceFile, layout);
            if (!table.annotationNames.empty())
                Message(table.fileName + ": " + std::to_string(table.annotationNames.size()) +
                        (table.annotationNames.size() == 1
                             ? " column that the sample sheet does not name is annotation ("
                             : " columns that the sample sheet does not name are annotation (") +
                        QuotedInOrder(table.annotationNames) + ")");
        } else if (o.source == Options::Source::Gct) {
            table = ReadGct(o.sourceFile);
        } else {
            table = ReadSeriesMatrix(o.sourceFile);
        }
        // For a GCT source, Labels reads the CLS file, so that is the file to name while it runs.
        // Afterwards the work is on the source's data again.
        if (o.source == Options::Source::Gct) doing.file = o.clsFile;
        labels = Labels(o, table, withSheet ? &sheet : nullptr);
        doing.file = o.sourceFile;
        doing.what = "sorting the genes and samples of";
    }

    void TakeGroups()
    {
        // Group A first, then group B, each in the source's order.
        for (std::size_t s = 0; s < labels.size(); ++s)
            if (labels[s] == o.control) kept.push_back(s);
        // The size of kept between the two loops is the border between the groups: positions below
        // slidesA are group A. Labels T, C, X, C with control C and treatment T give kept = {1, 3,
        // 0}, slidesA = 2, slidesB = 1, and X is dropped.
        slidesA = kept.size();
        for (std::size_t s = 0; s < labels.size(); ++s)
            if (labels[s] == o.treatment) kept.push_back(s);
        slidesB = kept.size() - slidesA;
        // A set, so that each dropped label is named once however many samples carry it.
        std::set<std::string> others;
        for (const std::string& label : labels)
            if (label != o.control && label != o.treatment) others.insert(label);
        // Both groups need at least one sample. When both are empty, the control is the one
        // reported. This also ensures that columns is at least 2 later on, where indexes are
        // divided by it.
        if (slidesA == 0 || slidesB == 0) {
            const bool noA = slidesA == 0;
            const std::string known = QuotedList(std::set<std::string>(labels.begin(), labels.end()));
            // Where the labels come from: the sheet's column, the CLS file, or the series matrix's field.
            const std::string from = withSheet ? o.samplesFile + " (--group-column " + Quoted(o.groupColumn) + ")"
                                     : o.source == Options::Source::Gct
                                         ? o.clsFile
                                         : "its field " + Quoted(o.groupField) + " (--group-field)";
            throw CWImportError(std::string(noA ? "--control " : "--treatment ") + (noA ? o.control : o.treatment) +
                                ": no sample of " + table.fileName + " has this label in " + from +
                                "; the labels: " + (known.empty() ? "none" : known));
        }
        record.control = o.control;
        record.treatment = o.treatment;
        record.samplesA = static_cast<long long>(slidesA);
        record.samplesB = static_cast<long long>(slidesB);
        record.samplesInSource = static_cast<long long>(labels.size());
        record.samplesDropped = static_cast<long long>(labels.size() - kept.size());
        record.droppedLabels.assign(others.begin(), others.end());
        record.genesInSource = static_cast<long long>(table.genes.size());
        if (!others.empty())
            Message(table.fileName + ": " + std::to_string(labels.size() - kept.size()) +
                    (labels.size() - kept.size() == 1 ? " sample" : " samples") + " of other groups dropped (" +
                    QuotedList(others, 10) + ")");
        // From here on this is the row stride of rows.values, and no later step changes it.
        columns = kept.size();
    }

    void DropMissing()
    {
        // The genes without missing values; the table's values are let go gene
        // by gene as they are taken.
        std::size_t dropped = 0;
        const std::size_t samples = table.samples.size();
        // One source row is copied out and its values are erased from the front of the table, so
        // the next gene starts at index 0 again. The table and the new rows are thus not both held
        // in full, and later steps have to read rows.values, since the table's values are used up.
        std::vector<double> row(samples);
        for (std::size_t g = 0; g < table.genes.size(); ++g) {
            for (std::size_t s = 0; s < samples; ++s) row[s] = table.values[s];
            table.values.erase(table.values.begin(), table.values.begin() + static_cast<std::ptrdiff_t>(samples));
            // columns stands for "none missing", being one past the last valid position. The
            // search stops at the first NaN and looks at the kept samples alone, so a gap in a
            // dropped sample does not cost the gene.
            std::size_t missing = columns;
            for (std::size_t c = 0; c < columns && missing == columns; ++c)
                if (std::isnan(row[kept[c]])) missing = c;
            if (missing == columns) {
                // Rows no longer line up with source genes once one has been dropped: without gene
                // 0, row 0 holds gene 1. Anything looked up in the table must therefore go through
                // rows.gene.
                rows.gene.push_back(g);
                for (const std::size_t s : kept) rows.values.push_back(row[s]);
            } else if (o.dropMissing) {
                ++dropped;
            } else {
                throw CWImportError(Where(g, missing) + "a missing value (gene " + Quoted(table.genes[g].id) +
                                    "); --drop-missing drops the genes with missing values");
            }
        }
        record.missingDropped = static_cast<long long>(dropped);
        if (dropped > 0)
            Message(table.fileName + ": " + std::to_string(dropped) + (dropped == 1 ? " gene" : " genes") +
                    " with missing values dropped");
    }

    void Transform()
    {
        // Counts are checked before anything else is done to them; other values
        // are put on the log2 scale before ids are collapsed.
        if (o.counts) {
            // k runs over the flat array, so k / columns is the row and k % columns the written
            // column. With 5 columns, k = 12 is row 2, column 2. Missing values are already gone,
            // so the comparisons never meet a NaN.
            for (std::size_t k = 0; k < rows.values.size(); ++k) {
                const double v = rows.values[k];
                if (v < 0 || v != std::floor(v))
                    throw CWImportError(Where(rows.gene[k / columns], k % columns) + "the count " + Number(v) + " is " +
                                        (v < 0 ? "negative" : "not a whole number") +
                                        "; --counts takes whole counts of 0 or more");
            }
            // The sizes are taken before ids are collapsed and genes filtered, so the counts of
            // rows removed later still belong to their sample's total. Both the filter and the
            // log2 CPM values divide by these same totals.
            sizes = CWImportTransforms::LibrarySizes(rows.values, columns);
            // A total of 0 would make the counts per million a division by zero, so such a sample
            // ends the import here.
            for (std::size_t c = 0; c < columns; ++c)
                if (sizes[c] == 0)
                    throw CWImportError(
                        table.fileName + ": line " + std::to_string(table.headerLine) + ", column " +
                        std::to_string(table.sampleColumns[kept[c]]) + ": the sample " +
                        Quoted(table.samples[kept[c]]) +
                        " holds no count (its library size is 0): its counts per million are undefined");
        } else if (!rows.values.empty()) {
            // The verdict is needed even when --log2 settles the matter, for the warning further
            // down and for the quantiles in the messages. With no rows at all this branch is
            // skipped, and FilterCounts reports that there is no gene to write.
            const CWLogScale::Verdict scale = CWLogScale::Check(rows.values);
            const std::string quantiles = "0, 25, 99 and 100 % quantiles " + Brief(scale.q0) + ", " + Brief(scale.q25) +
                                          ", " + Brief(scale.q99) + ", " + Brief(scale.q100);
            const bool transformed =
                o.Log2Or() == Options::Log2::Yes || (o.Log2Or() == Options::Log2::Auto && scale.unlogged);
            // Affects nothing but the wording of the hint; the values are not treated as counts
            // unless --counts is given.
            bool whole = true;
            for (const double v : rows.values) whole = whole && v >= 0 && v == std::floor(v);
            // Unlogged whole numbers of 0 or more are likely counts.
            const std::string countsHint =
                whole && scale.unlogged ? "; for RNA-seq counts, --counts writes log2 counts per million" : "";
            if (transformed) {
                // All values are tested before any is changed, so the message can quote the
                // source's own number. -0.5 passes, as log2(0.5) = -1, but -1 would need log2(0).
                for (std::size_t k = 0; k < rows.values.size(); ++k)
                    if (rows.values[k] <= -1)
                        throw CWImportError(Where(rows.gene[k / columns], k % columns) + "the value " +
                                            Number(rows.values[k]) +
                                            " is -1 or below, so log2(value + 1) is undefined" +
                                            (o.Log2Or() == Options::Log2::Yes
                                                 ? " (--log2 yes)"
                                                 : " (--log2 auto found the values unlogged: " + quantiles +
                                                       "; --log2 no imports them as they are)"));
                // Works in place: 0 stays 0 and 7 becomes 3.
                CWImportTransforms::Log2Plus1(rows.values);
                record.transform = "log2(x+1)";
                record.transformChosenBy = o.Log2Or() == Options::Log2::Yes
                                               ? "--log2 yes"
                                               : "--log2 auto: the values looked unlogged (" + quantiles + ")";
                // With --log2 yes the user asked for the transform, so it is recorded but not
                // announced.
                if (o.Log2Or() == Options::Log2::Auto)
                    Message(table.fileName + ": the values look unlogged (" + quantiles +
                            "); imported as log2(value + 1) (--log2 no imports them as they are)" + countsHint);
            } else {
                record.transformChosenBy = o.Log2Or() == Options::Log2::No
                                               ? "--log2 no"
                                               : "--log2 auto: the values looked logged (" + quantiles + ")";
            }
            // Reached with --log2 no alone: yes transforms whatever the verdict, and auto
            // transforms whenever the verdict is unlogged.
            if (!transformed && scale.unlogged) {
                Message(table.fileName + ": warning: the values look unlogged (" + quantiles +
                        "); imported as they are, and the report's means are of 2^value (--log2 yes imports "
                        "log2(value + 1))" +
                        countsHint);
            }
        }
    }

    void Collapse()
    {
        // Repeated ids: refused, or one row each.
        record.collapse = o.collapse == Options::Collapse::MaxMean ? "max-mean"
                          : o.collapse == Options::Collapse::Mean  ? "mean"
                          : o.collapse == Options::Collapse::First ? "first"
                                                                   : "none";
        {
            doing.what = "collapsing the repeated ids of";
            std::vector<std::size_t> groupOf = FirstOfEachId(table);  // each gene: the first gene of its id
            // group[r] will be the number of row r's id, counted from 0 in the order in which the
            // ids first appear among the remaining rows.
            std::vector<std::size_t> group(rows.gene.size());
            std::size_t repeated = 0;  // rows that repeat an earlier row's id
            std::size_t firstRepeat = rows.gene.size();
            std::size_t ofRow = 0;
            std::vector<std::size_t> firstRow;  // each group's first row
            {
                constexpr std::size_t kNone = static_cast<std::size_t>(-1);
                // Indexed by the first source gene of an id, which serves purely as a key and may
                // itself have been dropped. Ids A, B, A, B with gene 0 dropped leave rows of genes
                // 1, 2, 3 with keys 1, 0, 1. That gives group = {0, 1, 0}, firstRow = {0, 1} and
                // repeated = 1.
                std::vector<std::size_t> groupOfFirst(table.genes.size(), kNone);
                for (std::size_t r = 0; r < rows.gene.size(); ++r) {
                    std::size_t& slot = groupOfFirst[groupOf[rows.gene[r]]];
                    if (slot == kNone) {
                        slot = firstRow.size();
                        firstRow.push_back(r);
                    } else {
                        ++repeated;
                        // firstRepeat still equals the row count until a repeat is found, so just
                        // the first pair is remembered for the refusal. In the example above that
                        // is row 2 repeating row 0.
                        if (firstRepeat == rows.gene.size()) {
                            firstRepeat = r;
                            ofRow = firstRow[slot];
                        }
                    }
                    group[r] = slot;
                }
            }
            // Swapping with an empty vector frees the memory at once, which clear() would not
            // promise, before the collapse asks for more.
            std::vector<std::size_t>().swap(groupOf);
            if (repeated > 0 && o.collapse == Options::Collapse::Refuse)
                throw CWImportError(
                    table.fileName + ": line " + std::to_string(table.genes[rows.gene[firstRepeat]].line) +
                    ", column " + std::to_string(table.idColumn) + ": the gene id " +
                    Quoted(table.genes[rows.gene[firstRepeat]].id) + " is also that of line " +
                    std::to_string(table.genes[rows.gene[ofRow]].line) + " (" + std::to_string(repeated) +
                    " rows repeat an id; --collapse max-mean, mean or first makes one row of each id)");
            if (repeated > 0) {
                // chosen gives, for each remaining id, the old row that stands for it. Only
                // rows.gene is rebuilt here, so the call has to leave rows.values with one row per
                // entry of chosen, in the same order.
                const std::vector<std::size_t> chosen =
                    CWImportTransforms::Collapse(rows.values, columns, group, o.collapse);
                std::vector<std::size_t> genes(chosen.size());
                for (std::size_t k = 0; k < chosen.size(); ++k) genes[k] = rows.gene[chosen[k]];
                rows.gene = std::move(genes);
                record.rowsCollapsed = static_cast<long long>(repeated);
                Message(table.fileName + ": " + std::to_string(repeated) +
                        " rows repeat the id of an earlier row; one row kept for each id (--collapse " +
                        record.collapse + "): " + std::to_string(rows.gene.size()) + " genes");
            }
        }
    }

    void FilterCounts()
    {
        // Counts: the genes of enough counts per million, then log2 CPM.
        if (o.counts) {
            // Without --min-samples the smaller group sets the number: groups of 3 and 5 samples
            // ask for 3, so a gene seen in just the smaller group can still pass.
            const int least = o.minSamples.value_or(static_cast<int>(std::min(slidesA, slidesB)));
            const std::vector<bool> pass =
                CWImportTransforms::PassCpm(rows.values, columns, sizes, o.MinCpmOr(), least);
            // Passing rows are moved down in place. to never exceeds r, so no row still to be read
            // is overwritten. With pass = {true, false, true}, row 2 moves to row 1 and to ends at
            // 2, leaving one gene dropped.
            std::size_t to = 0;
            for (std::size_t r = 0; r < pass.size(); ++r) {
                if (!pass[r]) continue;
                rows.gene[to] = rows.gene[r];
                std::copy_n(rows.values.begin() + static_cast<std::ptrdiff_t>(r * columns), columns,
                            rows.values.begin() + static_cast<std::ptrdiff_t>(to * columns));
                ++to;
            }
            const std::string filter = std::to_string(least) + (least == 1 ? " sample" : " samples") +
                                       " with a count per million of " + Number(o.MinCpmOr()) +
                                       " or more (--min-cpm, --min-samples)";
            Message(table.fileName + ": " +
                    (to == pass.size() ? "no gene dropped: each of the " + std::to_string(pass.size()) +
                                             " genes has at least " + filter
                                       : std::to_string(pass.size() - to) + " of " + std::to_string(pass.size()) +
                                             " genes dropped: fewer than " + filter));
            // Both vectors are cut to the same number of rows before the log step, which would
            // otherwise also work on the stale rows at the end.
            rows.gene.resize(to);
            rows.values.resize(to * columns);
            CWImportTransforms::LogCpm(rows.values, columns, sizes);
            record.cpmFilter.applied = true;
            record.cpmFilter.minCpm = o.MinCpmOr();
            record.cpmFilter.minSamples = least;
            record.cpmFilter.genesDropped = static_cast<long long>(pass.size() - to);
            record.transform = "log2 CPM";
            record.transformChosenBy = "--counts";
            // Refers to the column that WriteSheet adds when counts are imported; the two names
            // have to stay the same.
            record.librarySizesIn = FileNameOf(sheetName) + ", column library_size";
        }
        // These two checks hold for all sources, not just counts, and come last because the limits
        // apply to the rows that will be written, not to those of the source.
        if (rows.gene.empty()) throw CWImportError(table.fileName + ": no gene to write");
        if (rows.gene.size() > static_cast<std::size_t>(kMaxDataGenes) ||
            columns > static_cast<std::size_t>(kMaxDataSlides))
            throw CWImportError(table.fileName + ": " + std::to_string(rows.gene.size()) + " genes and " +
                                std::to_string(columns) + " samples are more than a data file takes");
    }

    // The rows of TITLE.genes.tsv.
    std::string Annotate()
    {
        // The annotation of every row: the source's symbol and description
        // columns, the annotation file's entries over them.
        StopIfRequested();
        doing.what = "annotating the genes of";
        // A negative index means that the source has no such column, and the cells then start out
        // empty.
        const int symbolAt = CWImportAnnotation::SymbolColumn(table.annotationNames);
        const int descriptionAt = CWImportAnnotation::DescriptionColumn(table.annotationNames, symbolAt);
        // The other annotation columns are carried over under their own names. Those called row,
        // id, symbol or description are left out, since the header already has columns of these
        // names.
        std::vector<std::size_t> extra;
        for (std::size_t a = 0; a < table.annotationNames.size(); ++a) {
            const std::string& name = table.annotationNames[a];
            if (static_cast<int>(a) != symbolAt && static_cast<int>(a) != descriptionAt && name != "row" &&
                name != "id" && name != "symbol" && name != "description")
                extra.push_back(a);
        }
        std::unique_ptr<CWImportAnnotation> annotation;
        if (!o.annotationFile.empty()) {
            doing.file = o.annotationFile;
            annotation = std::make_unique<CWImportAnnotation>(
                CWImportAnnotation::Read(o.annotationFile, o.idColumn, o.symbolColumn));
        }
        std::vector<std::string> header = {"row", "id", "symbol", "description"};
        for (const std::size_t a : extra) header.push_back(table.annotationNames[a]);
        CWTsvWriter genesTable(header);
        std::size_t unknown = 0;
        for (std::size_t r = 0; r < rows.gene.size(); ++r) {
            const std::size_t g = rows.gene[r];
            std::string symbol = symbolAt >= 0 ? table.Annotation(g, static_cast<std::size_t>(symbolAt)) : "";
            std::string description =
                descriptionAt >= 0 ? table.Annotation(g, static_cast<std::size_t>(descriptionAt)) : "";
            // The annotation file replaces the symbol outright: a gene it does not list gets an
            // empty one, even if the source had a symbol. The source's description gives way only
            // to one that is not empty.
            if (annotation) {
                const CWImportAnnotation::Entry* entry = annotation->Find(table.genes[g].id);
                symbol = entry ? entry->symbol : "";
                if (entry && !entry->description.empty()) description = entry->description;
                if (!entry) ++unknown;
            }
            // Rows are numbered from 1 in the order in which WriteData writes them, so row n here
            // describes the nth gene line of the data file.
            genesTable.Whole(static_cast<long long>(r + 1)).Text(table.genes[g].id).Text(symbol).Text(description);
            for (const std::size_t a : extra) genesTable.Text(table.Annotation(g, a));
            genesTable.EndRow();
        }
        if (unknown > 0)
            Message(o.annotationFile + ": " + std::to_string(unknown) + " of " + std::to_string(rows.gene.size()) +
                    " genes are not in the annotation (their symbol is empty)");
        return genesTable.Result();
    }

    // A chunk written once it has grown to a megabyte (or is the last), the
    // data file's bytes also hashed for the record.
    static void Put(CWAtomicFile& file, std::string& chunk, bool last, CWSha256* sha)
    {
        constexpr std::size_t kFlushAt = std::size_t{1} << 20;
        // The hash takes exactly the bytes that are written, chunk by chunk, so the recorded
        // digest matches the file. A stop request is looked for at each flush. When the file has
        // failed, nothing is written and the chunk stays; the callers' loops test IsGood and end.
        if ((last || chunk.size() >= kFlushAt) && file.IsGood()) {
            if (sha) sha->Update(chunk);
            StopIfRequested();
            file.Write(chunk);
            chunk.clear();
        }
    }

    // TITLE.marr: the header, then each row's id and values.
    void WriteData(CWAtomicFile& file, CWSha256& sha)
    {
        std::string chunk;
        doing.file = dataName;
        doing.what = "writing";
        // The header holds the gene count and the two group sizes: 100 genes with 3 and 5 samples
        // give "100 3 5". The columns below follow kept, so the first 3 values of each line are
        // group A's.
        chunk = std::to_string(rows.gene.size()) + " " + std::to_string(slidesA) + " " + std::to_string(slidesB) + "\n";
        for (std::size_t r = 0; r < rows.gene.size() && file.IsGood(); ++r) {
            chunk += table.genes[rows.gene[r]].id;
            for (std::size_t c = 0; c < columns; ++c) {
                chunk += '\t';
                AppendValue(chunk, rows.values[r * columns + c]);
            }
            chunk += '\n';
            Put(file, chunk, false, &sha);
        }
        // Writes what is left below a megabyte; without it the end of the file would be lost.
        Put(file, chunk, true, &sha);
    }

    // TITLE.samples.tsv: each written column's sample, group and label.
    void WriteSheet(CWAtomicFile& file)
    {
        std::string chunk;
        doing.file = sheetName;
        chunk = o.counts ? "column\tsample\tgroup\tlabel\tlibrary_size\n" : "column\tsample\tgroup\tlabel\n";
        for (std::size_t k = 0; k < columns && file.IsGood(); ++k) {
            // k counts written columns, so the sample and its label are looked up through kept,
            // while the group follows from the position alone.
            chunk += std::to_string(k + 1) + "\t" + table.samples[kept[k]] + "\t" + (k < slidesA ? "A" : "B") + "\t" +
                     labels[kept[k]];
            // sizes was computed over the written columns, so it is indexed by k and not by
            // kept[k].
            if (o.counts) chunk += "\t" + Number(sizes[k]);
            chunk += "\n";
            Put(file, chunk, false, nullptr);
        }
        Put(file, chunk, true, nullptr);
    }

    // TITLE.import.json: what was done.
    void Record(CWAtomicFile& importFile, const std::string& dataSha)
    {
        // The record of what was done, with the SHA-256 of the sources read and
        // of the data file written.
        doing.file = importName;
        // The record lies beside the data file, so it names it without the folder and stays right
        // when the two are moved together.
        record.dataFile = FileNameOf(dataName);
        record.dataSha256 = dataSha;
        // Sources that were not given, such as an absent annotation file, have an empty name and
        // are left out of the record.
        const auto source = [this](const char* role, const std::string& file) {
            if (!file.empty()) record.sources.push_back({role, file, Sha256OfFile(file)});
        };
        source(o.source == Options::Source::Matrix ? "matrix"
               : o.source == Options::Source::Gct  ? "gct"
                                                   : "series_matrix",
               o.sourceFile);
        if (withSheet) source("samples", o.samplesFile);
        if (o.source == Options::Source::Gct) source("cls", o.clsFile);
        source("annotation", o.annotationFile);
        record.genesWritten = static_cast<long long>(rows.gene.size());
        if (importFile.IsGood()) importFile.Write(record.ToJson().dump(2) + "\n");
    }

    void WriteTogether(const std::string& genesText)
    {
        // All three files are written whole before any replaces its target, a
        // megabyte at a time; the data file is renamed last, so that an import
        // killed between the renames leaves no new data file without its sheets.
        CWAtomicFile dataFile(dataName);
        // The objects live until the end of this method, so an exception on the way destroys them
        // before they have replaced anything.
        CWAtomicFile sheetFile(sheetName);
        CWAtomicFile genesFile(genesName);
        CWAtomicFile importFile(importName);
        CWSha256 dataSha;  // of the data file's bytes, for the record
        // The data file is written first because the record below holds its digest, which is
        // complete only after the last chunk.
        WriteData(dataFile, dataSha);
        WriteSheet(sheetFile);
        doing.file = genesName;
        if (genesFile.IsGood()) genesFile.Write(genesText);

        Record(importFile, dataSha.Hex());
        // A stop asked for before the files replace their targets leaves them
        // as they were (the temporary files go with their objects); once the
        // renames start, the import ends.
        StopIfRequested();
        const CWAtomicFile* failed = nullptr;
        // The list gives the order of the renames, so dataFile has to stay last. On failure,
        // failed points to the file whose target and error the message quotes.
        if (!CommitTogether({&genesFile, &sheetFile, &importFile, &dataFile}, &failed))
            throw CWImportError(failed->Target() + ": the file cannot be written (" + failed->Error() + "); " +
                                dataName + ", " + sheetName + ", " + genesName + " and " + importName +
                                " are left as they were");
    }

    const Options& o;
    const CWImport::Messages& say;
    Doing& doing;
    const std::string dataName;
    const std::string sheetName;
    const std::string genesName;
    const std::string importName;
    // Released with the importer, and so after the files of WriteTogether have been renamed and
    // closed.
    std::unique_ptr<CWTitleLock> lock;  // held to the end
    CWSampleSheet sheet;
    bool withSheet = false;
    CWExpressionTable table;
    std::vector<std::string> labels;  // of the table's samples
    std::vector<std::size_t> kept;    // the samples written: group A's, then group B's
    std::size_t slidesA = 0;
    std::size_t slidesB = 0;
    std::size_t columns = 0;  // kept.size()
    CWImportRecord record;
    Rows rows;
    // One total for each written column, in the order of kept; empty when the values are not
    // counts.
    std::vector<double> sizes;  // the library sizes, with counts
};

}  // namespace

CWImport::Summary CWImport::Run(const CWImportOptions& options, const Messages& messages)
{
    // The options are checked here, whoever filled them in.
    const std::string refused = options.Check();
    // Nothing has been locked or read at this point, so refused options leave no trace.
    if (!refused.empty()) throw CWImportError("import: " + refused);
    // Declared outside the try block so that it survives the unwinding and can still say which
    // file was being handled.
    Doing doing;
    try {
        // The importer is a temporary, so an exception destroys it with its tables before a
        // handler runs. bad_alloc and length_error, the latter thrown when a container is asked
        // for more than it can ever hold, both fall through to the message below; import errors
        // pass on unchanged.
        return Importer(options, messages, doing).Run();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The data is gone with the stack; the message takes little memory.
    throw CWImportError(doing.file + ": out of memory " + doing.what + " it (more memory than this process may take)");
}
