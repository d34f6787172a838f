#pragma once
// A BridgeManager on the simulated desktop with a fake network, driven by the test's own loop.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "base/Json.hpp"
#include "core/BridgeManager.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/FakeWebSocket.hpp"
#include "support/ShortTimings.hpp"

namespace daridu::test {

class ManagerFixture : public ::testing::Test {
  protected:
    using Ms = std::chrono::milliseconds;

    // The simulated desktop with this fixture's tools and home.
    Platform platform() {
        Platform p = desktop.platform(tools);
        p.homeDirectory = home;
        p.paths = paths;
        return p;
    }

    BridgeManager& start() {
        // A manager that ended before has requested this stop: the next one starts afresh.
        if (stopHandlers.stop_requested()) stopHandlers = std::stop_source();
        BridgeManager::Options options;
        options.platform = platform();
        options.handlers = handlers;
        options.webSockets = network.factory();
        options.timings = timings;
        options.stopHandlers = stopHandlers;
        options.workers = workers;
        manager = std::make_unique<BridgeManager>(loop, std::move(options));
        return *manager;
    }

    // Runs the loop until the predicate holds; false after a generous deadline.
    bool runUntil(const std::function<bool()>& done, Ms limit = Ms(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop.run_one_for(Ms(5));
        }
        return true;
    }
    // Runs the loop for a while, for checks that something does NOT happen.
    void runFor(Ms duration) {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < deadline) loop.run_one_for(Ms(5));
    }

    // Decoded messages the current connection has sent, of one "type" (all when empty).
    std::vector<DynamicMap> sent(std::string_view type = {}) {
        std::vector<DynamicMap> out;
        if (network.connections.empty()) return out;
        for (const auto& text : network.last().sent) {
            auto v = parseJson(text);
            if (!v || !v->isMap()) continue;
            const auto* t = v->asMap()->find("type");
            if (type.empty() || (t && t->asString() && *t->asString() == type))
                out.push_back(*v->asMap());
        }
        return out;
    }

    // Runs one request through handleRequest and returns its result.
    ActionResult request(std::string_view action, ActionParams params = {}) {
        std::optional<ActionResult> result;
        manager->handleRequest(action, std::move(params),
                               [&](ActionResult r) { result = std::move(r); });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); })) << action;
        return result.value_or(DynamicValue());
    }

    boost::asio::io_context loop;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        loop.get_executor()};
    sim::SimDesktop desktop;
    FakeNetwork network;
    ActionRegistry handlers;
    ToolTable tools;
    std::string home;
    AppPaths paths;
    Timings timings = shortTimings();
    std::stop_source stopHandlers;  // requested when the manager ends
    WorkerPool::Options workers;
    std::unique_ptr<BridgeManager> manager;
};

}  // namespace daridu::test
