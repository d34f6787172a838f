#pragma once
// A layer between the WebSocket and its transport that can gather several frames into one write.
// While a batch is held, every write the WebSocket makes (a frame's header and its masked
// payload) is appended to one buffer and completes at once; `send` then writes the buffer with
// one system call where the socket takes it all. Each message stays its own WebSocket frame; only
// the writes are joined. Outside a batch, writes pass straight through without a copy.
//
// The WebSocket never has two writes in flight on its layer, so passing through needs no queue.
// A write that comes while a batch is being sent (a pong the WebSocket answers on its own) is
// appended and goes out right after it.

#include <boost/asio/append.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace daridu::beastws {

template <class Next>
class BatchedWrites {
  public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;
    using Done = std::function<void(boost::beast::error_code)>;

    template <class... Args>
    explicit BatchedWrites(Args&&... args) : next_(std::forward<Args>(args)...) {}

    Next& next_layer() { return next_; }
    const Next& next_layer() const { return next_; }
    executor_type get_executor() { return next_.get_executor(); }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return next_.async_read_some(buffers, std::forward<Token>(token));
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
            [this](auto handler, const Buffers& buffers) {
                if (!holding_ && !sending_)
                    return next_.async_write_some(buffers, std::move(handler));
                std::size_t size = 0;
                boost::beast::error_code ec = failure_;
                if (!ec) {
                    size = boost::asio::buffer_size(buffers);
                    const std::size_t at = held_.size();
                    held_.resize(at + size);
                    boost::asio::buffer_copy(boost::asio::buffer(held_.data() + at, size), buffers);
                }
                boost::asio::post(next_.get_executor(),
                                  boost::asio::append(std::move(handler), ec, size));
            },
            token, buffers);
    }

    // Holds every write back until `send`.
    void hold() { holding_ = true; }

    // Writes what was held, and what comes meanwhile; `done` gets the outcome once all of it is
    // written or the transport failed.
    void send(Done done) {
        holding_ = false;
        waiting_.push_back(std::move(done));
        if (!sending_) sendHeld();
    }

  private:
    void sendHeld() {
        if (held_.empty() || failure_) return finish(failure_);
        sending_ = true;
        sendingNow_.swap(held_);
        boost::asio::async_write(next_, boost::asio::buffer(sendingNow_),
                                 [this](boost::beast::error_code ec, std::size_t) {
                                     sendingNow_.clear();
                                     sending_ = false;
                                     if (ec) failure_ = ec;
                                     sendHeld();
                                 });
    }

    void finish(boost::beast::error_code ec) {
        for (auto& done : std::exchange(waiting_, {}))
            boost::asio::post(next_.get_executor(), [done = std::move(done), ec] { done(ec); });
    }

    Next next_;
    std::string held_;
    std::string sendingNow_;
    std::vector<Done> waiting_;
    boost::beast::error_code failure_;
    bool holding_ = false;
    bool sending_ = false;
};

// Closing the WebSocket tears its transport down.
template <class Next>
void teardown(boost::beast::role_type role, BatchedWrites<Next>& stream,
              boost::beast::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(boost::beast::role_type role, BatchedWrites<Next>& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace daridu::beastws
