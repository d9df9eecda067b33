/*
 * Presents the search and simulation parameter records to callers as named, typed fields. Each
 * record's Fields() table drives the work: a row gives the name, label, help and a pointer to the
 * member holding the value, so listing, reading out and setting walk the same rows. The templates
 * are written once for both records, and the public methods at the end pick the record type and
 * the file name. Setting goes from doubles to text: typed checks come first, then the record's own
 * Set judges the text, so the rules of the classic file have the last word.
 */
#include "api/WParameterFields.h"

#include <climits>
#include <cmath>
#include <sstream>
#include <type_traits>

#include "api/WApiError.h"
#include "data/WParameterSetting.h"
#include "report/WTsvWriter.h"

namespace {

// A row marks its kind by which member pointer it carries: whole, else real, and with neither set
// it is the list field. AllValues tests the pointers in the same order, so kind and values agree.
template <class Record>
CWParameterField::Kind KindOf(const CWParameterRow<Record>& row)
{
    if (row.whole) return CWParameterField::Whole;
    return row.real ? CWParameterField::Real : CWParameterField::RealList;
}

// The values of the list field (the search's increments; a study has none).
template <class Record>
std::vector<double> ListValues(const Record& record)
{
    std::vector<double> list;
    // The test is made at compile time because the simulation record need not have a
    // stage2_increments member; for it the list stays empty. The increments are indexed from 1.
    if constexpr (std::is_same_v<Record, CWBrantUserI>)
        for (int j = 1; j <= record.stage2_increments.GetSize(); ++j) list.push_back(record.stage2_increments[j]);
    return list;
}

template <class Record>
std::vector<std::pair<std::string, std::vector<double>>> AllValues(const Record& record)
{
    std::vector<std::pair<std::string, std::vector<double>>> values;
    for (const auto& row : Record::Fields()) {
        if (row.whole)
            values.emplace_back(row.name, std::vector<double>{static_cast<double>(record.*row.whole)});
        else if (row.real)
            values.emplace_back(row.name, std::vector<double>{record.*row.real});
        else
            values.emplace_back(row.name, ListValues(record));
    }
    return values;
}

template <class Record>
std::vector<CWParameterField> Fields(const std::string& fileName)
{
    // The defaults are the values of a freshly constructed record, so they are not kept in a
    // second place that could drift from it.
    const Record defaults;
    std::vector<CWParameterField> fields;
    const auto values = AllValues(defaults);
    std::size_t k = 0;
    for (const auto& row : Record::Fields()) {
        CWParameterField field;
        field.name = row.name;
        field.kind = KindOf(row);
        // AllValues gives one entry per row in table order, so k steps through both in parallel;
        // skipping a row in either loop would shift the defaults to the wrong fields.
        field.defaults = values[k++].second;
        field.help = std::string(row.help) + " (\"" + row.label + "\" of " + fileName + ")";
        fields.push_back(field);
    }
    return fields;
}

std::string ValueText(double value)
{
    if (std::isnan(value)) return "NaN";
    return CWTsvWriter::NumberText(value);
}

// The typed checks, then the record's own setter with the value's text.
template <class Record>
std::string SetField(Record& record, const std::string& name, const std::vector<double>& values)
{
    const CWParameterRow<Record>* field = nullptr;
    std::vector<std::string> known;
    for (const auto& f : Record::Fields()) {
        known.push_back(f.name);
        // Either name selects the field. The loop runs on after a match, and known then holds the
        // full list of names for the refusal of an unknown one.
        if (f.name == name || f.SettingName() == name) field = &f;
    }
    if (!field) return UnknownName(name, known);
    const std::string shown = field->name;
    const CWParameterField::Kind kind = KindOf(*field);
    // The count for a list is not checked here: it depends on the record's current number of sets,
    // so it is left to Set below.
    if (kind != CWParameterField::RealList && values.size() != 1)
        return shown + ": takes one value, found " + std::to_string(values.size());
    std::string text;
    for (const double v : values) {
        const std::string prefix = shown + " = " + ValueText(v) + ": ";
        // NaN is tested first because it is unequal to itself and would otherwise be reported as
        // not a whole number.
        if (std::isnan(v)) return prefix + "a missing value (NA or NaN)";
        if (kind == CWParameterField::Whole) {
            // The finite test is needed as well as floor: infinity equals its own floor. 2.5 has
            // floor 2 and is refused.
            if (!std::isfinite(v) || v != std::floor(v)) return prefix + "not a whole number";
            // Checked before the conversion to an integer; 3000000000 is whole but above INT_MAX,
            // 2147483647.
            if (v < INT_MIN || v > INT_MAX) return prefix + "outside the range of whole numbers (int)";
            text = std::to_string(static_cast<long long>(v));
        } else {
            if (!std::isfinite(v)) return prefix + "not a finite number";
            if (!text.empty()) text += ',';
            text += ValueText(v);
        }
    }
    // Set works on a copy, and the record is assigned only once the text is taken, so a refusal
    // cannot leave it half changed.
    Record changed = record;
    const std::string refused = changed.Set(field->SettingName(), text);
    if (!refused.empty()) {
        const std::string shownValues = values.size() == 1 ? ValueText(values[0]) : "c(" + text + ")";
        return shown + " = " + shownValues + ": " + refused;
    }
    record = changed;
    return "";
}

template <class Record>
Record ReadFile(const std::string& fileName, std::vector<std::string>* warnings)
{
    Record record;
    const CWParameterFileRead read = ReadParameterFile(fileName, record);
    if (!read.found) throw CWApiError("orvex: " + fileName + ": no such file");
    if (!read.refusal.empty()) throw CWApiError(read.refusal);
    // Warnings are appended, so a caller can gather those of several files in one vector; a null
    // pointer drops them.
    if (warnings) warnings->insert(warnings->end(), read.warnings.begin(), read.warnings.end());
    return record;
}

// The echo is the record's own `<<`, the plain form its PlainText.
template <class Record>
std::string FileText(const Record& record, CWParameterFields::Form form)
{
    if (form == CWParameterFields::Form::Plain) return PlainText(record);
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
    return "real";
}

std::vector<CWParameterField> CWParameterFields::SearchFields() { return Fields<CWBrantUserI>("TITLE_UI.txt"); }

std::vector<CWParameterField> CWParameterFields::SimulationFields()
{
    return Fields<CWSimulationUserI>("TITLE_simu_UI.txt");
}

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

std::string CWParameterFields::SearchFileText(const CWBrantUserI& parameters, Form form)
{
    return FileText(parameters, form);
}

std::string CWParameterFields::SimulationFileText(const CWSimulationUserI& parameters, Form form)
{
    return FileText(parameters, form);
}
