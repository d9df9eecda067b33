#include "cli/WCommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <thread>

#ifndef ORVEX_VERSION
#define ORVEX_VERSION "0.0.0"
#endif
#ifndef ORVEX_WITH_MPI
#define ORVEX_WITH_MPI 0
#endif

namespace {

bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

CWRunOptions Refuse(const std::string& message)
{
    CWRunOptions options;
    options.action = CWRunOptions::Action::Refused;
    options.message = message;
    return options;
}

// The classic forms, for a command line without options.
CWRunOptions Classic(const std::vector<std::string>& args)
{
    CWRunOptions options;
    if (args.size() >= 3) {
        options.action = CWRunOptions::Action::ClassicUsage;
    } else if (args.size() == 2) {
        options.mode = std::atoi(args[0].c_str());
        options.title = args[1];
    } else if (args.size() == 1) {
        options.title = args[0];
    } else {
        options.prompt = true;
    }
    return options;
}

int EveryCore()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// The names that, as the first argument, name a subcommand.
bool IsSubcommand(const std::string& word) { return word == "import" || word == "params" || word == "merge"; }

// "FIRST-LAST" with 1 <= FIRST <= LAST.
bool ParseTaskRange(const std::string& text, long long& first, long long& last)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= text.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (k != dash && (text[k] < '0' || text[k] > '9')) return false;
    if (dash > 12 || text.size() - dash - 1 > 12) return false;
    first = std::stoll(text.substr(0, dash));
    last = std::stoll(text.substr(dash + 1));
    return first >= 1 && first <= last;
}

CWRunOptions ParseArguments(int argc, const char* const* argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && IsSubcommand(args[0])) {
        CWRunOptions options;
        options.action = CWRunOptions::Action::Subcommand;
        options.subcommand = args[0];
        options.subcommandArgs.assign(args.begin() + 1, args.end());
        return options;
    }
    bool anyOption = false;
    for (const std::string& arg : args) anyOption = anyOption || LooksLikeOption(arg);
    if (!anyOption) return Classic(args);

    CLI::App app("orvex");
    app.set_help_flag();
    bool help = false;
    bool version = false;
    int threads = 1;
    std::string streams = "single";
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    CLI::Option* threadsOption = app.add_option("-t,--threads", threads)->check(CLI::NonNegativeNumber);
    app.add_option("--streams", streams)->check(CLI::IsMember({"single", "per-task"}));
    bool quiet = false;
    std::vector<std::string> sets;
    std::vector<std::string> simulationSets;
    std::string tasks;
    bool resume = false;
    bool restart = false;
    app.add_flag("--quiet", quiet);
    app.add_option("--set", sets)->allow_extra_args(false)->take_all();
    app.add_option("--simulation-set", simulationSets)->allow_extra_args(false)->take_all();
    app.add_option("--tasks", tasks);
    app.add_flag("--resume", resume);
    app.add_flag("--restart", restart);
    // The first positional argument ends the options; it and all after it
    // are left for the classic forms.
    app.prefix_command(true);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return Refuse(e.what());
    }
    if (help) {
        CWRunOptions options;
        options.action = CWRunOptions::Action::Help;
        return options;
    }
    if (version) {
        CWRunOptions options;
        options.action = CWRunOptions::Action::Version;
        return options;
    }

    std::vector<std::string> positional;
    bool afterSeparator = false;
    for (const std::string& arg : app.remaining()) {
        if (arg == "--" && !afterSeparator) {
            afterSeparator = true;
            continue;
        }
        if (!afterSeparator && LooksLikeOption(arg))
            return Refuse("unknown option or option after the title: " + arg +
                          " (options come first; a title that starts with \"-\" follows \"--\")");
        positional.push_back(arg);
    }
    if (positional.size() > 2) return Refuse("too many arguments: at most a mode and a title follow the options");

    CWRunOptions options = Classic(positional);
    if (positional.size() == 2) {
        const std::string& mode = positional[0];
        if (mode != "0" && mode != "1" && mode != "2")
            return Refuse(
                "the mode is 0 (data with gene names), 1 (simulation study) or 2 (data without names), "
                "not \"" +
                mode + "\"");
    }
    options.threads = threads == 0 ? EveryCore() : threads;
    options.threadsGiven = threadsOption->count() > 0;
    options.streams = streams == "per-task" ? CWStreams::PerTask : CWStreams::Single;
    options.quiet = quiet;
    options.sets = sets;
    options.simulationSets = simulationSets;
    options.resume = resume;
    options.restart = restart;
    if (resume && restart) return Refuse("--resume and --restart exclude each other");
    if (!tasks.empty() && !ParseTaskRange(tasks, options.tasksFirst, options.tasksLast))
        return Refuse("--tasks takes FIRST-LAST, two task numbers from 1 with FIRST <= LAST, not \"" + tasks + "\"");
    return options;
}

}  // namespace

