#include "api/WFileRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "api/WAnalysisRun.h"
#include "api/WDesignCheck.h"
#include "api/WRunGuard.h"
#include "api/WStudyRun.h"
#include "api/WTitleFiles.h"
#include "api/WTitleInputs.h"
#include "data/WMicroArray.h"
#include "data/WParameterSetting.h"
#include "parallel/WCheckpoint.h"
#include "parallel/WPerTaskRun.h"
#include "parallel/WShard.h"
#include "parallel/WShardRun.h"
#include "parallel/WStateCodec.h"
#include "parallel/WTaskSeeds.h"
#include "report/WReportObservers.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "search/WRunObserver.h"
#include "simulation/WNormalMicroArray4.h"
#include "simulation/WSSimulation.h"
#include "simulation/WSimulationUserI.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WAtomicFile.h"
#include "support/WException.h"
#include "support/WInputFile.h"
#include "support/WOutput.h"
#include "support/WStop.h"
#include "support/WTaskCapture.h"
#include "support/WWorkerPool.h"

namespace {

// The simulation writes its data sets as TITLE.marr; a file of that name
// that it did not write itself (the user's own data) is never replaced.
bool MayOverwriteWithSimulatedData(const std::string& dataName)
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(dataName, error))) return true;
    std::ifstream in = CWInputFile::Open(dataName, std::ios::binary);
    if (in && std::filesystem::is_regular_file(dataName, error) && IsMatrixInsertionLayout(in)) return true;
    Messages() << "orvex: " << dataName
               << ": not a data set that a simulation wrote; the simulation would overwrite it, so it is left as it "
                  "is and nothing is run (move it away or use another title)"
               << std::endl;
    return false;
}

// TITLE_UI.txt as the analyses of a study take it: the file, then --set.
struct StudySearchParameters {
    bool found = false;
    CWBrantUserI record;
    std::string refusal;  // the whole message, empty when the values are taken
};

StudySearchParameters TakeStudySearchParameters(const std::string& uiName, const std::optional<CWBrantUserI>& asRead,
                                                const std::vector<std::string>& settings, int genes)
{
    StudySearchParameters p;
    if (!asRead) return p;
    p.found = true;
    p.record = *asRead;
    if (!p.record.Refusal().empty()) {
        p.refusal = "orvex: " + uiName + ": " + p.record.Refusal();
        return p;
    }
    const std::string refused = ApplySettings(p.record, settings, "--set");
    if (!refused.empty()) {
        p.refusal = "orvex: " + refused;
        return p;
    }
    // A study seeds its generator with the seeds of its own file.
    const CWValueCheck check = p.record.Check(genes, false);
    if (!check.refusal.empty())
        p.refusal = "orvex: " + SourceOf(check.fields, settings, "--set", uiName) + ": " + check.refusal;
    return p;
}

std::string LayoutName(const CWFileRunOptions& options) { return CWRunSettings::LayoutName(options.layout); }

// The per-task layout gives every task seeds of its own only up to
// kDistinctTaskSeeds tasks; false, after the message, for more. `label` is
// the field's as its file spells it, `name` the name --set gives it.
bool WithinDistinctTaskSeeds(long long tasks, const std::string& label, const std::string& name,
                             const std::vector<std::string>& settings, const std::string& option,
                             const std::string& fileName, const CWFileRunOptions& options)
{
    if (options.layout != CWLayout::PerTask || tasks <= kDistinctTaskSeeds) return true;
    Messages() << "orvex: " << SourceOf({name}, settings, option, fileName) << ": \"" << label << "\" is " << tasks
               << ", above the " << kDistinctTaskSeeds << " " << name
               << " to which --streams per-task gives seeds of their own (later ones would repeat the seeds of "
                  "earlier ones): run at most that many, or use --streams single"
               << std::endl;
    return false;
}

