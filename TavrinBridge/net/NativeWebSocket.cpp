#include "net/NativeWebSocket.hpp"

#include <boost/asio/post.hpp>
#include <mutex>

#include "base/Log.hpp"
#include "net/BeastSessions.hpp"
#include "net/TlsModule.hpp"
#include "platform/posix/LazyModule.hpp"

namespace daridu {
namespace {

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

// A connection that cannot be made (the TLS module is missing): every operation fails with
// the reason, on the loop, as a failed connection does.
class FailedSession final : public WebSocketClient {
  public:
    FailedSession(boost::asio::io_context& loop, std::string reason)
        : loop_(loop), reason_(std::move(reason)) {}
    void start() override {}
    void sendText(std::string, Completion done) override { fail(std::move(done)); }
    void receive(std::function<void(ReceiveOutcome)> done) override {
        boost::asio::post(loop_,
                          [done = std::move(done), reason = reason_] { done(Failure{reason}); });
    }
    void ping(Completion pong) override { fail(std::move(pong)); }
    void close(std::uint16_t) override {}

  private:
    void fail(Completion done) {
        boost::asio::post(loop_, [done = std::move(done), reason = reason_] { done(reason); });
    }
    boost::asio::io_context& loop_;
    const std::string reason_;
};

void logFromModule(std::string_view line) {
    logLine(line);
}

// The TLS module, opened and its client context made at the first wss:// connection: loading
// OpenSSL and the system's trust store takes milliseconds and megabytes that an agent without
// TLS need not pay.
class LazyTls {
  public:
    explicit LazyTls(NativeWebSocketOptions options) : options_(std::move(options)) {}

    Result<std::shared_ptr<WebSocketClient>> session(boost::asio::io_context& loop,
                                                     const WebSocketUrl& url) {
        std::lock_guard lock(mutex_);
        if (!api_) {
            auto entry = module().symbol(tls::kEntryPoint);
            if (!entry) return entry.error();
            api_ = reinterpret_cast<tls::EntryPoint>(*entry)();
        }
        if (!context_) context_ = api_->makeContext(options_.extraTrustAnchorsPem, &logFromModule);
        return api_->makeSession(loop, context_, url);
    }

  private:
    static LazyModule& module() {
        static LazyModule tls(tls::kModuleFile);
        return tls;
    }

    const NativeWebSocketOptions options_;
    std::mutex mutex_;
    const tls::ModuleApi* api_ = nullptr;
    std::shared_ptr<void> context_;
};

}  // namespace

WebSocketFactory nativeWebSocketFactory(boost::asio::io_context& loop,
                                        NativeWebSocketOptions options) {
    auto tls = std::make_shared<LazyTls>(std::move(options));
    return [&loop, tls](const WebSocketUrl& url) -> std::unique_ptr<WebSocketClient> {
        if (!url.secure)
            return std::make_unique<SessionHandle>(beastws::makePlainSession(loop, url));
        auto session = tls->session(loop, url);
        if (!session) return std::make_unique<FailedSession>(loop, session.error().description);
        return std::make_unique<SessionHandle>(std::move(*session));
    };
}

}  // namespace daridu
