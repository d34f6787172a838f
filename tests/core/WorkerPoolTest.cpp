#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/WorkerPool.hpp"

namespace daridu {
namespace {

TEST(WorkerPool, GrowsWhileEveryWorkerIsBlockedAndShrinksWhenIdle) {
    WorkerPool pool(std::chrono::milliseconds(20));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> started{0}, finished{0};
    for (int i = 0; i < 6; ++i) {
        pool.submit([&, gate] {
            ++started;
            gate.wait();
            ++finished;
        });
    }
    // Every blocked job got a thread of its own: none waits behind another.
    while (started < 6) std::this_thread::yield();
    EXPECT_EQ(pool.threadCount(), 6u);
    release.set_value();
    while (finished < 6) std::this_thread::yield();
    for (int i = 0; i < 500 && pool.threadCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pool.submit([] {});  // also reaps threads that left
    }
    EXPECT_LE(pool.threadCount(), 1u);
}

TEST(WorkerPool, DestructionWaitsForRunningJobs) {
    std::atomic<bool> done{false};
    {
        WorkerPool pool;
        pool.submit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            done = true;
        });
    }
    EXPECT_TRUE(done);
}

// With a cap, blocked jobs hold at most that many threads; the rest wait in line and run as
// workers come free.
TEST(WorkerPool, ACapKeepsLaterJobsInLine) {
    WorkerPool pool(std::chrono::milliseconds(1000), 2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> started{0}, finished{0};
    for (int i = 0; i < 5; ++i) {
        pool.submit([&, gate] {
            ++started;
            gate.wait();
            ++finished;
        });
    }
    while (started < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(pool.threadCount(), 2u);
    release.set_value();
    while (finished < 5) std::this_thread::yield();
    EXPECT_EQ(pool.threadCount(), 2u);
}

}  // namespace
}  // namespace daridu