// The checkpoint beside a run: a plain run refuses to start beside one,
// --restart removes it with its log, --resume takes it (when it is of this run and
// readState takes its state, before anything is written). False, after the
// message, when the run must not start.
bool TakeCheckpoint(const std::string& name, const CWFileRunOptions& options, const CWRunIdentity& identity,
                    CWCheckpoint::Saved& saved,
                    const std::function<bool(const CWCheckpoint::Saved&, std::string&)>& readState)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(name, error);
    if (exists && !std::filesystem::is_regular_file(name, error)) {
        Messages() << "orvex: " << name
                   << (std::filesystem::is_directory(name, error) ? ": a folder of that name"
                                                                  : ": something not a file")
                   << " is in the way of the checkpoint; it is left as it is and nothing is run (move it away)"
                   << std::endl;
        return false;
    }
    if (options.restart) {
        CWCheckpoint::Remove(name);
        return true;
    }
    if (options.resume) {
        std::string why;
        if (!CWCheckpoint::Load(name, identity, saved, why)) {
            Messages() << "orvex: " << why << std::endl;  // it names the checkpoint or its log
            return false;
        }
        if (readState(saved, why)) return true;
        Messages() << "orvex: " << name << ": " << why << std::endl;
        return false;
    }
    if (!exists) return true;
    Messages() << "orvex: " << name
               << ": a stopped run left this checkpoint, and the reports beside it are partial; --resume goes on "
                  "from it, --restart removes it and starts anew"
               << std::endl;
    return false;
}

std::string ShardName(const std::string& title, const CWFileRunOptions& options)
{
    return CWTitleFiles::ShardName(title, options.tasksFirst, options.tasksLast);
}

// A shard's header fields; false, after the message, for a range the run
// cannot have or a layout without shards (a refusal of the command line).
bool ShardOf(const CWFileRunOptions& options, const CWRunIdentity& identity, CWShard& shard)
{
    if (options.layout != CWLayout::PerTask) {
        Messages() << "orvex: --tasks runs a shard of the per-task layout only; add --streams per-task" << std::endl;
        return false;
    }
    if (options.resume || options.restart) {
        Messages() << "orvex: --tasks keeps no checkpoint: a stopped shard is run again" << std::endl;
        return false;
    }
    if (options.tasksLast > identity.tasks) {
        Messages() << "orvex: --tasks " << options.tasksFirst << "-" << options.tasksLast << ": the run has only "
                   << identity.tasks << (identity.kind == "study" ? " simulations" : " permutations") << std::endl;
        return false;
    }
    shard.identity = identity;
    shard.first = options.tasksFirst;
    shard.last = options.tasksLast;
    return true;
}

// A stopped shard: nothing of it is written, as it keeps no checkpoint.
int ShardStopped(const std::string& title, const CWFileRunOptions& options)
{
    Messages() << "orvex: stopped by " << StopSignalName() << "; the shard --tasks " << options.tasksFirst << "-"
               << options.tasksLast << " keeps no checkpoint, so " << ShardName(title, options)
               << " is not written: run the same command again" << std::endl;
    return StopSignal() == SIGTERM ? 143 : 130;
}

// The lines of the last task a stopped run committed, when it was stopped
// before it knew them written.
void WritePendingLines(CWCheckpoint& checkpoint, const CWCheckpoint::Saved& saved)
{
    if (!saved.linesPending) return;
    Out() << saved.pendingLines << std::flush;
    if (ClassicOutFailure() == 0) checkpoint.LinesWritten(saved.committed);
}

// What standard output's refusal (its errno) is, in the user's words.
std::string OutputFailure(int error)
{
    if (error == EPIPE) return "standard output was closed (the program reading it ended)";
    return std::string("standard output cannot be written (") + std::strerror(error) + ")";
}

// A failure that ends the run (a file that cannot be written, its message
// said) after the checkpoint holds tasks: what it keeps, and that --resume
// goes on from there, or, with every task committed, writes the final files
// again without running any task again.
void SayWhatIsKept(const CWCheckpoint& checkpoint, long long tasks, const char* what)
{
    const long long kept = checkpoint.Kept();
    if (kept <= 0) return;
    Messages() << "orvex: " << checkpoint.FileName() << " is kept and holds ";
    if (kept >= tasks)
        Messages() << "all " << tasks << " " << what
                   << ": once the files can be written, the same command with --resume writes the final files "
                      "again without running any of them again"
                   << std::endl;
    else
        Messages() << kept << " of " << tasks << " " << what
                   << ": once the files can be written, the same command with --resume goes on from there" << std::endl;
}

// The end of a run whose every file is written: the checkpoint goes, unless
// standard output refused the last task's lines, which it then keeps for
// --resume (status 1).
int Finished(CWCheckpoint& checkpoint, long long tasks, const char* what)
{
    if (ClassicOutFailure() == 0) {
        checkpoint.Finish();
        return 0;
    }
    Messages() << "orvex: " << OutputFailure(ClassicOutFailure()) << "; the files of all " << tasks << " " << what
               << " are written, and " << checkpoint.FileName()
               << " is kept with the lines of the last that did not get through: the same command with --resume "
                  "writes them"
               << std::endl;
    return 1;
}

