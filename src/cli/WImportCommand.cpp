/*
 * Turns the arguments after `import` into one CWImportOptions and hands it to CWImport::Run. Parse
 * gathers the raw strings in an ImportArgs, checks their form and converts those that stand for a
 * number or a fixed word. A fault there leaves as a UsageError, which RunImportCommand prints with
 * the usage before the import starts. A refused import and a stop signal arrive later as
 * exceptions of other types, so each outcome gets its own exit status.
 */
#include "cli/WImportCommand.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <stdexcept>

#include "api/WImport.h"
#include "cli/WCommandLine.h"
#include "cli/WSubcommands.h"
#include "data/WMicroArray.h"
#include "io/WLineReader.h"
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

// Thrown by OneOf and Parse. Its own type lets RunImportCommand answer a bad command line with the
// usage and status 2, apart from a failure of the import itself.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of the command line, each value as given.
struct ImportArgs {
    std::vector<std::string> positional;
    // Parse makes an entry for each option of its table before parsing, empty until the option is
    // given. A std::map leaves its elements in place as others are added, so the references handed
    // to the parser stay valid.
    std::map<std::string, std::vector<std::string>> values;  // option -> its values
    bool force = false;
    bool dropMissing = false;
    bool counts = false;

    // at() throws std::out_of_range for a name that has no entry, so ask only for options that
    // stand in Parse's withValue table.
    bool Has(const std::string& option) const { return !values.at(option).empty(); }
    // Parse refuses a second value before it first calls this, so front() is then the one value
    // given.
    std::string Get(const std::string& option) const { return Has(option) ? values.at(option).front() : ""; }
};

// The value of `option` as one of `words`: its index.
std::size_t OneOf(const ImportArgs& args, const char* option, std::initializer_list<const char*> words)
{
    // Grows by each word that did not match, so it holds the full list when the throw is reached.
    std::string list;
    std::size_t k = 0;
    for (const char* word : words) {
        if (args.Get(option) == word) return k;
        list += std::string(list.empty() ? "" : ", ") + word;
        ++k;
    }
    throw UsageError(std::string(option) + " takes one of " + list + ", not " + QuotedToken(args.Get(option)));
}

