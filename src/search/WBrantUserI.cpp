/*
 * Keeps the parameters of the two-stage search: gives them defaults, reads them from a stream,
 * changes them by name, checks them and writes them out. One table of rows drives this work, each
 * row tying a label to a member pointer, a default and a help text, so that construction, reading,
 * writing and setting by name walk the same list. The stage-2 increments are the exception: they
 * are a vector whose length follows `sets`, so reading and setting `sets` also resize it. Check
 * weighs the finished values and gives either one refusal or a list of warnings.
 */
#include "search/WBrantUserI.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "data/WParameterSetting.h"
#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"
#include "support/WOManip.h"

namespace {

using Row = CWParameterRow<CWBrantUserI>;
using U = CWBrantUserI;

// Named once because the table, the reader's notes and CheckSetting must agree on it; CheckSetting
// recognises the setting by this text less its colon.
constexpr const char* kIncrementsLabel = "stage2_increments:";

// The order of the rows is the order in which values are read and written, and `sets` has to stand
// before the increments, whose reading takes its count from ui.sets. A row has a pointer to a
// whole member, or to a real one, or neither. The code that reads, writes and sets takes a row
// with neither for the increments, so a second such row would be handled as stage2_increments too.
constexpr Row kFields[] = {
    {"set_size:", "set_size", nullptr, &U::set_size, nullptr, 5, kMaxParameterCount,
     "the genes of every set searched, in both stages; 1 to the genes of the data set"},
    {"sets:", "sets", nullptr, &U::sets, nullptr, 5, kMaxParameterCount,
     "the sets stage 2 finds one after another on the data as labelled, and the number of stage2_increments; "
     "0 or more"},
    {"removing_gene_flag:", "removing_gene_flag", nullptr, &U::removing_gene_flag, nullptr, 1, 0,
     "read and written; the search does not consult it"},
    {"subsamples:", "subsamples", nullptr, &U::subsamples, nullptr, 100, kMaxParameterCount,
     "the random subsamples of slides stage 1 searches, one candidate set each; at least 1"},
    {"used_slides_A:", "used_slides_A", nullptr, &U::used_slides_A, nullptr, 5, 0,
     "the group-A slides of every stage-1 subsample; above the group's size both groups take half their slides"},
    {"used_slides_B:", "used_slides_B", nullptr, &U::used_slides_B, nullptr, 5, 0,
     "the group-B slides of every stage-1 subsample, as used_slides_A"},
    {"stage1_search_method:", "stage1_search_method", nullptr, &U::stage1_search_method, nullptr, 1, 0,
     "the engine of stage 1: 1 descent, 0 annealing (only the pairs 1-1, 1-0 and 0-1 of the two stages descend)"},
    {"stage1_searches/start:", "stage1_searches_per_start", nullptr, &U::stage1_searches_per_start, nullptr, 10000, 0,
     "the proposals of one descent run in stage 1; 0 or less: each run is its random start set"},
    {"stage1_starts:", "stage1_starts", nullptr, &U::stage1_starts, nullptr, 36, 0,
     "the descent runs per subsample in stage 1, the best counting; at least 1 with descent"},
    {"stage1_initial_rate:", "stage1_initial_rate", nullptr, nullptr, &U::stage1_initial_rate, 0.95, 0,
     "the acceptance rate of worse proposals at the start of stage-1 annealing; between 0 and 1"},
    {"stage1_IniTransitions:", "stage1_IniTransitions", nullptr, &U::stage1_IniTransitions, nullptr, 2500, 0,
     "the proposals of the initial stage of stage-1 annealing; 0 or less: none"},
    {"stage1_size_factor:", "stage1_size_factor", nullptr, nullptr, &U::stage1_size_factor, 3.0, 0,
     "the factor of the proposals per stage of stage-1 annealing, (genes - set_size) x set_size x factor"},
    {"stage1_stages:", "stage1_stages", nullptr, &U::stage1_stages, nullptr, 10000, 0,
     "the most stages of one stage-1 annealing run; 0 or less: none after the initial one"},
    {"stage1_increment:", "stage1_increment", nullptr, nullptr, &U::stage1_increment, 1.0, 0,
     "the delta of stage-1 annealing, whose cooling step is ln(1 + delta) / 3; above -1"},
    {"stage1_con._events:", "stage1_con_events", nullptr, &U::stage1_con_events, nullptr, 2, 0,
     "the consecutive converged stages that end a stage-1 annealing run; 0 or less: one stage"},
    {"stage1_tolerance:", "stage1_tolerance", nullptr, nullptr, &U::stage1_tolerance, 0.001, 0,
     "the rise of a stage's mean statistic, in initial standard deviations, within which stage-1 annealing "
     "has converged; negative: never"},
    {"stage2_search_method:", "stage2_search_method", nullptr, &U::stage2_search_method, nullptr, 1, 0,
     "the engine of stage 2: 1 descent, 0 annealing, as stage1_search_method"},
    {"stage2_searches/start:", "stage2_searches_per_start", nullptr, &U::stage2_searches_per_start, nullptr, 5000, 0,
     "the proposals of one descent run in stage 2; 0 or less: each run is its start set"},
    {"stage2_starts:", "stage2_starts", nullptr, &U::stage2_starts, nullptr, 36, 0,
     "the descent runs per set in stage 2, the best counting; at least 1 with descent"},
    {"stage2_initial_rate:", "stage2_initial_rate", nullptr, nullptr, &U::stage2_initial_rate, 0.95, 0,
     "as stage1_initial_rate, for stage-2 annealing"},
    {"stage2_IniTransitions:", "stage2_IniTransitions", nullptr, &U::stage2_IniTransitions, nullptr, 1000, 0,
     "as stage1_IniTransitions, for stage-2 annealing"},
    {"stage2_size_factor:", "stage2_size_factor", nullptr, nullptr, &U::stage2_size_factor, 3.0, 0,
     "as stage1_size_factor, for stage-2 annealing (on the pool of the candidates' genes)"},
    {"stage2_stages:", "stage2_stages", nullptr, &U::stage2_stages, nullptr, 1000, 0,
     "as stage1_stages, for stage-2 annealing"},
    {kIncrementsLabel, "stage2_increments", nullptr, nullptr, nullptr, CWBrantUserI::kDefaultIncrement, 0,
     "sets values: the delta of stage-2 annealing for each set on the data as labelled; each above -1"},
    {"stage2_con._events:", "stage2_con_events", nullptr, &U::stage2_con_events, nullptr, 2, 0,
     "as stage1_con._events, for stage-2 annealing"},
    {"stage2_tolerance:", "stage2_tolerance", nullptr, nullptr, &U::stage2_tolerance, 0.001, 0,
     "as stage1_tolerance, for stage-2 annealing"},
    {"cross_validations:", "cross_validations", nullptr, &U::cross_validations, nullptr, 100, kMaxParameterCount,
     "the random draws of slides a stage-2 score averages over; 0 or more"},
    {"cross_validation_level:", "cross_validation_level", nullptr, &U::cross_validation_level, nullptr, 1, 0,
     "when the stage-2 draws are made anew: 1 within the engines, 2 before every start, 3 before every set, 0 "
     "never, -1 no draws (all slides)"},
    {"cross_frequency:", "cross_frequency", nullptr, &U::cross_frequency, nullptr, 1, 0,
     "the draws are made anew on every cross_frequency-th count of the level; 0 never"},
    {"chosen_slides_from_A:", "chosen_slides_from_A", nullptr, &U::chosen_slides_from_A, nullptr, 5, 0,
     "the group-A slides of every stage-2 draw; above the group's size both groups take half their slides"},
    {"chosen_slides_from_B:", "chosen_slides_from_B", nullptr, &U::chosen_slides_from_B, nullptr, 5, 0,
     "the group-B slides of every stage-2 draw, as chosen_slides_from_A"},
    {"permutations:", "permutations", nullptr, &U::permutations, nullptr, 200, 0,
     "the permutations of the group labels that give the p-values; 0: none"},
    {"testing_method:", "testing_method", nullptr, &U::testing_method, nullptr, 1, 0,
     "read and written; the search has one testing method, 1, and does not consult it"},
    {"exponent:", "exponent", nullptr, nullptr, &U::exponent, 1.0, 0,
     "the power of the Euclidean distance in the energy distance; between 0 and 2 (1 is the fastest)"},
    {"permutation_increment:", "permutation_increment", nullptr, nullptr, &U::permutation_increment, 0.95, 0,
     "the factor on stage1_increment that gives the delta of annealing in permuted runs; the product above -1"},
    {"permutation_sets:", "permutation_sets", nullptr, &U::permutation_sets, nullptr, 2, 0,
     "the sets a permuted run searches with descent in stage 2, the largest statistic counting"},
    {"seed1:", "seed1", nullptr, &U::seed1, nullptr, 12, 0, "first seed of the random-number generator; 1 to 178"},
    {"seed2:", "seed2", nullptr, &U::seed2, nullptr, 34, 0, "second seed; 1 to 178"},
    {"seed3:", "seed3", nullptr, &U::seed3, nullptr, 56, 0, "third seed; 1 to 178 (the first three not all 1)"},
    {"seed4:", "seed4", nullptr, &U::seed4, nullptr, 78, 0, "fourth seed; 0 to 168"},
};

// The column width of a label with the blank after it. The longest label,
// "cross_validation_level:", has 23 characters and fills it exactly; a longer one would make the
// padding count in operator<< negative.
const int kLabelColumns = 24;

// n elements; those that existed keep their values, new ones get the default.
void ResizeIncrements(CWVector<double>& increments, int n)
{
    if (n == increments.GetSize()) return;
    // The old values are copied before the resize, so nothing here depends on what ReSetSize
    // leaves in the elements. Going from 5 to 7 keeps elements 1 to 5 and gives 6 and 7 the
    // default; going from 5 to 2 keeps the first two.
    const CWVector<double> old(increments);
    increments.ReSetSize(n);
    for (int j = 1; j <= n; ++j) increments[j] = j <= old.GetLastIndex() ? old[j] : CWBrantUserI::kDefaultIncrement;
}

// Reads as many increments as `sets` says at this point of the stream, after operator>> has
// matched their label. It stops at the first value the reader does not take; the elements from
// there on hold what ResizeIncrements left in them, an earlier value or the default.
void ReadIncrements(CWParameterReader& reader, CWBrantUserI& ui)
{
    int n = ui.sets;
    // A negative `sets` cannot be a vector length: the reader is told that the label's values are
    // not read, and the vector becomes empty.
    if (n < 0) {
        reader.NotRead(kIncrementsLabel);
        n = 0;
    }
    ResizeIncrements(ui.stage2_increments, n);
    for (int j = 1; j <= n; ++j)
        if (!reader.Real(ui.stage2_increments[j], kIncrementsLabel, j)) return;
}

// Gives one piece more than there are commas, with blanks and empty pieces kept: "0.1,,0.3" gives
// three pieces, the middle one empty, and an empty text gives one empty piece, not none. Set has
// to allow for that last case.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        pieces.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return pieces;
        from = comma + 1;
    }
}