// Where a stopped run got to, and how to go on. Those who keep records hear
// of it first: the tables and the page of what is committed are written,
// and a progress line left open is ended, so that this message starts a
// line of its own. A stop before the first commit left no checkpoint, and a
// plain run starts over.
// Standard output that refuses text stops the run as a signal does, with
// status 1; the lines it refused stay in the checkpoint.
int Stopped(IWRunObserver& observers, const CWSearch* search, const CWCheckpoint& checkpoint, long long tasks,
            const char* what)
{
    const long long committed = checkpoint.Kept();
    try {
        observers.Stopped(committed, search);
    } catch (const CWFatalStop&) {
        // A record that cannot be written is named; the stop is still told.
    }
    const int output = ClassicOutFailure();
    if (output != 0)
        Messages() << "orvex: " << OutputFailure(output) << ", so the run stopped";
    else
        Messages() << "orvex: stopped by " << StopSignalName();
    if (committed > 0)
        Messages() << " after " << committed << " of " << tasks << " " << what << "; " << checkpoint.FileName()
                   << " holds them" << (output != 0 ? ", with the lines of the last that did not get through" : "")
                   << ": the same command with --resume goes on from there" << std::endl;
    else
        Messages() << " before the first of " << tasks << " " << what
                   << " was committed: nothing is kept to go on from, and the same command starts the run over"
                   << std::endl;
    if (output != 0) return 1;
    return StopSignal() == SIGTERM ? 143 : 130;
}

// Where a finished run's page is, unless the run is quiet.
void SayWhereThePageIs(const std::string& page, const CWFileRunOptions& options)
{
    if (!options.quiet) Messages() << "orvex: HTML report: " << page << std::endl;
}

int RunAnalysis(CWBrantSearch& search, const std::string& title, const CWFileRunOptions& options,
                const CWRunInputs& inputs, CWRunObservers& observers)
{
    CWTitleInputs::Give(search, inputs, title, options.mode);
    if (!WithinDistinctTaskSeeds(search.GetPermutations(), "permutations:", "permutations", options.sets, "--set",
                                 title + "_UI.txt", options))
        return 1;
    // What the in-memory runs refuse, said here too; the classic run goes on.
    const auto [labelA, labelB] = CWAnalysisRecords::GroupLabels(search, inputs.samples);
    for (const std::string& line : CWDesignCheck::Refusals(search.GetGenes(), search.GetSlidesA(), search.GetSlidesB(),
                                                           search.Parameters(), labelA, labelB, false))
        Messages() << line << '\n';
    for (const std::string& warning : CWAnalysisRecords::DataWarnings(search, search.Parameters(), inputs))
        Messages() << warning << '\n';
    const CWRunIdentity identity{CWRunIdentity::AnalysisKind(options.mode), LayoutName(options), inputs.dataSha256,
                                 EchoHash(search.Parameters()), search.GetPermutations()};
    if (options.tasksFirst > 0) {
        CWShard shard;
        if (!ShardOf(options, identity, shard)) return 2;
        // The merge writes the title's reports beside the shards: their names must fit too.
        if (!CanWriteAll({ShardName(title, options), title + "_permutation.txt"})) return 1;
        const CWBrantUserI& p = search.Parameters();
        shard.seeds = {p.seed1, p.seed2, p.seed3, p.seed4};
        shard.parameterLines = EchoLines(p);
        search.SetSeeds();
        try {
            RunAnalysisShard(search, options.threads, shard);
        } catch (const CWStopped&) {
            return ShardStopped(title, options);
        }
        WriteWholeFile(ShardName(title, options), shard.Text());
        return 0;
    }
    CWCheckpoint::Saved saved;
    CWRandomStream resumed = CurrentStream();
    const auto readState = [&](const CWCheckpoint::Saved& s, std::string& why) {
        if (options.layout == CWLayout::PerTask) return true;  // the outcomes are all it needs
        search.CreatePointers();                               // the objects; their state comes from the checkpoint
        return CWCheckpoint::ReadState(s, nullptr, &resumed, &search, why);
    };
    if (!TakeCheckpoint(title + "_checkpoint", options, identity, saved, readState)) return 1;
    if (!CanWriteAll(
            {title + "_Original.txt", title + "_permutation.txt", title + "_Report.txt", title + "_checkpoint",
             title + "_sets.tsv", title + "_set_genes.tsv", title + "_null.tsv", title + "_run.json", title + ".html"},
            {CWCheckpoint::LogName(title + "_checkpoint")}))
        return 1;
    auto owned = std::make_unique<CWCheckpoint>(title + "_checkpoint", identity);
    CWCheckpoint& checkpoint = *owned;
    checkpoint.Continue(saved);
    WritePendingLines(checkpoint, saved);
    observers.AddFirst(std::move(owned));
    if (saved.committed > 0) observers.Resumed(saved.committed);
    search.SetObserver(&observers);
    search.SetSeeds();
    if (options.layout != CWLayout::PerTask) {
        // The generator and the whole search state after each permutation.
        checkpoint.SetStateWriter([&search](std::ostream& os) {
            CWStateCodec::Write(os, CurrentStream());
            CWStateCodec::Write(os, search);
        });
    }
    CWAnalysisResume resume;
    resume.committed = saved.committed;
    resume.outcomes = saved.outcomes;
    resume.stream = &resumed;
    // The checkpoint stays until the final report, the tables, the page and
    // the run record are written.
    try {
        CWAnalysisRun::Search(search, options.layout == CWLayout::PerTask, options.threads, observers, resume,
                              options.distributor, inputs.data.text);
        search.Save();
    } catch (const CWStopped&) {
        return Stopped(observers, &search, checkpoint, search.GetPermutations(), "permutations");
    } catch (const CWFatalStop&) {
        SayWhatIsKept(checkpoint, search.GetPermutations(), "permutations");
        throw;
    }
    const int status = Finished(checkpoint, search.GetPermutations(), "permutations");
    if (status == 0) SayWhereThePageIs(title + ".html", options);
    return status;
}

