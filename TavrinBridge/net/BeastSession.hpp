#pragma once
// One client WebSocket connection on Boost.Beast, for plain TCP and TLS alike. Included only by
// the two sources that instantiate it (BeastPlainSession.cpp, BeastTlsSession.cpp), so the heavy
// templates are compiled there and nowhere else.
//
// The layer policy supplies what differs between the two:
//   using Stream = ...;                                      the layer under the WebSocket
//   static std::optional<std::string> prepare(Stream&, const WebSocketUrl&);  before connecting
//   static void secure(Stream&, handler(error_code));         after TCP connect (TLS handshake)
//   static std::string describe(Stream&, error_code);         text of a failed secure step

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/WebSocketClient.hpp"
#include "net/BatchedWrites.hpp"

namespace daridu::beastws {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// How long resolving, connecting and each handshake (opening, TLS, closing) may take.
inline constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
// Queued messages go out together in one write up to this many bytes; a larger one goes alone,
// straight from its own text (joining it would only add a copy).
inline constexpr std::size_t kLargestBatch = 256 * 1024;
// A client masks what it sends into a buffer of this size before writing: a 2 MB answer takes
// 32 writes instead of the 512 of the 4 KiB default.
inline constexpr std::size_t kMaskBufferBytes = 64 * 1024;

template <class Layer>
class Session final : public WebSocketClient, public std::enable_shared_from_this<Session<Layer>> {
  public:
    // `args` construct the layer under the WebSocket after the loop's executor (the TLS context).
    template <class... Args>
    Session(asio::io_context& loop, WebSocketUrl url, std::shared_ptr<void> keep, Args&&... args)
        : loop_(loop),
          url_(std::move(url)),
          keep_(std::move(keep)),
          resolver_(loop),
          ws_(loop.get_executor(), std::forward<Args>(args)...) {}

    void start() override {
        if (phase_ != Phase::Idle) return;
        phase_ = Phase::Connecting;
        if (auto error = Layer::prepare(transport(), url_)) return fail(*error);
        resolver_.async_resolve(
            url_.host, url_.port,
            [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                self->onResolved(ec, std::move(r));
            });
    }

    void sendText(std::string text, Completion done) override {
        if (phase_ == Phase::Closed || closeRequested_)
            return later(std::move(done), failure_.value_or(kNotOpen));
        outgoing_.push_back({std::move(text), std::move(done)});
        pump();
    }

    void receive(std::function<void(ReceiveOutcome)> done) override {
        if (phase_ == Phase::Closed || closeRequested_) {
            asio::post(loop_, [done = std::move(done), text = failure_.value_or(kNotOpen)] {
                done(Failure{text});
            });
            return;
        }
        receiver_ = std::move(done);
        pump();
    }

    void ping(Completion pong) override {
        if (phase_ == Phase::Closed || closeRequested_)
            return later(std::move(pong), failure_.value_or(kNotOpen));
        pings_.push_back(std::move(pong));
        pump();
    }

    void close(std::uint16_t code) override {
        if (phase_ == Phase::Closed || closeRequested_) return;
        // Not open yet: the attempt is abandoned and whatever was queued fails with it.
        if (phase_ != Phase::Open) return fail(kClosedByAgent);
        closeRequested_ = true;
        closeCode_ = code;
        // Nobody waits for this connection's messages any more.
        if (receiver_) deliver(std::exchange(receiver_, nullptr), Failure{kClosedByAgent});
        for (auto& p : std::exchange(pings_, {})) later(std::move(p), kClosedByAgent);
        pump();
    }

  private:
    enum class Phase { Idle, Connecting, Open, Closed };
    struct Outgoing {
        std::string text;
        Completion done;
    };
    static constexpr const char* kNotOpen = "The WebSocket connection is not open";
    static constexpr const char* kClosedByAgent = "The WebSocket connection was closed";