// The command line as import options; what goes with what is theirs to say (Check).
CWImportOptions Parse(const std::vector<std::string>& args)
{
    // The first string is both the option's name in the parser and its key in parsed.values; the
    // second is the type name shown when the value is missing. An option that Has or Get asks for
    // must stand here.
    static const std::pair<const char*, const char*> withValue[] = {
        {"--matrix", "FILE"},        {"--samples", "SHEET"},   {"--group-column", "NAME"},  {"--sample-column", "NAME"},
        {"--gct", "FILE"},           {"--cls", "FILE"},        {"--series-matrix", "FILE"}, {"--group-field", "KEY"},
        {"--control", "LABEL"},      {"--treatment", "LABEL"}, {"--id-column", "NAME"},     {"--annotation", "FILE"},
        {"--symbol-column", "NAME"}, {"--collapse", "WAY"},    {"--log2", "WHEN"},          {"--min-cpm", "X"},
        {"--min-samples", "N"}};
    ImportArgs parsed;
    CLI::App app("orvex import");
    // operator[] creates the entry that the parser fills. take_all keeps the values of a repeated
    // option, so that the size check below can see the second one; allow_extra_args(false) limits
    // each occurrence to one value, which leaves the words after it positional.
    for (const auto& [option, type] : withValue)
        app.add_option(option, parsed.values[option])->type_name(type)->allow_extra_args(false)->take_all();
    app.add_flag("--force", parsed.force);
    app.add_flag("--drop-missing", parsed.dropMissing);
    app.add_flag("--counts", parsed.counts);
    app.add_option("positional", parsed.positional);
    // `--gct a.gct` is accepted here and `--gct=a.gct` is not.
    const std::string refused = ParseSubcommandArguments(app, args, CWInlineValues::Refused);
    if (!refused.empty()) throw UsageError(refused);
    for (const auto& [option, type] : withValue)
        if (parsed.values[option].size() > 1) throw UsageError(std::string(option) + " is given twice");
    // An empty title is refused like a missing one, since the output names are built on it, as in
    // TITLE.marr.
    if (parsed.positional.empty() || parsed.positional.front().empty()) throw UsageError("the title is missing");
    if (parsed.positional.size() > 1) throw UsageError("one title, found another: \"" + parsed.positional[1] + "\"");
    // Each Has adds 0 or 1: --matrix with --gct makes 2, no source makes 0, and both are refused.
    // The choices of source and sourceFile below depend on this, as their last branch takes
    // --series-matrix without asking.
    const int sources = parsed.Has("--matrix") + parsed.Has("--gct") + parsed.Has("--series-matrix");
    if (sources != 1) throw UsageError("give one source: --matrix, --gct or --series-matrix");

    CWImportOptions o;
    o.title = parsed.positional.front();
    o.source = parsed.Has("--matrix") ? CWImportOptions::Source::Matrix
               : parsed.Has("--gct")  ? CWImportOptions::Source::Gct
                                      : CWImportOptions::Source::SeriesMatrix;
    o.sourceFile = parsed.Get(parsed.Has("--matrix") ? "--matrix" : parsed.Has("--gct") ? "--gct" : "--series-matrix");
    // An option that was not given puts an empty string in its field. The ones tested with Has
    // further down leave the field's initial value alone instead.
    o.clsFile = parsed.Get("--cls");
    o.samplesFile = parsed.Get("--samples");
    o.groupColumn = parsed.Get("--group-column");
    o.sampleColumn = parsed.Get("--sample-column");
    o.groupField = parsed.Get("--group-field");
    o.idColumn = parsed.Get("--id-column");
    o.annotationFile = parsed.Get("--annotation");
    o.symbolColumn = parsed.Get("--symbol-column");
    o.control = parsed.Get("--control");
    o.treatment = parsed.Get("--treatment");
    o.force = parsed.force;
    o.dropMissing = parsed.dropMissing;
    o.counts = parsed.counts;
    if (parsed.Has("--collapse")) {
        // Must keep the order of the words passed to OneOf, whose result is the index here:
        // "first" gives 2, which is Collapse::First.
        constexpr CWImportOptions::Collapse ways[] = {
            CWImportOptions::Collapse::MaxMean, CWImportOptions::Collapse::Mean, CWImportOptions::Collapse::First};
        o.collapse = ways[OneOf(parsed, "--collapse", {"max-mean", "mean", "first"})];
    }
    if (parsed.Has("--log2")) {
        // Paired with its words by position too: "yes" gives 1, which is Log2::Yes.
        constexpr CWImportOptions::Log2 whens[] = {CWImportOptions::Log2::Auto, CWImportOptions::Log2::Yes,
                                                   CWImportOptions::Log2::No};
        o.log2 = whens[OneOf(parsed, "--log2", {"auto", "yes", "no"})];
    }
    if (parsed.Has("--min-cpm")) {
        double x = 0;
        // Written as !(x >= 0) and not x < 0 so that a NaN, which fails every such comparison, is
        // refused as well.
        if (!ParseDecimalNumber(parsed.Get("--min-cpm"), x) || !(x >= 0))
            throw UsageError("--min-cpm takes a number of 0 or more, not " + QuotedToken(parsed.Get("--min-cpm")));
        o.minCpm = x;
    }
    if (parsed.Has("--min-samples")) {
        double n = 0;
        // A value of 2.5 differs from its floor, 2, and is refused. The limit of 1e6 keeps the
        // cast to int below within range, and also stops an infinity, which equals its own floor.
        if (!ParseDecimalNumber(parsed.Get("--min-samples"), n) || !(n >= 0) || n != std::floor(n) || n > 1e6)
            throw UsageError("--min-samples takes a whole number of 0 or more, not " +
                             QuotedToken(parsed.Get("--min-samples")));
        o.minSamples = static_cast<int>(n);
    }
    // Runs last because it judges the options together, once all fields are filled; an empty
    // string means they are accepted.
    const std::string rule = o.Check();
    if (!rule.empty()) throw UsageError(rule);
    return o;
}

}  // namespace

int RunImportCommand(const std::vector<std::string>& args)
{
    // Declared outside the try because the summary line and the stop message still need the title
    // and the labels.
    CWImportOptions options;
    try {
        options = Parse(args);
    } catch (const UsageError& e) {
        std::cerr << "orvex: import: " << e.what() << "\n" << kUsage;
        return 2;
    }
    // SIGINT and SIGTERM stop the import before it replaces a file.
    InstallStopHandlers();
    try {
        // The lambda adds no line end and flushes each piece, so text appears as the import hands
        // it over.
        const CWImport::Summary summary = CWImport::Run(options, [](std::string_view line) {
            std::cerr << line;
            std::cerr.flush();
        });
        std::cout << summary.dataFile << ": " << summary.genes << (summary.genes == 1 ? " gene, " : " genes, ")
                  << summary.slidesA << (summary.slidesA == 1 ? " sample" : " samples") << " of group A ("
                  << options.control << ") and " << summary.slidesB << " of group B (" << options.treatment << ")"
                  << std::endl;
        return 0;
    } catch (const CWImportError& e) {
        std::cerr << "orvex: " << e.what() << std::endl;
        return 1;
    } catch (const CWStopped&) {
        const std::string& title = options.title;
        std::cerr << "orvex: import: stopped by " << StopSignalName() << "; " << title << ".marr, " << title
                  << ".samples.tsv and " << title << ".genes.tsv are left as they were: the same command imports anew"
                  << std::endl;
        // The shell's convention of 128 plus the signal number: SIGTERM is 15 and gives 143; any
        // other stop is reported as SIGINT, 2, which gives 130.
        return StopSignal() == SIGTERM ? 143 : 130;
    }
}