// A per-task study or a shard takes the search parameters once for all its
// analyses, with the reports each analysis's reading gives: a missing file,
// warnings, values the search cannot use.
bool UseStudySearchParameters(const std::string& title, int genes, const StudySearchParameters& p)
{
    const std::string uiName = title + "_UI.txt";
    if (!p.found) {
        Out() << "No such file: " << uiName << std::endl;
        Messages() << MissingSearchParametersLine(title) << std::endl;
        return false;
    }
    const std::string prefix = "orvex: " + uiName + ": ";
    for (const std::string& warning : p.record.Warnings()) Messages() << prefix << warning << '\n';
    for (const std::string& warning : p.record.Check(genes, false).warnings) Messages() << prefix << warning << '\n';
    return true;
}

void RunOneSimulation(CWBrantSearch& search, const std::string& title, int i, CWNormalMicroArray4& generator,
                      CWSSimulation& evaluation, IWRunObserver& observer);

int RunSimulation(CWBrantSearch& search, const std::string& title, const CWFileRunOptions& options,
                  const CWRunInputs& inputs, CWRunObservers& observers)
{
    // A resumed study's output goes on from its first simulation not yet
    // committed; a shard writes nothing but its task file.
    if (!options.resume && options.tasksFirst == 0) Out() << "Simulating .... " << std::endl;

    CWSimulationUserI ui;
    const std::string uiName = title + "_simu_UI.txt";
    const std::string dataName = title + ".marr";
    const std::string reportName = title + "_report.txt";

    if (inputs.simulationFile) {
        ui = *inputs.simulationFile;
        for (const std::string& warning : ui.Warnings()) Messages() << "orvex: " << uiName << ": " << warning << '\n';
        if (!ui.Refusal().empty()) {
            Messages() << "orvex: " << uiName << ": " << ui.Refusal() << std::endl;
            return 1;
        }
    } else {
        Messages() << "orvex: " << uiName << ": no such file; the default simulation parameters (" << ui.simulations
                   << " simulations) are in use" << std::endl;
    }
    const std::string refused = ApplySettings(ui, options.simulationSets, "--simulation-set");
    if (!refused.empty()) {
        Messages() << "orvex: " << refused << std::endl;
        return 1;
    }
    // The single layout seeds the generator with these seeds; the per-task
    // layout only derives the simulations' own seeds from them. Nothing is
    // refused when nothing is to be simulated.
    const CWValueCheck check = ui.Check(options.layout != CWLayout::PerTask);
    if (!check.refusal.empty() && ui.simulations > 0) {
        Messages() << "orvex: " << SourceOf(check.fields, options.simulationSets, "--simulation-set", uiName) << ": "
                   << check.refusal << std::endl;
        return 1;
    }
    for (const std::string& warning : check.warnings) Messages() << "orvex: " << uiName << ": " << warning << '\n';

    const long long planted = static_cast<long long>(ui.de_sets) * ui.de_set_size;
    if (planted > ui.genes) {
        Messages() << "orvex: " << uiName << ": the planted genes (#de_sets x de_set_size = " << planted
                   << ") outnumber the genes (" << ui.genes << ")" << std::endl;
        return 1;
    }

    auto generator = std::make_unique<CWNormalMicroArray4>(ui.mean_ctrl, ui.str_ctrl, ui.corr_ctrl, ui.mean_trt,
                                                           ui.mean_diff_trt, ui.std_trt, ui.corr_trt, ui.de_sets,
                                                           ui.de_set_size, ui.genes, ui.slides_ctrl, ui.slides_trt);
    auto evaluation = std::make_unique<CWSSimulation>(ui.de_sets, ui.de_set_size);

    if (ui.simulations < 1) return 0;
    if (!WithinDistinctTaskSeeds(ui.simulations, "#simulations:", "simulations", options.simulationSets,
                                 "--simulation-set", uiName, options))
        return 1;
    // The analyses read TITLE_UI.txt after each data set is written; a file
    // they would refuse stops the study before the first one. A missing file
    // is reported as always, by the first analysis.
    const std::string searchName = title + "_UI.txt";
    const StudySearchParameters searchFile =
        TakeStudySearchParameters(searchName, inputs.searchFile, options.sets, ui.genes);
    if (!searchFile.refusal.empty()) {
        Messages() << searchFile.refusal << std::endl;
        return 1;
    }
    if (!MayOverwriteWithSimulatedData(dataName)) return 1;
    if (!CanWriteAll({dataName, title + "_Original.txt", title + "_permutation.txt", reportName})) return 1;
    const CWRunIdentity identity{"study", LayoutName(options), EchoHash(ui), EchoHash(searchFile.record),
                                 ui.simulations};
    if (options.tasksFirst > 0) {
        CWShard shard;
        if (!ShardOf(options, identity, shard)) return 2;
        if (!CanWriteAll({ShardName(title, options)})) return 1;
        if (!UseStudySearchParameters(title, ui.genes, searchFile)) return 1;
        shard.seeds = {ui.seed1, ui.seed2, ui.seed3, ui.seed4};
        shard.parameterLines = EchoLines(ui);
        for (const std::string& line : EchoLines(searchFile.record)) shard.parameterLines.push_back(line);
        try {
            RunStudyShard(title, ui, searchFile.record, options.threads, shard);
        } catch (const CWStopped&) {
            return ShardStopped(title, options);
        }
        WriteWholeFile(ShardName(title, options), shard.Text());
        return 0;
    }
    CWCheckpoint::Saved saved;
    CWSSimulation resumedEvaluation(ui.de_sets, ui.de_set_size);
    CWRandomStream resumedStream = CurrentStream();
    const auto readState = [&](const CWCheckpoint::Saved& s, std::string& why) {
        return CWCheckpoint::ReadState(s, &resumedEvaluation,
                                       options.layout != CWLayout::PerTask ? &resumedStream : nullptr, nullptr, why);
    };
    if (!TakeCheckpoint(title + "_checkpoint", options, identity, saved, readState)) return 1;
    if (!CanWriteAll(
            {title + "_checkpoint", title + "_simulation.tsv", title + "_simulation.html", title + "_run.json"}))
        return 1;
    auto owned = std::make_unique<CWCheckpoint>(title + "_checkpoint", identity);
    CWCheckpoint& checkpoint = *owned;
    checkpoint.Continue(saved);
    WritePendingLines(checkpoint, saved);
    if (options.layout != CWLayout::PerTask)
        checkpoint.SetStateWriter([](std::ostream& os) { CWStateCodec::Write(os, CurrentStream()); });
    // After the table and the page, which are then never behind the
    // checkpoint (a table ahead of it is read up to its count).
    observers.Add(std::move(owned));
    IWRunObserver& observer = observers;
    if (saved.committed > 0) observer.Resumed(saved.committed);

    // The checkpoint stays until the summary and the run record are written.
    try {
        if (options.layout == CWLayout::PerTask) {
            if (!UseStudySearchParameters(title, ui.genes, searchFile)) return 1;
            RunStudyPerTask(title, ui, searchFile.record, options.threads, &observer, saved.state, saved.committed, {},
                            options.distributor);
        } else {
            // Each analysis reports TITLE_UI.txt as it read it.
            search.UseParameterFile(inputs.searchFile);
            Srand(ui.seed1, ui.seed2, ui.seed3, ui.seed4);
            evaluation->Start();
            if (saved.committed > 0) {
                // The summary and the generator as they were after the last
                // committed simulation; the summary written again, as the
                // stopped run may have failed to.
                *evaluation = resumedEvaluation;
                CurrentStream() = resumedStream;
                WriteStudyReport(reportName, *evaluation);
            }
            for (int i = static_cast<int>(saved.committed) + 1; i <= ui.simulations; ++i)
                RunOneSimulation(search, title, i, *generator, *evaluation, observer);
            const std::string leftOut = CWBrantSearch::ReportsLeftOutWarning(search.GetReportsLeftOut());
            if (!leftOut.empty()) Messages() << leftOut << std::endl;
            observer.StudyDone(*evaluation);
        }
    } catch (const CWStopped&) {
        return Stopped(observers, nullptr, checkpoint, ui.simulations, "simulations");
    } catch (const CWFatalStop&) {
        SayWhatIsKept(checkpoint, ui.simulations, "simulations");
        throw;
    }
    const int status = Finished(checkpoint, ui.simulations, "simulations");
    if (status == 0) SayWhereThePageIs(title + "_simulation.html", options);
    return status;
}

