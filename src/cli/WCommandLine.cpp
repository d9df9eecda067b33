/*
 * Turns a command line into a CWRunOptions, supplies the usage, help and version texts, and
 * installs the signal handling of a run. ParseCommandLine leads to ParseArguments, which hands a
 * leading subcommand's arguments on unparsed, sends a line without options to Classic, and
 * otherwise lets Sort normalise the options before CLI11 stores them and the values are checked.
 * Nothing here prints or exits: the outcome, whether a run, a refusal with its message or a
 * request for help, travels in the returned options. Sort keeps only the first problem it meets,
 * and ParseArguments decides which outcome wins when several apply.
 */
#include "cli/WCommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>

#include "api/WRunSettings.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WClosestNames.h"
#include "support/WStop.h"

#ifndef ORVEX_VERSION
// Has to be a string literal, because HelpText joins it to its neighbouring literals at compile
// time; a bare 1.2 or a variable would not compile there.
#define ORVEX_VERSION "0.0.0"
#endif
#ifndef ORVEX_WITH_MPI
// VersionText uses this as a condition, so it needs a value: 0 means without MPI, anything else
// with it. Defining it as empty would break that expression.
#define ORVEX_WITH_MPI 0
#endif

namespace {

// An argument that names an option: it starts with "-" and is neither a
// lone "-" nor "-" followed by a digit (a negative mode, as the classic forms
// read it).
bool IsOptionName(const std::string& arg)
{
    // The size test comes first so that arg[1] exists. "-x" and "--" are option names, "-2" and
    // "-" are not. "-.5" is one too, since only a digit after the dash makes a number here,
    // although LooksLikeAValue takes it for a value.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

// The result holds nothing but the message: whatever was parsed before the refusal is dropped, and
// run keeps its defaults until ParseCommandLine adds the command line.
CWRunOptions Refuse(const std::string& message)
{
    CWRunOptions options;
    options.action = CWRunOptions::Action::Refused;
    options.message = message;
    return options;
}

// The names that, as the first argument, name a subcommand.
const std::vector<std::string> kSubcommands = {"import", "params", "merge"};

// The match is exact and case-sensitive, so "Import" stays an ordinary title or mode word;
// ModeNote may then suggest the subcommand.
bool IsSubcommand(const std::string& word)
{
    return std::find(kSubcommands.begin(), kSubcommands.end(), word) != kSubcommands.end();
}

// An optional sign and digits: a mode as it is meant.
bool IsWholeNumber(const std::string& word)
{
    // The index of the first character that must be a digit: 1 after a sign, otherwise 0.
    const std::size_t digits = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    // Catches both the empty word and a sign alone: "-" has size 1 and digits 1, so nothing is
    // left to be a number.
    if (word.size() == digits) return false;
    for (std::size_t k = digits; k < word.size(); ++k)
        if (word[k] < '0' || word[k] > '9') return false;
    return true;
}

// How atoi read a first word that is not a whole number, and what to type
// instead; empty for a whole number.
std::string ModeNote(const std::string& word, int mode, const std::string& title)
{
    // Leading white space or trailing letters make a word fail this test even where atoi finds a
    // number in it, so " 5" and "2x" both go on to get a note.
    if (IsWholeNumber(word)) return "";
    const std::string w = "\"" + word + "\"";
    const std::string t = "\"" + title + "\"";
    // atoi's reading: white space, a sign, then the digits it takes.
    std::size_t at = word.find_first_not_of(" \t\n\v\f\r");
    // An empty or blank word leaves at as npos. It must not be incremented, as it would wrap round
    // to 0; left as it is, it fails the size test below and the word counts as having no digits.
    if (at != std::string::npos && (word[at] == '-' || word[at] == '+')) ++at;
    if (at < word.size() && word[at] >= '0' && word[at] <= '9')
        return "orvex: " + w + " was read as mode " + std::to_string(mode) + " (its leading digits) and " + t +
               " as the title: orvex " + std::to_string(mode) + " " + title + " says the same";
    // Reached only when atoi found no digits and gave 0. A near miss such as "imprt" with a title
    // is probably a mistyped subcommand, so any suggestion goes into the middle of the sentence
    // and its wording changes to fit.
    const std::string subcommand = DidYouMean(word, kSubcommands);
    return "orvex: " + w + (subcommand.empty() ? " is no" : " is neither a subcommand" + subcommand + " nor a") +
           " mode number: it was read as mode 0 and " + t + " as the title, as orvex " + title +
           " reads it; orvex MODE TITLE takes a whole number as MODE (0: data with gene names, 1: the simulation "
           "study, another: data without names)";
}

// The classic forms, for a command line without options.
CWRunOptions Classic(const std::vector<std::string>& args)
{
    CWRunOptions options;
    // Only a line without any option can get here with three or more words, because ParseArguments
    // refuses more than two positional arguments before it calls this for a line with options.
    if (args.size() >= 3) {
        options.action = CWRunOptions::Action::ClassicUsage;
    } else if (args.size() == 2) {
        // atoi never refuses a word: "2x" gives 2 and "abc" gives 0. The classic reading therefore
        // stands and the run goes on, with the note added below telling the user what was
        // understood.
        options.run.mode = std::atoi(args[0].c_str());
        options.run.title = args[1];
        const std::string note = ModeNote(args[0], options.run.mode, args[1]);
        if (!note.empty()) options.notes.push_back(note);
    } else if (args.size() == 1) {
        // A single word is a title even when it looks like a number: "orvex 1" names the title 1
        // and leaves the mode at its default.
        options.run.title = args[0];
    } else {
        // No words at all: the title is still unknown, and the flag leaves it to the caller to ask
        // for it.
        options.prompt = true;
    }
    return options;
}

// "FIRST-LAST" with 1 <= FIRST <= LAST.
bool ParseTaskRange(const std::string& text, long long& first, long long& last)
{
    const std::size_t dash = text.find('-');
    // A dash at the start means that FIRST is missing, one at the end that LAST is. "-5" and "5-"
    // are both refused here, as is "5", which has no dash.
    if (dash == std::string::npos || dash == 0 || dash + 1 >= text.size()) return false;
    // Only the first dash is exempt from the digit test, so "1-2-3" fails at its second dash.
    for (std::size_t k = 0; k < text.size(); ++k)
        if (k != dash && (text[k] < '0' || text[k] > '9')) return false;
    // At most 12 digits on each side keep both numbers well within long long, so the stoll calls
    // below cannot throw out_of_range.
    if (dash > 12 || text.size() - dash - 1 > 12) return false;
    first = std::stoll(text.substr(0, dash));
    last = std::stoll(text.substr(dash + 1));
    // Both outputs are already written when this is false: "5-3" leaves first 5 and last 3. A
    // caller must not use them without checking the result.
    return first >= 1 && first <= last;
}

// An upper bound on the number as typed; ParseThreads checks it before CWRunSettings::ThreadsFor
// sees the value.
constexpr int kMostThreads = 4096;

// --threads N: a whole number from 0 (every core) to kMostThreads.
bool ParseThreads(const std::string& text, int& threads, std::string& why)
{
    // Nine digits at most give 999999999, which fits a 32-bit int, so stoi below cannot throw. The
    // length limit also means that a longer string of digits gets the "whole number" message, not
    // the one about the maximum.
    bool digits = !text.empty() && text.size() <= 9;
    for (const char c : text) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        why = "--threads takes a whole number of 0 or more (0: every core), not \"" + text + "\"";
        return false;
    }
    // threads is set before the limit is tested, so after a false result it may hold the refused
    // number. 0 passes as it is and is left for CWRunSettings::ThreadsFor to interpret.
    threads = std::stoi(text);
    if (threads > kMostThreads) {
        why = "--threads takes at most " + std::to_string(kMostThreads) + " threads, not " + text;
        return false;
    }
    return true;
}

// The options of a run: their names and whether each takes a value.
struct OptionName {
    const char* shortName;  // "" when there is none
    const char* longName;
    bool takesValue;
    // Sort consults this only for options that take a value; a flag may be repeated whatever is
    // stored here.
    bool repeatable;
};

// Has to agree with the options registered on the CLI::App in ParseArguments. A name found only
// here passes Sort and is then refused by CLI11 as unexpected; a name registered only there is
// refused by Sort and never reaches CLI11. takesValue must likewise match add_option or add_flag.
constexpr OptionName kOptions[] = {
    {"-h", "--help", false, true},  {"", "--version", false, true}, {"-t", "--threads", true, false},
    {"", "--streams", true, false}, {"", "--set", true, true},      {"", "--simulation-set", true, true},
    {"", "--quiet", false, true},   {"", "--tasks", true, false},   {"", "--resume", false, true},
    {"", "--restart", false, true},
};

// Returns a pointer into the static table, or null for an unknown name. -t and --threads give the
// same pointer, which is how Sort recognises a repeated option however it was spelled.
const OptionName* FindOption(const std::string& name)
{
    for (const OptionName& option : kOptions)
        if (name == option.longName || (option.shortName[0] != '\0' && name == option.shortName)) return &option;
    return nullptr;
}

// Long names only: a suggestion such as -t would tell the user little, and one-letter names are
// close to almost any short typing error.
std::vector<std::string> EveryOptionName()
{
    std::vector<std::string> names;
    for (const OptionName& option : kOptions) names.emplace_back(option.longName);
    return names;
}

// A value of a parameter: a number, or numbers separated by commas.
bool LooksLikeAValue(const std::string& arg)
{
    // Only the first character after an optional sign is looked at, which is enough to tell
    // "0.8,0.7" or "-.5" from a title. The answer merely fills in an example in an error message,
    // so a title that starts with a digit does no harm.
    const std::size_t at = !arg.empty() && (arg[0] == '-' || arg[0] == '+') ? 1 : 0;
    return at < arg.size() && ((arg[at] >= '0' && arg[at] <= '9') || arg[at] == '.');
}

// The field named by an option's name ("--stage1-starts" names
// stage1_starts), case and '-' or '_' aside; empty when none is.
std::string FieldNamed(const std::string& option, const std::vector<std::string>& names)
{
    // Both sides are brought to lower case with underscores, so --Stage1-Starts and stage1_starts
    // compare equal. The cast to unsigned char is needed because tolower is undefined for negative
    // values other than EOF, which a plain char can hold for non-ASCII bytes.
    const auto key = [](std::string text) {
        for (char& c : text) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::size_t start = option.find_first_not_of('-');
    // Exactly two leading dashes are required: "-stage1" starts at 1 and "---x" at 3, and neither
    // is taken for a field's name.
    if (start == std::string::npos || start != 2) return "";
    const std::string wanted = key(option.substr(start));
    // Returns the field's own spelling, not the user's, so that the suggested --set can be typed
    // as shown.
    for (const std::string& name : names)
        if (key(name) == wanted) return name;
    return "";
}

// The refusal of an option no run takes: the closest options, or, for the
// name of a parameter, the --set or --simulation-set that sets it.
std::string UnknownOption(const std::string& name, const std::string& value)
{
    // An exact field name is looked for in both parameter files before any guessing. The case of a
    // field in both has to be tested first, or the user would be told of only one of the two
    // files.
    const std::string search = FieldNamed(name, CWBrantUserI::Names());
    const std::string study = FieldNamed(name, CWSimulationUserI::Names());
    if (!search.empty() && !study.empty())
        return "unknown option " + name + ": " + search + " is a field of both parameter files: --set " + search + "=" +
               value + " sets it in TITLE_UI.txt, --simulation-set " + study + "=" + value + " in TITLE_simu_UI.txt";
    if (!search.empty())
        return "unknown option " + name + ": " + search + " is a search parameter (TITLE_UI.txt): --set " + search +
               "=" + value + " sets it";
    if (!study.empty())
        return "unknown option " + name + ": " + study +
               " is a simulation parameter (TITLE_simu_UI.txt): --simulation-set " + study + "=" + value + " sets it";
    std::string closest = DidYouMean(name, EveryOptionName());
    // Guessing at parameters comes last, when no option is close, and only for long names. A
    // search parameter is preferred to a simulation parameter if both lists have a near match.
    if (closest.empty() && name.compare(0, 2, "--") == 0) {
        // A parameter's name mistyped: the --set of the closest one.
        std::string word = name.substr(2);
        std::replace(word.begin(), word.end(), '-', '_');
        const std::vector<std::string> searchNames = ClosestNames(word, CWBrantUserI::Names(), 1);
        const std::vector<std::string> studyNames = ClosestNames(word, CWSimulationUserI::Names(), 1);
        if (!searchNames.empty())
            closest = " (did you mean --set " + searchNames[0] + "=" + value + "?)";
        else if (!studyNames.empty())
            closest = " (did you mean --simulation-set " + studyNames[0] + "=" + value + "?)";
    }
    return "unknown option " + name + closest + "; a title that starts with \"-\" follows \"--\"";
}

// The arguments sorted into options (each as "--name" or "--name=value",
// for CLI11) and positional arguments. Options may stand anywhere; "--" ends
// them. An empty `refusal` means the options are well formed.
struct SortedArguments {
    // Also set by a lone "--", so "orvex -- import" takes the path for options and not the direct
    // call of Classic; both end in Classic with the same positional words.
    bool anyOption = false;
    // Left empty when the word comes after "--", which is how a title may bear a subcommand's
    // name.
    std::string subcommandAfterOptions;  // a subcommand's name as the first positional argument
    bool help = false;
    bool version = false;
    // In canonical form: "-t 4", "-t4" and "--threads=4" are all stored as "--threads=4". Their
    // order is kept, since later settings follow earlier ones.
    std::vector<std::string> options;
    std::vector<std::string> positional;
    // The first problem found from left to right; later ones are ignored, though sorting goes on
    // so that a --help further along is still seen.
    std::string refusal;
};

SortedArguments Sort(const std::vector<std::string>& args)
{
    SortedArguments sorted;
    // The options with a value accepted so far, as pointers into kOptions, for finding repeats.
    std::vector<const OptionName*> given;
    bool afterSeparator = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (afterSeparator || !IsOptionName(arg)) {
            // ParseArguments has already dealt with a subcommand in first place, so one found here
            // stands behind an option, as in "--quiet import T".
            if (!afterSeparator && sorted.positional.empty() && IsSubcommand(arg)) sorted.subcommandAfterOptions = arg;
            sorted.positional.push_back(arg);
            continue;
        }
        sorted.anyOption = true;
        // Must come before the name is looked up: "--" counts as an option name but is not in
        // kOptions, and would be refused as unknown.
        if (arg == "--") {
            afterSeparator = true;
            continue;
        }
        // --name=value, -tVALUE, or the name alone.
        std::string name = arg;
        std::string value;
        // Kept apart from value because a value can be given and empty: "--tasks=" has one, while
        // "--tasks" must take it from the next argument.
        bool inlineValue = false;
        if (arg.compare(0, 2, "--") == 0) {
            // Splits at the first "=" only: "--set=permutations=1000" gives the name --set and the
            // value permutations=1000.
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                inlineValue = true;
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            value = arg.substr(2);
            inlineValue = true;
        }
        const OptionName* option = FindOption(name);
        if (option == nullptr) {
            // A parameter's name given as an option: the value that follows it, if any, is its value.
            const std::string given = inlineValue                                           ? value
                                      : k + 1 < args.size() && LooksLikeAValue(args[k + 1]) ? args[k + 1]
                                                                                            : "VALUE";
            if (sorted.refusal.empty()) sorted.refusal = UnknownOption(name, given);
            // A value shown in the message is not consumed, so in "--unknown 500" the 500 becomes
            // a positional argument next. This has no effect, since the refusal or a help or
            // version request is returned before the positional arguments are used.
            continue;
        }
        if (option->longName == std::string("--help")) sorted.help = true;
        if (option->longName == std::string("--version")) sorted.version = true;
        if (!option->takesValue) {
            if (inlineValue && sorted.refusal.empty()) sorted.refusal = name + " takes no value";
            sorted.options.emplace_back(option->longName);
            continue;
        }
        if (!inlineValue) {
            // The next argument is the value unless it names an option
            // ("-t -2": the value is -2).
            if (k + 1 >= args.size() || IsOptionName(args[k + 1])) {
                // k stays where it is, so an option standing where the value should be is still
                // handled in its own turn; "--tasks --help" therefore shows the help.
                if (sorted.refusal.empty()) sorted.refusal = std::string(option->longName) + " needs a value";
                continue;
            }
            value = args[++k];
        }
        // Tested after the value has been taken, so that in "-t 2 --threads 4" the 4 is not left
        // behind as a positional argument.
        if (!option->repeatable && std::find(given.begin(), given.end(), option) != given.end()) {
            if (sorted.refusal.empty()) sorted.refusal = std::string(option->longName) + " is given twice";
            continue;
        }
        given.push_back(option);
        // Name and value are joined into one argument so that CLI11 cannot mistake a value such as
        // -2 for an option. "-t -2" becomes "--threads=-2" and is refused later by ParseThreads
        // with its own message.
        sorted.options.push_back(std::string(option->longName) + "=" + value);
    }
    return sorted;
}

// The order of the checks decides what the user is told: a leading subcommand, then the classic
// forms, help or version, a misplaced subcommand, the first malformed option, and last the values
// themselves.
CWRunOptions ParseArguments(int argc, const char* const* argv)
{
    // Skips the program's name, so argc must be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && IsSubcommand(args[0])) {
        CWRunOptions options;
        options.action = CWRunOptions::Action::Subcommand;
        options.subcommand = args[0];
        options.subcommandArgs.assign(args.begin() + 1, args.end());
        return options;
    }
    const SortedArguments sorted = Sort(args);
    if (!sorted.anyOption) return Classic(sorted.positional);
    // Help and version win over any malformed option on the same line, and help wins over version
    // when both are given.
    if (sorted.help || sorted.version) {
        CWRunOptions options;
        options.action = sorted.help ? CWRunOptions::Action::Help : CWRunOptions::Action::Version;
        return options;
    }
    // Comes before the general refusal because a misplaced subcommand usually brings options that
    // a run does not know. In "--quiet import T --control A" the unknown --control would otherwise
    // hide the real cause.
    if (!sorted.subcommandAfterOptions.empty())
        return Refuse(sorted.subcommandAfterOptions + " is a subcommand and comes first: orvex " +
                      sorted.subcommandAfterOptions + " ... takes its own options after it (orvex " +
                      sorted.subcommandAfterOptions + " --help lists them); a title of that name follows \"--\"");
    if (!sorted.refusal.empty()) return Refuse(sorted.refusal);

