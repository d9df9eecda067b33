/*
 * Carries a run's text to its sinks, calling them only on the thread that built the scope. On that
 * thread Stream() hands out streams whose SinkBuffer calls the sink directly; on other threads it
 * hands out streams that put their text in a shared queue. PassQueued empties the queue into the
 * direct streams at the owner's next Stream() or Poll(), and when the scope ends. One global
 * pointer says which scope is installed.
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
    SinkBuffer(const CWRunSinks& sinks_, Channel channel_) : sinks(sinks_), channel(channel_) {}

protected:
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character to write; not_eof reports success, where eof would
        // mean failure.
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
    int sync() override
    {
        Pass(std::string_view());
        return 0;
    }

private:
    void Pass(std::string_view text)
    {
        if (channel == Channel::Out) {
            if (sinks.out) sinks.out(text);
        } else if (sinks.messages) {
            sinks.messages(KindOf(channel), text);
        }
    }

    // Refers to the scope's own member, which is declared before the buffers and so outlives them.
    const CWRunSinks& sinks;
    Channel channel;
};

CWMessageKind CWRunScope::KindOf(Channel channel)
{
    switch (channel) {
    case Channel::Progress:
        return CWMessageKind::Progress;
    case Channel::Note:
        return CWMessageKind::Note;
    case Channel::Error:
        return CWMessageKind::Error;
    default:
        return CWMessageKind::Warning;
    }
}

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
        // Looked up at each write, because these buffers belong to the thread and can outlast the
        // scope they were first used under.
        if (CWRunScope* scope = CWRunScope::Current()) {
            scope->Queue(channel, text);
            return;
        }
        // Without a run every kind of message goes to standard error.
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
      lastPoll(std::chrono::steady_clock::now())
{
    // The streams are complete before the exchange below makes this scope visible to other
    // threads.
    for (int c = 0; c < kChannels; ++c) {
        buffers[c] = std::make_unique<SinkBuffer>(sinks, static_cast<Channel>(c));
        streams[c] = std::make_unique<std::ostream>(buffers[c].get());
    }
    CWRunScope* none = nullptr;
    // Succeeds only while the pointer is null. When it throws, this destructor does not run, so
    // the scope already installed and its stop token stay as they were.
    if (!g_scope.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        throw std::runtime_error(kOneRunAtATime);
    UseStopToken(&stop);
}

CWRunScope::~CWRunScope()
{
    // Queued text goes out while the scope is still installed. The token is reset before the
    // pointer is cleared: in the other order a new scope could install its token in between and
    // have it replaced.
    PassQueued();
    UseStopToken(nullptr);
    g_scope.store(nullptr, std::memory_order_release);
}

CWRunScope* CWRunScope::Current() { return g_scope.load(std::memory_order_acquire); }

void CWRunScope::Poll()
{
    CWRunScope* scope = Current();
    if (!scope || !scope->OnRunThread()) return;
    scope->PassQueued();
    // Queued text has been passed on by now even without a poll function, or from inside a running
    // poll.
    if (!scope->sinks.poll || scope->polling) return;
    const auto now = std::chrono::steady_clock::now();
    // With the last poll at 0 ms, calls at 5 and 19 ms return here and one at 20 ms goes on. The
    // constructor starts the clock, so the first poll also waits.
    if (now - scope->lastPoll < kPollEvery) return;
    scope->lastPoll = now;
    scope->polling = true;  // a poll that writes does not poll again
    scope->sinks.poll();
    scope->polling = false;
}

std::ostream& CWRunScope::Stream(Channel channel)
{
    if (OnRunThread()) {
        // Text other threads have already queued goes ahead of what the caller is about to write.
        if (hasQueued.load(std::memory_order_acquire)) PassQueued();
        return *streams[static_cast<int>(channel)];
    }
    // Indexed by the Channel value, so both lists must keep the order of the enum.
    static thread_local CWQueueBuffer queues[kChannels] = {
        CWQueueBuffer(Channel::Out), CWQueueBuffer(Channel::Progress), CWQueueBuffer(Channel::Note),
        CWQueueBuffer(Channel::Warning), CWQueueBuffer(Channel::Error)};
    static thread_local std::ostream queued[kChannels] = {std::ostream(&queues[0]), std::ostream(&queues[1]),
                                                          std::ostream(&queues[2]), std::ostream(&queues[3]),
                                                          std::ostream(&queues[4])};
    return queued[static_cast<int>(channel)];
}

void CWRunScope::Queue(Channel channel, std::string_view text)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    // Only neighbours of the same channel are merged, which keeps the order across channels: Out
    // "a", Out "b", Warning "c" become two entries, "ab" and "c".
    if (!queued.empty() && queued.back().first == channel)
        queued.back().second.append(text);
    else
        queued.emplace_back(channel, std::string(text));
    hasQueued.store(true, std::memory_order_release);
}

void CWRunScope::PassQueued()
{
    if (!hasQueued.load(std::memory_order_acquire)) return;
    std::vector<std::pair<Channel, std::string>> taken;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // Taking the whole queue under the lock lets the sinks run without it, so a slow sink does
        // not hold up threads that write.
        taken.swap(queued);
        hasQueued.store(false, std::memory_order_release);
    }
    for (const auto& [channel, text] : taken) {
        std::ostream& os = *streams[static_cast<int>(channel)];
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Reaches SinkBuffer::sync, which gives the sink an empty text as the flush point; flushes
        // made on the other threads are not queued.
        os.flush();
    }
}
