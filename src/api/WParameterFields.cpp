/*
 * Gives the search and simulation parameter records one interface by field name: listing, setting,
 * reading out, and turning files into records and back. The work is done by templates over the
 * record type, and the public methods merely pick the type. FieldNames ties each name to a value
 * by position, so a record's Names and ForEachValue must run in the same order. A new value passes
 * typed checks here and then the record's own Set.
 */
#include "api/WParameterFields.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "api/WApiError.h"
#include "data/WParameterSetting.h"
#include "report/WTsvWriter.h"

namespace {

// The name a field has in TITLE_run.json, from the name its setter takes.
std::string JsonName(std::string name)
{
    // Replaces the first occurrence only and leaves a name without the pattern as it is.
    const auto replace = [&name](const std::string& from, const std::string& to) {
        const std::size_t at = name.find(from);
        if (at != std::string::npos) name.replace(at, from.size(), to);
    };
    replace("/start", "_per_start");
    replace("con._events", "con_events");
    return name;
}

// A field's setter name, JSON name and kind, in the file's order. Record is
// CWBrantUserI or CWSimulationUserI; increments are the one list.
struct FieldName {
    std::string setName;
    std::string jsonName;
    CWParameterField::Kind kind;
};

// A default record is visited just to learn whether each value is an int or a double. The
// increments list has a name but takes no entry from kinds, so k stands still there: names a,
// stage2_increments, b with kinds Whole, Real give Whole, RealList, Real. With fewer values than
// names, at() throws instead of reading past the end.
template <class Record>
std::vector<FieldName> FieldNames()
{
    Record record;
    std::vector<CWParameterField::Kind> kinds;
    record.ForEachValue([&](int&) { kinds.push_back(CWParameterField::Whole); },
                        [&](double&) { kinds.push_back(CWParameterField::Real); });
    std::vector<FieldName> names;
    std::size_t k = 0;
    for (const std::string& name : Record::Names()) {
        if (name == "stage2_increments") {
            names.push_back({name, name, CWParameterField::RealList});
            continue;
        }
        names.push_back({name, JsonName(name), kinds.at(k++)});
    }
    return names;
}

template <class Record>
std::vector<std::pair<std::string, std::vector<double>>> AllValues(const Record& given)
{
    // A copy is visited because the visitors take non-const references. Ints become doubles
    // without loss.
    Record record = given;
    std::vector<double> flat;
    record.ForEachValue([&](int& v) { flat.push_back(v); }, [&](double& v) { flat.push_back(v); });
    std::vector<std::pair<std::string, std::vector<double>>> values;
    std::size_t k = 0;
    for (const FieldName& field : FieldNames<Record>()) {
        if (field.kind == CWParameterField::RealList) {
            std::vector<double> list;
            // The list member is touched only for CWBrantUserI; for the other record this branch
            // is discarded at compile time, so the member need not exist there. The list is
            // indexed from 1.
            if constexpr (std::is_same_v<Record, CWBrantUserI>)
                for (int j = 1; j <= given.stage2_increments.GetSize(); ++j) list.push_back(given.stage2_increments[j]);
            values.emplace_back(field.jsonName, list);
        } else {
            // The braces make a vector holding this one value; parentheses would make one of that
            // length.
            values.emplace_back(field.jsonName, std::vector<double>{flat.at(k++)});
        }
    }
    return values;
}

// AllValues walks the same FieldNames list, so index k means the same field in both vectors.
template <class Record>
std::vector<CWParameterField> Fields(const std::string& fileName)
{
    const Record defaults;
    std::vector<CWParameterField> fields;
    const auto values = AllValues(defaults);
    const std::vector<FieldName> names = FieldNames<Record>();
    for (std::size_t k = 0; k < names.size(); ++k) {
        CWParameterField field;
        field.name = names[k].jsonName;
        field.kind = names[k].kind;
        field.defaults = values[k].second;
        field.help = "\"" + names[k].setName + ":\" of " + fileName;
        fields.push_back(field);
    }
    return fields;
}

// NaN is spelled out here so that SetField can show a missing value in its message before refusing
// it.
std::string ValueText(double value)
{
    if (std::isnan(value)) return "NaN";
    return CWTsvWriter::NumberText(value);
}

// The typed checks, then the record's own setter with the value's text.
template <class Record>
std::string SetField(Record& record, const std::string& name, const std::vector<double>& values)
{
    // Returns an empty string on success and otherwise the refusal text, with the record
    // unchanged. Names are accepted in either spelling, and the loop runs to its end because
    // UnknownName needs the full list of known names.
    const std::vector<FieldName> names = FieldNames<Record>();
    const FieldName* field = nullptr;
    std::vector<std::string> known;
    for (const FieldName& f : names) {
        known.push_back(f.jsonName);
        if (f.jsonName == name || f.setName == name) field = &f;
    }
    if (!field) return UnknownName(name, known);
    const std::string& shown = field->jsonName;
    // Only the list field may take several values, or none, in which case Set receives an empty
    // text.
    if (field->kind != CWParameterField::RealList && values.size() != 1)
        return shown + ": takes one value, found " + std::to_string(values.size());
    std::string text;
    for (const double v : values) {
        const std::string prefix = shown + " = " + ValueText(v) + ": ";
        if (std::isnan(v)) return prefix + "a missing value (NA or NaN)";
        if (field->kind == CWParameterField::Whole) {
            // 3.0 passes as whole, 2.5 does not; infinities are stopped here too.
            if (!std::isfinite(v) || v != std::floor(v)) return prefix + "not a whole number";
            // Must precede the cast below, as converting a double that the integer type cannot
            // hold is undefined. 2147483648 is refused with a 32-bit int.
            if (v < INT_MIN || v > INT_MAX) return prefix + "outside the range of whole numbers (int)";
            text = std::to_string(static_cast<long long>(v));
        } else {
            if (!std::isfinite(v)) return prefix + "not a finite number";
            // Reached with text only in a list, whose values are joined by commas into the single
            // text that Set takes.
            if (!text.empty()) text += ',';
            text += ValueText(v);
        }
    }
    // Set works on a copy, so a refusal leaves the caller's record untouched even if Set had
    // already altered something.
    Record changed = record;
    const std::string refused = changed.Set(field->setName, text);
    if (!refused.empty()) {
        // A list is shown as c(...) unless it holds exactly one value; an empty one appears as
        // c().
        const std::string shownValues = values.size() == 1 ? ValueText(values[0]) : "c(" + text + ")";
        return shown + " = " + shownValues + ": " + refused;
    }
    record = changed;
    return "";
}

template <class Record>
Record ReadFile(const std::string& fileName, std::vector<std::string>* warnings)
{
    std::ifstream in(fileName);
    if (!in) throw CWApiError("orvex: " + fileName + ": no such file");
    Record record;
    in >> record;
    // The record itself carries the outcome of the reading, so its refusal is checked before
    // anything is returned and becomes an exception naming the file.
    if (!record.Refusal().empty()) throw CWApiError("orvex: " + fileName + ": " + record.Refusal());
    // Warnings are added after whatever the vector already holds; with a null pointer they are
    // dropped.
    if (warnings)
        for (const std::string& warning : record.Warnings()) warnings->push_back("orvex: " + fileName + ": " + warning);
    return record;
}

template <class Record>
std::string FileText(const Record& record)
{
    std::ostringstream out;
    out << record;
    return out.str();
}

}  // namespace