    CLI::App app("orvex");
    // Called without a name, this removes CLI11's own help option. With it in place, registering
    // --help below would throw as a duplicate.
    app.set_help_flag();
    // Read as text, not as an int, so that ParseThreads decides what is valid and words the
    // refusal.
    std::string threadsText;
    std::string streams = "single";
    bool quiet = false;
    std::vector<std::string> sets;
    std::vector<std::string> simulationSets;
    std::string tasks;
    bool resume = false;
    bool restart = false;
    app.add_flag("--help");
    app.add_flag("--version");
    // The handle is kept so that count() can later tell "--threads 1" from the default of 1, which
    // give the same number.
    const CLI::Option* threadsOption = app.add_option("--threads", threadsText);
    app.add_option("--streams", streams);
    app.add_flag("--quiet", quiet);
    // A vector option in CLI11 would otherwise take the arguments that follow as further values.
    // This limits each --set to one value, while take_all keeps the values of all its occurrences
    // in order.
    app.add_option("--set", sets)->allow_extra_args(false)->take_all();
    app.add_option("--simulation-set", simulationSets)->allow_extra_args(false)->take_all();
    app.add_option("--tasks", tasks);
    app.add_flag("--resume", resume);
    app.add_flag("--restart", restart);
    // CLI11's parse of a vector takes its arguments from the back. Without the reversal, "--set
    // a=1 --set a=2" would arrive as a=2, a=1 and the earlier setting would be applied last.
    std::vector<std::string> reversed(sorted.options.rbegin(), sorted.options.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return Refuse(e.what());
    }