// The delta of the annealing in permuted runs, in either stage.
double PermutedDelta(const CWBrantUserI& ui) { return ui.stage1_increment * ui.permutation_increment; }

// Stream formatting gives up to six significant digits without trailing zeros, so 0.95 reads
// "0.95" in a message where std::to_string would give "0.950000".
std::string Shown(double value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

// The common start of the refusal in Check and the warning in Problems. It ends without
// punctuation because each of them appends its own clause.
std::string PermutedDeltaText(const CWBrantUserI& ui)
{
    return "\"permutation_increment:\" is " + Shown(ui.permutation_increment) + "; with \"stage1_increment:\" " +
           Shown(ui.stage1_increment) + " the annealing of the permuted runs takes the delta " +
           Shown(PermutedDelta(ui));
}

}  // namespace

// The vector starts with one element only to exist; its real length comes from `sets`, which has
// no value until the loop over the rows has run.
CWBrantUserI::CWBrantUserI() : stage2_increments(1)
{
    for (const Row& field : kFields) {
        // Defaults are stored as double for both kinds of field, hence the cast for whole ones.
        if (field.whole) this->*field.whole = static_cast<int>(field.defaultValue);
        if (field.real) this->*field.real = field.defaultValue;
    }
    stage2_increments.ReSetSize(sets);
    for (int j = 1; j <= sets; ++j) stage2_increments[j] = CWBrantUserI::kDefaultIncrement;
}

