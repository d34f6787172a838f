// The walk-through's permission sequence with a scripted engine and short timings.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/model/PermissionSequence.hpp"

namespace daridu::ui {
namespace {

using namespace std::chrono_literals;

// Answers the stores as told and each probe by its source: ok, error, or slow (after `slow`).
class ScriptedRequests final : public PermissionRequests {
  public:
    std::map<std::string, std::string> behaviour;  // source -> "ok" | "slow-ok"; else error
    bool grantStores = false;
    std::chrono::milliseconds slow{0};
    std::mutex mutex;
    std::vector<std::string> calls;

    void requestAccess(DataStore store, std::function<void(bool)> done) override {
        record(store == DataStore::Events      ? "events"
               : store == DataStore::Reminders ? "reminders"
                                               : "contacts");
        // Answered from another thread, as a system prompt would.
        std::thread([done, granted = grantStores] { done(granted); }).detach();
    }
    // A source found in `behaviour` returns true whatever its text. Only "slow-ok" sleeps for
    // `slow` first. A source not in the map returns false at once.
    bool runProbe(std::string_view source) override {
        record(std::string(source));
        const auto it = behaviour.find(std::string(source));
        if (it == behaviour.end()) return false;
        if (it->second == "slow-ok") std::this_thread::sleep_for(slow);
        return true;
    }
    // Calls are recorded under `mutex` because requests and probes may record from different
    // threads. The second test copies `calls` under the same lock.
    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
};

// `items` and `counts` hold the arguments of each `itemDone` call, in arrival order. `finished` is
// set by the `finished` event.
struct SequenceRun {
    std::vector<std::pair<std::string, bool>> items;
    std::vector<int> counts;
    bool finished = false;
};

// Runs the loop on the calling thread in 20 ms slices until `finished` fires or 20 s pass. The
// events capture locals by reference, so they must run inside these `run_one_for` calls. Without
// the work guard, an idle loop would make `run_one_for` return at once and the wait would spin.
SequenceRun runSequence(std::shared_ptr<ScriptedRequests> requests, UiTimings timings) {
    boost::asio::io_context loop;
    auto work = boost::asio::make_work_guard(loop);  // answers come from other threads
    SequenceRun run;
    PermissionSequence::Events events;
    events.itemDone = [&](std::string_view item, bool value, int finished) {
        run.items.emplace_back(std::string(item), value);
        run.counts.push_back(finished);
    };
    events.finished = [&] { run.finished = true; };
    auto sequence = PermissionSequence::start(loop, requests, timings, std::move(events));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!run.finished && std::chrono::steady_clock::now() < deadline) loop.run_one_for(20ms);
    return run;
}

// Only the probe limit (100 ms) and the pause between probes (1 ms) are shortened. Every other
// timing keeps its default.
UiTimings quick() {
    UiTimings t;
    t.probeLimit = 100ms;
    t.probePause = 1ms;
    return t;
}

// Two probe sources are mapped to "ok", and the stores are refused (`grantStores` stays false).
// The test expects 23 items in `permissionItems()` order, each with a running count of i + 1. The
// first three, the stores, report true anyway, and of the rest only the two answered apps report
// true. The 23 recorded calls are the three store requests followed by one probe per remaining
// item.
TEST(PermissionSequence, AllTwentyThreeItemsInOrderStoresAlwaysTrueProbesByTheirAnswer) {
    auto requests = std::make_shared<ScriptedRequests>();
    requests->behaviour[probeSource("Finder")] = "ok";
    requests->behaviour[probeSource("Spotify")] = "ok";
    const SequenceRun run = runSequence(requests, quick());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.items.size(), 23u);
    const auto items = permissionItems();
    for (std::size_t i = 0; i < 23; ++i) {
        EXPECT_EQ(run.items[i].first, items[i]);
        EXPECT_EQ(run.counts[i], static_cast<int>(i + 1));
        const bool expected = i < 3 || items[i] == "Finder" || items[i] == "Spotify";
        EXPECT_EQ(run.items[i].second, expected) << items[i];  // refused stores still count
    }
    ASSERT_EQ(requests->calls.size(), 23u);
    EXPECT_EQ(requests->calls[0], "events");
    EXPECT_EQ(requests->calls[1], "reminders");
    EXPECT_EQ(requests->calls[2], "contacts");
    EXPECT_EQ(requests->calls[3], "tell application \"System Events\" to get name");
    EXPECT_EQ(requests->calls[4], "tell application \"Finder\" to get name");
    EXPECT_EQ(requests->calls[22], "tell application \"Spotify\" to get name");
}

// The slow probe sleeps 400 ms against a 100 ms limit, so its item must report false even though
// the probe finally returns true. The item must also be reported no earlier than 400 ms after
// start. The call recorded straight after it must be the next item's probe, so no probe is started
// while one is still running.
TEST(PermissionSequence, AProbePastTheLimitIsFalseAndTheNextWaitsUntilItHasReturned) {
    auto requests = std::make_shared<ScriptedRequests>();
    requests->behaviour[probeSource("Mail")] = "slow-ok";
    requests->slow = 400ms;  // four times the limit: a person answering a prompt late
    boost::asio::io_context loop;
    auto work = boost::asio::make_work_guard(loop);  // answers come from other threads
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> seen;
    bool finished = false;
    PermissionSequence::Events events;
    std::map<std::string, bool> values;
    events.itemDone = [&](std::string_view item, bool value, int) {
        values[std::string(item)] = value;
        seen.emplace_back(std::string(item), std::chrono::steady_clock::now());
    };
    events.finished = [&] { finished = true; };
    const auto start = std::chrono::steady_clock::now();
    auto sequence = PermissionSequence::start(loop, requests, quick(), std::move(events));
    while (!finished && std::chrono::steady_clock::now() - start < 20s) loop.run_one_for(20ms);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(values.at("Mail"));
    // Mail's item is recorded only once its probe returned, and Safari's probe came after.
    const auto mail =
        std::find_if(seen.begin(), seen.end(), [](auto& s) { return s.first == "Mail"; });
    ASSERT_NE(mail, seen.end());
    EXPECT_GE(mail->second - start, 400ms);
    // The call list is copied under the scripted engine's lock before it is searched.
    std::vector<std::string> calls;
    {
        std::lock_guard lock(requests->mutex);
        calls = requests->calls;
    }
    const auto mailCall = std::find(calls.begin(), calls.end(), probeSource("Mail"));
    ASSERT_NE(mailCall, calls.end());
    EXPECT_EQ(*(mailCall + 1), probeSource("Safari"));
}

// The test expects the refusing engine to leave every app item false and the last count to reach
// 23. The three store names are left out of the tally because stores report true.
TEST(PermissionSequence, TheRefusingEngineGivesFalseForEveryApp) {
    boost::asio::io_context loop;
    auto work = boost::asio::make_work_guard(loop);  // answers come from other threads
    int trueApps = 0, done = 0;
    bool finished = false;
    PermissionSequence::Events events;
    events.itemDone = [&](std::string_view item, bool value, int count) {
        done = count;
        if (value && item != "Calendar" && item != "Reminders" && item != "Contacts") ++trueApps;
    };
    events.finished = [&] { finished = true; };
    auto sequence = PermissionSequence::start(loop, std::make_shared<RefusingPermissionRequests>(),
                                              quick(), std::move(events));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!finished && std::chrono::steady_clock::now() < deadline) loop.run_one_for(20ms);
    EXPECT_TRUE(finished);
    EXPECT_EQ(done, 23);
    EXPECT_EQ(trueApps, 0);
}

}  // namespace
}  // namespace daridu::ui
