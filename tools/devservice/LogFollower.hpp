#pragma once
// Follows a growing text file (an agent's output, say) and hands over each complete line, so
// that the development service can show it between its own lines instead of over its prompt.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <string>

namespace daridu::devservice {

class LogFollower {
  public:
    LogFollower(boost::asio::io_context& loop, std::string path,
                std::function<void(const std::string& line)> onLine);

  private:
    void poll();

    boost::asio::steady_timer timer_;
    std::string path_;
    std::function<void(const std::string&)> onLine_;
    long long offset_ = 0;
    std::string partial_;
};

}  // namespace daridu::devservice
