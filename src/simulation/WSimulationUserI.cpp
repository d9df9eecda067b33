/*
 * Keeps the parameters of a simulation study consistent wherever they are handled. One table,
 * kFields, ties each label to the member it stands for, and the defaults, the file reader, the
 * writer and Set all walk that table. Reading and Set refuse a value before it is kept, while
 * Check judges the finished record and returns either one refusal or a list of warnings. The two
 * slide counts share one ceiling, so both ways of storing a value look at the partner count as
 * well.
 */
#include "simulation/WSimulationUserI.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "data/WParameterSetting.h"
#include "stats/WRNG.h"

namespace {

using Row = CWParameterRow<CWSimulationUserI>;
using U = CWSimulationUserI;

// A row sets exactly one of its two member pointers, and the loops below pick the int or the
// double branch by testing which one is non-null. Row order is the file's order and the reader
// depends on it: #slides_ctrl must come before #slides_trt and stay the third row, because the
// extraction recognises a file that ends between them by a count of 3.
constexpr Row kFields[] = {
    {"#simulations:", "simulations", " #simulations: ", &U::simulations, nullptr, 10000, 0,
     "the data sets drawn and analysed; 0 or less: none"},
    {"#genes:", "genes", "       #genes: ", &U::genes, nullptr, 1000, kMaxParameterCount,
     "the genes of every data set; at least de_sets x de_set_size"},
    {"#slides_ctrl:", "slides_ctrl", " #slides_ctrl: ", &U::slides_ctrl, nullptr, 10, kMaxParameterCount,
     "the control slides (group A); at least 1, with slides_trt at most 1000000"},
    {"#slides_trt:", "slides_trt", " #slides_trt:  ", &U::slides_trt, nullptr, 10, kMaxParameterCount,
     "the treatment slides (group B); at least 1, with slides_ctrl at most 1000000"},
    {"#de_sets:", "de_sets", " #de_sets:     ", &U::de_sets, nullptr, 3, 0,
     "the planted, differentially expressed gene sets; 0 or more"},
    {"de_set_size:", "de_set_size", " de_set_size:  ", &U::de_set_size, nullptr, 4, 0,
     "the genes of every planted set; the search's set_size should equal it"},
    {"alpha:", "alpha", "       alpha:  ", nullptr, &U::alpha, 0.05, 0,
     "read and written, not used: a set counts as discovered at a p-value of at most 0.05"},
    {"mean_ctrl:", "mean_ctrl", "    mean_ctrl: ", nullptr, &U::mean_ctrl, 1.0, 0,
     "the mean of every gene on control slides and of the genes outside the planted sets"},
    {"str_ctrl:", "str_ctrl", "     str_ctrl: ", nullptr, &U::str_ctrl, 0.5, 0,
     "the standard deviation that goes with mean_ctrl; 0 or more"},
    {"corr_ctrl:", "corr_ctrl", "    corr_ctrl: ", nullptr, &U::corr_ctrl, 0.8, 0,
     "the correlation between any two genes where mean_ctrl applies; -1/(n - 1) to 1 for a block of n genes"},
    {"mean_trt:", "mean_trt", "     mean_trt: ", nullptr, &U::mean_trt, 3.0, 0,
     "the treatment mean of the last planted set"},
    {"mean_diff_trt:", "mean_diff_trt", "mean_diff_trt: ", nullptr, &U::mean_diff_trt, 1.0, 0,
     "the step between the treatment means of consecutive planted sets"},
    {"std_trt:", "std_trt", "      std_trt: ", nullptr, &U::std_trt, 0.5, 0,
     "the standard deviation of the planted genes on treatment slides; 0 or more"},
    {"corr_trt:", "corr_trt", "     corr_trt: ", nullptr, &U::corr_trt, 0.8, 0,
     "the correlation between any two planted genes on treatment slides, in the range of corr_ctrl"},
    {"seed1:", "seed1", "        seed1: ", &U::seed1, nullptr, 12, 0,
     "first seed of the study's random-number generator; 1 to 178"},
    {"seed2:", "seed2", "        seed2: ", &U::seed2, nullptr, 34, 0, "second seed; 1 to 178"},
    {"seed3:", "seed3", "        seed3: ", &U::seed3, nullptr, 56, 0,
     "third seed; 1 to 178 (the first three not all 1)"},
    {"seed4:", "seed4", "        seed4: ", &U::seed4, nullptr, 78, 0, "fourth seed; 0 to 168"},
};

// Builds the part of the message that follows the label. With value 600000 and other
// "#slides_ctrl" at 500000 it reads "is 600000: with #slides_ctrl 500000 the slides are 1100000,
// above the ceiling of ...".
std::string SlidesAboveTheCeiling(int value, const char* other, int otherValue)
{
    // Widening one operand before the addition makes the whole sum long long, so two large ints
    // cannot overflow.
    const long long slides = static_cast<long long>(value) + otherValue;
    return "is " + std::to_string(value) + ": with " + other + " " + std::to_string(otherValue) + " the slides are " +
           std::to_string(slides) + ", above the ceiling of " + std::to_string(kMaxParameterCount);
}

// A total equal to the ceiling is still accepted; one slide more is not.
bool SlidesAbove(int a, int b) { return static_cast<long long>(a) + b > kMaxParameterCount; }

// A whole value within its ceiling.
bool ReadWhole(CWParameterReader& reader, CWSimulationUserI& ui, int CWSimulationUserI::*whole,
               const std::string& label, int ceiling)
{
    // Work on a copy, so that a refused value leaves the field as it was.
    int value = ui.*whole;
    if (!reader.Whole(value, label, ceiling)) return false;
    // Checked for the treatment count only: by then the control count comes from the same file,
    // whereas while #slides_ctrl is being read the treatment count is still the old one, which the
    // file is about to replace.
    if (whole == &CWSimulationUserI::slides_trt && SlidesAbove(ui.slides_ctrl, value)) {
        reader.Refuse(label, SlidesAboveTheCeiling(value, "#slides_ctrl", ui.slides_ctrl));
        return false;
    }
    ui.*whole = value;
    return true;
}

}  // namespace