// The span looks at a table that lasts as long as the program, so callers may keep it.
std::span<const CWParameterRow<CWBrantUserI>> CWBrantUserI::Fields() { return kFields; }

// Only the method pairs (1, 1), (1, 0) and (0, 1) choose descent anywhere;
// every other pair anneals in both stages.
bool CWBrantUserI::DescentInStage1() const
{
    // The other stage's method counts too: with methods (1, 0) stage 1 descends and stage 2
    // anneals, but with (1, 2) this is false although stage 1 asks for descent.
    return stage1_search_method == 1 && (stage2_search_method == 1 || stage2_search_method == 0);
}

bool CWBrantUserI::DescentInStage2() const
{
    return stage2_search_method == 1 && (stage1_search_method == 1 || stage1_search_method == 0);
}

// Works out how many slides of each group either stage scores on, given the group sizes.
// SlidesUsedFor decides whether a stage draws at all; a stage that does not draw reports both
// groups whole, with its flag false.
CWSlidesDrawn CWBrantUserI::SlidesDrawn(int slidesA, int slidesB) const
{
    const auto stage = [&](int nA, int nB, bool allSlides) {
        const CWCrossValidation3::SlidesUsed used = CWCrossValidation3::SlidesUsedFor(slidesA, slidesB, nA, nB);
        if (allSlides || !used.draws) return CWStageSlides{slidesA, slidesB, false};
        // A negative parameter can come through as a negative count; it is shown as 0 slides.
        return CWStageSlides{std::max(used.a, 0), std::max(used.b, 0), true};
    };
    CWSlidesDrawn drawn;
    drawn.stage1 = stage(used_slides_A, used_slides_B, false);
    // Level -1 turns the draws off in stage 2 alone; stage 1 passes false above because that level
    // does not govern its subsamples.
    drawn.stage2 = stage(chosen_slides_from_A, chosen_slides_from_B, cross_validation_level == -1);
    return drawn;
}

