#include "parallel/WCheckpoint.h"

#include <cstdio>
#include <new>
#include <sstream>
#include <string_view>

#include "parallel/WStateCodec.h"
#include "support/WAtomicFile.h"
#include "support/WException.h"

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

namespace {

// The checkpoint's text, line by line.
class Lines {
public:
    explicit Lines(std::string_view text) : text(text) {}

    // The next line without its end; false when no whole line is left.
    bool Next(std::string_view& line)
    {
        const std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) return false;
        line = text.substr(position, end - position);
        position = end + 1;
        return true;
    }
    // The next line is `name`, a blank and its value.
    bool Field(const char* name, std::string& value)
    {
        std::string_view line;
        const std::string_view key = name;
        if (!Next(line) || line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
            return false;
        value = std::string(line.substr(key.size() + 1));
        return true;
    }
    // The next count bytes, which need not end a line.
    bool Bytes(std::size_t count, std::string& bytes)
    {
        if (count > Remaining()) return false;
        bytes = std::string(text.substr(position, count));
        position += count;
        return true;
    }
    std::size_t Remaining() const { return text.size() - position; }
    std::string_view Rest() const { return text.substr(position); }

private:
    std::string_view text;
    std::size_t position = 0;
};

// A count as the writer writes it: decimal digits, at most 18 of them.
bool Count(const std::string& text, long long& value)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoll(text);
    return true;
}

const char* const kNotOurs = "not a checkpoint that orvex wrote";

}  // namespace

bool CWCheckpoint::Parse(const std::string& text, const CWRunIdentity& expected, Saved& saved, std::string& error)
{
    Lines lines(text);
    std::string_view line;
    CWRunIdentity found;
    std::string tasks, committed;
    if (!lines.Next(line) || line != kMagic || !lines.Field("kind", found.kind) ||
        !lines.Field("layout", found.layout) || !lines.Field("data", found.data) ||
        !lines.Field("parameters", found.parameters) || !lines.Field("tasks", tasks) ||
        !lines.Field("committed", committed) || !Count(tasks, found.tasks)) {
        error = kNotOurs;
        return false;
    }
    const std::string differs = expected.Differs(found);
    if (!differs.empty()) {
        error = "the checkpoint is of a run with other " + differs + "; --restart removes it and starts anew";
        return false;
    }
    const bool study = found.kind == "study";
    const std::string what = study ? " simulations" : " permutations";
    // A checkpoint is written once a task is committed.
    if (!Count(committed, saved.committed) || saved.committed < 1 || saved.committed > found.tasks) {
        error = "committed is \"" + committed.substr(0, 24) + "\", not a count of 1 to " + std::to_string(found.tasks) +
                what;
        return false;
    }

    // The outcomes of the committed permutations (a study keeps none), each a
    // blank and 16 digits: their count is checked against the bytes left
    // before anything is sized by it.
    std::string_view outcomes;
    if (!lines.Next(outcomes) || outcomes.substr(0, 9) != "outcomes ") {
        error = kNotOurs;
        return false;
    }
    outcomes.remove_prefix(9);
    const std::size_t blank = outcomes.find(' ');
    long long count = 0;
    if (!Count(std::string(outcomes.substr(0, blank)), count)) {
        error = "outcomes: the count is not a number";
        return false;
    }
    const long long wanted = study ? 0 : saved.committed;
    if (count != wanted) {
        error = "outcomes: " + std::to_string(count) + " of them, where " + std::to_string(saved.committed) + what +
                " are committed" + (study ? " (a study keeps none)" : "");
        return false;
    }
    const std::string_view values = blank == std::string_view::npos ? std::string_view() : outcomes.substr(blank);
    if (values.size() != static_cast<std::size_t>(count) * 17) {
        error = "outcomes: " + std::to_string(count) +
                " declared, but the line does not hold that many, each a blank and 16 hexadecimal digits";
        return false;
    }
    saved.outcomes.assign(static_cast<std::size_t>(count), 0.0);
    for (std::size_t k = 0; k < saved.outcomes.size(); ++k)
        if (values[17 * k] != ' ' ||
            !CWStateCodec::Double(std::string(values.substr(17 * k + 1, 16)), saved.outcomes[k])) {
            error = "outcomes: outcome " + std::to_string(k + 1) + " cannot be read";
            return false;
        }

    // The lines of the last committed task, when they were not known to be
    // written: they begin with its number.
    if (!lines.Next(line)) {
        error = "the checkpoint is cut short";
        return false;
    }
    if (line.substr(0, 6) == "lines ") {
        long long length = 0;
        if (!Count(std::string(line.substr(6)), length) ||
            static_cast<unsigned long long>(length) > lines.Remaining() ||
            !lines.Bytes(static_cast<std::size_t>(length), saved.pendingLines) || !lines.Next(line)) {
            error = "the checkpoint is cut short";
            return false;
        }
        const std::string head =
            (study ? "Simulation # " : "   Permutation #  ") + std::to_string(saved.committed) + "\n";
        if (saved.pendingLines.compare(0, head.size(), head) != 0) {
            error = "lines: not the lines of" + std::string(study ? " simulation " : " permutation ") +
                    std::to_string(saved.committed);
            return false;
        }
        saved.linesPending = true;
    }
    if (line != "state") {
        error = kNotOurs;
        return false;
    }
    const std::string_view rest = lines.Rest();
    if (rest.size() < 4 || rest.substr(rest.size() - 4) != "end\n") {
        error = "the checkpoint is cut short";
        return false;
    }
    saved.state = std::string(rest.substr(0, rest.size() - 4));
    // The per-task layout of an analysis goes on from the outcomes alone.
    if (!study && found.layout == "per-task" && !CWStateCodec::Input(saved.state).AtEnd()) {
        error = "state: a per-task analysis keeps none";
        return false;
    }
    return true;
}

bool CWCheckpoint::Load(const std::string& fileName, const CWRunIdentity& expected, Saved& saved, std::string& error)
{
    try {
        std::string text;
        if (!ReadWholeFile(fileName, text)) {
            error = "there is no checkpoint to resume from";
            return false;
        }
        return Parse(text, expected, saved, error);
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to read it";
        return false;
    }
}

bool CWCheckpoint::ReadState(const Saved& saved, CWSSimulation* evaluation, CWRandomStream* stream,
                             CWBrantSearch* search, std::string& error)
{
    CWStateCodec::Input in(saved.state);
    try {
        if ((evaluation && !CWStateCodec::Read(in, *evaluation, saved.committed)) ||
            (stream && !CWStateCodec::Read(in, *stream)) ||
            (search && !CWStateCodec::Read(in, *search, saved.committed))) {
            error = "state: " + in.Error();
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to read its state";
        return false;
    } catch (const CWException& e) {
        // The arrays report so what storage they cannot obtain.
        error = "state: " + e.GetMessage();
        return false;
    }
    if (!in.AtEnd()) {
        error = "state: something follows the state of the run";
        return false;
    }
    return true;
}
