/*
 * Sends one bodiless HTTP/1.1 POST and reports the status code of the answer. httpPost picks a
 * plain or a TLS stream and hands it to an Exchange. The Exchange stays alive through the
 * shared_ptr captured in each handler and runs resolve, connect, the optional TLS handshake, the
 * write and the read of the head on the caller's loop. Any step's error goes through fail to
 * finish, which closes the socket and posts the completion exactly once. parseHttpUrl reuses the
 * WebSocket URL parser by swapping the scheme.
 */
#include "net/HttpPost.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <cerrno>
#include <memory>

#include "base/Log.hpp"
#include "net/tls/ClientTls.hpp"

namespace daridu {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// One exchange: resolve, connect, (TLS), write the request, read the answer's head. The whole
// of it runs under one deadline on the TCP stream.
template <class Stream>
class Exchange : public std::enable_shared_from_this<Exchange<Stream>> {
  public:
    using Done = std::function<void(Result<unsigned>)>;

    // The trailing arguments build the stream: an executor for plain TCP, or an executor and the
    // SSL context for TLS.
    template <class... Args>
    Exchange(asio::io_context& loop, HttpPostRequest request, Done done, std::shared_ptr<void> keep,
             Args&&... args)
        : keep_(std::move(keep)),
          loop_(loop),
          request_(std::move(request)),
          done_(std::move(done)),
          resolver_(loop),
          stream_(std::forward<Args>(args)...) {}

    void start() {
        beast::get_lowest_layer(stream_).expires_after(request_.timeout);
        if constexpr (isTls) {
            // The certificate name check and SNI are set before any network step; a failure here
            // ends the exchange without resolving.
            if (auto problem = clienttls::prepare(stream_.native_handle(), request_.url.host))
                return finish(Error{*problem});
        }
        // The stream's expiry does not cover the resolver, so the deadline is also kept here and
        // checked once resolving is done.
        deadline_ = std::chrono::steady_clock::now() + request_.timeout;
        resolver_.async_resolve(request_.url.host, request_.url.port,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, tcp::resolver::results_type results) {
                                    if (ec) return self->fail(ec);
                                    self->connect(results);
                                });
    }

  private:
    // Any Stream other than the plain tcp_stream counts as TLS.
    static constexpr bool isTls = !std::is_same_v<Stream, beast::tcp_stream>;

    void connect(const tcp::resolver::results_type& results) {
        // The resolver has no deadline of its own: what it used counts against the total.
        const auto left = deadline_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return fail(beast::error::timeout);
        beast::get_lowest_layer(stream_).expires_after(left);
        beast::get_lowest_layer(stream_).async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->fail(ec);
                if constexpr (isTls) {
                    self->stream_.async_handshake(
                        ssl::stream_base::client, [self](beast::error_code ec) {
                            if (ec)
                                return self->finish(
                                    Error{clienttls::describe(self->stream_.native_handle(), ec)});
                            self->write();
                        });
                } else {
                    self->write();
                }
            });
    }

    void write() {
        message_.method(http::verb::post);
        message_.target(request_.url.target);
        message_.version(11);
        // For example, https on "443" sends "Host: example.org", on "8443" it sends
        // "example.org:8443", and the IPv6 host "::1" on port 8080 becomes "[::1]:8080".
        const bool defaultPort = request_.url.port == (isTls ? "443" : "80");
        const bool ipv6 = request_.url.host.find(':') != std::string::npos;
        const std::string host = ipv6 ? "[" + request_.url.host + "]" : request_.url.host;
        message_.set(http::field::host, defaultPort ? host : host + ":" + request_.url.port);
        message_.set(http::field::connection, "close");
        // The caller's headers are set last, so a header with the same name replaces the Host or
        // Connection value set above.
        for (const auto& [name, value] : request_.headers) message_.set(name, value);
        message_.content_length(0);
        http::async_write(stream_, message_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->fail(ec);
                              self->readHead();
                          });
    }

    void readHead() {
        http::async_read_header(
            stream_, buffer_, parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                // An answer that is not HTTP has no status: 0, as the caller's rule reads it. A
                // connection that ends before a whole head is a failure of the exchange.
                const bool parsed =
                    ec != http::error::end_of_stream && ec != http::error::partial_message;
                // Any other error from the HTTP parser's category means the bytes were not an HTTP
                // head, and that is reported as status 0 rather than as an error.
                if (ec && parsed &&
                    ec.category() == http::make_error_code(http::error::bad_version).category())
                    return self->finish(0u);
                if (ec) return self->fail(ec);
                self->finish(static_cast<unsigned>(self->parser_.get().result_int()));
            });
    }

    void fail(beast::error_code ec) {
        // A timeout carries ETIMEDOUT; other errors keep the value of their Boost error code.
        if (ec == beast::error::timeout) return finish(Error{"The request timed out.", ETIMEDOUT});
        finish(Error{ec.message(), ec.value()});
    }

    void finish(Result<unsigned> outcome) {
        // After the first finish, done_ is null, so later failures of the same exchange report
        // nothing.
        if (!done_) return;
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).close();
        // Posting the completion keeps it from ever running inside httpPost, even when start
        // finishes early on a prepare failure.
        asio::post(loop_, [done = std::move(done_), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        });
        done_ = nullptr;
    }

    // Declared first, so it is destroyed last, after stream_, which refers to the context it
    // holds.
    std::shared_ptr<void> keep_;  // what the stream refers to (the TLS context)
    asio::io_context& loop_;
    HttpPostRequest request_;
    Done done_;
    tcp::resolver resolver_;
    Stream stream_;
    std::chrono::steady_clock::time_point deadline_;
    http::request<http::empty_body> message_;
    beast::flat_buffer buffer_;
    http::response_parser<http::empty_body> parser_;
};

}  // namespace

std::optional<WebSocketUrl> parseHttpUrl(std::string_view text) {
    // The address rules are those of the WebSocket URL; only the scheme's words differ.
    if (startsWithIgnoringCase(text, "https://"))
        return parseWebSocketUrl("wss://" + std::string(text.substr(8)));
    if (startsWithIgnoringCase(text, "http://"))
        return parseWebSocketUrl("ws://" + std::string(text.substr(7)));
    return std::nullopt;
}

void httpPost(asio::io_context& loop, HttpPostRequest request,
              std::function<void(Result<unsigned>)> done) {
    if (request.url.secure) {
        // Each https request builds a fresh context, and the Exchange keeps it alive.
        auto tls = clienttls::makeContext(request.extraTrustAnchorsPem, &logLine);
        auto& context = *tls;
        auto exchange = std::make_shared<Exchange<ssl::stream<beast::tcp_stream>>>(
            loop, std::move(request), std::move(done), tls, loop.get_executor(), context);
        exchange->start();
    } else {
        auto exchange = std::make_shared<Exchange<beast::tcp_stream>>(
            loop, std::move(request), std::move(done), nullptr, loop.get_executor());
        exchange->start();
    }
}

}  // namespace daridu