CWSimulationUserI::CWSimulationUserI() : fieldsRead(0)
{
    for (const Row& field : kFields) {
        // The table holds all defaults as double; the whole ones are small enough to convert back
        // exactly.
        if (field.whole) this->*field.whole = static_cast<int>(field.defaultValue);
        if (field.real) this->*field.real = field.defaultValue;
    }
}

std::span<const CWParameterRow<CWSimulationUserI>> CWSimulationUserI::Fields() { return kFields; }

std::vector<std::string> CWSimulationUserI::Problems() const
{
    std::vector<std::string> lines;
    if (simulations < 0)
        lines.push_back("\"#simulations:\" is " + std::to_string(simulations) +
                        "; no data set is simulated, as with 0");
    const auto deviation = [&lines](const char* label, double value) {
        // Written as a negated comparison, so 0 and a not-a-number both pass without a line.
        if (!(value < 0.0)) return;
        // A stream prints -0.5 as "-0.5", where std::to_string would give "-0.500000".
        std::ostringstream os;
        os << "\"" << label << "\" is " << value << "; a standard deviation is at least 0: the deviates are drawn "
           << "mirrored, from the same distribution as with " << -value;
        lines.push_back(os.str());
    };
    deviation("str_ctrl:", str_ctrl);
    deviation("std_trt:", std_trt);
    return lines;
}

// The tests form one chain, so at most one refusal is reported: an empty control group hides an
// empty treatment group, and the seeds are looked at only when both groups have slides.
CWValueCheck CWSimulationUserI::Check(bool seedsUsed) const
{
    CWValueCheck check;
    const auto none = [&check](const char* name, const char* group) {
        check.refusal = std::string("\"#") + name + ":\" is 0; the search compares the " + group +
                        " slides with the others, so each group takes at least 1 slide";
        // The setting name without '#', unlike the label quoted in the message.
        check.fields = {name};
    };
    if (slides_ctrl == 0) {
        none("slides_ctrl", "control");
    } else if (slides_trt == 0) {
        none("slides_trt", "treatment");
    } else if (seedsUsed) {
        check.refusal = SeedRefusal(seed1, seed2, seed3, seed4);
        if (!check.refusal.empty()) check.fields = {"seed1", "seed2", "seed3", "seed4"};
    }
    if (!check.refusal.empty()) return check;  // a refused run reports only why
    check.warnings = Problems();
    if (seedsUsed)
        for (const std::string& warning : SeedWarnings(seed1, seed2, seed3, seed4)) check.warnings.push_back(warning);
    return check;
}

