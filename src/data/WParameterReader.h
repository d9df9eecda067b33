#ifndef ORVEX_DATA_WPARAMETERREADER_H
#define ORVEX_DATA_WPARAMETERREADER_H

#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "support/WInputFile.h"

// Ceiling of the parameter values that size a run's storage (the search's
// set_size, sets, subsamples and cross_validations, the simulation's genes
// and slides): far beyond any real study, and a larger value, typed by
// mistake, would claim gigabytes before the first result.
inline constexpr int kMaxParameterCount = 1000000;

// What reading a parameter file found. `refusal` is a value that could not be
// taken (empty when none was), `warnings` the labels that differ from the
// expected ones and an early end, `firstUnread` the label of the first field
// not read (empty when every field was). Messages carry no file name.
struct CWParameterNotes {
    std::string refusal;
    std::vector<std::string> warnings;
    std::string firstUnread;

    void Clear();
};

// What a run reports of the values it is to use, the file and the settings
// applied: `refusal`, a value that would make the results meaningless (empty
// when none), about the fields named in `fields` (without colon, to tell
// whether the file or a setting gave them); `warnings`, values it goes on
// with although they are not what they stand for (none beside a refusal).
// Messages carry no file name.
struct CWValueCheck {
    std::string refusal;
    std::vector<std::string> fields;
    std::vector<std::string> warnings;
};

// Reads the label/value pairs of a parameter file in order, one token (a run
// of characters without white space, as `>>` sees them) at a time, and keeps
// the line every token starts on. A value is taken when `>>` on its token
// reads the whole token; the value is then the one `>>` gives. A value that
// cannot be taken is the refusal, and from then on nothing is read: every
// later call returns false and its field keeps its value. A label is compared
// with the expected one, a leading '#' ignored on both; a different label is
// a warning, and its value is still taken.
class CWParameterReader {
public:
    CWParameterReader(std::istream& is, CWParameterNotes& notes);

    // `label` as the file layout spells it; it names the field in messages.
    bool Label(const std::string& label);
    // The value is stored only when it is taken. A value above `ceiling`
    // (0: none) is refused.
    bool Whole(int& value, const std::string& label, int ceiling = 0);
    // `index` > 0: the index-th value of a field that takes several.
    bool Real(double& value, const std::string& label, int index = 0);

    // Refuses a value for the reason the caller tells, which follows the
    // line and the field's name ("is 7, so that ..."); `line` 0: the line of
    // the last token.
    void Refuse(const std::string& label, const std::string& reason, int line = 0);
    // The field is not read although the file goes on.
    void NotRead(const std::string& label);
    // A warning about the value just taken, after its line and field name.
    void Warn(const std::string& label, const std::string& text);

    // After the last field: an early end becomes the warning that names the
    // first field not read, and the stream's failbit is set when a field was
    // not read (the end or a refusal), as for a failed extraction.
    void Finish();

    // The line (1-based) of the last token.
    int Line() const { return tokenLine; }

private:
    bool Next(std::string& token, const std::string& what, const std::string& label);
    bool Stop(const std::string& label, const std::string& text, int at = 0);

    std::istream& is;
    CWParameterNotes& notes;
    int line;
    int tokenLine;
    bool stopped;
    std::string endedBefore;
};

// What reading a parameter file gave: whether the file opened, and its
// reader's refusal (empty when none) and warnings, each a line for standard
// error that names the file ("orvex: t_UI.txt: line 3: ...").
struct CWParameterFileRead {
    bool found = false;
    std::string refusal;
    std::vector<std::string> warnings;
};

// Reads the parameter file `fileName` into `record` (a CWBrantUserI or a
// CWSimulationUserI) with the record's `>>`; every run, merge and binding
// reads the files so, from the file or from its bytes read before. A file
// that does not open leaves the record as it was.
template <class Record>
CWParameterFileRead ReadParameterText(const std::string& text, const std::string& fileName, Record& record)
{
    CWParameterFileRead read;
    read.found = true;
    std::istringstream in(text);
    in >> record;
    const std::string prefix = "orvex: " + fileName + ": ";
    if (!record.Refusal().empty()) read.refusal = prefix + record.Refusal();
    for (const std::string& warning : record.Warnings()) read.warnings.push_back(prefix + warning);
    return read;
}

template <class Record>
CWParameterFileRead ReadParameterFile(const std::string& fileName, Record& record)
{
    std::string text;
    if (!CWInputFile::Read(fileName, text)) return {};
    return ReadParameterText(text, fileName, record);
}

#endif
