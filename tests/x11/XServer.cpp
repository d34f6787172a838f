#include "x11/XServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/posix/UniqueFd.hpp"

extern char** environ;

namespace daridu::test {

std::string sharedDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

std::unique_ptr<PrivateXServer> PrivateXServer::start(int width, int height, int depth) {
    int fds[2];
    if (::pipe(fds) != 0) return nullptr;
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Xvfb writes the display number it chose to the descriptor once it accepts clients.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
        // Without it the server resets whenever its last client leaves (a setxkbmap run, a
        // test's first connection) and refuses connections meanwhile.
        "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return nullptr;
    std::unique_ptr<PrivateXServer> server(new PrivateXServer(pid, {}));
    writeEnd = UniqueFd();
    std::string number;
    pollfd p{readEnd.get(), POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
        char c;
        if (::read(readEnd.get(), &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    if (number.empty()) return nullptr;
    server->display_ = ":" + number;
    return server;
}

PrivateXServer::~PrivateXServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

}  // namespace daridu::test
