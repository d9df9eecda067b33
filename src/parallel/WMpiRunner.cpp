#include "parallel/WMpiRunner.h"

#include <mpi.h>

#include <bit>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parallel/WPerTaskAnalysis.h"
#include "parallel/WPerTaskStudy.h"
#include "parallel/WTaskQueue.h"
#include "parallel/WTaskWire.h"
#include "search/WBrantSearch.h"
#include "support/WException.h"
#include "support/WOutput.h"
#include "support/WRunScope.h"
#include "support/WStop.h"
#include "support/WTaskCapture.h"
#include "support/WWorkerPool.h"

namespace {

// The messages between rank 0 and the others.
enum Tag : int {
    kJob = 1,      // 0 -> r: the job's kind and what it needs
    kRequest = 2,  // r -> 0: a thread of rank r is free
    kTask = 3,     // 0 -> r: the task number it gets, 0 when none is left
    kResult = 4,   // r -> 0: a task number and its encoded result
    kIdle = 5,     // r -> 0: rank r has sent every result of the job and asks for no task
    kBroken = 6,   // r -> 0: rank r could not rebuild the job (the reason)
    kRelease = 7,  // 0 -> r: the run is over or abandoned; leave
    kGone = 8,     // r -> 0: rank r leaves the run and sends nothing more
    kStopped = 9,  // r -> 0: rank r was asked to stop (the signal); the run stops
    kEnd = 10,     // 0 -> r: rank 0's exit status, which rank r ends with
};

enum JobKind : long long { kAnalysis = 1, kStudy = 2 };

constexpr auto kPollPause = std::chrono::milliseconds(1);

// This rank (other than 0) has told rank 0 of a stop asked of it, or rank 0
// has released it from the run: it tells nothing more.
bool g_toldOfStop = false;
bool g_released = false;

void Send(const std::string& bytes, int to, int tag)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("a message of " + std::to_string(bytes.size()) + " bytes for rank " +
                                 std::to_string(to) + " is larger than MPI can send at once");
    MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

// The message a probe found.
std::string Receive(const MPI_Status& probed)
{
    int count = 0;
    MPI_Get_count(&probed, MPI_BYTE, &count);
    std::string bytes(static_cast<std::size_t>(count), '\0');
    MPI_Recv(bytes.data(), count, MPI_BYTE, probed.MPI_SOURCE, probed.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return bytes;
}

bool Poll(int source, MPI_Status& status)
{
    int flag = 0;
    MPI_Iprobe(source, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    return flag != 0;
}

std::string Number(long long value)
{
    CWWireWriter out;
    out.Int(value);
    return out.Bytes();
}

long long NumberOf(const std::string& bytes)
{
    CWWireReader in(bytes);
    return in.Int();
}

// Genes and statistics, bit for bit; the counts may differ (a resumed run has
// counted its committed permutations).
bool SameSets(const CWPTestedSets& a, const CWPTestedSets& b)
{
    if (a.GetVectors() != b.GetVectors() || a.GetVectorLength() != b.GetVectorLength()) return false;
    for (int k = 1; k <= a.GetVectors(); ++k) {
        for (int j = 1; j <= a.GetVectorLength(); ++j)
            if (a(k, j) != b(k, j)) return false;
        if (std::bit_cast<std::uint64_t>(a.GetStatisticAt(k)) != std::bit_cast<std::uint64_t>(b.GetStatisticAt(k)))
            return false;
    }
    return true;
}

// Rank 0's side of one job: tasks first..last handed out one at a time to
// the threads of every rank (its own included), at most `window` beyond the
// last committed one, and committed here in task order.
template <class Result>
class CWRootJob {
public:
    using Work = std::function<Result(long long task, int worker)>;
    using Commit = std::function<void(long long task, Result& result)>;
    using Decode = std::function<Result(const std::string& bytes)>;

    CWRootJob(int ranks_, long long first, long long last_, long long window)
        : ranks(ranks_),
          last(last_),
          queue(first, last_, window)
    {
    }

    void Run(const std::string& job, int threads, const Work& work, const Commit& commit, const Decode& decode)
    {
        for (int r = 1; r < ranks; ++r) Send(job, r, kJob);
        queue.StartWorkers(threads, work);
        Serve(commit, decode);  // the queue stops and joins its workers as the job goes, also on a failure
    }

private:
    using Slot = typename CWTaskQueue<Result>::Slot;

    void Serve(const Commit& commit, const Decode& decode)
    {
        std::deque<int> waiting;  // ranks whose request is not answered yet, in order
        int idle = 0;
        while (queue.LastCommitted() < last || idle < ranks - 1) {
            bool progress = false;
            StopIfRequested();
            MPI_Status status;
            while (Poll(MPI_ANY_SOURCE, status)) {
                progress = true;
                const std::string bytes = Receive(status);
                const int from = status.MPI_SOURCE;
                switch (status.MPI_TAG) {
                case kRequest:
                    waiting.push_back(from);
                    break;
                case kResult: {
                    CWWireReader in(bytes);
                    const long long task = in.Int();
                    Slot slot;
                    slot.result.emplace(decode(in.Text()));
                    queue.Deliver(task, std::move(slot));
                    break;
                }
                case kIdle:
                    ++idle;
                    break;
                case kStopped:
                    // The signal reached that rank first (or alone): the whole run stops.
                    RequestStop(static_cast<int>(NumberOf(bytes)));
                    break;
                case kBroken:
                    throw std::runtime_error("rank " + std::to_string(from) + " cannot take part: " + bytes);
                default:
                    throw std::runtime_error("rank " + std::to_string(from) + " sent a message out of turn");
                }
            }
            while (!waiting.empty()) {
                const long long task = queue.Hand();
                if (task < 0) break;  // the window is full
                Send(Number(task), waiting.front(), kTask);
                waiting.pop_front();
                progress = true;
            }
            // One commit between two looks at the messages: a commit takes
            // longer (its files are flushed) than this rank's threads take
            // for a small task, and the other ranks' requests and stops must
            // not wait for a run of them.
            if (Slot slot; queue.TryTakeNext(slot)) {
                progress = true;
                if (slot.error) std::rethrow_exception(slot.error);
                const long long task = queue.LastCommitted() + 1;
                commit(task, *slot.result);
                queue.Committed(task);
            }
            if (!progress) queue.Pause(kPollPause);
        }
    }

    int ranks;
    long long last;
    CWTaskQueue<Result> queue;
};

// A stop asked of this rank (its signal handlers' request) told to rank 0,
// once, unless rank 0 has released the rank already.
void TellOfStop()
{
    if (g_toldOfStop || g_released || !StopRequested()) return;
    Send(Number(StopSignal()), 0, kStopped);
    g_toldOfStop = true;
}

// Another rank's side of one job: its threads compute the tasks rank 0
// hands out, one request per free thread; this thread passes the messages.
// Returns true when rank 0 released the rank in the middle of the job: the
// tasks in hand are abandoned (through the stop request the searches look at
// between their steps) and their threads joined. A stop asked of this rank
// (SIGINT, SIGTERM) is passed on to rank 0, which stops the run and releases
// the rank; the tasks it abandons send nothing.
template <class Result>
bool ServeJob(int threads, const std::function<Result(long long task, int worker)>& work)
{
    std::mutex mutex;
    std::condition_variable wake;   // a task for the threads
    std::condition_variable ready;  // a result for this thread
    std::deque<long long> todo;
    std::deque<std::pair<long long, std::string>> outbox;
    bool quit = false;
    std::vector<std::thread> pool;
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            for (;;) {
                long long task;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait(lock, [&] { return quit || !todo.empty(); });
                    if (todo.empty()) return;
                    task = todo.front();
                    todo.pop_front();
                }
                Result result;
                try {
                    result = work(task, w);
                } catch (...) {
                    result = Result();
                    result.failure = std::current_exception();
                }
                if (IsStop(result.failure)) continue;  // abandoned, redone on a resume
                std::string bytes;
                try {
                    bytes = EncodeResult(result);
                } catch (...) {
                    Result failed;
                    failed.failure = std::current_exception();
                    bytes = EncodeResult(failed);
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    outbox.emplace_back(task, std::move(bytes));
                }
                ready.notify_one();
            }
        });