void RunOneSimulation(CWBrantSearch& search, const std::string& title, int i, CWNormalMicroArray4& generator,
                      CWSSimulation& evaluation, IWRunObserver& observer)
{
    const std::string dataName = title + ".marr";
    const std::string reportName = title + "_report.txt";
    CWStudyRun::Simulation(
        search, i, generator, evaluation, observer,
        [&](const std::string& data) {
            WriteWholeFile(dataName, data);
            search.ReadData(&data, title.c_str(), 1);
        },
        [&] { WriteStudyReport(reportName, evaluation); });
}

// Those who keep records of the run beside its classic files.
std::unique_ptr<CWRunObservers> Observers(const std::string& title, const CWFileRunOptions& options,
                                          const CWRunInputs& inputs)
{
    auto observers = std::make_unique<CWRunObservers>();
    CWRunFacts facts;
    facts.commandLine = options.commandLine;
    facts.mode = options.mode;
    facts.perTask = options.layout == CWLayout::PerTask;
    facts.threads = options.threads;
    facts.ranks = options.distributor ? options.distributor->Ranks() : 1;
    facts.quiet = options.quiet;
    facts.sets = options.sets;
    facts.simulationSets = options.simulationSets;
    AddReportObservers(*observers, title, facts, inputs);
    return observers;
}

}  // namespace

