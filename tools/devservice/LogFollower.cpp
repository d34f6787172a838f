/*
 * Checks the file every 100 ms on the loop and reads whatever lies past the last offset. Each line
 * that ends in a newline goes to the callback without that newline. A trailing piece with no
 * newline waits in partial_ until a later poll completes it.
 */
#include "LogFollower.hpp"

#include <chrono>
#include <fstream>

namespace daridu::devservice {

LogFollower::LogFollower(boost::asio::io_context& loop, std::string path,
                         std::function<void(const std::string&)> onLine)
    : timer_(loop), path_(std::move(path)), onLine_(std::move(onLine)) {
    poll();
}

void LogFollower::poll() {
    std::ifstream file(path_, std::ios::binary);
    if (file) {
        file.seekg(offset_);
        std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        offset_ += static_cast<long long>(chunk.size());
        partial_ += chunk;
        for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
            onLine_(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }
    timer_.expires_after(std::chrono::milliseconds(100));
    timer_.async_wait([this](boost::system::error_code ec) {
        // Destroying the timer cancels the wait with an error code, so polling stops there instead
        // of calling poll again.
        if (!ec) poll();
    });
}

}  // namespace daridu::devservice