    int outstanding = 0;  // requests not answered yet
    long long taken = 0;  // tasks received whose result is not sent yet
    bool exhausted = false;
    bool released = false;
    auto request = [&] {
        Send(std::string(), 0, kRequest);
        ++outstanding;
    };
    for (int w = 0; w < threads; ++w) request();
    while (!released && !(exhausted && outstanding == 0 && taken == 0)) {
        bool progress = false;
        TellOfStop();
        const bool stopped = g_toldOfStop;
        MPI_Status status;
        while (!released && Poll(0, status)) {
            progress = true;
            const std::string bytes = Receive(status);
            if (status.MPI_TAG == kRelease) released = true;
            if (status.MPI_TAG != kTask) continue;
            --outstanding;
            const long long task = NumberOf(bytes);
            if (task <= 0) {
                exhausted = true;
                continue;
            }
            if (g_toldOfStop) continue;
            {
                std::lock_guard<std::mutex> lock(mutex);
                todo.push_back(task);
            }
            ++taken;
            wake.notify_one();
        }
        std::deque<std::pair<long long, std::string>> finished;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!released && !stopped && !g_toldOfStop) finished.swap(outbox);
        }
        for (auto& [task, bytes] : finished) {
            CWWireWriter out;
            out.Int(task);
            out.Text(bytes);
            Send(out.Bytes(), 0, kResult);
            --taken;
            progress = true;
            if (!exhausted) request();
        }
        if (!progress) {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait_for(lock, kPollPause, [&] { return !outbox.empty(); });
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        todo.clear();
    }
    if (released) RequestStop(SIGTERM);
    wake.notify_all();
    for (std::thread& t : pool) t.join();
    if (!released) Send(std::string(), 0, kIdle);
    return released;
}

