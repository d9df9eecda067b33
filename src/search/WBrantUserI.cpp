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

// One field of the file: its label and where its value lives. The increments
// have neither an int nor a double member.
struct Field {
    const char* label;
    int CWBrantUserI::*whole;
    double CWBrantUserI::*real;
};

const char* const kIncrementsLabel = "stage2_increments:";

const Field kFields[] = {
    {"set_size:", &CWBrantUserI::set_size, nullptr},
    {"sets:", &CWBrantUserI::sets, nullptr},
    {"removing_gene_flag:", &CWBrantUserI::removing_gene_flag, nullptr},
    {"subsamples:", &CWBrantUserI::subsamples, nullptr},
    {"used_slides_A:", &CWBrantUserI::used_slides_A, nullptr},
    {"used_slides_B:", &CWBrantUserI::used_slides_B, nullptr},
    {"stage1_search_method:", &CWBrantUserI::stage1_search_method, nullptr},
    {"stage1_searches/start:", &CWBrantUserI::stage1_searches_per_start, nullptr},
    {"stage1_starts:", &CWBrantUserI::stage1_starts, nullptr},
    {"stage1_initial_rate:", nullptr, &CWBrantUserI::stage1_initial_rate},
    {"stage1_IniTransitions:", &CWBrantUserI::stage1_IniTransitions, nullptr},
    {"stage1_size_factor:", nullptr, &CWBrantUserI::stage1_size_factor},
    {"stage1_stages:", &CWBrantUserI::stage1_stages, nullptr},
    {"stage1_increment:", nullptr, &CWBrantUserI::stage1_increment},
    {"stage1_con._events:", &CWBrantUserI::stage1_con_events, nullptr},
    {"stage1_tolerance:", nullptr, &CWBrantUserI::stage1_tolerance},
    {"stage2_search_method:", &CWBrantUserI::stage2_search_method, nullptr},
    {"stage2_searches/start:", &CWBrantUserI::stage2_searches_per_start, nullptr},
    {"stage2_starts:", &CWBrantUserI::stage2_starts, nullptr},
    {"stage2_initial_rate:", nullptr, &CWBrantUserI::stage2_initial_rate},
    {"stage2_IniTransitions:", &CWBrantUserI::stage2_IniTransitions, nullptr},
    {"stage2_size_factor:", nullptr, &CWBrantUserI::stage2_size_factor},
    {"stage2_stages:", &CWBrantUserI::stage2_stages, nullptr},
    {kIncrementsLabel, nullptr, nullptr},
    {"stage2_con._events:", &CWBrantUserI::stage2_con_events, nullptr},
    {"stage2_tolerance:", nullptr, &CWBrantUserI::stage2_tolerance},
    {"cross_validations:", &CWBrantUserI::cross_validations, nullptr},
    {"cross_validation_level:", &CWBrantUserI::cross_validation_level, nullptr},
    {"cross_frequency:", &CWBrantUserI::cross_frequency, nullptr},
    {"chosen_slides_from_A:", &CWBrantUserI::chosen_slides_from_A, nullptr},
    {"chosen_slides_from_B:", &CWBrantUserI::chosen_slides_from_B, nullptr},
    {"permutations:", &CWBrantUserI::permutations, nullptr},
    {"testing_method:", &CWBrantUserI::testing_method, nullptr},
    {"exponent:", nullptr, &CWBrantUserI::exponent},
    {"permutation_increment:", nullptr, &CWBrantUserI::permutation_increment},
    {"permutation_sets:", &CWBrantUserI::permutation_sets, nullptr},
    {"seed1:", &CWBrantUserI::seed1, nullptr},
    {"seed2:", &CWBrantUserI::seed2, nullptr},
    {"seed3:", &CWBrantUserI::seed3, nullptr},
    {"seed4:", &CWBrantUserI::seed4, nullptr},
};

const int kLabelColumns = 24;

// The fields whose values size the search's storage.
bool HasCeiling(int CWBrantUserI::*whole)
{
    return whole == &CWBrantUserI::set_size || whole == &CWBrantUserI::sets || whole == &CWBrantUserI::subsamples ||
           whole == &CWBrantUserI::cross_validations;
}

