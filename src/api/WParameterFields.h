#ifndef ORVEX_API_WPARAMETERFIELDS_H
#define ORVEX_API_WPARAMETERFIELDS_H

#include <string>
#include <utility>
#include <vector>

#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"

// One parameter as a typed field, under its name in TITLE_run.json
// ("stage1_searches_per_start", "stage2_con_events", "genes", ...).
struct CWParameterField {
    enum Kind { Whole, Real, RealList };

    std::string name;
    Kind kind = Whole;
    // The classic default (RealList: one value per default set).
    std::vector<double> defaults;
    // One line: what the field sets and the values it takes, then its label
    // in the classic parameter file.
    std::string help;

    // "whole", "real" or "real_list": the kind as the bindings name it.
    static const char* KindName(Kind kind);
};

// The search parameters (CWBrantUserI) and the simulation parameters
// (CWSimulationUserI) as typed fields, for the bindings, from the records'
// field tables (CWBrantUserI::Fields(), CWSimulationUserI::Fields()).
class CWParameterFields {
public:
    // The form of a parameter file's text: the records' echo (the classic
    // layout: aligned labels, "\r\n" line ends), or the plain form that
    // orvex params writes: "label: value" lines, the label without '#'.
    // Both read back as the same parameters.
    enum class Form { Echo, Plain };

    // In the order of TITLE_run.json (the order of the classic files).
    static std::vector<CWParameterField> SearchFields();
    static std::vector<CWParameterField> SimulationFields();

    // Sets the field `name` (its TITLE_run.json name, or the name --set
    // gives it) from typed values: one value; stage2_increments takes `sets`
    // values. Returns "" when taken, else the refusal, which names the field
    // and the value, e.g. `set_size = 2.5: not a whole number`: an unknown
    // name; a count of values other than one (for stage2_increments, other
    // than `sets`); NaN (R's NA); an infinite value; for a whole-number
    // field, a value that is not whole or outside int range; then the
    // classic file's own rules for the value's text (among them: set_size,
    // sets, subsamples, cross_validations and a study's slides at most
    // 1000000, a study's #genes at most 5000000). A refused value leaves the
    // record unchanged. Setting `sets` resizes the increments as the file's
    // reader does (new ones 0.8).
    static std::string SetSearchField(CWBrantUserI& parameters, const std::string& name,
                                      const std::vector<double>& values);
    static std::string SetSimulationField(CWSimulationUserI& parameters, const std::string& name,
                                          const std::vector<double>& values);

    // The parameters as they stand, in field order (whole values as exact
    // doubles).
    static std::vector<std::pair<std::string, std::vector<double>>> SearchValues(const CWBrantUserI& parameters);
    static std::vector<std::pair<std::string, std::vector<double>>> SimulationValues(
        const CWSimulationUserI& parameters);

    // The classic parameter files (TITLE_UI.txt, TITLE_simu_UI.txt) read
    // and written by their own readers and writers. Read throws CWApiError
    // (the file and what is wrong) for a file that does not open or that the
    // reader refuses; its warnings are returned in `warnings` when given.
    static CWBrantUserI ReadSearchFile(const std::string& fileName, std::vector<std::string>* warnings = nullptr);
    static CWSimulationUserI ReadSimulationFile(const std::string& fileName,
                                                std::vector<std::string>* warnings = nullptr);
    static std::string SearchFileText(const CWBrantUserI& parameters, Form form = Form::Echo);
    static std::string SimulationFileText(const CWSimulationUserI& parameters, Form form = Form::Echo);
};

#endif
