#pragma once
// The one way files are read: whole (small files: settings, the credential, a file to edit), or
// front to back in pieces (text that may be far larger than what is kept of it).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.hpp"

namespace daridu {

// Everything an open file holds from its current position on. A named pipe opened without
// blocking reads as empty when nothing is written to it, instead of waiting.
Result<std::string> readAll(int fd);

// The whole file at `path` (links followed), opened without blocking on a named pipe.
Result<std::string> readWholeFile(const std::string& path);

// Receives a file's content in order.
class ReadSink {
  public:
    virtual ~ReadSink() = default;
    virtual void bytes(std::string_view piece) = 0;
    // `count` zero bytes: a hole of a sparse file, which is never read from the disk.
    virtual void zeros(std::uint64_t count) = 0;
    // Asked between pieces: true ends the reading early (ECANCELED).
    virtual bool stopped() const { return false; }
};

// Reads an open file from its current position to the end in pieces of at most 64 KiB, so that
// memory stays small whatever the file's size; a sparse file costs only its data.
Status readPieces(int fd, ReadSink& sink);

// Where the next data of a regular file starts at or after `offset`; nothing when only a hole
// remains up to its end. Where the system cannot tell, `offset` itself. One per system.
std::optional<off_t> nextData(int fd, off_t offset);
// Where the data starting at `offset` ends: the next hole, or the end of the file.
std::optional<off_t> nextHole(int fd, off_t offset);

}  // namespace daridu
