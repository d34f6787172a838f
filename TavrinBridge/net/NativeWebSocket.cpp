#include "net/NativeWebSocket.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>

#include "base/Log.hpp"
#include "net/BeastSessions.hpp"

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

std::shared_ptr<ssl::context> makeTlsContext(const NativeWebSocketOptions& options) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    context->set_default_verify_paths(ec);
    if (ec) logLine("TLS: the system's trust store could not be loaded: " + ec.message());
    if (!options.extraTrustAnchorsPem.empty()) {
        context->add_certificate_authority(boost::asio::buffer(options.extraTrustAnchorsPem), ec);
        if (ec) logLine("TLS: extra trust anchor rejected: " + ec.message());
    }
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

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
        if (url.secure && !tls->context) tls->context = makeTlsContext(tls->options);
        auto session = url.secure ? beastws::makeTlsSession(loop, tls->context, url)
                                  : beastws::makePlainSession(loop, url);
        return std::make_unique<SessionHandle>(std::move(session));
    };
}

}  // namespace daridu