// Lists what is out of range without changing or refusing anything, so several lines may come back
// together. An empty list means that none of these conditions holds.
std::vector<std::string> CWBrantUserI::Problems(int genes) const
{
    std::vector<std::string> lines;
    auto add = [&lines](const char* label, int value, const std::string& needs) {
        lines.push_back(std::string("\"") + label + "\" is " + std::to_string(value) + "; " + needs);
    };
    // Tested first, since with no genes the range "1 to genes" of the next message would be empty.
    if (genes < 1)
        add("set_size:", set_size, "the data set has no genes to search");
    else if (set_size < 1 || set_size > genes)
        add("set_size:", set_size, "the search takes 1 to " + std::to_string(genes) + " (the genes of the data set)");
    if (subsamples < 1) add("subsamples:", subsamples, "the search takes at least 1");
    if (cross_validations < 0) add("cross_validations:", cross_validations, "the search takes at least 0");
    // The number of starts matters only to a stage that descends, so with annealing a value of 0
    // draws no warning.
    if (DescentInStage1() && stage1_starts < 1)
        add("stage1_starts:", stage1_starts, "descent in stage 1 takes at least 1");
    if (DescentInStage2() && stage2_starts < 1)
        add("stage2_starts:", stage2_starts, "descent in stage 2 takes at least 1");
    if (permutations < 0) add("permutations:", permutations, "no permutation is run, as with 0");
    if (testing_method != 1)
        add("testing_method:", testing_method,
            "the search has one testing method, 1 (maximum-statistic permutation p-values), and does not consult "
            "this field");
    const double delta = PermutedDelta(*this);
    // Covers only the part of the range where the logarithm exists; a delta of -1 or less is
    // refused by Check. With stage1_increment -0.5 and permutation_increment 0.95 the delta is
    // -0.475 and the step ln(0.525) / 3, about -0.21, where the defaults give 0.95 and about 0.22.
    if (PermutedAnnealing() && delta > -1.0 && delta <= 0.0)
        lines.push_back(PermutedDeltaText(*this) +
                        ", at most 0, so that its temperature does not fall (its cooling step is ln(1 + delta) / 3)");
    return lines;
}

