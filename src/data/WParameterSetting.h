#ifndef ORVEX_DATA_WPARAMETERSETTING_H
#define ORVEX_DATA_WPARAMETERSETTING_H

#include <string>
#include <vector>

// One field of a parameter record set from the command line (NAME=VALUE).
// The value is taken by the rules of the parameter files (CWParameterReader):
// the same numbers are accepted and refused, with the same messages, but
// without a line.

// Splits at the first '='; false when there is none or the name is empty.
bool SplitSetting(const std::string& setting, std::string& name, std::string& value);

// Each returns "" when the value is taken (and stored), else what is wrong,
// e.g. `"sets:" takes a whole number, found "3.7"`. `label` is the field's
// label as the file spells it. A value that is empty or holds white space is
// refused: it is one token of the file.
std::string SetWholeField(int& value, const std::string& label, const std::string& text, int ceiling = 0);
std::string SetRealField(double& value, const std::string& label, const std::string& text, int index = 0);

// Applies NAME=VALUE settings in order through record.Set(name, value).
// Returns "" when every one is taken, else `OPTION NAME=VALUE: what is wrong`
// for the first that is not (those before it stay applied).
template <class Record>
std::string ApplySettings(Record& record, const std::vector<std::string>& settings, const std::string& option)
{
    for (const std::string& setting : settings) {
        std::string name;
        std::string value;
        if (!SplitSetting(setting, name, value)) return option + " " + setting + ": takes NAME=VALUE";
        const std::string refused = record.Set(name, value);
        if (!refused.empty()) return option + " " + setting + ": " + refused;
    }
    return "";
}

// Where the value of a field among `names` (without colon; a leading '#' is
// ignored on both sides) came from, as a message starts: "OPTION NAME=VALUE"
// for the last of `settings` that names one of them, else `fileName`.
std::string SourceOf(const std::vector<std::string>& names, const std::vector<std::string>& settings,
                     const std::string& option, const std::string& fileName);

// "a, b, c": the names a refusal of an unknown name lists.
std::string JoinedNames(const std::vector<std::string>& names);

// The refusal of a name that is not among `names`: the closest names first,
// then all of them.
std::string UnknownName(const std::string& name, const std::vector<std::string>& names);

#endif
