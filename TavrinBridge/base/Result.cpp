#include "base/Result.hpp"

#include <cstring>

namespace daridu {

Error Error::fromErrno(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return Error{text, code};
}

Error Error::fromErrno(int code, std::string_view context) {
    Error error = fromErrno(code);
    error.description = std::string(context) + ": " + error.description;
    return error;
}

}  // namespace daridu