// One annealing stage is enough to make the permuted delta matter. With the default methods, both
// descent, this is false and the delta is not checked, whatever its value.
bool CWBrantUserI::PermutedAnnealing() const { return permutations > 0 && (!DescentInStage1() || !DescentInStage2()); }

// The delta is judged before the seeds, and the first refusal found is the only one given. The
// names in `fields` carry no colon, unlike the labels quoted in the message. With seedsUsed false
// the seeds are neither refused nor warned about.
CWValueCheck CWBrantUserI::Check(int genes, bool seedsUsed) const
{
    CWValueCheck check;
    // Written as a negated comparison so that a NaN delta is refused as well; `<= -1.0` would let
    // it pass.
    if (PermutedAnnealing() && !(PermutedDelta(*this) > -1.0)) {
        check.refusal = PermutedDeltaText(*this) +
                        ", outside the domain of its cooling step ln(1 + delta) / 3, which takes a delta above -1";
        check.fields = {"permutation_increment", "stage1_increment"};
    } else if (seedsUsed) {
        check.refusal = SeedRefusal(seed1, seed2, seed3, seed4);
        if (!check.refusal.empty()) check.fields = {"seed1", "seed2", "seed3", "seed4"};
    }
    if (!check.refusal.empty()) return check;  // a refused run reports only why
    check.warnings = Problems(genes);
    if (seedsUsed)
        for (const std::string& warning : SeedWarnings(seed1, seed2, seed3, seed4)) check.warnings.push_back(warning);
    return check;
}

// Hands out references, so a callback may change the values in place. The increments are not
// visited, and a callback that changes `sets` leaves their number as it was.
void CWBrantUserI::ForEachValue(const std::function<void(int&)>& whole, const std::function<void(double&)>& real)
{
    for (const Row& field : kFields) {
        if (field.whole) whole(this->*field.whole);
        if (field.real) real(this->*field.real);
    }
}

std::vector<std::string> CWBrantUserI::Names()
{
    std::vector<std::string> names;
    for (const Row& field : kFields) names.push_back(field.SettingName());
    return names;
}

// Returns an empty text when the value was taken, else the reason it was not. Settings depend on
// their order: "sets" given as 3 must come before three increments, because with the default of 5
// sets a list of three is refused.
std::string CWBrantUserI::Set(const std::string& name, const std::string& value)
{
    for (const Row& field : kFields) {
        if (field.SettingName() != name) continue;
        if (field.whole) {
            const std::string refused = SetWholeField(this->*field.whole, field.label, value, field.ceiling);
            // Only a value that was taken resizes the increments, so a refused `sets` leaves them
            // alone.
            if (refused.empty() && field.whole == &CWBrantUserI::sets)
                ResizeIncrements(stage2_increments, sets < 0 ? 0 : sets);
            return refused;
        }
        if (field.real) return SetRealField(this->*field.real, field.label, value);
        const std::vector<std::string> pieces = SplitAtCommas(value);
        const int wanted = sets < 0 ? 0 : sets;
        // An empty value splits into one empty piece, so with no sets wanted it needs its own
        // clause to be accepted as an empty list.
        if (static_cast<long long>(pieces.size()) != wanted && !(wanted == 0 && value.empty()))
            return std::string("\"") + field.label + "\" takes " + std::to_string(wanted) +
                   " numbers separated by commas (as many as \"sets:\"), found " + std::to_string(pieces.size());
        // The values go into a copy that replaces the member only after the last one is taken: a
        // bad third number leaves all the increments as they were.
        CWVector<double> increments(stage2_increments);
        for (int j = 1; j <= wanted; ++j) {
            const std::string refused = SetRealField(increments[j], field.label, pieces[j - 1], j);
            if (!refused.empty()) return refused;
        }
        stage2_increments = increments;
        return "";
    }
    return UnknownName(name, Names());
}

