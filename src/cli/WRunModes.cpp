#include "cli/WRunModes.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "data/WMicroArray.h"
#include "data/WParameterSetting.h"
#include "parallel/WPerTaskRun.h"
#include "report/WReportObservers.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "simulation/WNormalMicroArray4.h"
#include "simulation/WSSimulation.h"
#include "simulation/WSimulationUserI.h"
#include "stats/WRNG.h"
#include "support/WAtomicFile.h"

namespace {

// Every file the run will write can be created where it goes: an unwritable
// folder ends the run in its first second, not after hours of search.
bool CanWriteAll(std::initializer_list<std::string> names)
{
    for (const std::string& name : names) {
        std::string reason;
        if (CanCreateFileBeside(name, &reason)) continue;
        std::cerr << "orvex: " << name << ": the file cannot be written there (" << reason << ")" << std::endl;
        return false;
    }
    return true;
}

// The simulation writes its data sets as TITLE.marr; a file of that name
// that it did not write itself (the user's own data) is never replaced.
bool MayOverwriteWithSimulatedData(const std::string& dataName)
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(dataName, error))) return true;
    std::ifstream in(dataName, std::ios::binary);
    if (in && std::filesystem::is_regular_file(dataName, error) && IsMatrixInsertionLayout(in)) return true;
    std::cerr << "orvex: " << dataName
              << ": not a data set that a simulation wrote; the simulation would overwrite it, so it is left as it "
                 "is and nothing is run (move it away or use another title)"
              << std::endl;
    return false;
}

// The analyses of a study read TITLE_UI.txt after each data set is written;
// a file they would refuse stops the study before the first one. A missing
// file is reported as always, by the first analysis.
bool SearchParametersAccepted(const std::string& uiName, const std::vector<std::string>& settings)
{
    std::ifstream in(uiName);
    if (!in) return true;
    CWBrantUserI parameters;
    in >> parameters;
    if (!parameters.Refusal().empty()) {
        std::cerr << "orvex: " << uiName << ": " << parameters.Refusal() << std::endl;
        return false;
    }
    const std::string refused = ApplySettings(parameters, settings, "--set");
    if (refused.empty()) return true;
    std::cerr << "orvex: " << refused << std::endl;
    return false;
}

int RunAnalysis(CWBrantSearch& search, const std::string& title, const CWRunOptions& options, IWRunObserver& observer)
{
    search.ReadData(title.c_str(), options.mode);
    search.SetObserver(&observer);
    if (!CanWriteAll({title + "_Original.txt", title + "_permutation.txt", title + "_Report.txt"})) return 1;
    search.SetSeeds();
    if (options.streams == CWStreams::PerTask)
        RunAnalysisPerTask(search, options.threads);
    else
        search.StartSearch();
    search.Save();
    return 0;
}

// The per-task study reads the search parameters once, with the reports of
// each analysis's reading: warnings, a refusal, values the search cannot use.
bool ReadStudySearchParameters(const std::string& uiName, int genes, CWBrantUserI& parameters,
                               const std::vector<std::string>& settings)
{
    std::ifstream in(uiName);
    if (!in) {
        std::cout << "No such file: " << uiName << std::endl;
        return false;
    }
    in >> parameters;
    const std::string prefix = "orvex: " + uiName + ": ";
    for (const std::string& warning : parameters.Warnings()) std::cerr << prefix << warning << '\n';
    if (!parameters.Refusal().empty()) {
        std::cerr << prefix << parameters.Refusal() << std::endl;
        return false;
    }
    const std::string refused = ApplySettings(parameters, settings, "--set");
    if (!refused.empty()) {
        std::cerr << "orvex: " << refused << std::endl;
        return false;
    }
    for (const std::string& problem : parameters.Problems(genes)) std::cerr << prefix << problem << '\n';
    return true;
}