    if (sorted.positional.size() > 2)
        return Refuse("too many arguments: at most a mode and a title, found " +
                      std::to_string(sorted.positional.size()));
    // Gives mode, title, prompt and notes the same meaning as on a line without options; the
    // fields below are then added to the result.
    CWRunOptions options = Classic(sorted.positional);
    int threads = 1;
    std::string why;
    const bool threadsGiven = threadsOption->count() > 0;
    if (threadsGiven && !ParseThreads(threadsText, threads, why)) return Refuse(why);
    // streams starts as "single", so a line without the option passes this test and gets
    // CWLayout::Single. The match is exact: "Single" is refused.
    if (streams != "single" && streams != "per-task")
        return Refuse("--streams takes single or per-task, not \"" + streams + "\"");
    options.run.threads = CWRunSettings::ThreadsFor(threads);
    options.threadsGiven = threadsGiven;
    options.run.layout = streams == "per-task" ? CWLayout::PerTask : CWLayout::Single;
    options.run.quiet = quiet;
    options.run.sets = sets;
    options.run.simulationSets = simulationSets;
    options.run.resume = resume;
    options.run.restart = restart;
    if (resume && restart) return Refuse("--resume and --restart exclude each other");
    // An empty text means that no range was given, and tasksFirst and tasksLast keep their
    // defaults. On failure they may have been overwritten, but the refusal returned does not carry
    // them.
    if (!tasks.empty() && !ParseTaskRange(tasks, options.run.tasksFirst, options.run.tasksLast))
        return Refuse("--tasks takes FIRST-LAST, two task numbers from 1 with FIRST <= LAST, not \"" + tasks + "\"");
    return options;
}

}  // namespace

