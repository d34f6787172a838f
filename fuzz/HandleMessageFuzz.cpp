// Fuzzes the road from a received text frame to the response: handleMessage, the gates and the
// dispatcher, on the simulated desktop with handlers that echo their parameters.

#include <boost/asio/executor_work_guard.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Log.hpp"
#include "core/BridgeManager.hpp"
#include "core/Protocol.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/FakeWebSocket.hpp"

namespace {

using namespace daridu;

struct Harness {
    boost::asio::io_context loop;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
        loop.get_executor()};
    sim::SimDesktop desktop;
    test::FakeNetwork network;
    std::unique_ptr<BridgeManager> manager;

    Harness() {
        setLogSink([](std::string_view) {});
        desktop.accessibility->trusted = true;
        BridgeManager::Options options;
        options.platform = desktop.platform();
        for (const auto& row : actionTable()) {
            // Fails for odd parameter counts, so the fallback path is exercised too.
            options.handlers.add(row.id, [](const ActionParams& p) -> ActionResult {
                if (p.values().size() % 2) return DynamicArray{errorResult("odd")};
                DynamicArray keys;
                for (const auto& [key, value] : p.values()) keys.push_back(DynamicValue(key));
                return DynamicMap{{"keys", DynamicValue(std::move(keys))}};
            });
        }
        options.webSockets = network.factory();
        manager = std::make_unique<BridgeManager>(loop, std::move(options));
        manager->startPairing();
    }

    std::size_t sentCount() { return network.connections.back()->sent.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (h.network.connections.size() > 1000)
        h.network.connections.erase(h.network.connections.begin());

    const bool expectResponse = std::holds_alternative<protocol::Request>(protocol::decode(text));
    // "error" and "paired" change the pairing; pair again so every input runs on a connection.
    if (!h.manager->hasConnection()) h.manager->startPairing();
    const std::size_t before = h.sentCount();
    h.manager->handleMessage(text);
    if (expectResponse) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (h.manager->hasConnection() && h.sentCount() == before) {
            if (std::chrono::steady_clock::now() > deadline) std::abort();  // a lost response
            h.loop.run_one_for(std::chrono::milliseconds(1));
        }
    }
    h.loop.poll();
    return 0;
}
