/*
 * Serves the agent's control socket and asks it from the command line. ControlServer::start
 * prepares a private folder, refuses a path that another agent answers on, binds and keeps
 * accepting. Each connection becomes an Exchange that checks the peer's user, answers one line
 * through control::perform and closes. askAgent is the blocking mirror: it checks the folder,
 * connects, checks the peer, sends one line and waits for one line. Both sides share the line
 * limit and the timeout.
 */
#include "app/ControlSocket.hpp"

#include <fcntl.h>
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
#include <cstdio>
#include <cstring>

#include "base/Json.hpp"
#include "core/BridgeControl.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu::cli {
namespace {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

// Caps a request on the server (it is the streambuf's maximum) and a reply in askAgent; a longer
// line fails the read instead of growing without bound.
constexpr std::size_t kMaxLine = 64 * 1024;
// Each side gives a whole exchange this long: the server closes the socket when the time runs out,
// and askAgent stops waiting.
constexpr auto kExchangeTimeout = std::chrono::seconds(10);

// The user id at the other end of a connected Unix socket.
std::optional<uid_t> peerUid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
    return cred.uid;
}

Error lastError(const std::string& what) {
    // Reads errno when called, so it must come straight after the failing system call, before
    // anything else can change errno.
    return Error::fromErrno(errno, what);
}

// What is wrong with the folder, and how the person gets out of it.
Error unsafeFolder(const std::string& folder, const std::string& what) {
    return Error{folder + " " + what +
                     "; the control socket is not put there. Remove it (another user's folder "
                     "needs the administrator) or set XDG_RUNTIME_DIR to a private folder.",
                 EPERM};
}

// The path as a socket address; false when it does not fit.
bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL; on Linux, where sun_path has 108 bytes, at
    // most 107 characters fit.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether some process accepts connections on the socket at `path` (an agent still running).
