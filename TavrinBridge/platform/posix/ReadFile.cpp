#include "platform/posix/ReadFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Reads up to `limit` bytes (no limit when empty) and hands them on. A would-block read on a
// pipe ends the reading like the end of the file.
Status readStream(int fd, std::optional<std::uint64_t> limit, ReadSink& sink) {
    std::array<char, kPiece> buffer;
    std::uint64_t left = limit.value_or(UINT64_MAX);
    while (left > 0) {
        if (sink.stopped()) return Error::fromErrno(ECANCELED);
        const ssize_t n = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            return Error::fromErrno(errno);
        }
        if (n == 0) break;
        sink.bytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        left -= static_cast<std::uint64_t>(n);
    }
    return {};
}

class StringSink final : public ReadSink {
  public:
    explicit StringSink(std::string& out) : out_(out) {}
    void bytes(std::string_view piece) override { out_.append(piece); }
    void zeros(std::uint64_t count) override { out_.append(count, '\0'); }

  private:
    std::string& out_;
};

}  // namespace

Result<std::string> readAll(int fd) {
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    StringSink sink(out);
    if (auto read = readStream(fd, std::nullopt, sink); !read) return read.error();
    return out;
}

Result<std::string> readWholeFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return Error::fromErrno(errno);
    return readAll(fd.get());
}

Status readPieces(int fd, ReadSink& sink) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::fromErrno(errno);
    if (!S_ISREG(st.st_mode)) return readStream(fd, std::nullopt, sink);
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return readStream(fd, std::nullopt, sink);
    for (;;) {
        if (sink.stopped()) return Error::fromErrno(ECANCELED);
        const auto data = nextData(fd, position);
        if (!data) {
            // Only a hole up to the end.
            if (::fstat(fd, &st) != 0) return Error::fromErrno(errno);
            if (st.st_size > position)
                sink.zeros(static_cast<std::uint64_t>(st.st_size - position));
            return {};
        }
        if (*data > position) sink.zeros(static_cast<std::uint64_t>(*data - position));
        const auto hole = nextHole(fd, *data);
        if (!hole || ::lseek(fd, *data, SEEK_SET) < 0) {
            // The system cannot tell holes from data here: read the rest as it comes.
            return readStream(fd, std::nullopt, sink);
        }
        if (*hole <= *data) return {};  // the end of the file
        const auto length = static_cast<std::uint64_t>(*hole - *data);
        if (auto read = readStream(fd, length, sink); !read) return read;
        const off_t reached = ::lseek(fd, 0, SEEK_CUR);
        // Fewer bytes than the data stretch held: the file shrank while it was read.
        if (reached < *hole) return {};
        position = reached;
    }
}

}  // namespace daridu
