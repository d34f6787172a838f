#pragma once
// X servers for the X11 backend's tests: the display the test run was given (scripts/
// with-xvfb.sh starts Xvfb with a window manager there), or a private Xvfb of a chosen size
// and depth that lives as long as the object.

#include <sys/types.h>

#include <memory>
#include <string>

namespace daridu::test {

// $DISPLAY; empty when unset.
std::string sharedDisplay();

class PrivateXServer {
  public:
    // Starts Xvfb with one screen of `width` x `height` at `depth` bits and a black root
    // window; null when it does not come up within a few seconds.
    static std::unique_ptr<PrivateXServer> start(int width, int height, int depth);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }

  private:
    PrivateXServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    pid_t pid_;
    std::string display_;
};

}  // namespace daridu::test
