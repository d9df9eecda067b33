#include "cli/WImportCommand.h"

#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include "api/WImport.h"
#include "cli/WCommandLine.h"
#include "data/WMicroArray.h"
#include "io/WLineReader.h"
#include "support/WClosestNames.h"
#include "support/WStop.h"

namespace {

const char* const kUsage =
    "Usage: orvex import TITLE SOURCE --control LABEL --treatment LABEL [OPTION]...\n"
    "  SOURCE: --matrix FILE --samples SHEET --group-column NAME [--sample-column NAME] [--id-column NAME]\n"
    "          --gct FILE --cls FILE\n"
    "          --series-matrix FILE (--samples SHEET --group-column NAME | --group-field KEY)\n"
    "  OPTION: --force --drop-missing --collapse max-mean|mean|first --log2 auto|yes|no\n"
    "          --annotation FILE [--symbol-column NAME]\n"
    "          --counts [--min-cpm X] [--min-samples N]\n";

struct ImportArgs {
    std::string title;
    std::map<std::string, std::string> values;  // option -> value
    bool force = false;
    bool dropMissing = false;
    bool counts = false;

    bool Has(const std::string& option) const { return values.count(option) > 0; }
    const std::string& Get(const std::string& option) const { return values.at(option); }
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

ImportArgs Parse(const std::vector<std::string>& args)
{
    static const std::set<std::string> withValue = {
        "--matrix",        "--samples",     "--group-column", "--sample-column", "--gct",        "--cls",
        "--series-matrix", "--group-field", "--control",      "--treatment",     "--id-column",  "--annotation",
        "--symbol-column", "--collapse",    "--log2",         "--min-cpm",       "--min-samples"};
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
        } else if (!afterSeparator && arg == "--counts") {
            parsed.counts = true;
        } else if (!afterSeparator && arg.size() > 1 && arg[0] == '-') {
            const std::string name = arg.substr(0, arg.find('='));
            if (name != arg && withValue.count(name))
                throw UsageError(name + " takes its value as the next argument: " + name + " " +
                                 arg.substr(name.size() + 1));
            std::vector<std::string> names(withValue.begin(), withValue.end());
            names.insert(names.end(), {"--force", "--drop-missing", "--counts", "--help"});
            throw UsageError("unknown option " + arg + DidYouMean(name, names));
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
    if (!parsed.Has("--matrix") && !parsed.Has("--annotation"))
        refuse("--id-column", "without --matrix or --annotation");
    if (!parsed.Has("--annotation")) refuse("--symbol-column", "without --annotation");
    auto oneOf = [&](const char* option, std::initializer_list<const char*> words) {
        if (!parsed.Has(option)) return;
        std::string list;
        for (const char* word : words) {
            if (parsed.Get(option) == word) return;
            list += std::string(list.empty() ? "" : ", ") + word;
        }
        throw UsageError(std::string(option) + " takes one of " + list + ", not " + QuotedToken(parsed.Get(option)));
    };
    oneOf("--collapse", {"max-mean", "mean", "first"});
    oneOf("--log2", {"auto", "yes", "no"});
    if (parsed.counts) {
        refuse("--log2", "with --counts (counts are written as log2 counts per million)");
    } else {
        refuse("--min-cpm", "without --counts");
        refuse("--min-samples", "without --counts");
    }
    if (parsed.Has("--min-cpm")) {
        double x = 0;
        if (!ParseDecimalNumber(parsed.Get("--min-cpm"), x) || !(x >= 0))
            throw UsageError("--min-cpm takes a number of 0 or more, not " + QuotedToken(parsed.Get("--min-cpm")));
    }
    if (parsed.Has("--min-samples")) {
        double n = 0;
        if (!ParseDecimalNumber(parsed.Get("--min-samples"), n) || !(n >= 0) || n != std::floor(n) || n > 1e6)
            throw UsageError("--min-samples takes a whole number of 0 or more, not " +
                             QuotedToken(parsed.Get("--min-samples")));
    }
    return parsed;
}

CWImportOptions Options(const ImportArgs& args)
{
    CWImportOptions o;
    auto get = [&args](const char* option) { return args.Has(option) ? args.Get(option) : std::string(); };
    o.title = args.title;
    o.source = args.Has("--matrix") ? CWImportOptions::Source::Matrix
               : args.Has("--gct")  ? CWImportOptions::Source::Gct
                                    : CWImportOptions::Source::SeriesMatrix;
    o.sourceFile = get(args.Has("--matrix") ? "--matrix" : args.Has("--gct") ? "--gct" : "--series-matrix");
    o.clsFile = get("--cls");
    o.samplesFile = get("--samples");
    o.groupColumn = get("--group-column");
    o.sampleColumn = get("--sample-column");
    o.groupField = get("--group-field");
    o.idColumn = get("--id-column");
    o.annotationFile = get("--annotation");
    o.symbolColumn = get("--symbol-column");
    o.control = get("--control");
    o.treatment = get("--treatment");
    o.force = args.force;
    o.dropMissing = args.dropMissing;
    const std::string collapse = get("--collapse");
    o.collapse = collapse == "max-mean" ? CWImportOptions::Collapse::MaxMean
                 : collapse == "mean"   ? CWImportOptions::Collapse::Mean
                 : collapse == "first"  ? CWImportOptions::Collapse::First
                                        : CWImportOptions::Collapse::Refuse;
    const std::string log2 = get("--log2");
    o.log2 = log2 == "yes"  ? CWImportOptions::Log2::Yes
             : log2 == "no" ? CWImportOptions::Log2::No
                            : CWImportOptions::Log2::Auto;
    o.counts = args.counts;
    if (args.Has("--min-cpm")) ParseDecimalNumber(args.Get("--min-cpm"), o.minCpm);
    if (args.Has("--min-samples")) {
        double n = 0;
        ParseDecimalNumber(args.Get("--min-samples"), n);
        o.minSamples = static_cast<int>(n);
    }
    return o;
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
    // SIGINT and SIGTERM stop the import before it replaces a file.
    InstallStopHandlers();
    try {
        const CWImport::Summary summary = CWImport::Run(Options(parsed), [](std::string_view line) {
            std::cerr << line;
            std::cerr.flush();
        });
        std::cout << summary.dataFile << ": " << summary.genes << (summary.genes == 1 ? " gene, " : " genes, ")
                  << summary.slidesA << (summary.slidesA == 1 ? " sample" : " samples") << " of group A ("
                  << parsed.Get("--control") << ") and " << summary.slidesB << " of group B ("
                  << parsed.Get("--treatment") << ")" << std::endl;
        return 0;
    } catch (const CWImportError& e) {
        std::cerr << "orvex: " << e.what() << std::endl;
        return 1;
    } catch (const CWStopped&) {
        const std::string& title = parsed.title;
        std::cerr << "orvex: import: stopped by " << StopSignalName() << "; " << title << ".marr, " << title
                  << ".samples.tsv and " << title << ".genes.tsv are left as they were: the same command imports anew"
                  << std::endl;
        return StopSignal() == SIGTERM ? 143 : 130;
    }
}
