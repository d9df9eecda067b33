#ifndef ORVEX_DATA_WPARAMETERROW_H
#define ORVEX_DATA_WPARAMETERROW_H

#include <sstream>
#include <string>

// A label or a name without a leading '#' and a final colon
// ("#simulations:" and "simulations" give "simulations").
std::string ParameterSettingName(std::string text);

// One field of a parameter record, as the record's table lists it in the
// order of its file. The one table serves the file's reader and writer, the
// command line's settings, the run record, the bindings' fields and the
// check of docs/parameters.md.
template <class Record>
struct CWParameterRow {
    // The label as the file's reader expects it ("stage1_searches/start:",
    // "#simulations:"); a leading '#' is ignored when labels are compared.
    const char* label;
    // The name in TITLE_run.json and in the bindings ("stage1_searches_per_start").
    const char* name;
    // What the record's writer puts before the value (nullptr: the label
    // right-aligned in 24 columns and a blank).
    const char* echo;
    // Where the value lives: an int or a double member; neither for the one
    // list of values (the search's stage2_increments).
    int Record::*whole;
    double Record::*real;
    // The classic default (a list: the default of every element).
    double defaultValue;
    // The largest value taken (0: none): the counts that size a run's storage.
    int ceiling;
    // What the field sets and the values it takes, in words.
    const char* help;

    // The label without '#' and colon: the name --set and --simulation-set take.
    std::string SettingName() const { return ParameterSettingName(label); }
};

// The plain form of a parameter file, as orvex params writes it: one
// "label: value" line per field in the order of the table, the label
// without '#', "\n" line ends; `list(out)` writes the values of the list
// field, each after a blank. It reads back as the same parameters.
template <class Record, class ListWriter>
std::string PlainParameterText(const Record& record, ListWriter list)
{
    std::ostringstream out;
    for (const auto& row : Record::Fields()) {
        out << row.SettingName() << ':';
        if (row.whole)
            out << ' ' << record.*row.whole;
        else if (row.real)
            out << ' ' << record.*row.real;
        else
            list(out);
        out << '\n';
    }
    return out.str();
}

#endif