// The callbacks get references to the members themselves, so they may change values as well as
// read them; no ceiling is applied to what they store.
void CWSimulationUserI::ForEachValue(const std::function<void(int&)>& whole, const std::function<void(double&)>& real)
{
    for (const Row& field : kFields) {
        if (field.whole) whole(this->*field.whole);
        if (field.real) real(this->*field.real);
    }
}

std::vector<std::string> CWSimulationUserI::Names()
{
    std::vector<std::string> names;
    for (const Row& field : kFields) names.push_back(field.SettingName());
    return names;
}

std::string CWSimulationUserI::Set(const std::string& name, const std::string& value)
{
    for (const Row& field : kFields) {
        const std::string label = field.label;
        if (field.SettingName() != ParameterSettingName(name)) continue;
        if (field.real) return SetRealField(this->*field.real, label, value);
        // The new value stays in v until the row's ceiling and the slide total have both been
        // checked, which keeps the record unchanged on refusal.
        int v = this->*field.whole;
        const std::string refused = SetWholeField(v, label, value, field.ceiling);
        if (!refused.empty()) return refused;
        // Settings can arrive in either order, so each slide count is tested against the partner's
        // present value. With slides_trt at 10 and a ceiling of 1000000, slides_ctrl goes up to
        // 999990; to go higher, slides_trt has to be lowered first.
        if (field.whole == &CWSimulationUserI::slides_ctrl && SlidesAbove(v, slides_trt))
            return "\"" + label + "\" " + SlidesAboveTheCeiling(v, "#slides_trt", slides_trt);
        if (field.whole == &CWSimulationUserI::slides_trt && SlidesAbove(slides_ctrl, v))
            return "\"" + label + "\" " + SlidesAboveTheCeiling(v, "#slides_ctrl", slides_ctrl);
        this->*field.whole = v;
        return "";
    }
    return UnknownName(name, Names());
}

std::istream& operator>>(std::istream& is, CWSimulationUserI& ui)
{
    ui.fieldsRead = 0;
    CWParameterReader reader(is, ui.notes);
    // Kept because #slides_ctrl is stored before it is known whether a #slides_trt follows, and
    // may have to be put back.
    const int slidesCtrlBefore = ui.slides_ctrl;
    int slidesCtrlLine = 0;
    for (const Row& field : kFields) {
        const std::string label = field.label;
        // The value is not attempted when the label step fails, so the loop stops at the first
        // field that could not be read and the later ones keep their values.
        const bool read = reader.Label(label) && (field.whole ? ReadWhole(reader, ui, field.whole, label, field.ceiling)
                                                              : reader.Real(ui.*field.real, label));
        if (!read) break;
        if (field.whole == &CWSimulationUserI::slides_ctrl) slidesCtrlLine = reader.Line();
        ++ui.fieldsRead;
    }
    // A file that ends after #slides_ctrl leaves #slides_trt as it was; the
    // two are still the slides of every data set. The refused value goes.
    if (ui.notes.refusal.empty() && ui.fieldsRead == 3 && SlidesAbove(ui.slides_ctrl, ui.slides_trt)) {
        // The line number is passed explicitly because the reader has already moved past the line
        // that held the refused value.
        reader.Refuse("#slides_ctrl:", SlidesAboveTheCeiling(ui.slides_ctrl, "#slides_trt (not read)", ui.slides_trt),
                      slidesCtrlLine);
        ui.slides_ctrl = slidesCtrlBefore;
        // Only #simulations and #genes remain stored, and the count has to agree with that.
        ui.fieldsRead = 2;
    }
    // Reached after a complete read and after an early break alike.
    reader.Finish();
    return is;
}

std::ostream& operator<<(std::ostream& os, const CWSimulationUserI& ui)
{
    bool first = true;
    for (const Row& field : kFields) {
        // The separator goes before every row but the first, which leaves none after the last.
        if (!first) os << "\r\n";
        first = false;
        // The echo carries the padding that lines the values up. Reals use the stream's current
        // precision: at the default of 6 digits, 0.1234567 is written as 0.123457.
        os << field.echo;
        if (field.whole)
            os << ui.*field.whole;
        else
            os << ui.*field.real;
    }
    return os;
}

std::string PlainText(const CWSimulationUserI& ui)
{
    // The empty callback writes nothing of its own to the stream.
    return PlainParameterText(ui, [](std::ostream&) {});
}