// Judges one setting on its own, on a probe with default values, before the real parameters are
// known. For the increments the probe takes as many sets as there are pieces, so "0.5,0.6" is
// checked as two numbers and a mismatch with the real `sets` shows only when Set is called on the
// real object.
std::string CWBrantUserI::CheckSetting(const std::string& name, const std::string& value)
{
    CWBrantUserI probe;
    if (name + ":" == kIncrementsLabel) {
        probe.sets = static_cast<int>(SplitAtCommas(value).size());
        ResizeIncrements(probe.stage2_increments, probe.sets);
    }
    return probe.Set(name, value);
}

std::istream& operator>>(std::istream& is, CWBrantUserI& ui)
{
    CWParameterReader reader(is, ui.notes);
    for (const Row& field : kFields) {
        // A row whose label the reader does not accept is passed over and keeps the value ui had
        // before.
        if (!reader.Label(field.label)) continue;
        if (field.whole) {
            // The warning needs `taken`, so that it speaks of a number read here and not of one ui
            // already held.
            const bool taken = reader.Whole(ui.*field.whole, field.label, field.ceiling);
            if (taken && field.whole == &CWBrantUserI::sets && ui.sets < 0)
                reader.Warn(field.label, "is " + std::to_string(ui.sets) + ": no \"" + std::string(kIncrementsLabel) +
                                             "\" value is read and no stage-2 set is searched");
        } else if (field.real) {
            reader.Real(ui.*field.real, field.label);
        } else {
            ReadIncrements(reader, ui);
        }
    }
    reader.Finish();
    // Also when the file ended or a value was refused between `sets` and the
    // increments: the search takes `sets` increments.
    ResizeIncrements(ui.stage2_increments, ui.sets < 0 ? 0 : ui.sets);
    return is;
}

std::ostream& operator<<(std::ostream& os, const CWBrantUserI& ui)
{
    for (const Row& field : kFields) {
        // Counts the blank after the label: "set_size:" makes 10, so 14 blanks go before it and
        // its value starts in column 25, like the others.
        const int length = static_cast<int>(std::strlen(field.label)) + 1;
        os << repeatchar(kLabelColumns - length, ' ') << field.label << ' ';
        if (field.whole) {
            os << ui.*field.whole;
        } else if (field.real) {
            // Uses the precision os carries, six significant digits unless the caller has set
            // another.
            os << ui.*field.real;
        } else {
            // Never past the vector, should `sets` have been changed alone.
            const int n = ui.sets < ui.stage2_increments.GetSize() ? ui.sets : ui.stage2_increments.GetSize();
            // A negative `sets` makes n negative, and the line then ends after its label.
            for (int j = 1; j <= n; ++j) os << " " << ui.stage2_increments[j];
        }
        // The line end is written out as CR LF, not left to the platform.
        os << "\r\n";
    }
    return os;
}

// The callback supplies the increments, which no member pointer of the table reaches; it writes
// the whole vector without consulting `sets`.
std::string PlainText(const CWBrantUserI& ui)
{
    return PlainParameterText(ui, [&ui](std::ostream& os) {
        for (int j = 1; j <= ui.stage2_increments.GetSize(); ++j) os << ' ' << ui.stage2_increments[j];
    });
}

// Builds a command that can be pasted into a POSIX shell. A title of plain characters stands as it
// is; one with others, or an empty one, goes in single quotes.
std::string MissingSearchParametersLine(const std::string& title)
{
    bool plain = !title.empty();
    // The test for '\0' is needed because strchr also finds the terminator of its string, so a NUL
    // in the title would otherwise count as plain.
    for (const char c : title)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          (c != '\0' && std::strchr("_-./+,:@%=", c) != nullptr));
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (const char c : title) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // Quoting does not stop a leading dash from being read as an option, so such a title gets "--
    // " before it, whether quoted or not.
    const std::string command =
        "orvex params " + std::string(!title.empty() && title[0] == '-' ? "-- " : "") + (plain ? title : quoted);
    return "orvex: " + title + "_UI.txt: \"" + command + "\" writes one with the default parameters";
}
