#include "TestService.hpp"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

namespace daridu::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// What the service does with one accepted connection.
class TestService::Session {
  public:
    virtual ~Session() = default;
    virtual void start() = 0;
    virtual void send(std::string data, bool binary) = 0;
    virtual void drop() = 0;
    TestService* owner = nullptr;  // cleared when the service goes away first
    std::size_t index = SIZE_MAX;  // set once the connection is recorded
};

class SessionAccess {
  public:
    static std::deque<TestService::Connection>& records(TestService& s) { return s.records_; }
    static std::size_t& failedHandshakes(TestService& s) { return s.failedHandshakes_; }
};

namespace {

template <class Stream>
class ServerSession final : public TestService::Session,
                            public std::enable_shared_from_this<ServerSession<Stream>> {
  public:
    template <class... Args>
    explicit ServerSession(Args&&... args) : ws_(std::forward<Args>(args)...) {}

    void start() override {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            readRequest();
        } else {
            ws_.next_layer().async_handshake(
                ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                    if (!self->owner) return;
                    if (ec) {
                        ++SessionAccess::failedHandshakes(*self->owner);
                        return self->drop();
                    }
                    self->open();
                    const char* name = SSL_get_servername(self->ws_.next_layer().native_handle(),
                                                          TLSEXT_NAMETYPE_host_name);
                    self->record().serverName = name ? name : "";
                    self->readRequest();
                });
        }
    }

    void send(std::string data, bool binary) override {
        queue_.push_back({std::move(data), binary});
        if (queue_.size() == 1 && accepted_) write();
    }

    void drop() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (owner && opened_) record().ended = true;
    }

  private:
    TestService::Connection& record() { return SessionAccess::records(*owner).at(index); }

    // The connection becomes visible to the test once it is past TLS.
    void open() {
        SessionAccess::records(*owner).emplace_back();
        index = SessionAccess::records(*owner).size() - 1;
        opened_ = true;
    }

    void readRequest() {
        http::async_read(ws_.next_layer(), buffer_, request_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!self->owner || ec) return self->drop();
                             self->acceptUpgrade();
                         });
    }

    void acceptUpgrade() {
        if (!opened_) open();
        record().target = std::string(request_.target());
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (owner && kind == websocket::frame_type::ping)
                record().pings.push_back(std::chrono::steady_clock::now());
        });
        ws_.async_accept(request_, [self = this->shared_from_this()](beast::error_code ec) {
            if (!self->owner || ec) return self->drop();
            self->accepted_ = true;
            if (!self->queue_.empty()) self->write();
            self->read();
        });
    }

    void read() {
        ws_.async_read(buffer_,
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                           if (!self->owner) return;
                           auto& rec = self->record();
                           if (ec) {
                               if (ec == websocket::error::closed)
                                   rec.closeCode = self->ws_.reason().code;
                               rec.ended = true;
                               return;
                           }
                           if (self->ws_.got_text()) {
                               rec.texts.push_back(beast::buffers_to_string(self->buffer_.data()));
                               self->buffer_.consume(self->buffer_.size());
                               if (self->owner->onText)
                                   self->owner->onText(self->index, rec.texts.back());
                           } else {
                               ++rec.binaryFrames;
                               self->buffer_.consume(self->buffer_.size());
                           }
                           self->read();
                       });
    }

    void write() {
        ws_.text(!queue_.front().second);
        ws_.binary(queue_.front().second);
        ws_.async_write(asio::buffer(queue_.front().first),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->queue_.pop_front();
                            if (ec) return;
                            if (!self->queue_.empty()) self->write();
                        });
    }

    websocket::stream<Stream> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::pair<std::string, bool>> queue_;
    bool opened_ = false;
    bool accepted_ = false;
};

}  // namespace

struct TestService::Impl {
    explicit Impl(asio::io_context& loop) : acceptor(loop) {}
    tcp::acceptor acceptor;
    std::optional<ssl::context> tls;
};

TestService::TestService(asio::io_context& loop, std::optional<TlsIdentity> identity)
    : loop_(loop), impl_(std::make_unique<Impl>(loop)) {
    if (identity) {
        auto& tls = impl_->tls.emplace(ssl::context::tls_server);
        tls.use_certificate_chain(asio::buffer(identity->certificateChainPem));
        tls.use_private_key(asio::buffer(identity->privateKeyPem), ssl::context::pem);
    }
    listen();
}

TestService::~TestService() {
    for (auto& s : sessions_) s->owner = nullptr;
    stop();
    sessions_.clear();
}

std::string TestService::url(const std::string& host) const {
    return std::string(impl_->tls ? "wss://" : "ws://") + host + ":" + std::to_string(port_) +
           "/bridge";
}

void TestService::listen() {
    auto& acceptor = impl_->acceptor;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port_);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    port_ = acceptor.local_endpoint().port();
    accept();
}

void TestService::accept() {
    impl_->acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;  // stopped
        std::shared_ptr<Session> session;
        if (impl_->tls) {
            session = std::make_shared<ServerSession<ssl::stream<beast::tcp_stream>>>(
                std::move(socket), *impl_->tls);
        } else {
            session = std::make_shared<ServerSession<beast::tcp_stream>>(std::move(socket));
        }
        session->owner = this;
        sessions_.push_back(session);
        session->start();
        accept();
    });
}

void TestService::stop() {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    // Sessions stay listed (already dropped) so that the destructor can detach them.
    for (auto& s : sessions_) s->drop();
}

void TestService::restart() {
    listen();
}

void TestService::send(std::size_t index, std::string text) {
    for (auto& s : sessions_)
        if (s->index == index) s->send(std::move(text), false);
}

void TestService::sendBinary(std::size_t index, std::string bytes) {
    for (auto& s : sessions_)
        if (s->index == index) s->send(std::move(bytes), true);
}

}  // namespace daridu::testing
