#pragma once
// The running agent's local control socket: a Unix stream socket in a folder only this user
// can enter, and a peer check (SO_PEERCRED) on every connection. One JSON request line in, one
// JSON reply line out (the requests of core/BridgeControl.hpp).

#include <boost/asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>

#include "base/DynamicValue.hpp"
#include "base/Result.hpp"
#include "core/BridgeManager.hpp"

namespace daridu::cli {

// Checks the socket's folder without following a link: a real folder, owned by this user,
// closed to everyone else. A missing folder is fine here; anything else says what is wrong and
// how to get out of it.
Status checkPrivateFolder(const std::string& folder);

// Creates the socket's folder (mode 0700) when missing, then checks it as above.
Status preparePrivateFolder(const std::string& folder);

class ControlServer {
  public:
    // Listening on `path`. A socket left there by an agent that ended is replaced; one that an
    // agent still answers on is not (the caller's instance lock covers only its own settings).
    static Result<std::unique_ptr<ControlServer>> start(boost::asio::io_context& loop,
                                                        BridgeManager& manager,
                                                        const std::string& path);
    ~ControlServer();  // stops listening and removes the socket

    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    struct Impl;

  private:
    explicit ControlServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Sends one request to the agent listening on `path`: its reply, nothing when no agent listens
// there, or what went wrong (an unsafe folder, an agent that does not answer...).
Result<std::optional<DynamicMap>> askAgent(const std::string& path, const DynamicMap& request);

}  // namespace daridu::cli
