#pragma once
// The development service: plays the Tavrin service on loopback for one person trying or
// developing the agent. It pairs agents (with the code the person types, or one given up
// front), authenticates the ones it paired before, and sends the person's action requests to
// the agent that connected last. Lives on one loop; `say` receives what the person should read.

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"
#include "tools/devservice/PairedAgents.hpp"
#include "tools/service/WebSocketServer.hpp"

namespace daridu::devservice {

class DevService {
  public:
    struct Options {
        std::string address = "127.0.0.1";
        unsigned short port = 0;
        std::optional<std::string> code;  // accept a pairing with this code without asking
        std::string dataFolder;
    };
    using Say = std::function<void(const std::string& text)>;
    // The response's "data", or nothing when the agent went away first.
    using ResponseHandler = std::function<void(std::optional<DynamicValue> data)>;

    DevService(boost::asio::io_context& loop, Options options, Say say);

    unsigned short port() const { return server_.port(); }
    const PairedAgents& agents() const { return agents_; }

    // The person typed a pairing code: pairs the waiting agent that sent it. Returns what to
    // tell the person.
    std::string enterCode(std::string_view code);
    bool pairingPending() const { return !waiting_.empty(); }
    // An agent is connected and paired or authenticated.
    bool agentReady() const { return current_.has_value(); }

    // Sends one request to the current agent; the text of the problem when there is none.
    std::optional<std::string> request(std::string_view action, DynamicMap params,
                                       ResponseHandler done);

    // One line per connected agent.
    std::string describe() const;

  private:
    struct Link {
        std::string state = "connected";  // then "pairing", "paired", "authenticated"
        std::string userId;
        std::string credential;   // what it authenticated or paired with (for "disconnect")
        std::string pairingCode;  // while it waits to be paired
    };
    struct Pending {
        std::size_t connection;
        ResponseHandler done;
    };

    service::WebSocketServer::Events events();
    // POST /api/bridge/disconnect with "Authorization: Bearer <credential>": the agent holding
    // that credential is forgotten (204); an unknown or missing credential gets 401.
    unsigned onHttp(std::string_view method, std::string_view target,
                    std::string_view authorization);
    void onText(std::size_t id, std::string_view text);
    void onEnded(std::size_t id);
    void pair(std::size_t id);
    void reject(std::size_t id, const std::string& why);
    void send(std::size_t id, const DynamicMap& message);

    Options options_;
    Say say_;
    PairedAgents agents_;
    std::map<std::size_t, Link> links_;
    std::map<std::size_t, std::string> waiting_;  // connection -> code it sent, in arrival order
    std::optional<std::size_t> current_;          // where requests go
    std::map<std::string, Pending, std::less<>> pending_;
    std::size_t nextRequest_ = 1;
    service::WebSocketServer server_;  // last: its events use everything above
};

}  // namespace daridu::devservice
