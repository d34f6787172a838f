/*
 * Accepts TCP connections, wraps them in TLS when it is configured, and reads one HTTP request
 * from each. An upgrade request becomes a WebSocket session whose messages, pings and end are
 * reported through the Events callbacks by numeric id. Any other request gets a status from the
 * http callback and the connection closes. Impl owns the acceptor and the live sessions. Each
 * session is kept alive by shared_ptr captures in its pending handlers and reaches back through a
 * raw owner pointer, which the server's destructor clears. Outgoing messages queue per session and
 * are written one at a time.
 */
#include "WebSocketServer.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <vector>

namespace daridu::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// One accepted connection, whatever the layer under the WebSocket.
class Session {
  public:
    virtual ~Session() = default;
    virtual void start() = 0;
    virtual void send(std::string data, bool binary) = 0;
    virtual void drop() = 0;
    WebSocketServer::Impl* owner = nullptr;  // cleared when the server goes away first
    std::size_t id = SIZE_MAX;               // set once the connection is visible
};

}  // namespace

// Held through a shared_ptr so that the accept handler can check, through a weak pointer, whether
// the server still exists.
struct WebSocketServer::Impl : std::enable_shared_from_this<WebSocketServer::Impl> {
    Impl(asio::io_context& loop, Events events, Options options)
        : events(std::move(events)), options(std::move(options)), acceptor(loop) {}

    Events events;
    Options options;
    tcp::acceptor acceptor;
    std::optional<ssl::context> tls;
    unsigned short port = 0;
    // Ids start at 0 and only increase, so one server never gives the same id to a later
    // connection.
    std::size_t nextId = 0;
    std::vector<std::shared_ptr<Session>> live;  // accepted and not yet ended

    void listen();
    void accept();
    void accepted(tcp::socket socket);
    Session* find(std::size_t id) {
        for (auto& s : live)
            if (s->id == id) return s.get();
        return nullptr;
    }
    void opened(Session& s) {
        s.id = nextId++;
        if (events.opened) events.opened(s.id);
    }
    // Reports the end once and forgets the session.
    void ended(Session& s, std::optional<std::uint16_t> code) {
        const auto it =
            std::find_if(live.begin(), live.end(), [&](const auto& p) { return p.get() == &s; });
        // A session that has already ended is no longer in the list, so a second drop, or a drop
        // after a read error, reports nothing again.
        if (it == live.end()) return;
        const auto keep = *it;  // the session outlives its own removal
        live.erase(it);
        // A connection that ends before it was opened has no id and is not reported, such as a
        // failed TLS handshake or a plain HTTP request that is answered without an upgrade.
        if (s.id != SIZE_MAX && events.ended) events.ended(s.id, code);
    }
};

namespace {

template <class Stream>
class ServerSession final : public Session,
                            public std::enable_shared_from_this<ServerSession<Stream>> {
  public:
    template <class... Args>
    explicit ServerSession(Args&&... args) : ws_(std::forward<Args>(args)...) {}

    void start() override {
        beast::error_code ignored;
        // Turns off Nagle's algorithm so that small messages go out without waiting to be batched;
        // a failure here is ignored.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        // Plain TCP goes straight to reading the HTTP request. TLS first completes its handshake,
        // and only then is the connection opened and given an id.
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            readRequest();
        } else {
            ws_.next_layer().async_handshake(
                ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                    if (!self->owner) return;
                    if (ec) {
                        if (self->owner->events.handshakeFailed)
                            self->owner->events.handshakeFailed();
                        return self->drop();
                    }
                    self->owner->opened(*self);
                    const char* name = SSL_get_servername(self->ws_.next_layer().native_handle(),
                                                          TLSEXT_NAMETYPE_host_name);
                    if (self->owner->events.serverName)
                        self->owner->events.serverName(self->id, name ? name : "");
                    // The owner is checked again because the serverName callback can lead to the
                    // server being destroyed, which clears owner.
                    if (self->owner) self->readRequest();
                });
        }
    }

    void send(std::string data, bool binary) override {
        queue_.push_back({std::move(data), binary});
        // Only the first queued message starts a write, and later ones wait for the completion
        // handler. Until the upgrade is accepted, messages only queue; acceptUpgrade flushes them.
        if (queue_.size() == 1 && accepted_) write();
    }

    void drop() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
        // Closing the socket makes pending reads and writes complete with errors. The end is
        // reported here with no close code.
        if (owner) owner->ended(*this, std::nullopt);
    }

  private:
    void readRequest() {
        http::async_read(ws_.next_layer(), buffer_, request_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!self->owner || ec) return self->drop();
                             if (!websocket::is_upgrade(self->request_)) return self->answerHttp();
                             self->acceptUpgrade();
                         });
    }

    // A request that is not a WebSocket upgrade gets a status from the owner and no body; the
    // connection then ends.
    void answerHttp() {
        unsigned status = 404;
        if (owner->events.http)
            status = owner->events.http(request_.method_string(), request_.target(),
                                        request_[http::field::authorization]);
        // Kept in a shared_ptr that the write handler captures, because async_write needs the
        // response alive until it finishes.
        auto response = std::make_shared<http::response<http::empty_body>>(
            static_cast<http::status>(status), request_.version());
        response->keep_alive(false);
        response->content_length(0);
        http::async_write(ws_.next_layer(), *response,
                          [self = this->shared_from_this(), response](
                              beast::error_code, std::size_t) { self->drop(); });
    }

    void acceptUpgrade() {
        // Plain TCP connections get their id only now; TLS connections already got theirs after
        // the handshake.
        if (id == SIZE_MAX) owner->opened(*this);
        if (owner && owner->events.upgrading) owner->events.upgrading(id, request_.target());
        if (!owner) return;
        // Called by the stream during reads, while the read handler's shared_ptr keeps the session
        // alive. Only ping frames are reported.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (owner && kind == websocket::frame_type::ping && owner->events.ping)
                owner->events.ping(id);
        });
        ws_.async_accept(request_, [self = this->shared_from_this()](beast::error_code ec) {
            if (!self->owner || ec) return self->drop();
            self->accepted_ = true;
            // Messages that send queued before the handshake finished are flushed first, and then
            // reading starts.
            if (!self->queue_.empty()) self->write();
            self->read();
        });
    }

    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec,
                                                                  std::size_t) {
            if (!self->owner) return;
            if (ec) {
                std::optional<std::uint16_t> code;
                // A close frame from the peer gives its close code; any other error ends the
                // session with no code.
                if (ec == websocket::error::closed) code = self->ws_.reason().code;
                return self->owner->ended(*self, code);
            }
            const auto& events = self->owner->events;
            if (self->ws_.got_text()) {
                // async_read completes only with a whole message, so the buffer holds all of it;
                // binary messages are reported without their content.
                const auto bytes = self->buffer_.data();
                if (events.text)
                    events.text(self->id, std::string_view(static_cast<const char*>(bytes.data()),
                                                           bytes.size()));
            } else if (events.binary) {
                events.binary(self->id);
            }
            self->buffer_.consume(self->buffer_.size());
            // Reading stops if a callback led to the server going away.
            if (self->owner) self->read();
        });
    }

    void write() {
        // Each queued entry carries its own kind, so text and binary frames can alternate in one
        // queue.
        ws_.text(!queue_.front().second);
        ws_.binary(queue_.front().second);
        ws_.async_write(asio::buffer(queue_.front().first),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->queue_.pop_front();
                            // After an error no further write starts; the connection's end is
                            // reported by the read side or by drop.
                            if (ec) return;
                            if (!self->queue_.empty()) self->write();
                        });
    }

    websocket::stream<Stream> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::pair<std::string, bool>> queue_;
    bool accepted_ = false;
};

}  // namespace

