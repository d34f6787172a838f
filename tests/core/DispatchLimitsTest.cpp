// What bounds the work of requests: the worker ceiling, the stop a handler is given when its
// time-out answer has gone, and threads that cannot be made.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>

#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

// A handler that never returns by itself: it waits until it is told to stop.
class Waiter {
  public:
    ActionHandler handler() {
        return [this](const ActionParams& params) {
            {
                std::lock_guard lock(mutex_);
                ++running_;
                mostAtOnce_ = std::max(mostAtOnce_, running_);
            }
            std::mutex m;
            std::unique_lock wait(m);
            std::condition_variable_any().wait(wait, params.stopToken(), [] { return false; });
            std::lock_guard lock(mutex_);
            --running_;
            return ActionResult(DynamicMap{{"stopped", true}});
        };
    }
    int running() {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int mostAtOnce() {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

  private:
    std::mutex mutex_;
    int running_ = 0;
    int mostAtOnce_ = 0;
};

class DispatchLimits : public ManagerFixture {
  protected:
    DispatchLimits() {
        timings.requestTimeout = Ms(300);
        workers.maxThreads = 4;
    }
    void request(const std::string& id, const std::string& action) {
        manager->handleMessage(R"({"type":"request","id":")" + id + R"(","action":")" + action +
                               R"("})");
    }
    std::vector<DynamicMap> responses() { return sent("response"); }
    static DynamicValue timeoutAnswer() { return errorResult(std::string(kTimeoutMessage)); }
};

TEST_F(DispatchLimits, ManyBlockingRequestsStayUnderTheCeilingAndEachIsAnsweredOnce) {
    Waiter waiter;
    handlers.add(ActionId::SystemInfo, waiter.handler());
    start().startPairing();
    for (int i = 0; i < 100; ++i) request("r" + std::to_string(i), "system.info");
    std::size_t mostThreads = 0;
    ASSERT_TRUE(runUntil([&] {
        mostThreads = std::max(mostThreads, manager->workers().threadCount());
        return responses().size() >= 100;
    }));
    std::set<std::string> ids;
    for (const auto& r : responses()) {
        EXPECT_EQ(*r.find("data"), timeoutAnswer());
        ids.insert(*r.find("id")->asString());
    }
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_LE(mostThreads, 4u);
    EXPECT_LE(waiter.mostAtOnce(), 4);
    // Every handler that started was told to stop with its answer, and returned.
    EXPECT_TRUE(runUntil([&] { return waiter.running() == 0; }));
    runFor(Ms(50));
    EXPECT_EQ(responses().size(), 100u);
}

TEST_F(DispatchLimits, AHandlerThatNeverReturnsIsToldToStopOnceItsTimeoutAnswerHasGone) {
    // Written by the stop callback, which runs where the stop is requested: on the loop, right
    // after the time-out answer went out.
    std::size_t messagesAtStop = 0;
    std::promise<void> returned;
    handlers.add(ActionId::SystemInfo, [&](const ActionParams& params) {
        std::stop_callback seen(params.stopToken(),
                                [&] { messagesAtStop = network.last().sent.size(); });
        std::mutex m;
        std::unique_lock wait(m);
        std::condition_variable_any().wait(wait, params.stopToken(), [] { return false; });
        returned.set_value();
        return ActionResult(DynamicMap{{"late", true}});
    });
    start().startPairing();
    const std::size_t before = network.last().sent.size();  // the pairing message
    request("never", "system.info");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    EXPECT_EQ(*responses()[0].find("data"), timeoutAnswer());
    ASSERT_EQ(returned.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(messagesAtStop, before + 1);  // stopped once its answer had gone, not before
    runFor(Ms(30));
    EXPECT_EQ(responses().size(), 1u);  // its late result is dropped
}

TEST_F(DispatchLimits, AQueuedRequestWhoseAnswerHasGoneIsNeverStarted) {
    workers.maxThreads = 1;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> queuedRan{0};
    handlers.add(ActionId::SystemInfo, [gate](const ActionParams&) {
        gate.wait();  // holds the only worker past the other request's time-out
        return ActionResult(DynamicMap{{"first", true}});
    });
    handlers.add(ActionId::SystemLaunchApp, [&](const ActionParams&) {
        ++queuedRan;
        return ActionResult(DynamicMap{{"launched", true}});
    });
    start().startPairing();
    request("first", "system.info");
    request("queued", "system.launch_app");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 2; }));
    EXPECT_EQ(*responses()[1].find("data"), timeoutAnswer());
    release.set_value();
    ASSERT_TRUE(runUntil([&] { return manager->workers().queuedCount() == 0; }));
    runFor(Ms(50));
    EXPECT_EQ(queuedRan, 0);
}

TEST_F(DispatchLimits, AThreadThatCannotBeMadeBecomesAnErrorAnswer) {
    std::atomic<bool> threadsAvailable{false};
    workers.startThread = [&](std::function<void()> body) -> Result<std::thread> {
        if (!threadsAvailable) return Error::fromErrno(EAGAIN);
        return WorkerPool::standardThread(std::move(body));
    };
    handlers.add(ActionId::SystemLaunchApp, [](const ActionParams&) {
        return ActionResult(DynamicMap{{"status", "launched"}});
    });
    start().startPairing();
    request("starved", "system.launch_app");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    EXPECT_EQ(*responses()[0].find("data"),
              errorResult("system.launch_app could not start: Resource temporarily unavailable"));
    threadsAvailable = true;  // the agent lives on and serves the next request
    request("fed", "system.launch_app");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 2; }));
    EXPECT_EQ(*responses()[1].find("data"), (DynamicMap{{"status", "launched"}}));
}

}  // namespace
}  // namespace daridu::test
