#include "parallel/WCheckpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <random>
#include <sstream>
#include <string_view>

#include "parallel/WStateCodec.h"
#include "support/WAtomicFile.h"
#include "support/WException.h"
#include "support/WOutput.h"

namespace {

const char* const kMagic = "orvex-checkpoint 3";
const char* const kSecondMagic = "orvex-checkpoint 2";
const char* const kEarlierMagic = "orvex-checkpoint 1";
const char* const kLogMagic = "orvex-outcomes 2";
const char* const kEarlierLogMagic = "orvex-outcomes 1";
// A record of the log: the run's id, a blank, the task in 10 digits, a
// blank, 16 hexadecimal digits and a line end; one of the earlier form: the
// 16 digits and the line end.
const std::size_t kRunDigits = 16;
const std::size_t kTaskDigits = 10;
const std::size_t kRecord = kRunDigits + 1 + kTaskDigits + 1 + 16 + 1;
const std::size_t kEarlierRecord = 17;
// The lines of the log's header before its records.
const long long kLogHeaderLines = 7;

// Removes name unless a folder (or nothing) is in its place.
void RemoveFile(const std::string& name)
{
    struct stat status;
    if (::lstat(name.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) ::unlink(name.c_str());
}

// Writes all of bytes at offset, going on after a short write; false, with
// errno set, when the file takes no more.
bool WriteAt(int fd, std::string_view bytes, off_t offset)
{
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// Flushed to the device; a device that flushes nothing (EINVAL, EROFS) is taken as such.
bool Flushed(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS; }

bool IsHex(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A run's id: 64 random bits, or, without a source of them, the clock's and
// the process's.
std::string NewRunId()
{
    std::uint64_t bits = 0;
    try {
        std::random_device device;
        bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
                   0x9e3779b97f4a7c15ULL ^
               static_cast<std::uint64_t>(::getpid());
    }
    char text[kRunDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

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

std::string CWRunIdentity::AnalysisKind(int mode) { return "analysis " + std::to_string(mode); }

bool CWRunIdentity::AnalysisMode(const std::string& kind, int& mode)
{
    const std::string prefix = "analysis ";
    if (kind.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string number = kind.substr(prefix.size());
    const char* const end = number.data() + number.size();
    const auto [stop, status] = std::from_chars(number.data(), end, mode);
    return !number.empty() && status == std::errc() && stop == end && mode != 1 && AnalysisKind(mode) == kind;
}

CWCheckpoint::CWCheckpoint(std::string name, CWRunIdentity id)
    : fileName(std::move(name)),
      identity(std::move(id)),
      run(NewRunId())
{
}

CWCheckpoint::~CWCheckpoint() { CloseLog(); }

void CWCheckpoint::Remove(const std::string& fileName)
{
    RemoveFile(fileName);
    RemoveFile(LogName(fileName));
}

std::string CWCheckpoint::LogHeader(const CWRunIdentity& id, const std::string& run)
{
    return std::string(kLogMagic) + "\nkind " + id.kind + "\nlayout " + id.layout + "\ndata " + id.data +
           "\nparameters " + id.parameters + "\ntasks " + std::to_string(id.tasks) + "\nrun " + run + "\n";
}

std::string CWCheckpoint::Record(const std::string& run, long long task, double outcome)
{
    char number[kTaskDigits + 2];
    std::snprintf(number, sizeof number, "%010lld", task);
    return run + " " + number + " " + CWStateCodec::Double(outcome) + "\n";
}

const char* CWCheckpoint::TaskWord() const { return identity.kind == "study" ? "simulation" : "permutation"; }

void CWCheckpoint::Continue(const Saved& saved)
{
    if (saved.committed <= 0) return;  // a new run: nothing to take over
    committed = saved.committed;
    kept = saved.committed;
    records = static_cast<long long>(saved.outcomes.size());
    lastState = saved.state;
    pendingTask = saved.linesPending ? saved.committed : 0;
    pendingLines = saved.linesPending ? saved.pendingLines : std::string();
    if (saved.form == 3) {
        run = saved.run;
        flagAt = saved.linesPending ? saved.linesFlagAt : 0;
        return;
    }
    // An earlier form: the log with this run's id first, then the
    // checkpoint that names it (the second form beside a log of this form
    // is taken too, should the second write not come).
    if (identity.kind != "study") {
        std::string text = LogHeader(identity, run);
        text.reserve(text.size() + kRecord * saved.outcomes.size());
        for (std::size_t k = 0; k < saved.outcomes.size(); ++k)
            text += Record(run, static_cast<long long>(k) + 1, saved.outcomes[k]);
        WriteWholeFile(LogName(fileName), text);
    }
    WriteWithState(lastState);
}

void CWCheckpoint::Finish()
{
    CloseLog();
    Remove(fileName);
}

void CWCheckpoint::CloseLog()
{
    if (log >= 0) ::close(log);
    log = -1;
}

void CWCheckpoint::Append(long long task, double outcome)
{
    const std::string name = LogName(fileName);
    const auto fail = [&](const char* step) {
        const int code = errno;
        CloseLog();
        if (records == 0) RemoveFile(name);  // a log that nothing counts yet
        FatalStop("orvex: " + name + ": the file cannot be written (" + step + ": " + std::strerror(code) + ")");
    };
    const std::string header = LogHeader(identity, run);
    const off_t end = static_cast<off_t>(header.size() + kRecord * static_cast<std::size_t>(records));
    if (log < 0) {
        // A new run starts the log anew, a resumed one cuts off whatever
        // follows the records its checkpoint counts.
        const bool fresh = records == 0;
        // Never through a link in its place; O_NONBLOCK: a pipe there fails instead of waiting.
        log = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (fresh ? O_CREAT | O_TRUNC : 0),
                     0666);
        if (log < 0) fail("cannot open it");
        if (fresh ? !WriteAt(log, header, 0) : ::ftruncate(log, end) != 0)
            fail(fresh ? "cannot write" : "cannot cut it to its records");
    }
    if (!WriteAt(log, Record(run, task, outcome), end)) fail("cannot write");
    // The record reaches the device before the checkpoint that counts it.
    if (!Flushed(log)) fail("cannot flush");
    ++records;
}

void CWCheckpoint::LinesPending(long long task, const std::string& lines)
{
    pendingTask = task;
    pendingLines = lines;
}

void CWCheckpoint::LinesWritten(long long task)
{
    if (task != committed || task != pendingTask) return;
    pendingTask = 0;
    pendingLines.clear();
    if (flagAt == 0 || kept != committed) return;
    // The flag's byte overwritten in place: the file does not grow.
    const off_t at = static_cast<off_t>(flagAt);
    flagAt = 0;
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool noted = fd >= 0 && WriteAt(fd, "1", at) && Flushed(fd);
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (!noted)
        FatalStop("orvex: " + fileName + ": the file cannot be written (" + std::strerror(code) +
                  "), so it still says that the lines of " + TaskWord() + " " + std::to_string(task) +
                  " are not written: --resume writes them again");
}

void CWCheckpoint::PermutationDone(const CWSearch& search, int permutation, double outcome)
{
    (void)search;
    // A resumed run counting what it has already: nothing new to keep.
    if (permutation <= committed) return;
    // Permutations are committed one at a time, in order: the log holds one
    // record per committed permutation.
    Append(permutation, outcome);
    committed = permutation;
    try {
        Write();
    } catch (const CWFatalStop&) {
        // The first checkpoint of a run cannot be written: its log, which
        // nothing counts, goes too.
        if (records == 1) {
            CloseLog();
            RemoveFile(LogName(fileName));
        }
        throw;
    }
}

void CWCheckpoint::AnalysisDone(const CWSearch& search)
{
    (void)search;
    CloseLog();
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

void CWCheckpoint::StudyDone(const CWSSimulation& evaluation) { (void)evaluation; }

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
       << "run " << run << '\n'
       << "committed " << committed << '\n'
       << "outcomes " << records << '\n';
    // The lines of the last committed task, flagged as not yet written.
    long long flag = 0;
    if (pendingTask == committed && pendingTask > 0) {
        os << "lines " << pendingLines.size() << '\n' << pendingLines << "written ";
        flag = static_cast<long long>(os.tellp());
        os << "0\n";
    }
    os << "state\n" << state << "end\n";
    WriteWholeFile(fileName, os.str());
    kept = committed;
    flagAt = flag;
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
    std::size_t Position() const { return position; }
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
    lines.Next(line);
    saved.form = line == kMagic ? 3 : line == kSecondMagic ? 2 : line == kEarlierMagic ? 1 : 0;
    if (saved.form == 0 || !lines.Field("kind", found.kind) || !lines.Field("layout", found.layout) ||
        !lines.Field("data", found.data) || !lines.Field("parameters", found.parameters) ||
        !lines.Field("tasks", tasks) || !Count(tasks, found.tasks) ||
        (saved.form == 3 && !lines.Field("run", saved.run)) || !lines.Field("committed", committed)) {
        error = kNotOurs;
        return false;
    }
    const std::string differs = expected.Differs(found);
    if (!differs.empty()) {
        error = "the checkpoint is of a run with other " + differs + "; --restart removes it and starts anew";
        return false;
    }
    if (saved.form == 3 && (saved.run.size() != kRunDigits || !IsHex(saved.run))) {
        error = "run: \"" + saved.run.substr(0, 24) + "\" is not 16 hexadecimal digits";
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

    // How many outcomes the log holds: one per committed permutation (a
    // study keeps none). The earliest form holds them on this line.
    std::string outcomes;
    if (!lines.Field("outcomes", outcomes)) {
        error = kNotOurs;
        return false;
    }
    const bool earliest = saved.form == 1;
    std::vector<std::string> values;
    if (earliest) {
        std::istringstream tokens(outcomes);
        tokens >> outcomes;
        for (std::string value; tokens >> value;) values.push_back(value);
    }
    long long count = 0;
    if (!Count(outcomes, count)) {
        error = "outcomes: \"" + outcomes.substr(0, 24) + "\" is not a count";
        return false;
    }
    const long long wanted = study ? 0 : saved.committed;
    if (count != wanted || (earliest && static_cast<long long>(values.size()) != count)) {
        error = "outcomes: " + std::to_string(earliest ? static_cast<long long>(values.size()) : count) +
                " of them, where " + std::to_string(saved.committed) + what + " are committed" +
                (study ? " (a study keeps none)" : "");
        return false;
    }
    saved.outcomes.clear();
    for (const std::string& value : values) {
        double x = 0.0;
        if (!CWStateCodec::Double(value, x)) {
            error = "outcomes: \"" + value.substr(0, 24) + "\" is not the bits of a double";
            return false;
        }
        saved.outcomes.push_back(x);
    }

    // The lines of the last committed task, which begin with its number; in
    // this form with the flag that says whether they are written, in the
    // earlier ones only while they were not.
    saved.linesPending = false;
    saved.pendingLines.clear();
    saved.linesFlagAt = 0;
    if (!lines.Next(line)) {
        error = "the checkpoint is cut short";
        return false;
    }
    if (line.substr(0, 6) == "lines ") {
        long long length = 0;
        if (!Count(std::string(line.substr(6)), length) ||
            static_cast<unsigned long long>(length) > lines.Remaining() ||
            !lines.Bytes(static_cast<std::size_t>(length), saved.pendingLines)) {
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
        if (saved.form == 3) {
            const std::size_t flag = lines.Position() + 8;
            std::string written;
            if (!lines.Field("written", written)) {
                error = "the checkpoint is cut short";
                return false;
            }
            if (written != "0" && written != "1") {
                error = "written: \"" + written.substr(0, 24) + "\" is not 0 or 1";
                return false;
            }
            saved.linesPending = written == "0";
            saved.linesFlagAt = saved.linesPending ? static_cast<long long>(flag) : 0;
        }
        if (!saved.linesPending) saved.pendingLines.clear();
        if (!lines.Next(line)) {
            error = "the checkpoint is cut short";
            return false;
        }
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

namespace {

// The log's identity as far as it reads; false for what orvex did not write.
bool LogIdentity(const std::string& head, std::string_view& magic, CWRunIdentity& found, std::string& run)
{
    Lines lines(head);
    std::string tasks;
    if (!lines.Next(magic) || (magic != kLogMagic && magic != kEarlierLogMagic) || !lines.Field("kind", found.kind) ||
        !lines.Field("layout", found.layout) || !lines.Field("data", found.data) ||
        !lines.Field("parameters", found.parameters) || !lines.Field("tasks", tasks) || !Count(tasks, found.tasks))
        return false;
    return magic == kEarlierLogMagic || lines.Field("run", run);
}

}  // namespace

bool CWCheckpoint::ParseOutcomes(std::istream& log, const CWRunIdentity& expected, long long count, Saved& saved,
                                 std::string& error)
{
    const std::string restart = "; --restart removes the checkpoint and its log and starts anew";
    // The header and a little more: enough for another run's to be read.
    std::string head(LogHeader(expected, std::string(kRunDigits, '0')).size() + 256, '\0');
    log.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(log.gcount()));
    log.clear();
    std::string_view magic;
    CWRunIdentity found;
    std::string run;
    if (!LogIdentity(head, magic, found, run)) {
        error = "not a log of outcomes that orvex wrote";
        return false;
    }
    if (!expected.Differs(found).empty()) {
        error = "the log is of a run with other " + expected.Differs(found) +
                "; --restart removes it with the checkpoint and starts anew";
        return false;
    }
    const bool earlier = magic == kEarlierLogMagic;
    if (earlier && saved.form == 3) {
        error = "a log of the earlier form, without the run's id, where the checkpoint is of run " + saved.run +
                ": not this run's log" + restart;
        return false;
    }
    if (!earlier && (run.size() != kRunDigits || !IsHex(run))) {
        error = "run: \"" + run.substr(0, 24) + "\" is not 16 hexadecimal digits";
        return false;
    }
    if (!earlier && saved.form == 3 && run != saved.run) {
        error = "the log is of run " + run + ", the checkpoint of run " + saved.run +
                ": another run of the same title started this log" + restart;
        return false;
    }
    // A second-form checkpoint beside a log that its resume wrote anew: the log's run.
    if (!earlier && saved.form != 3) saved.run = run;
    const std::string header = earlier ? std::string(kEarlierLogMagic) + "\nkind " + expected.kind + "\nlayout " +
                                             expected.layout + "\ndata " + expected.data + "\nparameters " +
                                             expected.parameters + "\ntasks " + std::to_string(expected.tasks) + "\n"
                                       : LogHeader(expected, run);
    if (head.compare(0, header.size(), header) != 0) {
        error = "not a log of outcomes that orvex wrote";
        return false;
    }
    const std::size_t record = earlier ? kEarlierRecord : kRecord;
    // The records the checkpoint counts must all be there before anything
    // is sized by their count; what follows them is ignored.
    log.seekg(0, std::ios::end);
    const std::streamoff end = log.tellg();
    log.seekg(static_cast<std::streamoff>(header.size()));
    const unsigned long long held =
        end > static_cast<std::streamoff>(header.size())
            ? static_cast<unsigned long long>(end - static_cast<std::streamoff>(header.size())) / record
            : 0;
    if (count < 0 || !log || static_cast<unsigned long long>(count) > held) {
        error = "it holds " + std::to_string(held) + " whole records, where the checkpoint counts " +
                std::to_string(count) + " outcomes of committed permutations";
        return false;
    }
    saved.outcomes.assign(static_cast<std::size_t>(count), 0.0);
    // Read a block of records at a time; name the first that is wrong.
    const std::size_t block = 4096;
    std::string bytes(block * record, '\0');
    for (std::size_t k = 0; k < saved.outcomes.size();) {
        const std::size_t n = std::min(block, saved.outcomes.size() - k);
        if (!log.read(bytes.data(), static_cast<std::streamsize>(n * record))) {
            error = "it cannot be read after record " + std::to_string(k);
            return false;
        }
        for (std::size_t r = 0; r < n; ++r, ++k) {
            const std::string_view text = std::string_view(bytes).substr(r * record, record);
            if (earlier) {
                if (text[16] != '\n' || !CWStateCodec::Double(std::string(text.substr(0, 16)), saved.outcomes[k])) {
                    error = "record " + std::to_string(k + 1) + " is not 16 hexadecimal digits and a line end";
                    return false;
                }
                continue;
            }
            const auto where = [k] {
                return "record " + std::to_string(k + 1) + " (line " +
                       std::to_string(static_cast<long long>(k) + 1 + kLogHeaderLines) + ")";
            };
            const std::string_view id = text.substr(0, kRunDigits);
            const std::string_view task = text.substr(kRunDigits + 1, kTaskDigits);
            const std::size_t bits = kRunDigits + 1 + kTaskDigits + 1;
            if (!IsHex(id) || text[kRunDigits] != ' ' || task.find_first_not_of("0123456789") != std::string::npos ||
                text[bits - 1] != ' ' || text[record - 1] != '\n' ||
                !CWStateCodec::Double(std::string(text.substr(bits, 16)), saved.outcomes[k])) {
                error = where() +
                        " is not a run's id, a permutation's number in 10 digits and 16 hexadecimal "
                        "digits, blank-separated" +
                        restart;
                return false;
            }
            if (id != run) {
                error = where() + " is of run " + std::string(id) + ", not of run " + run +
                        " whose checkpoint counts it: another run of the same title appended it" + restart;
                return false;
            }
            if (std::stoll(std::string(task)) != static_cast<long long>(k) + 1) {
                error = where() + " is of permutation " + std::to_string(std::stoll(std::string(task))) +
                        ", where permutation " + std::to_string(k + 1) + " belongs: the records are out of order" +
                        restart;
                return false;
            }
        }
    }
    return true;
}

bool CWCheckpoint::Load(const std::string& fileName, const CWRunIdentity& expected, Saved& saved, std::string& error)
{
    const std::string logName = LogName(fileName);
    try {
        std::string text;
        if (!ReadWholeFile(fileName, text)) {
            error = fileName + ": there is no checkpoint to resume from";
            return false;
        }
        if (!Parse(text, expected, saved, error)) {
            error = fileName + ": " + error;
            return false;
        }
        // A study keeps no outcomes; the earliest form holds its own.
        if (expected.kind == "study" || saved.form == 1) return true;
        std::ifstream log(logName, std::ios::binary);
        struct stat status;
        if (::stat(logName.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            error = logName + ": " + (S_ISDIR(status.st_mode) ? "a folder" : "something not a file") +
                    " of that name is in the way of the checkpoint's log; it is left as it is (move it away)";
            return false;
        }
        if (!log) {
            error = logName + ": there is no such file, where the checkpoint counts " +
                    std::to_string(saved.committed) +
                    " outcomes in it; --restart removes the checkpoint and starts anew";
            return false;
        }
        if (!ParseOutcomes(log, expected, saved.committed, saved, error)) {
            error = logName + ": " + error;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = fileName + ": there is not enough memory to read it";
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
