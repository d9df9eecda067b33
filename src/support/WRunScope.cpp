/*
 * Routes a run's text to its sinks through one process-wide scope pointer. The run's thread writes
 * through unbuffered streams straight into the sinks. Other threads get thread-local streams that
 * queue their text under a mutex, and the run's thread hands the queue on when it polls, asks for
 * a stream or ends the scope. The sinks are thus called on the owner's thread alone.
 */
#include "support/WRunScope.h"

#include <streambuf>

#include "support/WOutput.h"
#include "support/WStop.h"

namespace {
std::atomic<CWRunScope*> g_scope{nullptr};
}  // namespace

// Unbuffered: every piece reaches the sink as it is written, so that the
// text keeps its order with whatever else the caller writes; a flush is
// passed on as an empty text.
class CWRunScope::SinkBuffer : public std::streambuf {
public:
    explicit SinkBuffer(const std::function<void(std::string_view)>& sink_) : sink(sink_) {}

protected:
    // With no put area set, each single character arrives here, while longer pieces go through
    // xsputn.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        if (sink) sink(std::string_view(&ch, 1));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (sink && n > 0) sink(std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }
    int sync() override
    {
        if (sink) sink(std::string_view());
        return 0;
    }

private:
    // Refers to the scope's own member, which is declared before the buffers and so outlives them.
    const std::function<void(std::string_view)>& sink;
};

namespace {

// Text written on a thread other than the run's, queued for the run's thread
// (or, once no run is installed, written where it would go without one).
class CWQueueBuffer : public std::streambuf {
public:
    explicit CWQueueBuffer(CWRunScope::Channel channel_) : channel(channel_) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        Pass(std::string_view(&ch, 1));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n > 0) Pass(std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }

private:
    void Pass(std::string_view text)
    {
        // Looked up at each write, because the thread-local stream around this buffer can outlive
        // a scope.
        if (CWRunScope* scope = CWRunScope::Current()) {
            scope->Queue(channel, text);
            return;
        }
        std::ostream& os = channel == CWRunScope::Channel::Out ? ClassicOut() : Messages();
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    CWRunScope::Channel channel;
};

}  // namespace

CWRunScope::CWRunScope(CWRunSinks sinks_, CWStopToken& stop_)
    : sinks(std::move(sinks_)),
      stop(stop_),
      owner(std::this_thread::get_id()),
      outBuffer(std::make_unique<SinkBuffer>(sinks.out)),
      messageBuffer(std::make_unique<SinkBuffer>(sinks.messages)),
      outStream(std::make_unique<std::ostream>(outBuffer.get())),
      messageStream(std::make_unique<std::ostream>(messageBuffer.get())),
      lastPoll(std::chrono::steady_clock::now())
{
    // The exchange succeeds only from null. On refusal the constructor throws before touching the
    // stop token, and as no destructor runs for this object, the installed scope stays in place.
    CWRunScope* none = nullptr;
    if (!g_scope.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        throw std::runtime_error(kOneRunAtATime);
    UseStopToken(&stop);
}

CWRunScope::~CWRunScope()
{
    // Queued text goes out first, while the streams still exist; then the process's own token is
    // put back and the slot is freed for another run.
    PassQueued();
    UseStopToken(nullptr);
    g_scope.store(nullptr, std::memory_order_release);
}

CWRunScope* CWRunScope::Current() { return g_scope.load(std::memory_order_acquire); }

void CWRunScope::Poll()
{
    CWRunScope* scope = Current();
    if (!scope || !scope->OnRunThread()) return;
    // Done ahead of the time check, so queued text is not held back by the poll interval. With a
    // last poll at 0 ms, a call at 10 ms passes text on only, and one at 25 ms also calls
    // sinks.poll.
    scope->PassQueued();
    if (!scope->sinks.poll || scope->polling) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - scope->lastPoll < kPollEvery) return;
    scope->lastPoll = now;
    scope->polling = true;  // a poll that writes does not poll again
    scope->sinks.poll();
    scope->polling = false;
}

std::ostream& CWRunScope::Stream(Channel channel)
{
    if (OnRunThread()) {
        // Text queued earlier by other threads goes out before what the caller is about to write.
        if (hasQueued.load(std::memory_order_acquire)) PassQueued();
        return channel == Channel::Out ? *outStream : *messageStream;
    }
    static thread_local CWQueueBuffer queueOut(Channel::Out);
    static thread_local CWQueueBuffer queueMessages(Channel::Messages);
    static thread_local std::ostream out(&queueOut);
    static thread_local std::ostream messages(&queueMessages);
    return channel == Channel::Out ? out : messages;
}

void CWRunScope::Queue(Channel channel, std::string_view text)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    // Neighbouring pieces of one channel are joined, which keeps the order across channels: Out
    // "a", Out "b", Messages "c" become two entries, "ab" and "c".
    if (!queued.empty() && queued.back().first == channel)
        queued.back().second.append(text);
    else
        queued.emplace_back(channel, std::string(text));
    hasQueued.store(true, std::memory_order_release);
}

void CWRunScope::PassQueued()
{
    // The flag spares the run's thread the mutex when nothing is waiting.
    if (!hasQueued.load(std::memory_order_acquire)) return;
    std::vector<std::pair<Channel, std::string>> taken;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Swapped out under the lock and written after it is released, so a slow sink does not
        // block threads that queue text. The flag is cleared under the same lock, in step with the
        // queue.
        taken.swap(queued);
        hasQueued.store(false, std::memory_order_release);
    }
    for (const auto& [channel, text] : taken) {
        std::ostream& os = channel == Channel::Out ? *outStream : *messageStream;
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
        os.flush();
    }
}
