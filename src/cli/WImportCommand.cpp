#include "cli/WImportCommand.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "data/WMicroArray.h"
#include "io/WExpressionTable.h"
#include "io/WLineReader.h"
#include "support/WAtomicFile.h"

namespace {

const char* const kUsage =
    "Usage: orvex import TITLE SOURCE --control LABEL --treatment LABEL [--force] [--drop-missing]\n"
    "  SOURCE: --matrix FILE --samples SHEET --group-column NAME [--sample-column NAME]\n"
    "          --gct FILE --cls FILE\n"
    "          --series-matrix FILE (--samples SHEET --group-column NAME | --group-field KEY)\n";

struct ImportArgs {
    std::string title;
    std::map<std::string, std::string> values;  // option -> value
    bool force = false;
    bool dropMissing = false;

    bool Has(const std::string& option) const { return values.count(option) > 0; }
    const std::string& Get(const std::string& option) const { return values.at(option); }
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ImportArgs Parse(const std::vector<std::string>& args)
{
    static const std::set<std::string> withValue = {"--matrix",  "--samples",  "--group-column",  "--sample-column",
                                                    "--gct",     "--cls",      "--series-matrix", "--group-field",
                                                    "--control", "--treatment"};
    ImportArgs parsed;
    bool afterSeparator = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (!afterSeparator && arg == "--") {
            afterSeparator = true;
        } else if (!afterSeparator && withValue.count(arg)) {
            if (k + 1 >= args.size()) throw UsageError(arg + " takes a value");
            if (parsed.Has(arg)) throw UsageError(arg + " is given twice");
            parsed.values[arg] = args[++k];
        } else if (!afterSeparator && arg == "--force") {
            parsed.force = true;
        } else if (!afterSeparator && arg == "--drop-missing") {
            parsed.dropMissing = true;
        } else if (!afterSeparator && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (parsed.title.empty() && !arg.empty()) {
            parsed.title = arg;
        } else {
            throw UsageError("one title, found another: \"" + arg + "\"");
        }
    }
    if (parsed.title.empty()) throw UsageError("the title is missing");
    const int sources = parsed.Has("--matrix") + parsed.Has("--gct") + parsed.Has("--series-matrix");
    if (sources != 1) throw UsageError("give one source: --matrix, --gct or --series-matrix");
    auto need = [&](const char* option, const char* because) {
        if (!parsed.Has(option)) throw UsageError(std::string(option) + " is needed " + because);
    };
    auto refuse = [&](const char* option, const char* because) {
        if (parsed.Has(option)) throw UsageError(std::string(option) + " does not go " + because);
    };
    need("--control", "(the label of group A)");
    need("--treatment", "(the label of group B)");
    if (parsed.Get("--control") == parsed.Get("--treatment"))
        throw UsageError("--control and --treatment name the same label");
    // A label is a field of TITLE.samples.tsv.
    for (const char* option : {"--control", "--treatment"})
        for (const char c : parsed.Get(option))
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                throw UsageError(std::string(option) + " " + QuotedToken(parsed.Get(option)) +
                                 ": a label holds no tab, line break or other control byte");
    if (parsed.Has("--matrix")) {
        need("--samples", "with --matrix");
        need("--group-column", "with --samples");
        refuse("--cls", "with --matrix");
        refuse("--group-field", "with --matrix");
    } else if (parsed.Has("--gct")) {
        need("--cls", "with --gct");
        refuse("--samples", "with --gct");
        refuse("--group-column", "with --gct");
        refuse("--sample-column", "with --gct");
        refuse("--group-field", "with --gct");
    } else {
        refuse("--cls", "with --series-matrix");
        if (parsed.Has("--group-field") == parsed.Has("--samples"))
            throw UsageError("--series-matrix takes either --samples SHEET --group-column NAME or --group-field KEY");
        if (parsed.Has("--samples")) need("--group-column", "with --samples");
        if (parsed.Has("--group-field")) {
            refuse("--group-column", "with --group-field");
            refuse("--sample-column", "with --group-field");
        }
    }
    if (!parsed.Has("--samples")) refuse("--sample-column", "without --samples");
    return parsed;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name or label for a message: quoted, cut short, control bytes visible.
std::string Quoted(const std::string& text) { return QuotedToken(text); }

// The label of every sample of the table, in its order; "" when the source
// gives the sample none.
std::vector<std::string> Labels(const ImportArgs& args, const CWExpressionTable& table)
{
    std::vector<std::string> labels(table.samples.size());
    if (args.Has("--gct")) return ReadCls(args.Get("--cls"), table.samples.size());
    if (args.Has("--group-field")) {
        for (std::size_t s = 0; s < table.samples.size(); ++s) {
            const auto it = table.fieldLabels.find(table.samples[s]);
            if (it == table.fieldLabels.end())
                throw CWImportError(table.fileName + ": line " + std::to_string(table.headerLine) + ", column " +
                                    std::to_string(table.sampleColumns[s]) + ": the sample " +
                                    Quoted(table.samples[s]) + " has no !Sample_characteristics_ch1 entry \"" +
                                    args.Get("--group-field") + ": LABEL\"");
            labels[s] = it->second;
        }
        return labels;
    }
    const CWSampleSheet sheet =
        ReadSampleSheet(args.Get("--samples"), args.Has("--sample-column") ? args.Get("--sample-column") : "",
                        args.Get("--group-column"));
    std::unordered_map<std::string, std::size_t> column;
    for (std::size_t s = 0; s < table.samples.size(); ++s) column.emplace(table.samples[s], s);
    std::vector<bool> found(table.samples.size(), false);
    for (const CWSampleSheet::Row& row : sheet.rows) {
        const auto it = column.find(row.sample);
        if (it == column.end())
            throw CWImportError(sheet.fileName + ": line " + std::to_string(row.line) + ": the sample " +
                                Quoted(row.sample) + " is not a column of " + table.fileName);
        labels[it->second] = row.label;
        found[it->second] = true;
    }
    for (std::size_t s = 0; s < table.samples.size(); ++s)
        if (!found[s])
            throw CWImportError(table.fileName + ": line " + std::to_string(table.headerLine) + ", column " +
                                std::to_string(table.sampleColumns[s]) + ": the sample " + Quoted(table.samples[s]) +
                                " is not in the sample sheet " + sheet.fileName);
    return labels;
}

// Shortest text that reads back to the same double.
void AppendValue(std::string& out, double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// What the import is doing, for the message when memory runs out.
struct Progress {
    std::string file;
    const char* doing = "reading";
};

int Import(const ImportArgs& args, Progress& progress)
{
    const std::string dataName = args.title + ".marr";
    const std::string sheetName = args.title + ".samples.tsv";
    if (!args.force) {
        for (const std::string& name : {dataName, sheetName}) {
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
                std::cerr << "orvex: " << name << ": the file exists and is left as it is (--force replaces it)"
                          << std::endl;
                return 1;
            }
        }
    }
    if (!CanWriteAll({dataName, sheetName})) return 1;

    CWExpressionTable table;
    const std::string& source = args.Get(args.Has("--matrix") ? "--matrix"
                                         : args.Has("--gct")  ? "--gct"
                                                              : "--series-matrix");
    progress.file = source;
    if (args.Has("--matrix"))
        table = ReadDelimitedMatrix(
            args.Get("--matrix"), EndsWith(args.Get("--matrix"), ".csv") || EndsWith(args.Get("--matrix"), ".csv.gz"));
    else if (args.Has("--gct"))
        table = ReadGct(args.Get("--gct"));
    else
        table =
            ReadSeriesMatrix(args.Get("--series-matrix"), args.Has("--group-field") ? args.Get("--group-field") : "");
    if (args.Has("--gct") || args.Has("--samples")) progress.file = args.Get(args.Has("--gct") ? "--cls" : "--samples");
    const std::vector<std::string> labels = Labels(args, table);
    progress.file = source;
    progress.doing = "sorting the genes and samples of";

    // Group A first, then group B, each in the source's order.
    const std::string& control = args.Get("--control");
    const std::string& treatment = args.Get("--treatment");
    std::vector<std::size_t> kept;
    for (std::size_t s = 0; s < labels.size(); ++s)
        if (labels[s] == control) kept.push_back(s);
    const std::size_t slidesA = kept.size();
    for (std::size_t s = 0; s < labels.size(); ++s)
        if (labels[s] == treatment) kept.push_back(s);
    const std::size_t slidesB = kept.size() - slidesA;
    std::set<std::string> others;
    for (const std::string& label : labels)
        if (label != control && label != treatment) others.insert(label);
    auto quotedList = [](const std::set<std::string>& names) {
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + Quoted(name);
        return list;
    };
    if (slidesA == 0 || slidesB == 0) {
        const bool noA = slidesA == 0;
        const std::string known = quotedList(std::set<std::string>(labels.begin(), labels.end()));
        std::cerr << "orvex: " << (noA ? "--control " : "--treatment ") << (noA ? control : treatment)
                  << ": no sample of " << table.fileName
                  << " has this label (its labels: " << (known.empty() ? "none" : known) << ")" << std::endl;
        return 1;
    }
    if (!others.empty())
        std::cerr << "orvex: " << table.fileName << ": " << labels.size() - kept.size()
                  << " samples of other groups dropped (" << quotedList(others) << ")" << std::endl;

    // Missing values among the kept samples.
    std::vector<std::size_t> genes;
    std::size_t dropped = 0;
    for (std::size_t g = 0; g < table.genes.size(); ++g) {
        int missingColumn = 0;
        for (const std::size_t s : kept)
            if (std::isnan(table.Value(g, s))) {
                missingColumn = table.sampleColumns[s];
                break;
            }
        if (missingColumn == 0) {
            genes.push_back(g);
        } else if (args.dropMissing) {
            ++dropped;
        } else {
            std::cerr << "orvex: " << table.fileName << ": line " << table.genes[g].line << ", column " << missingColumn
                      << ": a missing value (gene " << Quoted(table.genes[g].id)
                      << "); --drop-missing drops the genes with missing values" << std::endl;
            return 1;
        }
    }
    if (dropped > 0)
        std::cerr << "orvex: " << table.fileName << ": " << dropped << " genes with missing values dropped"
                  << std::endl;
    if (genes.empty()) {
        std::cerr << "orvex: " << table.fileName << ": no gene to write" << std::endl;
        return 1;
    }
    if (genes.size() > static_cast<std::size_t>(kMaxDataGenes) ||
        kept.size() > static_cast<std::size_t>(kMaxDataSlides)) {
        std::cerr << "orvex: " << table.fileName << ": " << genes.size() << " genes and " << kept.size()
                  << " samples are more than a data file takes" << std::endl;
        return 1;
    }

    // The values' scale: the report's means are of 2^value.
    bool allWhole = true;
    double maximum = -HUGE_VAL;
    for (const std::size_t g : genes)
        for (const std::size_t s : kept) {
            const double v = table.Value(g, s);
            allWhole = allWhole && v == std::floor(v);
            maximum = std::max(maximum, v);
        }
    if (allWhole || maximum > 100)
        std::cerr << "orvex: " << table.fileName << ": warning: the values do not look like log2 expression ("
                  << (allWhole ? "all are whole numbers" : "the largest is above 100")
                  << "); the report's means are of 2^value" << std::endl;

    // Both files are written whole before either replaces its target, a
    // megabyte at a time; the sheet is renamed first, so that an import
    // killed between the two renames leaves no new data file without its
    // sheet.
    CWAtomicFile dataFile(dataName);
    CWAtomicFile sheetFile(sheetName);
    constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    std::string chunk;
    auto put = [&chunk](CWAtomicFile& file, bool last) {
        if ((last || chunk.size() >= kFlushAt) && file.IsGood()) {
            file.Write(chunk);
            chunk.clear();
        }
    };
    progress.file = dataName;
    progress.doing = "writing";
    chunk = std::to_string(genes.size()) + " " + std::to_string(slidesA) + " " + std::to_string(slidesB) + "\n";
    for (std::size_t k = 0; k < genes.size() && dataFile.IsGood(); ++k) {
        chunk += table.genes[genes[k]].id;
        for (const std::size_t s : kept) {
            chunk += '\t';
            AppendValue(chunk, table.Value(genes[k], s));
        }
        chunk += '\n';
        put(dataFile, false);
    }
    put(dataFile, true);
    progress.file = sheetName;
    chunk = "column\tsample\tgroup\tlabel\n";
    for (std::size_t k = 0; k < kept.size() && sheetFile.IsGood(); ++k) {
        chunk += std::to_string(k + 1) + "\t" + table.samples[kept[k]] + "\t" + (k < slidesA ? "A" : "B") + "\t" +
                 labels[kept[k]] + "\n";
        put(sheetFile, false);
    }
    put(sheetFile, true);
    const CWAtomicFile* failed = nullptr;
    if (!CommitTogether({&sheetFile, &dataFile}, &failed)) {
        std::cerr << "orvex: " << failed->Target() << ": the file cannot be written (" << failed->Error() << "); "
                  << dataName << " and " << sheetName << " are left as they were" << std::endl;
        return 1;
    }
    std::cout << dataName << ": " << genes.size() << " genes, " << slidesA << " samples of group A (" << control
              << ") and " << slidesB << " of group B (" << treatment << ")" << std::endl;
    return 0;
}

}  // namespace

int RunImportCommand(const std::vector<std::string>& args)
{
    ImportArgs parsed;
    try {
        parsed = Parse(args);
    } catch (const UsageError& e) {
        std::cerr << "orvex: import: " << e.what() << "\n" << kUsage;
        return 2;
    }
    Progress progress;
    try {
        return Import(parsed, progress);
    } catch (const CWImportError& e) {
        std::cerr << "orvex: " << e.what() << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The data is gone with the stack; the message takes no memory of its own.
    std::cerr << "orvex: " << progress.file << ": out of memory " << progress.doing
              << " it (more memory than this process may take)" << std::endl;
    return 1;
}
