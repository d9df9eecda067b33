#ifndef ORVEX_SIMULATION_WSIMULATIONUSERI_H
#define ORVEX_SIMULATION_WSIMULATIONUSERI_H

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "data/WParameterReader.h"
#include "data/WParameterRow.h"

// The simulation study's parameters, named after the labels of its file. The
// record does not print: the last extraction leaves what it found for the
// caller to report.
class CWSimulationUserI {
public:
    CWSimulationUserI();

    // Values the last extraction stored (0..18); 0 also for a stream that
    // delivered nothing, such as a file that did not open.
    int FieldsRead() const { return fieldsRead; }
    bool ValuesRead() const { return fieldsRead > 0; }
    // Label of the first field not read (as the echo spells it, blanks
    // trimmed, e.g. "#simulations:"); empty when all 18 were read.
    const std::string& FirstUnreadField() const { return notes.firstUnread; }
    // The value the last extraction refused, e.g. `line 2: "#genes:" takes a
    // whole number, found "1e3"`; empty when every value found was taken.
    const std::string& Refusal() const { return notes.refusal; }
    // Labels other than the expected ones and an early end.
    const std::vector<std::string>& Warnings() const { return notes.warnings; }
    // Values the study takes although they are not what they stand for, each
    // naming the field: a negative #simulations (none is run, as with 0),
    // and a standard deviation below 0 (str_ctrl, std_trt: the deviates are
    // drawn mirrored, from the distribution of its absolute value).
    std::vector<std::string> Problems() const;
    // The values as a study uses them. Refused: a group of 0 slides, which
    // leaves the search nothing to compare (negative counts are refused where
    // the data sets are made); with `seedsUsed` (the study seeds its
    // generator with these seeds, as the single layout does), seeds that
    // leave the generator's table all zeros. Warned about: the Problems, then
    // with `seedsUsed` the seeds outside the generator's ranges.
    CWValueCheck Check(bool seedsUsed) const;

    // Sets the field named by its label without the colon, with or without
    // the leading '#' ("simulations", "#genes", "de_set_size"), the value
    // taken as the file's reader takes it (the ceilings of #genes and of the
    // slides included). Returns "" when the value is taken, else what is
    // wrong (the record is then unchanged).
    std::string Set(const std::string& name, const std::string& value);
    // The names Set takes (without '#'), in the file's order.
    static std::vector<std::string> Names();
    // Every field in the file's order: its label, run-record name, echo,
    // value, default, ceiling and meaning. The reader, the writer and Set go by it.
    static std::span<const CWParameterRow<CWSimulationUserI>> Fields();
    // Calls whole on every int field and real on every double field, in the file's order.
    void ForEachValue(const std::function<void(int&)>& whole, const std::function<void(double&)>& real);

    int simulations;
    int genes;
    int slides_ctrl;
    int slides_trt;
    int de_sets;
    int de_set_size;
    double alpha;
    double mean_ctrl;
    double str_ctrl;
    double corr_ctrl;
    double mean_trt;
    double mean_diff_trt;
    double std_trt;
    double corr_trt;
    int seed1;
    int seed2;
    int seed3;
    int seed4;

private:
    friend std::istream& operator>>(std::istream& is, CWSimulationUserI& ui);
    int fieldsRead;
    CWParameterNotes notes;
};

// 18 label/value pairs in the order of the fields; a label other than the
// expected one (a leading '#' aside) is a warning, its value is taken by
// position. A value is taken when `>>` reads its whole token; one that is
// not, #genes above kMaxParameterCount, or #slides_ctrl + #slides_trt above
// it (also when the file ends before #slides_trt), is the refusal. Reading stops there or at the end of the file (a
// warning then names the first field not read); that field and every later
// one keep their values, and the stream's failbit is set.
std::istream& operator>>(std::istream& is, CWSimulationUserI& ui);

// One "label value" line per field, 15-character labels, "\r\n" between the
// lines and none after the last; reads back as a parameter file.
std::ostream& operator<<(std::ostream& os, const CWSimulationUserI& ui);

// The plain form, as orvex params --simulation writes it
// (PlainParameterText): "label: value" lines, the labels without '#'.
std::string PlainText(const CWSimulationUserI& ui);

#endif
