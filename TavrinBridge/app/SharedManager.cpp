// The process-wide manager on the native platform.

#include "actions/ActionFamilies.hpp"
#include "app/DevTimings.hpp"
#include "core/BridgeManager.hpp"
#include "net/NativeWebSocket.hpp"

namespace daridu {

BridgeManager& BridgeManager::shared() {
    static BridgeManager instance(mainLoop(), [] {
        BridgeManager::Options options;
        options.platform = nativePlatform();
        options.timings = cli::timingsFromEnvironment();
        options.handlers =
            makeActionHandlers(options.platform, options.timings, options.stopHandlers.get_token());
        options.webSockets = nativeWebSocketFactory(mainLoop());
        // Quick handlers share the workers there are; a blocked one gets company after 1 ms.
        options.workers.growAfter = std::chrono::milliseconds(1);
        return options;
    }());
    return instance;
}

}  // namespace daridu
