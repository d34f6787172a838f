#pragma once
// The running agent's local control socket: a Unix stream socket in a folder only this user
// can enter, and a peer check (SO_PEERCRED) on every connection. One JSON request line in, one
// JSON reply line out (see ControlCommands.hpp).

#include <boost/asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/DynamicValue.hpp"
#include "core/BridgeManager.hpp"

namespace daridu::cli {

// $XDG_RUNTIME_DIR/tavrin-daridu/control.sock, or /tmp/tavrin-daridu-<uid>/control.sock when
// there is no runtime folder.
std::string controlSocketPath();

// Creates the socket's folder (mode 0700) or checks that the existing one is a real folder
// owned by this user and closed to others; the reason when it is not.
std::optional<std::string> preparePrivateFolder(const std::string& folder);

class ControlServer {
  public:
    // Listening on `path` (a stale socket there is replaced: the caller holds the instance
    // lock), or the reason it could not.
    static std::variant<std::unique_ptr<ControlServer>, std::string> start(
        boost::asio::io_context& loop, BridgeManager& manager, const std::string& path);
    ~ControlServer();  // stops listening and removes the socket

    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    struct Impl;

  private:
    explicit ControlServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct NoAgent {};  // nothing listens on the socket

// Sends one request to the running agent: its reply, NoAgent, or what went wrong.
std::variant<DynamicMap, NoAgent, std::string> askAgent(const std::string& path,
                                                        const DynamicMap& request);

}  // namespace daridu::cli