CWRunOptions ParseCommandLine(int argc, const char* const* argv)
{
    CWRunOptions parsed = ParseArguments(argc, argv);
    parsed.commandLine.assign(argv, argv + argc);
    return parsed;
}

std::string UsageText()
{
    return "Usage: orvex [OPTIONS] [MODE] TITLE\n"
           "       orvex --help for the options, the modes and the files\n";
}

std::string HelpText()
{
    return "orvex " ORVEX_VERSION
           ": gene sets that separate two groups of microarray slides\n"
           "\n"
           "Finds small gene sets whose joint expression best separates a control group (A)\n"
           "from a treatment group (B), scored by a cross-validated energy distance and\n"
           "searched in two stages, with permutation p-values; or runs a simulation study\n"
           "of how well the method recovers planted gene sets.\n"
           "\n"
           "Usage:\n"
           "  orvex                    asks for the title on standard input\n"
           "  orvex TITLE              analyses TITLE.marr (gene names in the file)\n"
           "  orvex MODE TITLE         MODE 0: the same; 1: simulation study; 2: data\n"
           "                           without gene names\n"
           "  orvex [OPTIONS] [--] [MODE] TITLE\n"
           "\n"
           "Subcommands (only as the first argument; a title of that name follows \"--\"):\n"
           "  orvex params [--simulation] TITLE\n"
           "                           writes TITLE_UI.txt (or TITLE_simu_UI.txt) with the\n"
           "                           defaults; never replaces a file\n"
           "  orvex import TITLE SOURCE --control LABEL --treatment LABEL [--force]\n"
           "               [--drop-missing]\n"
           "                           writes TITLE.marr (control group first) and\n"
           "                           TITLE.samples.tsv from a SOURCE, gzip-compressed or not:\n"
           "      --matrix FILE --samples SHEET --group-column NAME [--sample-column NAME]\n"
           "      --gct FILE --cls FILE\n"
           "      --series-matrix FILE (--samples SHEET --group-column NAME | --group-field KEY)\n"
           "  orvex merge ...          joins the results of runs of parts of the tasks\n"
           "\n"
           "Options (before the mode and the title; a title that starts with \"-\" follows\n"
           "\"--\"):\n"
           "  -h, --help               this text\n"
           "  --version                the version, and whether this build has MPI\n"
           "  -t, --threads N          worker threads (default 1; 0: every core)\n"
           "  --streams single|per-task\n"
           "                           random-number layout (default single: the one\n"
           "                           classic sequence, run in order; per-task: one\n"
           "                           generator per permutation or simulation, run side\n"
           "                           by side on the threads)\n"
           "  --set NAME=VALUE         sets a search parameter after TITLE_UI.txt is read\n"
           "                           (repeatable, in order; NAME is the label without the\n"
           "                           colon, e.g. permutations=1000,\n"
           "                           stage2_increments=0.8,0.7,0.8; default: none)\n"
           "  --simulation-set NAME=VALUE\n"
           "                           the same for TITLE_simu_UI.txt (default: none)\n"
           "  --quiet                  no progress on standard error (default: progress)\n"
           "  --tasks FIRST-LAST       only these permutations or simulations (default:\n"
           "                           every task)\n"
           "  --resume                 goes on from TITLE_checkpoint (default: off)\n"
           "  --restart                removes TITLE_checkpoint and starts anew (default: off)\n"
           "\n"
           "Files: TITLE.marr (data), TITLE_UI.txt (search parameters), TITLE_simu_UI.txt\n"
           "(simulation parameters); reports TITLE_Original.txt, TITLE_permutation.txt,\n"
           "TITLE_Report.txt, and TITLE_report.txt for a simulation study. The README\n"
           "describes every format.\n";
}

std::string VersionText()
{
    return std::string("orvex ") + ORVEX_VERSION + (ORVEX_WITH_MPI ? " (with MPI)" : " (without MPI)") + "\n";
}