    void onResolved(beast::error_code ec, tcp::resolver::results_type results) {
        if (phase_ != Phase::Connecting) return;
        if (ec) return fail(ec.message());
        auto& tcpStream = beast::get_lowest_layer(ws_);
        tcpStream.expires_after(kHandshakeTimeout);
        tcpStream.async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                self->onConnected(ec);
            });
    }

    void onConnected(beast::error_code ec) {
        if (phase_ != Phase::Connecting) return;
        if (ec) return fail(ec.message());
        // Each message goes out at once: with Nagle's algorithm a response would wait for the
        // service to acknowledge the previous one, which it does only with its next request.
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        Layer::secure(transport(), [self = this->shared_from_this()](beast::error_code ec) {
            if (self->phase_ != Phase::Connecting) return;
            if (ec) return self->fail(Layer::describe(self->transport(), ec));
            self->onSecured();
        });
    }

    void onSecured() {
        // From here on the WebSocket's own timeouts apply.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = kHandshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.read_message_max(kLargestMessage);
        ws_.write_buffer_bytes(kMaskBufferBytes);
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            // A pong answers the oldest ping still waiting for one.
            if (kind != websocket::frame_type::pong || awaitingPong_.empty()) return;
            later(std::move(awaitingPong_.front()), std::nullopt);
            awaitingPong_.pop_front();
        });
        ws_.async_handshake(hostHeader(), url_.target,
                            [self = this->shared_from_this()](beast::error_code ec) {
                                if (self->phase_ != Phase::Connecting) return;
                                if (ec) return self->fail(ec.message());
                                self->phase_ = Phase::Open;
                                self->pump();
                            });
    }

    // The layer under the batching one: TCP, or TLS over TCP.
    typename Layer::Stream& transport() { return ws_.next_layer().next_layer(); }

    std::string hostHeader() const {
        const bool ipv6 = url_.host.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + url_.host + "]" : url_.host;
        const bool defaultPort = url_.port == (url_.secure ? "443" : "80");
        return defaultPort ? host : host + ":" + url_.port;
    }

    // Starts whatever can start now: the next write, the next ping, the next read, the close.
    void pump() {
        if (phase_ != Phase::Open) return;
        if (!writing_ && !outgoing_.empty()) startWrite();
        if (!pinging_ && !pings_.empty() && !closeRequested_) startPing();
        if (receiver_ && !reading_) startRead();
        if (closeRequested_ && !closing_ && !writing_ && outgoing_.empty() && !pinging_)
            startClose();
    }

    // The queued messages that fit one batch go out in one write; each stays its own message.
    void startWrite() {
        writing_ = true;
        ws_.text(true);
        std::size_t bytes = outgoing_.front().text.size();
        inFlight_ = 1;
        while (inFlight_ < outgoing_.size() &&
               bytes + outgoing_[inFlight_].text.size() <= kLargestBatch)
            bytes += outgoing_[inFlight_++].text.size();
        if (inFlight_ == 1) {
            ws_.async_write(asio::buffer(outgoing_.front().text),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                self->onWritten(ec);
                            });
            return;
        }
        ws_.next_layer().hold();
        writeHeld(0);
    }

    // Frames the batch's messages one after the other into the held buffer, then sends it.
    void writeHeld(std::size_t index) {
        ws_.async_write(
            asio::buffer(outgoing_[index].text),
            [self = this->shared_from_this(), index](beast::error_code ec, std::size_t) {
                if (!ec && index + 1 < self->inFlight_) return self->writeHeld(index + 1);
                self->ws_.next_layer().send(
                    [self, ec](beast::error_code sent) { self->onWritten(ec ? ec : sent); });
            });
    }

    void onWritten(beast::error_code ec) {
        writing_ = false;
        const auto outcome = ec ? std::optional<std::string>(ec.message()) : std::nullopt;
        for (std::size_t i = 0; i < inFlight_ && !outgoing_.empty(); ++i) {
            later(std::move(outgoing_.front().done), outcome);
            outgoing_.pop_front();
        }
        inFlight_ = 0;
        if (ec && phase_ != Phase::Closed) return fail(ec.message());
        pump();
    }

    void startPing() {
        pinging_ = true;
        auto pong = std::move(pings_.front());
        pings_.pop_front();
        ws_.async_ping({}, [self = this->shared_from_this(),
                            pong = std::move(pong)](beast::error_code ec) mutable {
            self->pinging_ = false;
            if (ec) {
                self->later(std::move(pong), ec.message());
                if (self->phase_ != Phase::Closed) return self->fail(ec.message());
                return;
            }
            if (self->phase_ == Phase::Closed)
                self->later(std::move(pong), self->failure_.value_or(kNotOpen));
            else
                self->awaitingPong_.push_back(std::move(pong));
            self->pump();
        });
    }

    void startRead() {
        reading_ = true;
        ws_.async_read(buffer_, [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        reading_ = false;
        if (ec) {
            // The close this agent started ends the read as expected.
            if (closeRequested_ || phase_ == Phase::Closed) return;
            return fail(ec.message());
        }
        ReceiveOutcome outcome = BinaryMessage{};
        if (ws_.got_text()) outcome = TextMessage{beast::buffers_to_string(buffer_.data())};
        buffer_.consume(buffer_.size());
        if (receiver_) deliver(std::exchange(receiver_, nullptr), std::move(outcome));
        pump();
    }

    void startClose() {
        closing_ = true;
        ws_.async_close(websocket::close_reason(closeCode_),
                        [self = this->shared_from_this()](beast::error_code ec) {
                            self->end(ec ? ec.message() : std::string(kClosedByAgent));
                        });
    }

    // The connection failed at some stage: everything still waiting learns why.
    void fail(const std::string& description) {
        if (phase_ == Phase::Closed) return;
        if (receiver_) deliver(std::exchange(receiver_, nullptr), Failure{description});
        end(description);
    }

    void end(const std::string& description) {
        phase_ = Phase::Closed;
        failure_ = description;
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        // The writes and the ping in flight (if any) report through their own handlers.
        const std::size_t inFlight = writing_ ? inFlight_ : 0;
        for (std::size_t i = inFlight; i < outgoing_.size(); ++i)
            later(std::move(outgoing_[i].done), description);
        if (outgoing_.size() > inFlight) outgoing_.resize(inFlight);
        for (auto& p : std::exchange(pings_, {})) later(std::move(p), description);
        for (auto& p : std::exchange(awaitingPong_, {})) later(std::move(p), description);
    }

    // Completions run as their own handlers on the loop, never inside the caller.
    void later(Completion done, std::optional<std::string> error) {
        if (!done) return;
        asio::post(loop_, [done = std::move(done), error = std::move(error)] { done(error); });
    }
    void deliver(std::function<void(ReceiveOutcome)> done, ReceiveOutcome outcome) {
        asio::post(loop_, [done = std::move(done), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        });
    }

    asio::io_context& loop_;
    const WebSocketUrl url_;
    std::shared_ptr<void> keep_;  // what the layer needs alive (the TLS context)
    tcp::resolver resolver_;
    websocket::stream<BatchedWrites<typename Layer::Stream>> ws_;
    beast::flat_buffer buffer_;

    Phase phase_ = Phase::Idle;
    std::optional<std::string> failure_;
    std::deque<Outgoing> outgoing_;  // the first inFlight_ are being written while writing_
    bool writing_ = false;
    std::size_t inFlight_ = 0;
    std::deque<Completion> pings_;         // not yet sent
    std::deque<Completion> awaitingPong_;  // sent, waiting for the pong
    bool pinging_ = false;
    std::function<void(ReceiveOutcome)> receiver_;
    bool reading_ = false;
    bool closeRequested_ = false;
    bool closing_ = false;
    std::uint16_t closeCode_ = 1000;
};

}  // namespace daridu::beastws
