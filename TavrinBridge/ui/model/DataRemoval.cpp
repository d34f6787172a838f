/*
 * Sends the disconnect request built from the manager's server address and token, and maps its
 * result to a RemovalOutcome for the settings window.
 */
#include "ui/model/DataRemoval.hpp"

#include <boost/asio/post.hpp>

#include "core/BridgeManager.hpp"
#include "net/HttpPost.hpp"
#include "ui/model/SettingsModel.hpp"

namespace daridu::ui {

void removeData(boost::asio::io_context& loop, BridgeManager& manager, RemovalOptions options,
                std::function<void(RemovalOutcome)> done) {
    const auto url = parseHttpUrl(disconnectEndpoint(manager.serverUrl()));
    if (!url) {
        // Posted rather than called directly, so done runs later on the loop and never inside
        // removeData, just as in the request path.
        boost::asio::post(loop, [done = std::move(done)] {
            done({false, std::string(text::kInvalidUrl)});
        });
        return;
    }
    HttpPostRequest request;
    request.url = *url;
    request.timeout = options.timeout;
    request.extraTrustAnchorsPem = std::move(options.extraTrustAnchorsPem);
    request.headers.emplace_back("Content-Type", "application/json");
    if (const auto& token = manager.bridgeToken())
        request.headers.emplace_back("Authorization", "Bearer " + *token);
    httpPost(loop, std::move(request), [&manager, done = std::move(done)](Result<unsigned> status) {
        if (!status) return done({false, text::sendFailed(status.error().description)});
        // A transport failure and any status outside 200 to 299, such as 404, end without
        // unpairing; only a 2xx reaches unpair.
        if (*status < 200 || *status > 299) return done({false, text::serverReturned(*status)});
        manager.unpair();
        done({true, std::string(text::kRemoved)});
    });
}

}  // namespace daridu::ui