WebSocketServer::WebSocketServer(asio::io_context& loop, Events events, Options options)
    : impl_(std::make_shared<Impl>(loop, std::move(events), std::move(options))) {
    // TLS is set up only when the options carry a certificate chain and a key; accepted sessions
    // then use ssl::stream.
    if (const auto& identity = impl_->options.tls) {
        auto& tls = impl_->tls.emplace(ssl::context::tls_server);
        tls.use_certificate_chain(asio::buffer(identity->certificateChainPem));
        tls.use_private_key(asio::buffer(identity->privateKeyPem), ssl::context::pem);
    }
    // A port of 0 is replaced in listen by the port that was actually bound.
    impl_->port = impl_->options.port;
    impl_->listen();
}

WebSocketServer::~WebSocketServer() {
    // Sessions still holding pending operations find no owner when those complete.
    const auto live = std::move(impl_->live);
    // Owners are cleared before the drops, so drop calls no ended and no event reaches the service
    // that is being destroyed.
    for (const auto& s : live) s->owner = nullptr;
    for (const auto& s : live) s->drop();
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
}

unsigned short WebSocketServer::port() const {
    return impl_->port;
}

std::string WebSocketServer::url(const std::string& host) const {
    return std::string(impl_->tls ? "wss://" : "ws://") + host + ":" + std::to_string(port()) +
           "/bridge";
}

void WebSocketServer::Impl::listen() {
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), port);
    acceptor.open(endpoint.protocol());
    // reuse_address lets a restarted service bind the same port while old connections linger in
    // TIME_WAIT.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    accept();
}

void WebSocketServer::Impl::accept() {
    // The handler holds only a weak pointer, so a pending accept does not keep Impl alive; once
    // the server is gone or the acceptor is closed, it stops.
    acceptor.async_accept([weak = weak_from_this()](beast::error_code ec, tcp::socket socket) {
        const auto self = weak.lock();
        if (ec || !self) return;  // stopped
        self->accepted(std::move(socket));
    });
}

void WebSocketServer::Impl::accepted(tcp::socket socket) {
    {
        std::shared_ptr<Session> session;
        if (tls) {
            session = std::make_shared<ServerSession<ssl::stream<beast::tcp_stream>>>(
                std::move(socket), *tls);
        } else {
            session = std::make_shared<ServerSession<beast::tcp_stream>>(std::move(socket));
        }
        session->owner = this;
        live.push_back(session);
        session->start();
    }
    accept();
}

void WebSocketServer::stop() {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    // Walking a copy keeps every session alive and the loop valid while the drops shrink live.
    const auto live = impl_->live;  // each drop removes itself
    for (const auto& s : live) s->drop();
}

void WebSocketServer::restart() {
    // Listens again on the stored port, which after the first listen is the one actually bound, so
    // url() stays the same.
    impl_->listen();
}

void WebSocketServer::send(std::size_t id, std::string text) {
    if (auto* s = impl_->find(id)) s->send(std::move(text), false);
}

void WebSocketServer::sendBinary(std::size_t id, std::string bytes) {
    if (auto* s = impl_->find(id)) s->send(std::move(bytes), true);
}

void WebSocketServer::drop(std::size_t id) {
    if (auto* s = impl_->find(id)) s->drop();
}

}  // namespace daridu::service
