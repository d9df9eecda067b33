#include "parallel/WCheckpoint.h"

#include <cstdio>
#include <iterator>
#include <sstream>

#include "parallel/WStateCodec.h"
#include "support/WAtomicFile.h"

namespace {

const char* const kMagic = "orvex-checkpoint 1";

}  // namespace

std::string CWRunIdentity::Differs(const CWRunIdentity& other) const
{
    if (kind != other.kind) return "the kind of run (" + other.kind + ", not " + kind + ")";
    if (layout != other.layout) return "the layout (--streams " + other.layout + ", not " + layout + ")";
    if (data != other.data) return kind == "study" ? "the simulation parameters" : "the data file";
    if (parameters != other.parameters) return "the search parameters or seeds";
    if (tasks != other.tasks) return kind == "study" ? "the number of simulations" : "the number of permutations";
    return std::string();
}

CWCheckpoint::CWCheckpoint(std::string name, CWRunIdentity id) : fileName(std::move(name)), identity(std::move(id)) {}

void CWCheckpoint::Continue(const Saved& saved)
{
    outcomes = saved.outcomes;
    committed = saved.committed;
    lastState = saved.state;
}

void CWCheckpoint::LinesPending(long long task, const std::string& lines)
{
    pendingTask = task;
    pendingLines = lines;
}

void CWCheckpoint::LinesWritten(long long task)
{
    if (task != pendingTask && !(pendingTask == 0 && task == committed)) return;
    pendingTask = 0;
    pendingLines.clear();
    WriteWithState(lastState);
}

void CWCheckpoint::PermutationDone(const CWSearch& search, int permutation, double outcome)
{
    (void)search;
    // A resumed run counting what it has already: nothing new to keep.
    if (permutation <= committed) return;
    outcomes.resize(static_cast<std::size_t>(permutation - 1));
    outcomes.push_back(outcome);
    committed = permutation;
    Write();
}

void CWCheckpoint::AnalysisDone(const CWSearch& search)
{
    (void)search;
    std::remove(fileName.c_str());
}

void CWCheckpoint::SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested)
{
    (void)tested;
    if (simulation <= committed) return;
    committed = simulation;
    std::ostringstream os;
    CWStateCodec::Write(os, evaluation);
    summary = os.str();
    Write();
}

void CWCheckpoint::StudyDone(const CWSSimulation& evaluation)
{
    (void)evaluation;
    std::remove(fileName.c_str());
}

void CWCheckpoint::Write()
{
    std::ostringstream state;
    state << summary;
    if (stateWriter) stateWriter(state);
    lastState = state.str();
    WriteWithState(lastState);
}

void CWCheckpoint::WriteWithState(const std::string& state)
{
    std::ostringstream os;
    os << kMagic << '\n'
       << "kind " << identity.kind << '\n'
       << "layout " << identity.layout << '\n'
       << "data " << identity.data << '\n'
       << "parameters " << identity.parameters << '\n'
       << "tasks " << identity.tasks << '\n'
       << "committed " << committed << '\n'
       << "outcomes " << outcomes.size();
    for (const double x : outcomes) os << ' ' << CWStateCodec::Double(x);
    os << '\n';
    // The lines of the last committed task, until they are written.
    if (pendingTask == committed && pendingTask > 0) os << "lines " << pendingLines.size() << '\n' << pendingLines;
    os << "state\n" << state << "end\n";
    WriteWholeFile(fileName, os.str());
}

bool CWCheckpoint::Load(const std::string& fileName, const CWRunIdentity& expected, Saved& saved, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(fileName, text)) {
        error = "there is no checkpoint to resume from";
        return false;
    }
    std::istringstream is(text);
    std::string line;
    CWRunIdentity found;
    std::string word;
    const auto field = [&](const char* name, std::string& value) {
        if (!std::getline(is, line) || line.rfind(std::string(name) + " ", 0) != 0) return false;
        value = line.substr(std::string(name).size() + 1);
        return true;
    };
    std::string tasks, committed;
    if (!std::getline(is, line) || line != kMagic || !field("kind", found.kind) || !field("layout", found.layout) ||
        !field("data", found.data) || !field("parameters", found.parameters) || !field("tasks", tasks) ||
        !field("committed", committed)) {
        error = "not a checkpoint that orvex wrote";
        return false;
    }
    found.tasks = std::atoll(tasks.c_str());
    saved.committed = std::atoll(committed.c_str());
    const std::string differs = expected.Differs(found);
    if (!differs.empty()) {
        error = "the checkpoint is of a run with other " + differs + "; --restart removes it and starts anew";
        return false;
    }
    std::size_t count = 0;
    if (!(is >> word) || word != "outcomes" || !(is >> count) || count > static_cast<std::size_t>(found.tasks)) {
        error = "not a checkpoint that orvex wrote";
        return false;
    }
    saved.outcomes.assign(count, 0.0);
    for (double& x : saved.outcomes)
        if (!(is >> word) || !CWStateCodec::Double(word, x)) {
            error = "not a checkpoint that orvex wrote (an outcome cannot be read)";
            return false;
        }
    std::getline(is, line);
    if (!std::getline(is, line)) line.clear();
    if (line.rfind("lines ", 0) == 0) {
        const std::string size = line.substr(6);
        const bool digits =
            !size.empty() && size.size() <= 9 && size.find_first_not_of("0123456789") == std::string::npos;
        const std::size_t length = digits ? static_cast<std::size_t>(std::stoul(size)) : 0;
        if (length > text.size()) {
            error = "the checkpoint is cut short";
            return false;
        }
        saved.pendingLines.assign(length, '\0');
        if (!digits || !is.read(saved.pendingLines.data(), static_cast<std::streamsize>(length)) ||
            !std::getline(is, line)) {
            error = "the checkpoint is cut short";
            return false;
        }
        saved.linesPending = true;
    }
    if (line != "state") {
        error = "not a checkpoint that orvex wrote";
        return false;
    }
    const std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    if (rest.size() < 4 || rest.compare(rest.size() - 4, 4, "end\n") != 0) {
        error = "the checkpoint is cut short";
        return false;
    }
    saved.state = rest.substr(0, rest.size() - 4);
    if (saved.committed < 0 || saved.committed > found.tasks) {
        error = "not a checkpoint that orvex wrote";
        return false;
    }
    return true;
}
