// The thread of a platform service whose calls may block.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ServiceThread.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

// The first job blocks on a shared future so the others queue behind it. Posts flagged true are
// saves. A queued save is replaced by a later one only when no other job sits between them, so
// save 1 gives way to save 2. Save 3 stays, because a read comes after save 2.
TEST(ServiceThread, RunsJobsInOrderAndALaterSaveReplacesAQueuedOne) {
    std::vector<std::string> ran;
    std::promise<void> release;
    auto released = release.get_future().share();
    {
        // The constructor's duration is the grace a running job gets when the thread ends.
        // Destroying the thread runs the rest of the queue first.
        ServiceThread thread(10s);
        thread.post([&, released](std::stop_token) {
            released.wait();  // holds the thread while the rest is queued
            ran.push_back("read");
        });
        thread.post([&](std::stop_token) { ran.push_back("save 1"); }, true);
        thread.post([&](std::stop_token) { ran.push_back("save 2"); }, true);
        thread.post([&](std::stop_token) { ran.push_back("read again"); });
        thread.post([&](std::stop_token) { ran.push_back("save 3"); }, true);
        release.set_value();
    }  // destruction lets the queue finish
    EXPECT_EQ(ran, (std::vector<std::string>{"read", "save 2", "read again", "save 3"}));
}

TEST(ServiceThread, EndingStopsAJobThatOutlastsTheGraceAndStillRunsTheRest) {
    std::atomic<bool> stoppedEarly = false;
    std::atomic<bool> laterJobToldToStop = false;
    {
        // With a 50 ms grace, stop is requested once the grace passes, so the loop exits long
        // before its 60 s. The later job still runs, and it already sees the stop requested.
        ServiceThread thread(50ms);
        thread.post([&](std::stop_token stop) {
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(1ms);
            stoppedEarly = stop.stop_requested();
        });
        thread.post([&](std::stop_token stop) { laterJobToldToStop = stop.stop_requested(); });
    }
    EXPECT_TRUE(stoppedEarly);
    EXPECT_TRUE(laterJobToldToStop);
}

}  // namespace
}  // namespace daridu::test