// `work` on this rank's main thread, looking between its steps for rank 0's
// release (which then stops it: CWStopped) and telling rank 0 of a stop
// asked of this rank, so that neither waits for the end of a long search.
// Messages go to standard error as without a scope; a stop request made
// meanwhile stays the process's.
template <class Work>
void WhileWatched(const Work& work)
{
    CWStopToken token;
    if (StopRequested()) token.Request(StopSignal());
    CWRunSinks sinks;
    sinks.messages = [](CWMessageKind, std::string_view text) {
        if (text.empty())
            std::cerr.flush();
        else
            std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    bool releasing = false;
    sinks.poll = [&token, &releasing] {
        int flag = 0;
        MPI_Iprobe(0, kRelease, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
        if (flag) {
            // The release itself is taken once the work is left.
            releasing = true;
            token.Request(SIGTERM);
        } else if (token.Requested() && !g_released && !g_toldOfStop) {
            Send(Number(token.Signal()), 0, kStopped);
            g_toldOfStop = true;
        }
    };
    const auto carry = [&token, &releasing] {
        if (token.Requested() && !releasing) RequestStop(token.Signal());
    };
    try {
        CWRunScope scope(std::move(sinks), token);
        work();
    } catch (...) {
        carry();
        throw;
    }
    carry();
}

bool ServeAnalysis(CWWireReader& in, int threads)
{
    const std::string title = in.Text();
    const int mode = static_cast<int>(in.Int());
    const std::string data = in.Text();
    const CWBrantUserI parameters = ReadParameters(in);
    const std::unique_ptr<CWPTestedSets> expected = ReadTestedSets(in);

    // The same search as rank 0's on the data as labelled, its lines and
    // reports left unwritten: every task starts from the state after it. It
    // scores its proposals on the rank's threads, as rank 0 does.
    const std::unique_ptr<CWWorkerPool> pool = threads > 1 ? std::make_unique<CWWorkerPool>(threads) : nullptr;
    CWBrantSearch search;
    search.UseWorkerPool(pool.get());
    search.UseParameters(parameters);
    search.SetReportSink([](const std::string&, const std::string&) {});
    {
        std::ostringstream discarded;
        CWOutputScope scope(discarded);
        std::istringstream text(data);
        search.ReadData(text, title.c_str(), mode);
        search.SetSeeds();
        WhileWatched([&] { search.StartOriginal(); });
    }
    if (!SameSets(search.GetTestedSets(), *expected))
        throw std::runtime_error("the search on the data as labelled found other sets here than on rank 0");
    CWPerTaskAnalysis analysis(search, threads);
    return ServeJob<CWPerTaskAnalysis::Result>(threads,
                                               [&](long long task, int worker) { return analysis.Work(task, worker); });
}

bool ServeStudy(CWWireReader& in, int threads)
{
    const std::string title = in.Text();
    const CWSimulationUserI ui = ReadSimulationParameters(in);
    const CWBrantUserI parameters = ReadParameters(in);
    CWPerTaskStudy study(title, ui, parameters, threads, nullptr);
    return ServeJob<CWPerTaskStudy::Result>(threads,
                                            [&](long long task, int worker) { return study.Work(task, worker); });
}

std::string Reason()
{
    try {
        throw;
    } catch (const CWException& e) {
        return e.GetMessage();
    } catch (const CWFatalStop& stop) {
        return stop.message.empty() ? "the search ended with status " + std::to_string(stop.status) : stop.message;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of an unknown type";
    }
}

}  // namespace

CWMpiDistributor::~CWMpiDistributor() { End(1); }

void CWMpiDistributor::RunPermutations(CWBrantSearch& search, CWPerTaskAnalysis& analysis, const std::string& data,
                                       long long first, long long last, int threads)
{
    if (last < first) return;
    // The data file's text as the search read it, the parameters as it uses them.
    CWWireWriter job;
    job.Int(kAnalysis);
    job.Text(search.GetTitle());
    job.Int(search.GetMode());
    job.Text(data);
    WriteParameters(job, search.Parameters());
    WriteTestedSets(job, search.GetTestedSets());
    try {
        CWRootJob<CWPerTaskAnalysis::Result> run(ranks, first, last, 4LL * threads * ranks);
        run.Run(
            job.Bytes(), threads, [&](long long task, int worker) { return analysis.Work(task, worker); },
            [&](long long task, CWPerTaskAnalysis::Result& result) { analysis.Commit(task, result); },
            [](const std::string& bytes) { return DecodeAnalysisResult(bytes); });
    } catch (...) {
        Release();
        throw;
    }
}

void CWMpiDistributor::RunSimulations(const std::string& title, const CWSimulationUserI& study,
                                      const CWBrantUserI& parameters, CWPerTaskStudy& simulations, long long first,
                                      long long last, int threads)
{
    if (last < first) return;
    CWWireWriter job;
    job.Int(kStudy);
    job.Text(title);
    WriteSimulationParameters(job, study);
    WriteParameters(job, parameters);
    try {
        CWRootJob<CWPerTaskStudy::Result> run(ranks, first, last, static_cast<long long>(threads) * ranks);
        run.Run(
            job.Bytes(), threads, [&](long long task, int worker) { return simulations.Work(task, worker); },
            [&](long long task, CWPerTaskStudy::Result& result) { simulations.Commit(task, result); },
            [](const std::string& bytes) { return DecodeStudyResult(bytes); });
    } catch (...) {
        Release();
        throw;
    }
}

void CWMpiDistributor::PollStops()
{
    if (released) return;
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, kStopped, MPI_COMM_WORLD, &flag, &status);
    if (flag) RequestStop(static_cast<int>(NumberOf(Receive(status))));
}

