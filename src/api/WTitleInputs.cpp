/*
 * Reads the files of a title once into memory, then parses, digests and analyses those same bytes,
 * so that the recorded digests match what the run used. Read collects the texts and lays the
 * command-line settings over the parameter files; Give passes the data on to a search; Load does
 * both.
 */
#include "api/WTitleInputs.h"

#include <exception>
#include <filesystem>
#include <sstream>

#include "data/WParameterReader.h"
#include "data/WParameterSetting.h"
#include "search/WBrantSearch.h"
#include "search/WSearch.h"
#include "support/WInputFile.h"
#include "support/WSha256.h"

namespace {

// Leaves one of three states: no such file (exists false), bytes held (read true), or a file that
// exists but could not be read, with the exception, if one was thrown, kept in failure. Nothing is
// thrown here, so one bad file does not keep the others from being read.
CWInputText ReadText(const std::string& fileName)
{
    CWInputText input;
    std::error_code error;
    input.exists = std::filesystem::exists(fileName, error);
    if (!input.exists) return input;
    try {
        input.read = CWInputFile::Read(fileName, input.text);
    } catch (...) {
        input.failure = std::current_exception();
    }
    return input;
}

// A parameter file's record as read from its bytes (empty: no such file).
template <class Record>
std::optional<Record> Parsed(const CWInputText& input)
{
    if (!input.read) return std::nullopt;
    Record record;
    ReadParameterText(input.text, std::string(), record);
    return record;
}

void Digest(CWRunInputs& inputs, const std::string& fileName, const CWInputText& input)
{
    std::error_code error;
    // Something other than a regular file, such as a pipe, may have been read but gets no digest
    // entry.
    if (input.read && std::filesystem::is_regular_file(fileName, error))
        inputs.digests.emplace_back(fileName, Sha256Hex(input.text));
}

}  // namespace

CWRunInputs CWTitleInputs::Read(const std::string& title, int mode, const std::vector<std::string>& sets,
                                const std::vector<std::string>& simulationSets)
{
    CWRunInputs inputs;
    const std::string uiName = title + "_UI.txt";
    if (mode == 1) {
        const std::string simulationName = title + "_simu_UI.txt";
        const CWInputText simulation = ReadText(simulationName);
        const CWInputText search = ReadText(uiName);
        inputs.simulationFile = Parsed<CWSimulationUserI>(simulation);
        inputs.simulationFailure = simulation.failure;
        inputs.searchFile = Parsed<CWBrantUserI>(search);
        inputs.searchFailure = search.failure;
        Digest(inputs, simulationName, simulation);
        Digest(inputs, uiName, search);
    } else {
        inputs.data = ReadText(title + ".marr");
        const CWInputText search = ReadText(uiName);
        inputs.samples = ReadText(title + ".samples.tsv");
        inputs.genes = ReadText(title + ".genes.tsv");
        inputs.importRecord = ReadText(title + ".import.json");
        inputs.searchFile = Parsed<CWBrantUserI>(search);
        inputs.searchFailure = search.failure;
        // Taken whenever the data were read, even where Digest below skips them for not being a
        // regular file.
        if (inputs.data.read) inputs.dataSha256 = Sha256Hex(inputs.data.text);
        Digest(inputs, title + ".marr", inputs.data);
        Digest(inputs, uiName, search);
        Digest(inputs, title + ".samples.tsv", inputs.samples);
        Digest(inputs, title + ".genes.tsv", inputs.genes);
        Digest(inputs, title + ".import.json", inputs.importRecord);
    }
    // The file's values go in first and the settings after them, so a --set wins over the file.
    // searchFile itself stays as read.
    if (inputs.searchFile) inputs.search = *inputs.searchFile;
    ApplySettings(inputs.search, sets, "--set");
    if (inputs.simulationFile) inputs.simulation = *inputs.simulationFile;
    ApplySettings(inputs.simulation, simulationSets, "--simulation-set");
    return inputs;
}

void CWTitleInputs::Give(CWSearch& search, const CWRunInputs& inputs, const std::string& title, int mode)
{
    // The search gets the file's record without the --set values; those are in inputs.search only.
    if (auto* brant = dynamic_cast<CWBrantSearch*>(&search)) brant->UseParameterFile(inputs.searchFile);
    if (inputs.data.exists && !inputs.data.read) {
        // Something of that name whose bytes cannot be read (a folder): the
        // reader says so as it says it of a file it cannot read.
        std::istringstream unreadable;
        unreadable.setstate(std::ios::badbit);
        search.ReadData(unreadable, title.c_str(), mode);
    } else {
        // A null text tells the search that there is no data file, which differs from a file that
        // is empty.
        search.ReadData(inputs.data.read ? &inputs.data.text : nullptr, title.c_str(), mode);
    }
}

CWRunInputs CWTitleInputs::Load(CWSearch& search, const std::string& title, int mode,
                                const std::vector<std::string>& sets, const std::vector<std::string>& simulationSets)
{
    // Read is given 0 whatever the mode, so the data file and its companions are loaded even for
    // mode 1; the real mode goes to the search alone.
    CWRunInputs inputs = Read(title, 0, sets, simulationSets);
    Give(search, inputs, title, mode);
    return inputs;
}
