#ifndef ORVEX_SUPPORT_WRUNSCOPE_H
#define ORVEX_SUPPORT_WRUNSCOPE_H

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/WRunSinks.h"
#include "support/WStopToken.h"

// Installs a run's sinks and stop token for its lifetime, on the thread that
// constructs it (the run's calling thread). While it is installed, Out()
// and ClassicOut() (support/WOutput.h) reach sinks.out, Messages() reaches
// sinks.messages, and StopRequested() and the searches read `stop`; text
// written on other threads is passed on from the calling thread, at its next
// write or poll. Progress(), Notes() and Errors() reach sinks.messages too,
// each with its kind. Without a scope these are the process's standard streams
// and its own token, as for the command line.
//
// One run at a time per process: the random stream, the row budget's
// default, the reader's gene counter and the fast-path switch are the
// process's, so a scope installed while another is refuses with
// std::runtime_error(kOneRunAtATime). The run's threads must end before its
// scope does.
class CWRunScope {
public:
    static constexpr const char* kOneRunAtATime =
        "orvex: another run is already in progress in this process; orvex runs one at a time per process";

    CWRunScope(CWRunSinks sinks, CWStopToken& stop);
    ~CWRunScope();
    CWRunScope(const CWRunScope&) = delete;
    CWRunScope& operator=(const CWRunScope&) = delete;

    // The scope installed now, null when none.
    static CWRunScope* Current();
    // On the installed scope's thread: the text other threads wrote goes to
    // the sinks, then sinks.poll is called (at most every kPollEvery).
    // Elsewhere, or without a scope, nothing.
    static void Poll();
    static constexpr std::chrono::milliseconds kPollEvery{20};

    // Out: the classic lines; the others: message text of that kind.
    enum class Channel { Out, Progress, Note, Warning, Error };
    static constexpr int kChannels = 5;
    static CWMessageKind KindOf(Channel channel);
    // The stream of a channel for the calling thread: on the scope's thread
    // one that calls the sink as it is written, on any other one that queues
    // the text for the scope's thread.
    std::ostream& Stream(Channel channel);
    bool OnRunThread() const { return std::this_thread::get_id() == owner; }
    // Queues text written on another thread.
    void Queue(Channel channel, std::string_view text);

private:
    class SinkBuffer;
    void PassQueued();

    CWRunSinks sinks;
    CWStopToken& stop;
    std::thread::id owner;
    std::unique_ptr<SinkBuffer> buffers[kChannels];
    std::unique_ptr<std::ostream> streams[kChannels];
    std::mutex queueMutex;
    std::vector<std::pair<Channel, std::string>> queued;
    std::atomic<bool> hasQueued{false};
    std::chrono::steady_clock::time_point lastPoll;
    bool polling = false;
};

#endif
