/*
 * Holds the parameters of a simulation study and moves them between text and members. One table
 * pairs each label with its member, and reading, echoing, naming and setting by name all walk it,
 * so its order is the order of the parameter file. Reading stops at the first field that fails and
 * leaves the later ones as they were. Limits on size are enforced while a value is read or set;
 * Check looks at the finished set of values and returns either a refusal or warnings.
 */
#include "simulation/WSimulationUserI.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "data/WParameterSetting.h"
#include "stats/WRNG.h"

namespace {

// Exactly one of the two member pointers is set in each row; the null one tells the loops which
// type the field has.
struct Field {
    const char* label;  // the echo's 15 characters
    int CWSimulationUserI::*whole;
    double CWSimulationUserI::*real;
};

// The row order carries meaning: slides_ctrl must come before slides_trt and be the third row,
// since the reader relies on both. A new parameter needs its row here to be read, echoed and
// settable.
const Field kFields[] = {
    {" #simulations: ", &CWSimulationUserI::simulations, nullptr},
    {"       #genes: ", &CWSimulationUserI::genes, nullptr},
    {" #slides_ctrl: ", &CWSimulationUserI::slides_ctrl, nullptr},
    {" #slides_trt:  ", &CWSimulationUserI::slides_trt, nullptr},
    {" #de_sets:     ", &CWSimulationUserI::de_sets, nullptr},
    {" de_set_size:  ", &CWSimulationUserI::de_set_size, nullptr},
    {"       alpha:  ", nullptr, &CWSimulationUserI::alpha},
    {"    mean_ctrl: ", nullptr, &CWSimulationUserI::mean_ctrl},
    {"     str_ctrl: ", nullptr, &CWSimulationUserI::str_ctrl},
    {"    corr_ctrl: ", nullptr, &CWSimulationUserI::corr_ctrl},
    {"     mean_trt: ", nullptr, &CWSimulationUserI::mean_trt},
    {"mean_diff_trt: ", nullptr, &CWSimulationUserI::mean_diff_trt},
    {"      std_trt: ", nullptr, &CWSimulationUserI::std_trt},
    {"     corr_trt: ", nullptr, &CWSimulationUserI::corr_trt},
    {"        seed1: ", &CWSimulationUserI::seed1, nullptr},
    {"        seed2: ", &CWSimulationUserI::seed2, nullptr},
    {"        seed3: ", &CWSimulationUserI::seed3, nullptr},
    {"        seed4: ", &CWSimulationUserI::seed4, nullptr},
};

std::string Trimmed(const char* label)
{
    // Turns " #slides_trt:  " into "#slides_trt:". The label must contain a character other than a
    // space, or substr would throw.
    const std::string text(label);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string SlidesAboveTheCeiling(int value, const char* other, int otherValue)
{
    // Widened before the addition, as the sum of two ints may not fit an int.
    const long long slides = static_cast<long long>(value) + otherValue;
    return "is " + std::to_string(value) + ": with " + other + " " + std::to_string(otherValue) + " the slides are " +
           std::to_string(slides) + ", above the ceiling of " + std::to_string(kMaxParameterCount);
}

bool SlidesAbove(int a, int b) { return static_cast<long long>(a) + b > kMaxParameterCount; }

// The ceiling of a whole field (0: none): #genes on its own, the slides of
// the two groups together (they make the slides of every simulated data set).
int CeilingOf(int CWSimulationUserI::*whole)
{
    // Gives each slide count the full ceiling on its own; that their sum stays below it is tested
    // separately with SlidesAbove.
    const bool slides = whole == &CWSimulationUserI::slides_ctrl || whole == &CWSimulationUserI::slides_trt;
    return whole == &CWSimulationUserI::genes || slides ? kMaxParameterCount : 0;
}

// A whole value within its ceiling.
bool ReadWhole(CWParameterReader& reader, CWSimulationUserI& ui, int CWSimulationUserI::*whole,
               const std::string& label)
{
    // Works on a copy, so a refused value never reaches ui.
    int value = ui.*whole;
    if (!reader.Whole(value, label, CeilingOf(whole))) return false;
    // The sum is tested only at the second group. At slides_ctrl the value of slides_trt is still
    // the old one, and a pair that fits could be refused because of it.
    if (whole == &CWSimulationUserI::slides_trt && SlidesAbove(ui.slides_ctrl, value)) {
        reader.Refuse(label, SlidesAboveTheCeiling(value, "#slides_ctrl", ui.slides_ctrl));
        return false;
    }
    ui.*whole = value;
    return true;
}

// The label without '#' and colon: "simulations", "de_set_size".
std::string NameOf(const std::string& label)
{
    // A name without '#' and colon passes through unchanged, so "#genes:" and "genes" both become
    // "genes".
    std::string name = !label.empty() && label[0] == '#' ? label.substr(1) : label;
    if (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

}  // namespace

// These values stand for each field that a parameter file does not reach. They plant 3 * 4 = 12
// genes among 1000.
CWSimulationUserI::CWSimulationUserI()
    : simulations(10000),
      genes(1000),
      slides_ctrl(10),
      slides_trt(10),
      de_sets(3),
      de_set_size(4),
      alpha(0.05),
      mean_ctrl(1.0),
      str_ctrl(0.5),
      corr_ctrl(0.8),
      mean_trt(3.0),
      mean_diff_trt(1.0),
      std_trt(0.5),
      corr_trt(0.8),
      seed1(12),
      seed2(34),
      seed3(56),
      seed4(78),
      fieldsRead(0)
{
}

std::vector<std::string> CWSimulationUserI::Problems() const
{
    std::vector<std::string> lines;
    // Lines collected here are warnings: Check passes them on without refusing the run.
    if (simulations < 0)
        lines.push_back("\"#simulations:\" is " + std::to_string(simulations) +
                        "; no data set is simulated, as with 0");
    const auto deviation = [&lines](const char* label, double value) {
        // Written as a negation so that a value that is not a number also leaves without a line.
        if (!(value < 0.0)) return;
        std::ostringstream os;
        os << "\"" << label << "\" is " << value << "; a standard deviation is at least 0: the deviates are drawn "
           << "mirrored, from the same distribution as with " << -value;
        lines.push_back(os.str());
    };
    deviation("str_ctrl:", str_ctrl);
    deviation("std_trt:", std_trt);
    return lines;
}

CWValueCheck CWSimulationUserI::Check(bool seedsUsed) const
{
    CWValueCheck check;
    const auto none = [&check](const char* name, const char* group) {
        check.refusal = std::string("\"#") + name + ":\" is 0; the search compares the " + group +
                        " slides with the others, so each group takes at least 1 slide";
        check.fields = {name};
    };
    // The first reason found is the only one reported: with both groups at 0 the refusal names
    // slides_ctrl, and the seeds are not examined.
    if (slides_ctrl == 0) {
        none("slides_ctrl", "control");
    } else if (slides_trt == 0) {
        none("slides_trt", "treatment");
    } else if (seedsUsed) {
        // An empty string means the seeds are accepted; otherwise all four are named, as they are
        // judged together.
        check.refusal = SeedRefusal(seed1, seed2, seed3, seed4);
        if (!check.refusal.empty()) check.fields = {"seed1", "seed2", "seed3", "seed4"};
    }
    if (!check.refusal.empty()) return check;  // a refused run reports only why
    check.warnings = Problems();
    if (seedsUsed)
        for (const std::string& warning : SeedWarnings(seed1, seed2, seed3, seed4)) check.warnings.push_back(warning);
    return check;
}

void CWSimulationUserI::ForEachValue(const std::function<void(int&)>& whole, const std::function<void(double&)>& real)
{
    // The callbacks receive references to the members, so they can change the values as well as
    // read them, in table order.
    for (const Field& field : kFields) {
        if (field.whole) whole(this->*field.whole);
        if (field.real) real(this->*field.real);
    }
}

std::vector<std::string> CWSimulationUserI::Names()
{
    std::vector<std::string> names;
    for (const Field& field : kFields) names.push_back(NameOf(Trimmed(field.label)));
    return names;
}

std::string CWSimulationUserI::Set(const std::string& name, const std::string& value)
{
    for (const Field& field : kFields) {
        const std::string label = Trimmed(field.label);
        // Both sides go through NameOf, so the caller may give the bare name or the label as
        // written in the file.
        if (NameOf(label) != NameOf(name)) continue;
        if (field.real) return SetRealField(this->*field.real, label, value);
        // The copy is stored only after the ceiling and the sum have been passed; on a refusal the
        // field keeps its value.
        int v = this->*field.whole;
        const std::string refused = SetWholeField(v, label, value, CeilingOf(field.whole));
        if (!refused.empty()) return refused;
        // Unlike reading a file, setting one value leaves the other group in force, so both
        // directions are tested. To exchange a small and a very large group, lower the large one
        // first.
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
    // Kept for the case below in which slides_ctrl is read and only later found not to fit.
    const int slidesCtrlBefore = ui.slides_ctrl;
    int slidesCtrlLine = 0;
    for (const Field& field : kFields) {
        const std::string label = Trimmed(field.label);
        // The value is read only if its label matched, so a wrong or missing label cannot shift
        // values into other fields.
        const bool read = reader.Label(label) && (field.whole ? ReadWhole(reader, ui, field.whole, label)
                                                              : reader.Real(ui.*field.real, label));
        if (!read) break;
        // Noted now because the reader may have moved on by the time a refusal has to point to
        // this line.
        if (field.whole == &CWSimulationUserI::slides_ctrl) slidesCtrlLine = reader.Line();
        ++ui.fieldsRead;
    }
    // A file that ends after #slides_ctrl leaves #slides_trt as it was; the
    // two are still the slides of every data set. The refused value goes.
    if (ui.notes.refusal.empty() && ui.fieldsRead == 3 && SlidesAbove(ui.slides_ctrl, ui.slides_trt)) {
        // Three fields read means that slides_ctrl was the last one, so ReadWhole never stored a
        // new slides_trt or tested the sum.
        reader.Refuse("#slides_ctrl:", SlidesAboveTheCeiling(ui.slides_ctrl, "#slides_trt (not read)", ui.slides_trt),
                      slidesCtrlLine);
        ui.slides_ctrl = slidesCtrlBefore;
        // Back to simulations and genes, so that the count again covers only fields whose values
        // were kept.
        ui.fieldsRead = 2;
    }
    reader.Finish();
    return is;
}

std::ostream& operator<<(std::ostream& os, const CWSimulationUserI& ui)
{
    bool first = true;
    for (const Field& field : kFields) {
        // The break goes before each field but the first, so the echo ends without one. Labels are
        // written untrimmed, which lines up the values after 15 characters.
        if (!first) os << "\r\n";
        first = false;
        os << field.label;
        if (field.whole)
            os << ui.*field.whole;
        else
            os << ui.*field.real;
    }
    return os;
}
