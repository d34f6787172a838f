/*
 * Sends requests over one server connection and times their answers. Each run calls begin to reset
 * state, then sends requests whose id is their index in sentAt_. runUntil spins the shared
 * io_context while onText matches each answer's id back to its send time, and finish sorts the
 * latencies into percentiles. windowed keeps a fixed count in flight by sending a replacement from
 * onResponse_ for each answer until the duration ends; paced sends on a timer schedule. CPU per
 * request is the /proc CPU time read before and after a run, divided by the answers.
 */
#include "LoadDriver.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <charconv>

#include "ProcessFigures.hpp"

namespace daridu::bench {

LoadDriver::LoadDriver(boost::asio::io_context& loop, service::WebSocketServer& server,
                       std::size_t connection, pid_t agent)
    : loop_(loop), server_(server), connection_(connection), agent_(agent) {}

// Must run before any send: ids restart at 0, so send times left over from a previous run would be
// matched against the new run's answers.
void LoadDriver::begin(const RequestKind& kind) {
    kind_ = &kind;
    sentAt_.clear();
    latencies_.clear();
    unexpected_ = 0;
}

void LoadDriver::sendOne() {
    // The id is the request's index, so onText finds its send time by indexing; ids are unique
    // only within one run.
    const std::size_t id = sentAt_.size();
    std::string text = R"({"type":"request","id":")" + std::to_string(id) + R"(","action":")" +
                       kind_->action + R"(","params":)" + kind_->paramsJson + "}";
    sentAt_.push_back(Clock::now());
    server_.send(connection_, std::move(text));
}

void LoadDriver::onText(std::string_view text) {
    const auto now = Clock::now();
    constexpr std::string_view kId = R"("id":")";
    const auto at = text.find(kId);
    // Frames with no id, or arriving while no run is active (kind_ cleared by finish), are
    // ignored.
    if (at == std::string_view::npos || !kind_) return;
    std::size_t id = 0;
    const char* first = text.data() + at + kId.size();
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), id);
    // An id that fails to parse, is not closed by a quote, or is not below the count sent is
    // dropped without counting.
    if (ec != std::errc() || *end != '"' || id >= sentAt_.size()) return;
    latencies_.push_back(now - sentAt_[id]);
    // A response without the expected text still adds a latency and is also tallied as unexpected.
    if (text.find(kind_->expected) == std::string_view::npos) ++unexpected_;
    lastResponse_ = now;
    if (onResponse_) onResponse_();
}

// Runs one handler at a time, for at most 100 ms each, so done is rechecked often. It returns
// false after 10 s with no new latency, so a peer that stops answering does not hang the run.
// restart is needed because run_one_for leaves the context stopped once it runs out of work.
bool LoadDriver::runUntil(const std::function<bool()>& done) {
    auto quietSince = Clock::now();
    std::size_t seen = latencies_.size();
    while (!done()) {
        loop_.restart();
        loop_.run_one_for(std::chrono::milliseconds(100));
        if (latencies_.size() != seen) {
            seen = latencies_.size();
            quietSince = Clock::now();
        } else if (Clock::now() - quietSince > std::chrono::seconds(10)) {
            return false;
        }
    }
    return true;
}

RunFigures LoadDriver::windowed(const RequestKind& kind, std::size_t window,
                                std::chrono::milliseconds duration) {
    begin(kind);
    const auto cpuBefore = cpuTimeOf(agent_);
    const auto start = Clock::now();
    const auto stopSending = start + duration;
    // Each answer that arrives before stopSending sends one replacement, so `window` requests stay
    // in flight; after that the window drains.
    onResponse_ = [&] {
        if (Clock::now() < stopSending) sendOne();
    };
    for (std::size_t i = 0; i < window; ++i) sendOne();
    // Ends when sending has stopped and every request is answered, or after 10 quiet seconds;
    // finish counts any still unanswered as unexpected.
    runUntil([&] { return Clock::now() >= stopSending && latencies_.size() == sentAt_.size(); });
    onResponse_ = nullptr;
    auto figures = finish(kind.label + ", window " + std::to_string(window), start);
    if (cpuBefore) {
        const auto used = *cpuTimeOf(agent_) - *cpuBefore;
        figures.agentCpuPerRequestUs =
            static_cast<double>(used.count()) / static_cast<double>(figures.requests);
    }
    return figures;
}

RunFigures LoadDriver::paced(const RequestKind& kind, double perSecond,
                             std::chrono::milliseconds duration) {
    begin(kind);
    const auto cpuBefore = cpuTimeOf(agent_);
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
    // For example, perSecond 1000 and a duration of 5000 ms give a period of 1 ms and a total of
    // 5000 requests.
    const auto total =
        static_cast<std::size_t>(perSecond * std::chrono::duration<double>(duration).count());
    const auto start = Clock::now();
    boost::asio::steady_timer timer(loop_);
    std::function<void()> tick = [&] {
        // Everything due by now goes out; a late timer does not lower the rate.
        while (sentAt_.size() < total && start + period * sentAt_.size() <= Clock::now()) sendOne();
        if (sentAt_.size() == total) return;
        timer.expires_at(start + period * sentAt_.size());
        timer.async_wait([&](boost::system::error_code ec) {
            if (!ec) tick();
        });
    };
    tick();
    runUntil([&] { return latencies_.size() == total; });
    // Cancelling makes a still armed wait complete with an error, so its handler does not call
    // tick again.
    timer.cancel();
    auto figures =
        finish(kind.label + ", " + std::to_string(static_cast<long>(perSecond)) + "/s", start);
    if (cpuBefore) {
        const auto used = *cpuTimeOf(agent_) - *cpuBefore;
        figures.agentCpuPerRequestUs =
            static_cast<double>(used.count()) / static_cast<double>(figures.requests);
    }
    return figures;
}

RunFigures LoadDriver::finish(const std::string& label, Clock::time_point start) {
    RunFigures f;
    f.label = label;
    f.requests = latencies_.size();
    // Requests never answered count as unexpected alongside responses that lacked the expected
    // text.
    f.unexpected = unexpected_ + (sentAt_.size() - latencies_.size());
    // The run's time runs from start to the last answer, not to stopSending, so perSecond includes
    // the drain.
    f.seconds = std::chrono::duration<double>(lastResponse_ - start).count();
    f.perSecond = f.seconds > 0 ? static_cast<double>(f.requests) / f.seconds : 0;
    if (!latencies_.empty()) {
        auto sorted = latencies_;
        std::sort(sorted.begin(), sorted.end());
        // Nearest rank with the index clamped to the last element: 200 latencies put p50 at index
        // 100 and p99 at 198, and a single latency gives index 0 for both.
        const auto at = [&](double q) {
            return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(
                                                          q * static_cast<double>(sorted.size())))];
        };
        f.p50 = at(0.50);
        f.p99 = at(0.99);
        f.max = sorted.back();
    }
    // Clearing kind_ makes onText drop answers that arrive after the run.
    kind_ = nullptr;
    return f;
}

}  // namespace daridu::bench
