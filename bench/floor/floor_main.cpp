// daridu_floor: the transport's floor for the side-by-side benchmark. A minimal Boost.Beast client
// that speaks the agent's protocol (a "pair" first, then one "response" per "request") but does
// no work: each request is answered with a canned "data" text of the size the agent answers it
// with. What the agent spends beyond this program is its own.
//   daridu_floor PORT REPLIES
// REPLIES holds lines "KEY<TAB>DATA": KEY is the text of a request from `"action":` to its end,
// DATA the JSON text sent back as "data" (compact JSON never holds a raw line feed).

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class Floor {
  public:
    Floor(asio::io_context& loop, std::unordered_map<std::string, std::string> replies)
        : ws_(loop), replies_(std::move(replies)) {}

    bool connect(const std::string& port) {
        beast::error_code ec;
        tcp::resolver resolver(ws_.get_executor());
        const auto found = resolver.resolve("127.0.0.1", port, ec);
        if (!ec) beast::get_lowest_layer(ws_).connect(found, ec);
        if (ec) return std::fprintf(stderr, "floor: %s\n", ec.message().c_str()), false;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
        ws_.read_message_max(16 * 1024 * 1024);
        ws_.handshake("127.0.0.1:" + port, "/bridge", ec);
        if (ec) return std::fprintf(stderr, "floor: %s\n", ec.message().c_str()), false;
        ws_.text(true);
        send(R"({"type":"pair","token":"","code":"FLOOR0"})");
        read();
        return true;
    }

  private:
    void read() {
        ws_.async_read(in_, [this](beast::error_code ec, std::size_t) {
            if (ec) return (void)std::fprintf(stderr, "floor: %s\n", ec.message().c_str());
            answer({static_cast<const char*>(in_.data().data()), in_.size()});
            in_.consume(in_.size());
            read();
        });
    }

    void answer(std::string_view text) {
        if (text.find(R"("type":"request")") == std::string_view::npos) return;
        constexpr std::string_view kId = R"("id":")";
        const auto idAt = text.find(kId);
        const auto keyAt = text.find(R"("action":)");
        if (idAt == std::string_view::npos || keyAt == std::string_view::npos) return;
        const auto idStart = idAt + kId.size();
        const auto id = text.substr(idStart, text.find('"', idStart) - idStart);
        const auto reply = replies_.find(std::string(text.substr(keyAt)));
        const std::string_view data =
            reply == replies_.end() ? std::string_view("null") : std::string_view(reply->second);
        std::string out;
        out.reserve(data.size() + id.size() + 40);
        out.append(R"({"type":"response","id":")").append(id).append(R"(","data":)");
        out.append(data).push_back('}');
        send(std::move(out));
    }

    // One write in flight, the rest queued, as a plain Beast client does it.
    void send(std::string text) {
        out_.push_back(std::move(text));
        if (out_.size() == 1) write();
    }
    void write() {
        ws_.async_write(asio::buffer(out_.front()), [this](beast::error_code ec, std::size_t) {
            if (ec) return (void)std::fprintf(stderr, "floor: %s\n", ec.message().c_str());
            out_.pop_front();
            if (!out_.empty()) write();
        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::deque<std::string> out_;
    std::unordered_map<std::string, std::string> replies_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return std::fprintf(stderr, "usage: daridu_floor PORT REPLIES\n"), 2;
    std::unordered_map<std::string, std::string> replies;
    std::ifstream file(argv[2]);
    std::string line;
    while (std::getline(file, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) replies.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    asio::io_context loop;
    Floor floor(loop, std::move(replies));
    if (!floor.connect(argv[1])) return 1;
    loop.run();
    return 0;
}