// ParseArguments returns from many places, so the command line is recorded here once, for refusals
// and subcommands as well as runs. It is the whole of argv, program name included, as typed and
// not as normalised by Sort.
CWRunOptions ParseCommandLine(int argc, const char* const* argv)
{
    CWRunOptions parsed = ParseArguments(argc, argv);
    parsed.run.commandLine.assign(argv, argv + argc);
    return parsed;
}

std::string UsageText()
{
    return "Usage: orvex [OPTIONS] [MODE] TITLE\n"
           "       orvex --help for the options, the modes and the files\n";
}

std::string HelpText()
{
    // The defaults named in this text (1 thread, single streams) are set separately in
    // ParseArguments, and the options in kOptions; a change to either has to be made here too.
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
           "  orvex MODE TITLE         MODE 0: the same; 1: simulation study; any other\n"
           "                           whole number (2, -2): data without gene names\n"
           "  orvex [OPTIONS] [MODE] TITLE [OPTIONS]\n"
           "                           options stand anywhere; \"--\" ends them, so a title\n"
           "                           that starts with \"-\" follows it (orvex -- -x)\n"
           "\n"
           "Subcommands (only as the first argument; a title of that name follows \"--\";\n"
           "orvex SUBCOMMAND --help for its own usage):\n"
           "  orvex import TITLE SOURCE --control LABEL --treatment LABEL [OPTION]...\n"
           "                           writes TITLE.marr (control group first),\n"
           "                           TITLE.samples.tsv, TITLE.genes.tsv and\n"
           "                           TITLE.import.json (what it did) from a SOURCE,\n"
           "                           gzip-compressed or not:\n"
           "      --matrix FILE --samples SHEET --group-column NAME [--sample-column NAME]\n"
           "      --gct FILE --cls FILE\n"
           "      --series-matrix FILE (--samples SHEET --group-column NAME | --group-field KEY)\n"
           "  orvex params [--simulation] TITLE\n"
           "                           writes TITLE_UI.txt (or TITLE_simu_UI.txt) with the\n"
           "                           defaults; never replaces a file\n"
           "  orvex merge [--set NAME=VALUE]... TITLE SHARD...\n"
           "                           joins the task files of runs with --tasks\n"
           "                           (TITLE_tasks_FIRST-LAST.tsv) into the files of one run\n"
           "\n"
           "Options:\n"
           "  -h, --help               this text\n"
           "  --version                the version, and whether this build has MPI\n"
           "  -t, --threads N          worker threads (default 1; 0: every core)\n"
           "  --streams single|per-task\n"
           "                           random-number layout (default single: the one\n"
           "                           classic sequence, walked in order while the threads\n"
           "                           score its upcoming proposals; per-task: one\n"
           "                           generator per permutation or simulation, run side\n"
           "                           by side on the threads)\n"
           "  --set NAME=VALUE         sets a search parameter after TITLE_UI.txt is read\n"
           "                           (repeatable, in order; NAME is the label without the\n"
           "                           colon, e.g. permutations=1000,\n"
           "                           stage2_increments=0.8,0.7,0.8; default: none)\n"
           "  --simulation-set NAME=VALUE\n"
           "                           the same for TITLE_simu_UI.txt (default: none)\n"
           "  --quiet                  no progress on standard error (default: progress)\n"
           "  --tasks FIRST-LAST       only these permutations or simulations, written to\n"
           "                           TITLE_tasks_FIRST-LAST.tsv (with --streams per-task;\n"
           "                           default: every task)\n"
           "  --resume                 goes on from TITLE_checkpoint (default: off)\n"
           "  --restart                removes TITLE_checkpoint (and its log) and starts anew\n"
           "                           (default: off)\n"
           "\n"
           "Files read: TITLE.marr (the data: a header G A B, then one line per gene),\n"
           "TITLE_UI.txt (search parameters; orvex params TITLE writes the defaults), and\n"
           "in a simulation study TITLE_simu_UI.txt.\n"
           "\n"
           "Files an analysis writes:\n"
           "  TITLE_Original.txt       the tested sets found on the data as labelled\n"
           "  TITLE_permutation.txt    the tested sets with counts and p-values so far\n"
           "  TITLE_Report.txt         the final report: sets, p-values, genes, means\n"
           "  TITLE_sets.tsv           one row per set: genes, statistic, p-values\n"
           "  TITLE_set_genes.tsv      one row per gene of every set: group means, ratio\n"
           "  TITLE_null.tsv           the best statistic of every permutation\n"
           "  TITLE.html               the report page: sets, null histogram, heatmaps\n"
           "  TITLE_run.json           the run record: version, options, parameters,\n"
           "                           seeds, times, the inputs' SHA-256\n"
           "  TITLE_checkpoint         kept while the run goes on and after a stop, for\n"
           "                           --resume; removed when the run is done\n"
           "  TITLE_checkpoint.outcomes\n"
           "                           the log of every committed permutation's outcome\n"
           "                           beside it, kept and removed with it\n"
           "  TITLE.lock               held while the run goes on (also by a merge or an\n"
           "                           import): a second run of TITLE here is refused\n"
           "Files a simulation study (MODE 1) writes:\n"
           "  TITLE.marr               each simulated data set in turn\n"
           "  TITLE_Original.txt, TITLE_permutation.txt\n"
           "                           the reports of the latest simulation's analysis\n"
           "  TITLE_report.txt         the summary over the simulations so far\n"
           "  TITLE_simulation.tsv     one row per simulation: recovery and false rates\n"
           "  TITLE_simulation.html    the study's page\n"
           "  TITLE_run.json, TITLE_checkpoint\n"
           "                           as for an analysis\n"
           "With --tasks FIRST-LAST a run writes only TITLE_tasks_FIRST-LAST.tsv (and\n"
           "holds TITLE_tasks_FIRST-LAST.lock).\n"
           "\n"
           "Progress goes to standard error; the classic lines to standard output. Exit\n"
           "status: 0 after a run, 1 for a missing or refused input, 2 for a malformed\n"
           "command line, 130 or 143 after a stop by SIGINT or SIGTERM. The README and the\n"
           "pages in docs/ describe every format.\n";
}

