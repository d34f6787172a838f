#include "app/ControlSocket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/ControlCommands.hpp"
#include "base/Json.hpp"
#include "base/Log.hpp"
#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu::cli {
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

constexpr std::size_t kMaxLine = 64 * 1024;
constexpr auto kExchangeTimeout = std::chrono::seconds(10);

// The user id at the other end of a connected Unix socket.
std::optional<uid_t> peerUid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return cred.uid;
}

std::string lastError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// One client of the control socket: a request line, the reply, done.
class Exchange : public std::enable_shared_from_this<Exchange> {
  public:
    Exchange(local::socket socket, BridgeManager& manager)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          manager_(manager),
          input_(kMaxLine) {}

    void start() {
        const auto uid = peerUid(socket_.native_handle());
        if (!uid || *uid != ::geteuid()) return;  // another user: closed without a word
        timer_.expires_after(kExchangeTimeout);
        timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) self->socket_.close();
        });
        asio::async_read_until(socket_, input_, '\n',
                               [self = shared_from_this()](boost::system::error_code ec,
                                                           std::size_t n) { self->onLine(ec, n); });
    }

  private:
    void onLine(boost::system::error_code ec, std::size_t n) {
        if (ec) return (void)timer_.cancel();
        std::string line(asio::buffers_begin(input_.data()),
                         asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(n));
        const auto request = parseJson(line);
        DynamicMap reply = request && request->asMap()
                               ? performControl(manager_, *request->asMap())
                               : DynamicMap{{"ok", false}, {"error", "unreadable request"}};
        reply_ = encodeJson(DynamicValue(std::move(reply))).value_or("{}") + "\n";
        asio::async_write(socket_, asio::buffer(reply_),
                          [self = shared_from_this()](boost::system::error_code, std::size_t) {
                              self->timer_.cancel();
                          });
    }

    local::socket socket_;
    asio::steady_timer timer_;
    BridgeManager& manager_;
    asio::streambuf input_;
    std::string reply_;
};

}  // namespace

std::string controlSocketPath() {
    const std::string runtime = xdg::runtimeDirectory();
    const std::string folder = runtime.empty() ? "/tmp/tavrin-daridu-" + std::to_string(::geteuid())
                                               : runtime + "/" + xdg::kAppFolder;
    return folder + "/control.sock";
}

std::optional<std::string> preparePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return lastError(folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return lastError(folder);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::geteuid()) return folder + " belongs to another user";
    if ((st.st_mode & 077) != 0) return folder + " is open to other users (mode must be 0700)";
    return std::nullopt;
}

struct ControlServer::Impl {
    Impl(asio::io_context& loop, BridgeManager& m, std::string p)
        : acceptor(loop), manager(m), path(std::move(p)) {}

    void accept() {
        acceptor.async_accept([this](boost::system::error_code ec, local::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec) std::make_shared<Exchange>(std::move(socket), manager)->start();
            accept();
        });
    }

    local::acceptor acceptor;
    BridgeManager& manager;
    std::string path;
};

ControlServer::ControlServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ControlServer::~ControlServer() {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    ::unlink(impl_->path.c_str());
}

std::variant<std::unique_ptr<ControlServer>, std::string> ControlServer::start(
    asio::io_context& loop, BridgeManager& manager, const std::string& path) {
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return "socket path too long: " + path;
    if (auto problem = preparePrivateFolder(path.substr(0, path.rfind('/')))) return *problem;
    ::unlink(path.c_str());
    auto impl = std::make_unique<Impl>(loop, manager, path);
    boost::system::error_code ec;
    const local::endpoint endpoint(path);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) ::chmod(path.c_str(), 0600);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return path + ": " + ec.message();
    impl->accept();
    return std::unique_ptr<ControlServer>(new ControlServer(std::move(impl)));
}

std::variant<DynamicMap, NoAgent, std::string> askAgent(const std::string& path,
                                                        const DynamicMap& request) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "socket path too long: " + path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return lastError("socket");
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) return NoAgent{};
        return lastError(path);
    }
    // Only an agent of this same user is asked anything.
    const auto uid = peerUid(fd.get());
    if (!uid || *uid != ::geteuid()) return path + " is served by another user";

    const std::string line = encodeJson(DynamicValue(request)).value_or("{}") + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError(path);
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + kExchangeTimeout;
    while (reply.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "the agent did not answer on " + path;
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "the agent closed " + path + " without an answer";
        reply.append(buf, static_cast<std::size_t>(n));
        if (reply.size() > kMaxLine) return "the agent's answer is too long";
    }
    const auto parsed = parseJson(reply.substr(0, reply.find('\n')));
    if (!parsed || !parsed->asMap()) return "unreadable answer from the agent";
    return *parsed->asMap();
}

}  // namespace daridu::cli