void CWMpiDistributor::End(int status)
{
    Release();
    if (ended) return;
    ended = true;
    for (int r = 1; r < ranks; ++r) Send(Number(status), r, kEnd);
}

void CWMpiDistributor::Release()
{
    if (released) return;
    released = true;
    for (int r = 1; r < ranks; ++r) Send(std::string(), r, kRelease);
    // What the ranks still send (a result too large to go before it is
    // received, a request) is taken and dropped until each says it leaves.
    int gone = 0;
    while (gone < ranks - 1) {
        MPI_Status status;
        MPI_Probe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
        Receive(status);
        if (status.MPI_TAG == kGone) ++gone;
    }
}

int ServeTasks(int threads)
{
    if (threads < 1) threads = 1;
    for (;;) {
        MPI_Status status;
        // Rank 0's next message; meanwhile a stop asked of this rank goes to rank 0.
        while (!Poll(0, status)) {
            TellOfStop();
            std::this_thread::sleep_for(kPollPause);
        }
        const std::string bytes = Receive(status);
        if (status.MPI_TAG == kEnd) return static_cast<int>(NumberOf(bytes));
        if (status.MPI_TAG == kRelease) {
            g_released = true;
            Send(std::string(), 0, kGone);
            continue;
        }
        if (status.MPI_TAG != kJob || g_released) continue;
        bool released = false;
        try {
            CWWireReader in(bytes);
            const long long kind = in.Int();
            if (kind == kAnalysis)
                released = ServeAnalysis(in, threads);
            else if (kind == kStudy)
                released = ServeStudy(in, threads);
            else
                throw std::runtime_error("a job of an unknown kind");
        } catch (const CWStopped&) {
            // Stopped while it rebuilt the job: by its own signal (rank 0
            // hears of it), or by rank 0's release, which comes next.
            TellOfStop();
        } catch (...) {
            // Rank 0 abandons the run and releases this rank.
            Send(Reason(), 0, kBroken);
        }
        if (released) {
            g_released = true;
            Send(std::string(), 0, kGone);
        }
    }
}