int CWFileRun::Run(const CWFileRunOptions& options, CWRunContext& context)
{
    CWRunGuard guard(context);
    const std::string& title = options.title;
    // One run of the title (a shard: of its range) in its folder at a time,
    // from before the checkpoint is read to after the last file is written.
    const std::unique_ptr<CWTitleLock> lock =
        options.tasksFirst > 0 ? CWTitleFiles::LockShard(title, options.tasksFirst, options.tasksLast)
                               : CWTitleFiles::LockTitle(title);
    if (!lock->Warning().empty()) Messages() << "orvex: " << lock->Warning() << std::endl;
    if (lock->IsRefused()) {
        Errors() << "orvex: " << lock->Refusal() << std::endl;
        return 1;
    }
    // A generator of the run's own, as a fresh process has it: the
    // process's keeps the state an earlier run in it left (reseeding renews
    // only its table), so that a second run would not give what a process
    // of its own gives.
    CWRandomStream stream(12, 34, 56, 78);
    CWStreamScope streamScope(stream);
    // The one classic sequence, and every layout's search on the data as
    // labelled, scores its upcoming proposals on all the threads given.
    const std::unique_ptr<CWWorkerPool> pool = CWRunSettings::PoolFor(options.threads);
    // The run's own row budget, sized by its search (the process's default
    // serves only caches that are handed none).
    CWRowBudget budget(CWRowBudget::Sizing::BySearch);
    auto search = std::make_unique<CWBrantSearch>(budget);
    search->UseWorkerPool(pool.get());
    search->UseSettings(options.sets);
    // The inputs, each read once; what they hold wrong is reported where the
    // run comes to them.
    const CWRunInputs inputs = CWTitleInputs::Read(title, options.mode, options.sets, options.simulationSets);
    const std::unique_ptr<CWRunObservers> observers = Observers(title, options, inputs);
    if (options.mode == 1) return RunSimulation(*search, title, options, inputs, *observers);
    return RunAnalysis(*search, title, options, inputs, *observers);
}
