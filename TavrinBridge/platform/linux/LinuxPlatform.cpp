// The agent on a Linux desktop.

#include <unistd.h>

#include <array>
#include <climits>

#include "platform/Platform.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "platform/linux/AutostartLoginItems.hpp"
#include "platform/linux/DefaultsFile.hpp"
#include "platform/linux/FreedesktopTrash.hpp"
#include "platform/linux/SecretServiceStore.hpp"
#include "platform/linux/XdgPaths.hpp"

namespace daridu {
namespace {

std::string findTool(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kDirs = {"/usr/bin", "/bin", "/usr/local/bin",
                                                             "/usr/sbin"};
    for (auto dir : kDirs) {
        std::string path = std::string(dir) + "/" + std::string(name);
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return "/usr/bin/" + std::string(name);  // fails to start with the system's reason
}

// The tool's path in the standard system folders; empty when it is not installed.
std::string optionalTool(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kDirs = {"/usr/bin", "/bin", "/usr/local/bin",
                                                             "/usr/sbin"};
    for (auto dir : kDirs) {
        std::string path = std::string(dir) + "/" + std::string(name);
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

std::string ownExecutable() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("daridu-agent");
}

}  // namespace

ToolTable linuxToolTable() {
    ToolTable tools;
    // An inhibitor lock on idle and sleep, held by a child that ends with the agent even if
    // the agent itself is killed (tail exits when the agent's pid goes away).
    tools.keepAwake = {findTool("systemd-inhibit"),
                       {"--what=idle:sleep", "--who=Tavrin Daridu",
                        "--why=Keeping the computer awake while Daridu is running",
                        "--mode=block", findTool("tail"), "--pid=" + std::to_string(::getpid()),
                        "-f", "/dev/null"}};
    // The file-name index: plocate, else an older locate, each with its own database.
    if (auto plocate = optionalTool("plocate"); !plocate.empty()) {
        tools.fileIndex = {std::move(plocate), {}};
        tools.fileIndexDatabase = "/var/lib/plocate/plocate.db";
    } else if (auto locate = optionalTool("locate"); !locate.empty()) {
        tools.fileIndex = {std::move(locate), {}};
        tools.fileIndexDatabase = "/var/lib/mlocate/mlocate.db";
    }
    tools.ripgrep = {optionalTool("rg"), {}};
    tools.grep = {findTool("grep"), {}};
    tools.find = {findTool("find"), {}};
    return tools;
}

Platform nativePlatform() {
    Platform p;
    p.defaults = std::make_shared<DefaultsFile>(DefaultsFile::defaultPath());
    p.credentials = std::make_shared<SecretServiceStore>();
    p.loginItems =
        std::make_shared<AutostartLoginItems>(AutostartLoginItems::defaultPath(), ownExecutable());
    p.tools = linuxToolTable();
    p.homeDirectory = xdg::homeDirectory();
    p.trash = std::make_shared<FreedesktopTrash>(FreedesktopTrash::defaultPath());
    return p;
}

}  // namespace daridu