int RunSimulation(CWBrantSearch& search, const std::string& title, const CWRunOptions& options, IWRunObserver& observer)
{
    std::cout << "Simulating .... " << std::endl;

    CWSimulationUserI ui;
    const std::string uiName = title + "_simu_UI.txt";
    const std::string dataName = title + ".marr";
    const std::string reportName = title + "_report.txt";

    std::ifstream in(uiName);
    if (in) {
        in >> ui;
        in.close();
        for (const std::string& warning : ui.Warnings()) std::cerr << "orvex: " << uiName << ": " << warning << '\n';
        if (!ui.Refusal().empty()) {
            std::cerr << "orvex: " << uiName << ": " << ui.Refusal() << std::endl;
            return 1;
        }
    } else {
        std::cerr << "orvex: " << uiName << ": no such file; the default simulation parameters (" << ui.simulations
                  << " simulations) are in use" << std::endl;
    }
    const std::string refused = ApplySettings(ui, options.simulationSets, "--simulation-set");
    if (!refused.empty()) {
        std::cerr << "orvex: " << refused << std::endl;
        return 1;
    }

    const long long planted = static_cast<long long>(ui.de_sets) * ui.de_set_size;
    if (planted > ui.genes) {
        std::cerr << "orvex: " << uiName << ": the planted genes (#de_sets x de_set_size = " << planted
                  << ") outnumber the genes (" << ui.genes << ")" << std::endl;
        return 1;
    }

    auto generator = std::make_unique<CWNormalMicroArray4>(ui.mean_ctrl, ui.str_ctrl, ui.corr_ctrl, ui.mean_trt,
                                                           ui.mean_diff_trt, ui.std_trt, ui.corr_trt, ui.de_sets,
                                                           ui.de_set_size, ui.genes, ui.slides_ctrl, ui.slides_trt);
    auto evaluation = std::make_unique<CWSSimulation>(ui.de_sets, ui.de_set_size);

    if (ui.simulations > 0) {
        if (!SearchParametersAccepted(title + "_UI.txt", options.sets)) return 1;
        if (!MayOverwriteWithSimulatedData(dataName)) return 1;
        if (!CanWriteAll({dataName, title + "_Original.txt", title + "_permutation.txt", reportName})) return 1;
    }

    if (options.streams == CWStreams::PerTask) {
        if (ui.simulations < 1) return 0;
        CWBrantUserI parameters;
        if (!ReadStudySearchParameters(title + "_UI.txt", ui.genes, parameters, options.sets)) return 1;
        RunStudyPerTask(title, ui, parameters, options.threads, &observer);
        return 0;
    }

    Srand(ui.seed1, ui.seed2, ui.seed3, ui.seed4);
    evaluation->Start();
    for (int i = 1; i <= ui.simulations; ++i) {
        std::cout << "Simulation # " << i << std::endl;
        generator->Realize();
        {
            std::ostringstream data;
            data << static_cast<CWMicroArray<double>&>(*generator);
            WriteWholeFile(dataName, data.str());
        }
        search.ReadData(title.c_str(), 1);
        search.StartSearch();
        search.UpdateSimulation(*evaluation);
        std::ostringstream report;
        report << "Method: Brant\r\n" << *evaluation;
        WriteWholeFile(reportName, report.str());
        observer.SimulationDone(i, *evaluation, search.GetTestedSets());
    }
    if (ui.simulations > 0) observer.StudyDone(*evaluation);
    return 0;
}

// Those who keep records of the run beside its classic files.
std::unique_ptr<CWRunObservers> Observers(const std::string& title, const CWRunOptions& options)
{
    auto observers = std::make_unique<CWRunObservers>();
    CWRunFacts facts;
    facts.commandLine = options.commandLine;
    facts.mode = options.mode;
    facts.perTask = options.streams == CWStreams::PerTask;
    facts.threads = options.threads;
    facts.quiet = options.quiet;
    facts.sets = options.sets;
    facts.simulationSets = options.simulationSets;
    AddReportObservers(*observers, title, facts);
    return observers;
}

}  // namespace

int RunMode(const std::string& title, const CWRunOptions& options)
{
    auto search = std::make_unique<CWBrantSearch>();
    search->UseSettings(options.sets);
    const std::unique_ptr<CWRunObservers> observers = Observers(title, options);
    if (options.mode == 1) return RunSimulation(*search, title, options, *observers);
    return RunAnalysis(*search, title, options, *observers);
}
