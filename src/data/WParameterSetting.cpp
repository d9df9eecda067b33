/*
 * Takes single values given as text by the rules of the parameter-file reader, and builds the
 * messages that tell where a value came from or which names exist. SetWholeField and SetRealField
 * run a CWParameterReader over a string stream and return its refusal, or an empty string once the
 * value is stored. SourceOf cuts the settings with SplitSetting to find the one that names a
 * field.
 */
#include "data/WParameterSetting.h"

#include <sstream>

#include "data/WMicroArray.h"
#include "data/WParameterReader.h"
#include "support/WClosestNames.h"

namespace {

// The reader would take "3" from "3 4" and leave the rest unread. Empty text would be an early end
// with no refusal, and the empty message would pass for success, so both are caught before the
// reader runs.
bool IsOneToken(const std::string& text)
{
    if (text.empty()) return false;
    for (const char c : text)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return false;
    return true;
}

// The reader's refusal starts with the line of the token, which a value of
// the command line does not have.
std::string WithoutLine(const std::string& refusal)
{
    const std::string prefix = "line 1: ";
    return refusal.compare(0, prefix.size(), prefix) == 0 ? refusal.substr(prefix.size()) : refusal;
}

std::string Named(const std::string& label, int index)
{
    return "\"" + label + "\"" + (index > 0 ? " value " + std::to_string(index) : std::string());
}

}  // namespace

bool SplitSetting(const std::string& setting, std::string& name, std::string& value)
{
    const std::size_t equals = setting.find('=');
    // Only the name must not be empty: "sets=" splits into "sets" and an empty value, which the
    // field setters then refuse.
    if (equals == std::string::npos || equals == 0) return false;
    name = setting.substr(0, equals);
    value = setting.substr(equals + 1);
    return true;
}

std::string SetWholeField(int& value, const std::string& label, const std::string& text, int ceiling)
{
    if (!IsOneToken(text)) return Named(label, 0) + " takes a whole number, found " + QuotedToken(text);
    std::istringstream in(text);
    CWParameterNotes notes;
    CWParameterReader reader(in, notes);
    int v = value;
    if (!reader.Whole(v, label, ceiling)) return WithoutLine(notes.refusal);
    value = v;
    return "";
}

std::string SetRealField(double& value, const std::string& label, const std::string& text, int index)
{
    if (!IsOneToken(text)) return Named(label, index) + " takes a number, found " + QuotedToken(text);
    std::istringstream in(text);
    CWParameterNotes notes;
    CWParameterReader reader(in, notes);
    double v = value;
    if (!reader.Real(v, label, index)) return WithoutLine(notes.refusal);
    value = v;
    return "";
}

std::string SourceOf(const std::vector<std::string>& names, const std::vector<std::string>& settings,
                     const std::string& option, const std::string& fileName)
{
    const auto bare = [](const std::string& name) { return !name.empty() && name[0] == '#' ? name.substr(1) : name; };
    // Settings are applied in order and a later one overwrites an earlier one, so the search runs
    // from the back.
    for (auto at = settings.rbegin(); at != settings.rend(); ++at) {
        std::string name;
        std::string value;
        if (!SplitSetting(*at, name, value)) continue;
        for (const std::string& wanted : names)
            if (bare(name) == bare(wanted)) return option + " " + *at;
    }
    return fileName;
}

std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

std::string UnknownName(const std::string& name, const std::vector<std::string>& names)
{
    return "unknown name \"" + name + "\"" + DidYouMean(name, names) + "; the names are " + JoinedNames(names);
}
