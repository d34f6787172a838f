#include "net/NativeWebSocket.hpp"

#include <boost/asio/ssl/context.hpp>

#include "net/BeastSessions.hpp"
#include "net/ClientTls.hpp"

namespace daridu {
namespace {

namespace ssl = boost::asio::ssl;

// What the manager holds. The session behind it lives on until its last operation has ended,
// so a close started just before the manager lets go still completes.
class SessionHandle final : public WebSocketClient {
  public:
    explicit SessionHandle(std::shared_ptr<WebSocketClient> session)
        : session_(std::move(session)) {}
    ~SessionHandle() override { session_->close(1001); }

    void start() override { session_->start(); }
    void sendText(std::string text, Completion done) override {
        session_->sendText(std::move(text), std::move(done));
    }
    void receive(std::function<void(ReceiveOutcome)> done) override {
        session_->receive(std::move(done));
    }
    void ping(Completion pong) override { session_->ping(std::move(pong)); }
    void close(std::uint16_t code) override { session_->close(code); }

  private:
    std::shared_ptr<WebSocketClient> session_;
};

}  // namespace

WebSocketFactory nativeWebSocketFactory(boost::asio::io_context& loop,
                                        NativeWebSocketOptions options) {
    // Made at the first wss:// connection: loading the system's trust store takes tens of
    // milliseconds and a few megabytes, which an agent that never uses TLS need not pay.
    struct LazyTls {
        NativeWebSocketOptions options;
        std::shared_ptr<ssl::context> context;
    };
    auto tls = std::make_shared<LazyTls>(LazyTls{std::move(options), nullptr});
    return [&loop, tls](const WebSocketUrl& url) -> std::unique_ptr<WebSocketClient> {
        if (url.secure && !tls->context)
            tls->context = clienttls::makeContext(tls->options.extraTrustAnchorsPem);
        auto session = url.secure ? beastws::makeTlsSession(loop, tls->context, url)
                                  : beastws::makePlainSession(loop, url);
        return std::make_unique<SessionHandle>(std::move(session));
    };
}

}  // namespace daridu
