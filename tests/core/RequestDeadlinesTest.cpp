/*
 * Checks RequestDeadlines, which puts a time limit on each started request using an io_context.
 * start returns an Entry whose callback runs when the entry has not been settled by the time its
 * limit passes, and settling first prevents that. The tests drive the loop by hand with runUntil.
 * They use heldCount and pendingCount to see how many entries the queue still keeps.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <vector>

#include "core/RequestDeadlines.hpp"

namespace daridu {
namespace {

using namespace std::chrono_literals;

// Runs the loop until `done` holds or a generous bound passes.
template <class Done>
void runUntil(boost::asio::io_context& loop, Done done) {
    const auto bound = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < bound) {
        // run_one_for leaves the context stopped once it runs out of work, so without restart
        // every later call would return at once.
        loop.restart();
        loop.run_one_for(10ms);
    }
}

// Six entries share a 5 ms limit, and 0, 3 and 5 are settled in time. Only 1, 2 and 4 fire, in
// start order, and all six read as settled afterwards, so expiring also settles an entry.
TEST(RequestDeadlines, OnlyRequestsStillRunningAtTheirLimitExpireInTheOrderTheyStarted) {
    boost::asio::io_context loop;
    RequestDeadlines deadlines(loop, 5ms);
    std::vector<int> expired;
    std::vector<std::shared_ptr<RequestDeadlines::Entry>> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(deadlines.start([&expired, i] { expired.push_back(i); }));
    entries[0]->settle();
    entries[3]->settle();
    entries[5]->settle();
    runUntil(loop, [&] { return deadlines.heldCount() == 0; });
    EXPECT_EQ(expired, (std::vector<int>{1, 2, 4}));
    for (const auto& entry : entries) EXPECT_TRUE(entry->settled());
    // Settling after the limit passed changes nothing.
    entries[1]->settle();
    EXPECT_EQ(expired.size(), 3u);
}

// The first entry expiring empties the queue. A start after that must arm the timer again, or the
// second entry would never fire.
TEST(RequestDeadlines, ARequestStartedAfterTheQueueEmptiedStillGetsItsLimit) {
    boost::asio::io_context loop;
    RequestDeadlines deadlines(loop, 2ms);
    int expired = 0;
    auto first = deadlines.start([&] { ++expired; });
    runUntil(loop, [&] { return expired == 1; });
    auto second = deadlines.start([&] { ++expired; });
    runUntil(loop, [&] { return expired == 2; });
    EXPECT_EQ(expired, 2);
}

// The slow entry stays at the head for an hour while 10 000 settled entries pile up behind it.
// pendingCount stays 1 and heldCount stays at 64 or below, so settled entries get pruned even
// behind an unsettled head, and settling the head frees everything.
TEST(RequestDeadlines, RequestsEndingBehindASlowOneDoNotPileUp) {
    boost::asio::io_context loop;
    RequestDeadlines deadlines(loop, std::chrono::hours(1));
    auto slow = deadlines.start([] {});
    for (int i = 0; i < 10'000; ++i) deadlines.start([] {})->settle();
    EXPECT_EQ(deadlines.pendingCount(), 1u);
    EXPECT_LE(deadlines.heldCount(), 64u);
    slow->settle();
    EXPECT_EQ(deadlines.heldCount(), 0u);
}

// The queue is destroyed before its 1 ms limit passes, while the entry lives on. Running the loop
// for 20 ms fires nothing, and settling afterwards does nothing.
TEST(RequestDeadlines, NothingExpiresOnceTheQueueIsGone) {
    boost::asio::io_context loop;
    int expired = 0;
    std::shared_ptr<RequestDeadlines::Entry> entry;
    {
        RequestDeadlines deadlines(loop, 1ms);
        entry = deadlines.start([&] { ++expired; });
    }
    loop.run_for(20ms);
    EXPECT_EQ(expired, 0);
    entry->settle();  // harmless after the queue went
}

}  // namespace
}  // namespace daridu
