/*
 * Tests how WorkerPool grows, caps its threads, handles a thread that cannot be started, delays
 * growth and shuts down, using only submit, threadCount and queuedCount. Most tests submit jobs
 * that block in one shared Gate. This lets a test count the threads the pool made while every job
 * is busy, then open the gate and wait for all of them to finish. Each wait is bounded at ten
 * seconds, so a pool that never runs a job fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "core/WorkerPool.hpp"

namespace daridu {
namespace {

using namespace std::chrono_literals;

// Holds the jobs that enter it until it is opened, and counts them; every wait is bounded.
class Gate {
  public:
    // Counts the job as started before it blocks and as finished after, notifying each time.
    // Waiters on either count share the one condition variable, so both notifications must be
    // notify_all.
    void enter() {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        // The predicate guards against spurious wakeups. open_ is never reset, so a job entering
        // after open() passes straight through.
        changed_.wait(lock, [&] { return open_; });
        ++finished_;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool waitStarted(int count) {
        return waitFor([&] { return started_ >= count; });
    }
    bool waitFinished(int count) {
        return waitFor([&] { return finished_ >= count; });
    }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    template <class F>
    bool waitFor(F condition) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's last value, so false means ten seconds
        // passed without the count being reached.
        return changed_.wait_for(lock, 10s, condition);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int finished_ = 0;
    bool open_ = false;
};

// Only the first test passes a short idleExit; the others keep the ten-second default.
WorkerPool::Options poolOptions(std::size_t maxThreads, std::chrono::milliseconds idleExit = 10s) {
    WorkerPool::Options options;
    options.maxThreads = maxThreads;
    options.idleExit = idleExit;
    return options;
}

TEST(WorkerPool, GrowsWhileEveryWorkerIsBlockedAndShrinksWhenIdle) {
    WorkerPool pool(poolOptions(WorkerPool::kDefaultMaxThreads, 20ms));
    Gate gate;
    // Six jobs that all block, so the pool can only run them all by having six threads at once.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pool.submit([&] { gate.enter(); }).ok());
    // Every blocked job got a thread of its own: none waits behind another.
    ASSERT_TRUE(gate.waitStarted(6));
    EXPECT_EQ(pool.threadCount(), 6u);
    gate.open();
    ASSERT_TRUE(gate.waitFinished(6));
    // Polls at most 500 times, 10ms apart, about five seconds in all, and stops early once one
    // thread or none is left.
    for (int i = 0; i < 500 && pool.threadCount() > 1; ++i) {
        std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(pool.submit([] {}).ok());  // also joins threads that left
    }
    EXPECT_LE(pool.threadCount(), 1u);
}

TEST(WorkerPool, StaysUnderItsCeilingAndRunsTheRestWhenWorkersFree) {
    WorkerPool pool(poolOptions(3));
    Gate gate;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.submit([&] { gate.enter(); }).ok());
    ASSERT_TRUE(gate.waitStarted(3));
    EXPECT_EQ(pool.threadCount(), 3u);
    // Of 20 jobs, 3 run and block, leaving 17 queued; started() staying at 3 confirms no fourth
    // job slipped onto a thread.
    EXPECT_EQ(pool.queuedCount(), 17u);
    EXPECT_EQ(gate.started(), 3);
    gate.open();
    ASSERT_TRUE(gate.waitFinished(20));
    // The test expects all three workers to remain after draining, well inside the ten-second
    // idleExit.
    EXPECT_EQ(pool.threadCount(), 3u);
}

TEST(WorkerPool, AThreadThatCannotBeMadeIsAnErrorNotAnAbort) {
    std::atomic<int> allowed{0};
    auto options = poolOptions(8);
    options.startThread = [&](std::function<void()> body) -> Result<std::thread> {
        // Post-decrement compares the old value. With allowed 0, the first start fails. With
        // allowed 2, the first two calls see 2 and 1 and start threads, and the third sees 0 and
        // gets EAGAIN.
        if (allowed-- <= 0) return Error::fromErrno(EAGAIN);
        return WorkerPool::standardThread(std::move(body));
    };

    {
        // No worker at all and none can be made: the job is refused and never runs.
        WorkerPool pool(options);
        std::atomic<bool> ran{false};
        const auto submitted = pool.submit([&] { ran = true; });
        ASSERT_FALSE(submitted.ok());
        // The standard text for EAGAIN, which shows the pool passes the start error through
        // unchanged.
        EXPECT_EQ(submitted.error().description, "Resource temporarily unavailable");
        EXPECT_EQ(pool.threadCount(), 0u);
        EXPECT_FALSE(ran);
    }
    {
        // Two workers could be made: the third job waits for one of them instead of failing.
        allowed = 2;
        WorkerPool pool(options);
        Gate gate;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit([&] { gate.enter(); }).ok());
        ASSERT_TRUE(gate.waitStarted(2));
        EXPECT_EQ(pool.threadCount(), 2u);
        EXPECT_EQ(pool.queuedCount(), 1u);
        gate.open();
        EXPECT_TRUE(gate.waitFinished(3));
    }
}

TEST(WorkerPool, WithAWaitBeforeGrowingShortJobsShareTheWorkerThereIs) {
    auto options = poolOptions(8);
    // A one-hour growAfter means 200 quick jobs are expected to run one after another on the first
    // worker.
    options.growAfter = std::chrono::hours(1);
    WorkerPool pool(options);
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(pool.submit([&] {
                            std::lock_guard lock(mutex);
                            ++done;
                            changed.notify_all();
                        })
                        .ok());
    std::unique_lock lock(mutex);
    // done is read under the same mutex the jobs increment it under, so the predicate never sees a
    // torn count.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return done == 200; }));
    EXPECT_EQ(pool.threadCount(), 1u);
}

TEST(WorkerPool, WithAWaitBeforeGrowingABlockedWorkerStillGetsCompany) {
    auto options = poolOptions(8);
    // A short growAfter: each blocked job waits about 2ms before a new thread is made for the next
    // one.
    options.growAfter = 2ms;
    WorkerPool pool(options);
    Gate gate;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.submit([&] { gate.enter(); }).ok());
    // Each waits its short turn, then gets a thread: none stays behind a blocked one.
    ASSERT_TRUE(gate.waitStarted(4));
    EXPECT_EQ(pool.threadCount(), 4u);
    EXPECT_EQ(pool.queuedCount(), 0u);
    gate.open();
    EXPECT_TRUE(gate.waitFinished(4));
}

TEST(WorkerPool, DestructionWaitsForRunningJobs) {
    std::atomic<bool> done{false};
    {
        // The job sleeps 30ms, so it is still running when the pool leaves scope; done being true
        // afterwards shows the destructor waited for it.
        WorkerPool pool;
        ASSERT_TRUE(pool.submit([&] {
                            std::this_thread::sleep_for(30ms);
                            done = true;
                        })
                        .ok());
    }
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace daridu