// The names repeat those in kSubcommands. One that is added there but not here gets an empty
// string, the same answer as an unknown name.
std::string SubcommandHelp(const std::string& name)
{
    if (name == "import")
        return "Usage: orvex import TITLE SOURCE --control LABEL --treatment LABEL [OPTION]...\n"
               "\n"
               "Writes TITLE.marr (the labelled data file: the control samples as group A,\n"
               "then the treatment samples as group B, each in the source's order),\n"
               "TITLE.samples.tsv (column, sample, group, label; library_size with --counts),\n"
               "TITLE.genes.tsv (row, id, symbol, description, the source's other\n"
               "annotation columns) and TITLE.import.json (the sources, what was dropped,\n"
               "collapsed and transformed) from one SOURCE; any file may be gzip-compressed.\n"
               "\n"
               "SOURCE:\n"
               "  --matrix FILE --samples SHEET --group-column NAME [--sample-column NAME]\n"
               "                     a tab- or comma-separated matrix and sample sheet (the\n"
               "                     header tells, else a name ending in .csv): the samples\n"
               "                     that the sheet names are the values, the gene ids are in\n"
               "                     the first column (--id-column NAME names another), the\n"
               "                     other columns are annotation; the sheet's samples are in\n"
               "                     --sample-column (default: \"sample\", else the first\n"
               "                     column), their labels in --group-column\n"
               "  --gct FILE --cls FILE\n"
               "                     a GCT 1.2 file, or the same table without its first two\n"
               "                     lines (header NAME, DESCRIPTION, samples), with a\n"
               "                     categorical CLS file\n"
               "  --series-matrix FILE (--samples SHEET --group-column NAME | --group-field KEY)\n"
               "                     a GEO series matrix; --group-field KEY takes each sample's\n"
               "                     label from its !Sample_characteristics_ch1 entry\n"
               "                     \"KEY: LABEL\", or from !Sample_source_name_ch1\n"
               "                     (KEY source_name) or !Sample_title (KEY title)\n"
               "\n"
               "Options:\n"
               "  --control LABEL    the label of group A\n"
               "  --treatment LABEL  the label of group B (samples of other labels are dropped)\n"
               "  --force            replaces an existing TITLE.marr, TITLE.samples.tsv,\n"
               "                     TITLE.genes.tsv or TITLE.import.json\n"
               "  --drop-missing     drops the genes with missing values (empty, NA, NaN, null)\n"
               "                     instead of refusing them\n"
               "  --collapse max-mean|mean|first\n"
               "                     makes one row of the rows of a repeated gene id: the row\n"
               "                     of the largest mean, the mean of the rows, or the first\n"
               "                     (default: repeated ids are refused)\n"
               "  --log2 auto|yes|no yes: writes log2(value + 1); no: the values as they are;\n"
               "                     auto (default): yes when the values look unlogged (their\n"
               "                     99 % quantile above 100, or a range above 50 and a 25 %\n"
               "                     quantile above 0), no otherwise\n"
               "  --annotation FILE [--id-column NAME] [--symbol-column NAME]\n"
               "                     the symbol and description of every id, from a tab- or\n"
               "                     comma-separated table such as a GEO platform table (ids\n"
               "                     in --id-column, else ID, else the first column; symbols\n"
               "                     in --symbol-column, else a column such as Gene Symbol)\n"
               "  --counts [--min-cpm X] [--min-samples N]\n"
               "                     whole counts (RNA-seq), written as log2 counts per\n"
               "                     million, log2((count + 0.5) / (library size + 1) x 10^6);\n"
               "                     keeps the genes with a count per million of at least X\n"
               "                     (default 1) in at least N samples (default: the smaller\n"
               "                     group's size)\n"
               "  -h, --help         this text\n";
    if (name == "params")
        return "Usage: orvex params [--simulation] TITLE\n"
               "\n"
               "Writes TITLE_UI.txt, the search parameters, with their defaults, one\n"
               "\"label: value\" line per field; with --simulation TITLE_simu_UI.txt, the\n"
               "simulation parameters. An existing file is never replaced (status 1).\n"
               "\n"
               "Options:\n"
               "  --simulation       the simulation parameters instead\n"
               "  -h, --help         this text\n";
    if (name == "merge")
        return "Usage: orvex merge [--set NAME=VALUE]... [--simulation-set NAME=VALUE]... [--]\n"
               "                   TITLE SHARD...\n"
               "\n"
               "Joins the task files that runs with --streams per-task --tasks FIRST-LAST\n"
               "wrote (TITLE_tasks_FIRST-LAST.tsv) into the files of one uninterrupted run:\n"
               "for an analysis TITLE_permutation.txt, TITLE_Report.txt and its tables, page\n"
               "and run record (beside TITLE.marr and TITLE_UI.txt, the ones the shards ran\n"
               "on); for a simulation study TITLE_report.txt (beside TITLE_simu_UI.txt and\n"
               "TITLE_UI.txt). Every task must be in exactly one shard; a task file that is\n"
               "changed, cut or of another run is refused, and missing tasks are named\n"
               "(status 1, nothing written).\n"
               "\n"
               "Options:\n"
               "  --set NAME=VALUE   the search parameters' settings the shards ran with\n"
               "  --simulation-set NAME=VALUE\n"
               "                     the same for the simulation parameters\n"
               "  -h, --help         this text\n";
    return "";
}