bool someoneListens(const std::string& path) {
    sockaddr_un address;
    if (!socketAddress(path, address)) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // connect succeeds only while some process listens; a socket file left by an agent that ended
    // refuses the connection.
    return fd.valid() &&
           ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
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
        // Returning before any asynchronous operation starts leaves no handler holding a
        // reference, so the Exchange and its socket go away with the acceptor's temporary pointer.
        if (!uid || *uid != ::geteuid()) return;  // another user: closed without a word
        timer_.expires_after(kExchangeTimeout);
        // The timer closes the socket when it fires, which aborts the pending read or write and so
        // ends the exchange; a cancelled wait reports an error and does nothing.
        timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) self->socket_.close();
        });
        asio::async_read_until(socket_, input_, '\n',
                               [self = shared_from_this()](boost::system::error_code ec,
                                                           std::size_t n) { self->onLine(ec, n); });
    }

  private:
    void onLine(boost::system::error_code ec, std::size_t n) {
        // On a read error, an end of input, a line over kMaxLine or the timer's close, cancelling
        // the timer lets its handler drop the last reference.
        if (ec) return (void)timer_.cancel();
        // n counts up to and including the first newline, so only the first line is answered and
        // anything after it is ignored.
        std::string line(asio::buffers_begin(input_.data()),
                         asio::buffers_begin(input_.data()) + static_cast<std::ptrdiff_t>(n));
        const auto request = parseJson(line);
        DynamicMap reply = request && request->asMap()
                               ? control::perform(manager_, *request->asMap())
                               : DynamicMap{{"ok", false}, {"error", "unreadable request"}};
        // reply_ is a member because async_write keeps reading the buffer after this function has
        // returned.
        reply_ = encodeJson(DynamicValue(std::move(reply))).value_or("{}") + "\n";
        asio::async_write(socket_, asio::buffer(reply_),
                          [self = shared_from_this()](boost::system::error_code, std::size_t) {
                              // Whether or not the write succeeded, cancelling the timer releases
                              // the last handler, after which the Exchange is destroyed and the
                              // socket closed.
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

Status checkPrivateFolder(const std::string& folder) {
    // Opened without following a link, so that the folder checked is the folder used.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // A missing folder passes; askAgent then fails to connect with ENOENT and reports that no
        // agent runs.
        if (error == ENOENT) return {};
        // A link to a folder fails as "not a folder" too: the link is what is there.
        struct stat st {};
        if (error == ELOOP || (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
            return unsafeFolder(folder, "is a symbolic link, not a folder");
        if (error == ENOTDIR) return unsafeFolder(folder, "is not a folder");
        return Error::fromErrno(error, folder);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return lastError(folder);
    if (st.st_uid != ::geteuid())
        return unsafeFolder(folder,
                            "belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    // Any group or other permission bit fails, so 0750 or 0701 are refused, while 0700 or a
    // narrower mode such as 0500 passes.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return unsafeFolder(
            folder, std::string("is open to other users (mode ") + mode + ", it must be 0700)");
    }
    return {};
}

Status preparePrivateFolder(const std::string& folder) {
    // mkdir creates only the last folder, so its parent must exist, and the umask can only narrow
    // 0700. An existing folder is no error here, because the check that follows judges it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return lastError(folder);
    return checkPrivateFolder(folder);
}

struct ControlServer::Impl {
    Impl(asio::io_context& loop, BridgeManager& m, std::string p)
        : acceptor(loop), manager(m), path(std::move(p)) {}

    void accept() {
        // The handler accepts again after every result except operation_aborted, which closing the
        // acceptor produces; a failed accept just waits for the next connection.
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
    // Closing first stops new connections. Unlinking the socket file then lets a later askAgent
    // see ENOENT and use the stored settings.
    impl_->acceptor.close(ignored);
    ::unlink(impl_->path.c_str());
}

Result<std::unique_ptr<ControlServer>> ControlServer::start(asio::io_context& loop,
                                                            BridgeManager& manager,
                                                            const std::string& path) {
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return Error{"socket path too long: " + path, ENAMETOOLONG};
    if (auto folder = preparePrivateFolder(folderOf(path)); !folder) return folder.error();
    // The name is this agent's own, so whatever answers there is another agent that got the
    // same name: it keeps it.
    if (someoneListens(path)) return Error{"another agent already answers on " + path, EADDRINUSE};
    ::unlink(path.c_str());
    auto impl = std::make_unique<Impl>(loop, manager, path);
    boost::system::error_code ec;
    const local::endpoint endpoint(path);
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    // The socket file is narrowed to 0600 right after bind and before listen, so no connection can
    // be made while it is wider.
    if (!ec) ::chmod(path.c_str(), 0600);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return Error{path + ": " + ec.message(), ec.value()};
    impl->accept();
    return std::unique_ptr<ControlServer>(new ControlServer(std::move(impl)));
}

Result<std::optional<DynamicMap>> askAgent(const std::string& path, const DynamicMap& request) {
    sockaddr_un address;
    if (!socketAddress(path, address)) return Error{"socket path too long: " + path, ENAMETOOLONG};
    // Nothing is asked through a folder someone else could have put a socket in.
    if (auto folder = checkPrivateFolder(folderOf(path)); !folder) return folder.error();

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return lastError("socket");
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // ENOENT (no socket file) and ECONNREFUSED (a file left by an agent that ended) both mean
        // that no agent runs: the reply is an empty optional, and the caller uses the stored
        // settings.
        if (errno == ENOENT || errno == ECONNREFUSED) return std::optional<DynamicMap>();
        return lastError(path);
    }
    // Only an agent of this same user is asked anything.
    const auto uid = peerUid(fd.get());
    // The peer is checked on the connected socket before the request is sent, so nothing goes to a
    // socket served by another user.
    if (!uid || *uid != ::geteuid()) return Error{path + " is served by another user", EPERM};

    const std::string line = encodeJson(DynamicValue(request)).value_or("{}") + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of SIGPIPE; after
        // a short send, the loop continues from where it stopped.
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
        if (left.count() <= 0) return Error{"the agent did not answer on " + path, ETIMEDOUT};
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error{"the agent closed " + path + " without an answer", EPIPE};
        reply.append(buf, static_cast<std::size_t>(n));
        if (reply.size() > kMaxLine) return Error{"the agent's answer is too long", EMSGSIZE};
    }
    const auto parsed = parseJson(reply.substr(0, reply.find('\n')));
    if (!parsed || !parsed->asMap()) return Error{"unreadable answer from the agent", EPROTO};
    return std::optional<DynamicMap>(*parsed->asMap());
}

}  // namespace daridu::cli