const char* CWParameterField::KindName(Kind kind)
{
    switch (kind) {
    case Whole:
        return "whole";
    case Real:
        return "real";
    case RealList:
        return "real_list";
    }
    // Reached only by a value outside the enumerators, which is then named "real".
    return "real";
}

// The file name goes only into the help texts; no file is opened, and the defaults come from a
// freshly built record.
std::vector<CWParameterField> CWParameterFields::SearchFields() { return Fields<CWBrantUserI>("TITLE_UI.txt"); }

std::vector<CWParameterField> CWParameterFields::SimulationFields()
{
    return Fields<CWSimulationUserI>("TITLE_simu_UI.txt");
}

// A refused value is reported through the returned text, whereas ReadSearchFile reports a refused
// file by throwing CWApiError.
std::string CWParameterFields::SetSearchField(CWBrantUserI& parameters, const std::string& name,
                                              const std::vector<double>& values)
{
    return SetField(parameters, name, values);
}

std::string CWParameterFields::SetSimulationField(CWSimulationUserI& parameters, const std::string& name,
                                                  const std::vector<double>& values)
{
    return SetField(parameters, name, values);
}

std::vector<std::pair<std::string, std::vector<double>>> CWParameterFields::SearchValues(const CWBrantUserI& parameters)
{
    return AllValues(parameters);
}

std::vector<std::pair<std::string, std::vector<double>>> CWParameterFields::SimulationValues(
    const CWSimulationUserI& parameters)
{
    return AllValues(parameters);
}

CWBrantUserI CWParameterFields::ReadSearchFile(const std::string& fileName, std::vector<std::string>* warnings)
{
    return ReadFile<CWBrantUserI>(fileName, warnings);
}

CWSimulationUserI CWParameterFields::ReadSimulationFile(const std::string& fileName, std::vector<std::string>* warnings)
{
    return ReadFile<CWSimulationUserI>(fileName, warnings);
}

// The text comes from the record's own output operator, the counterpart of the input operator that
// ReadFile uses.
std::string CWParameterFields::SearchFileText(const CWBrantUserI& parameters) { return FileText(parameters); }

std::string CWParameterFields::SimulationFileText(const CWSimulationUserI& parameters) { return FileText(parameters); }