std::string VersionText()
{
    // Starting from a std::string makes the + join text, since two literals cannot be added. The
    // conditional needs its parentheses because + binds more tightly than ?:.
    return std::string("orvex ") + ORVEX_VERSION + (ORVEX_WITH_MPI ? " (with MPI)" : " (without MPI)") + "\n";
}

namespace {
// Runs in signal context, between any two instructions of the program, so it only passes the
// signal's number to the stop token. Whatever Request does has to be async-signal-safe. C linkage
// matches the function type that sigaction expects.
extern "C" void OnStopSignal(int signal) { CurrentStopToken().Request(signal); }
}  // namespace

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // No other signals are held back while the handler runs; the one being handled is blocked by
    // the system meanwhile.
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a blocking call such as a read from a terminal returns with EINTR when a
    // stop signal comes, instead of resuming its wait. Without SA_RESETHAND the handler stays
    // installed, so a second Ctrl-C also goes to the token and does not kill the process outright.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    IgnoreWriteSignals();
}

// With these signals ignored, writing to a closed pipe fails with EPIPE and writing beyond the
// file size limit with EFBIG, where the default action would end the process at once. Failed
// writes then show up only in the results of the write calls, so the writing code has to check
// them. InstallStopHandlers calls this itself; it can also be called alone, which leaves SIGINT
// and SIGTERM as they were.
void IgnoreWriteSignals()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