// n elements; those that existed keep their values, new ones get the default.
void ResizeIncrements(CWVector<double>& increments, int n)
{
    if (n == increments.GetSize()) return;
    const CWVector<double> old(increments);
    increments.ReSetSize(n);
    for (int j = 1; j <= n; ++j) increments[j] = j <= old.GetLastIndex() ? old[j] : CWBrantUserI::kDefaultIncrement;
}

void ReadIncrements(CWParameterReader& reader, CWBrantUserI& ui)
{
    int n = ui.sets;
    if (n < 0) {
        reader.NotRead(kIncrementsLabel);
        n = 0;
    }
    ResizeIncrements(ui.stage2_increments, n);
    for (int j = 1; j <= n; ++j)
        if (!reader.Real(ui.stage2_increments[j], kIncrementsLabel, j)) return;
}

std::string WithoutColon(const char* label)
{
    std::string name(label);
    if (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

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

std::string Shown(double value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

std::string PermutedDeltaText(const CWBrantUserI& ui)
{
    return "\"permutation_increment:\" is " + Shown(ui.permutation_increment) + "; with \"stage1_increment:\" " +
           Shown(ui.stage1_increment) + " the annealing of the permuted runs takes the delta " +
           Shown(PermutedDelta(ui));
}

}  // namespace

CWBrantUserI::CWBrantUserI()
    : set_size(5),
      sets(5),
      removing_gene_flag(1),
      subsamples(100),
      used_slides_A(5),
      used_slides_B(5),
      stage1_search_method(1),
      stage1_searches_per_start(10000),
      stage1_starts(36),
      stage1_initial_rate(0.95),
      stage1_IniTransitions(2500),
      stage1_size_factor(3.0),
      stage1_stages(10000),
      stage1_increment(1.0),
      stage1_con_events(2),
      stage1_tolerance(0.001),
      stage2_search_method(1),
      stage2_searches_per_start(5000),
      stage2_starts(36),
      stage2_initial_rate(0.95),
      stage2_IniTransitions(1000),
      stage2_size_factor(3.0),
      stage2_stages(1000),
      stage2_increments(1),
      stage2_con_events(2),
      stage2_tolerance(0.001),
      cross_validations(100),
      cross_validation_level(1),
      cross_frequency(1),
      chosen_slides_from_A(5),
      chosen_slides_from_B(5),
      permutations(200),
      testing_method(1),
      exponent(1.0),
      permutation_increment(0.95),
      permutation_sets(2),
      seed1(12),
      seed2(34),
      seed3(56),
      seed4(78)
{
    stage2_increments.ReSetSize(sets);
    for (int j = 1; j <= sets; ++j) stage2_increments[j] = CWBrantUserI::kDefaultIncrement;
}

// Only the method pairs (1, 1), (1, 0) and (0, 1) choose descent anywhere;
// every other pair anneals in both stages.
bool CWBrantUserI::DescentInStage1() const
{
    return stage1_search_method == 1 && (stage2_search_method == 1 || stage2_search_method == 0);
}

bool CWBrantUserI::DescentInStage2() const
{
    return stage2_search_method == 1 && (stage1_search_method == 1 || stage1_search_method == 0);
}

CWSlidesDrawn CWBrantUserI::SlidesDrawn(int slidesA, int slidesB) const
{
    const auto stage = [&](int nA, int nB, bool allSlides) {
        const CWCrossValidation3::SlidesUsed used = CWCrossValidation3::SlidesUsedFor(slidesA, slidesB, nA, nB);
        if (allSlides || !used.draws) return CWStageSlides{slidesA, slidesB, false};
        return CWStageSlides{std::max(used.a, 0), std::max(used.b, 0), true};
    };
    CWSlidesDrawn drawn;
    drawn.stage1 = stage(used_slides_A, used_slides_B, false);
    drawn.stage2 = stage(chosen_slides_from_A, chosen_slides_from_B, cross_validation_level == -1);
    return drawn;
}

std::vector<std::string> CWBrantUserI::Problems(int genes) const
{
    std::vector<std::string> lines;
    auto add = [&lines](const char* label, int value, const std::string& needs) {
        lines.push_back(std::string("\"") + label + "\" is " + std::to_string(value) + "; " + needs);
    };
    if (genes < 1)
        add("set_size:", set_size, "the data set has no genes to search");
    else if (set_size < 1 || set_size > genes)
        add("set_size:", set_size, "the search takes 1 to " + std::to_string(genes) + " (the genes of the data set)");
    if (subsamples < 1) add("subsamples:", subsamples, "the search takes at least 1");
    if (cross_validations < 0) add("cross_validations:", cross_validations, "the search takes at least 0");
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
    if (PermutedAnnealing() && delta > -1.0 && delta <= 0.0)
        lines.push_back(PermutedDeltaText(*this) +
                        ", at most 0, so that its temperature does not fall (its cooling step is ln(1 + delta) / 3)");
    return lines;
}

bool CWBrantUserI::PermutedAnnealing() const { return permutations > 0 && (!DescentInStage1() || !DescentInStage2()); }

CWValueCheck CWBrantUserI::Check(int genes, bool seedsUsed) const
{
    CWValueCheck check;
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

void CWBrantUserI::ForEachValue(const std::function<void(int&)>& whole, const std::function<void(double&)>& real)
{
    for (const Field& field : kFields) {
        if (field.whole) whole(this->*field.whole);
        if (field.real) real(this->*field.real);
    }
}

std::vector<std::string> CWBrantUserI::Names()
{
    std::vector<std::string> names;
    for (const Field& field : kFields) names.push_back(WithoutColon(field.label));
    return names;
}

std::string CWBrantUserI::Set(const std::string& name, const std::string& value)
{
    for (const Field& field : kFields) {
        if (WithoutColon(field.label) != name) continue;
        if (field.whole) {
            const int ceiling = HasCeiling(field.whole) ? kMaxParameterCount : 0;
            const std::string refused = SetWholeField(this->*field.whole, field.label, value, ceiling);
            if (refused.empty() && field.whole == &CWBrantUserI::sets)
                ResizeIncrements(stage2_increments, sets < 0 ? 0 : sets);
            return refused;
        }
        if (field.real) return SetRealField(this->*field.real, field.label, value);
        const std::vector<std::string> pieces = SplitAtCommas(value);
        const int wanted = sets < 0 ? 0 : sets;
        if (static_cast<long long>(pieces.size()) != wanted && !(wanted == 0 && value.empty()))
            return std::string("\"") + field.label + "\" takes " + std::to_string(wanted) +
                   " numbers separated by commas (as many as \"sets:\"), found " + std::to_string(pieces.size());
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

std::string CWBrantUserI::CheckSetting(const std::string& name, const std::string& value)
{
    CWBrantUserI probe;
    if (name == WithoutColon(kIncrementsLabel)) {
        probe.sets = static_cast<int>(SplitAtCommas(value).size());
        ResizeIncrements(probe.stage2_increments, probe.sets);
    }
    return probe.Set(name, value);
}

std::istream& operator>>(std::istream& is, CWBrantUserI& ui)
{
    CWParameterReader reader(is, ui.notes);
    for (const Field& field : kFields) {
        if (!reader.Label(field.label)) continue;
        if (field.whole) {
            const int ceiling = HasCeiling(field.whole) ? kMaxParameterCount : 0;
            const bool taken = reader.Whole(ui.*field.whole, field.label, ceiling);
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
    for (const Field& field : kFields) {
        const int length = static_cast<int>(std::strlen(field.label)) + 1;
        os << repeatchar(kLabelColumns - length, ' ') << field.label << ' ';
        if (field.whole) {
            os << ui.*field.whole;
        } else if (field.real) {
            os << ui.*field.real;
        } else {
            // Never past the vector, should `sets` have been changed alone.
            const int n = ui.sets < ui.stage2_increments.GetSize() ? ui.sets : ui.stage2_increments.GetSize();
            for (int j = 1; j <= n; ++j) os << " " << ui.stage2_increments[j];
        }
        os << "\r\n";
    }
    return os;
}

std::string MissingSearchParametersLine(const std::string& title)
{
    bool plain = !title.empty();
    for (const char c : title)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          (c != '\0' && std::strchr("_-./+,:@%=", c) != nullptr));
    std::string quoted = "'";
    for (const char c : title) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string command =
        "orvex params " + std::string(!title.empty() && title[0] == '-' ? "-- " : "") + (plain ? title : quoted);
    return "orvex: " + title + "_UI.txt: \"" + command + "\" writes one with the default parameters";
}
