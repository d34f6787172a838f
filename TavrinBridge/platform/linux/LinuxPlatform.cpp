// The agent on a Linux desktop.

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string_view>
#include <vector>

#include "net/DevToolsBrowser.hpp"
#include "platform/Platform.hpp"
#include "platform/linux/AutostartLoginItems.hpp"
#include "platform/linux/CredentialFile.hpp"
#include "platform/linux/DefaultsFile.hpp"
#include "platform/linux/FreedesktopTrash.hpp"
#include "platform/linux/LazyAccessibility.hpp"
#include "platform/linux/LazyAppLauncher.hpp"
#include "platform/linux/LinuxHostFacts.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "platform/linux/PersonalStores.hpp"
#include "platform/linux/SecretServiceStore.hpp"
#include "platform/linux/XdgPaths.hpp"
#include "platform/linux/x11/X11Desktop.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu {
namespace {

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

// A tool the agent always expects; when missing, a path that fails to start with the system's
// reason.
std::string findTool(std::string_view name) {
    auto path = optionalTool(name);
    return path.empty() ? "/usr/bin/" + std::string(name) : path;
}

std::string ownExecutable() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("daridu-agent");
}

// True when `path` is listed in /etc/shells (so not nologin, false and the like).
bool isListedShell(const std::string& path) {
    bool listed = false;
    ::setusershell();
    while (const char* entry = ::getusershell())
        if (path == entry) listed = true;
    ::endusershell();
    return listed;
}

// The login shell of the account the agent runs as, when it is a usable shell; else /bin/sh.
std::string loginShell() {
    std::string shell;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_shell)
        shell = found->pw_shell;
    if (shell.empty() || shell.front() != '/' || ::access(shell.c_str(), X_OK) != 0 ||
        !isListedShell(shell))
        return "/bin/sh";
    return shell;
}

}  // namespace

ToolTable linuxToolTable() {
    ToolTable tools;
    // An inhibitor lock on idle and sleep, held by a child that ends with the agent even if
    // the agent itself is killed (tail exits when the agent's pid goes away).
    tools.keepAwake = {
        findTool("systemd-inhibit"),
        {"--what=idle:sleep", "--who=Tavrin Daridu",
         "--why=Keeping the computer awake while Daridu is running", "--mode=block",
         findTool("tail"), "--pid=" + std::to_string(::getpid()), "-f", "/dev/null"}};
    // Neither a login nor an interactive shell: "-c" means the same to sh, bash, dash, zsh,
    // ksh, fish and csh.
    tools.shell = {loginShell(), {"-c"}};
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
    tools.secretTool = {optionalTool("secret-tool"), {}};
    return tools;
}

AppPaths linuxAppPaths() {
    AppPaths paths;
    paths.settingsFile = DefaultsFile::defaultPath();
    paths.lockFile = paths.settingsFolder() + "/agent.lock";
    // Without a runtime folder, one of the user's own in the temporary folder; the control
    // socket checks that nobody else made it first.
    const std::string runtime = xdg::runtimeDirectory();
    paths.runtimeFolder = runtime.empty() ? xdg::temporaryDirectory() + "/" + xdg::kAppFolder +
                                                "-" + std::to_string(::geteuid())
                                          : runtime + "/" + xdg::kAppFolder;
    paths.controlSocket = AppPaths::controlSocketFor(paths.runtimeFolder, paths.settingsFolder());
    paths.credentialFile = CredentialFile::defaultPath();
    paths.loginItemFile = AutostartLoginItems::defaultPath();
    return paths;
}

AppPaths nativeAppPaths() {
    return linuxAppPaths();
}

Platform nativePlatform() {
    Platform p;
    p.paths = linuxAppPaths();
    p.tools = linuxToolTable();
    p.defaults = std::make_shared<DefaultsFile>(p.paths.settingsFile);
    p.credentials = std::make_shared<SecretServiceStore>(SecretServiceStore::Options{
        .tool = p.tools.secretTool, .fallbackFile = p.paths.credentialFile});
    p.loginItems = std::make_shared<AutostartLoginItems>(p.paths.loginItemFile, ownExecutable());
    p.trash = std::make_shared<FreedesktopTrash>(FreedesktopTrash::defaultPath());
    p.clock = std::make_shared<SteadyClock>();
    p.eventStore = linuxEventStore();
    p.contactStore = linuxContactStore();
    p.homeDirectory = xdg::homeDirectory();
    // Screen capture, synthetic input, the running applications and the clipboard on an X11
    // display when $DISPLAY answers; without one (a server, a Wayland session without
    // XWayland) each says it is unavailable.
    // GIO is a module, loaded by the first launch or URL request.
    p.appLauncher = std::make_shared<LazyAppLauncher>(moduleDirectory());
    // Application names from the desktop entries, through the same module (on the first
    // listing).
    auto names = [launcher = p.appLauncher](const std::string& instance,
                                            const std::string& className) {
        return launcher->applicationNameForWindowClass(instance, className);
    };
    if (auto x11Desktop = x11::connectX11Desktop({}, names)) {
        p.screenCapture = std::move(x11Desktop->screenCapture);
        p.events = std::move(x11Desktop->events);
        p.workspace = std::move(x11Desktop->workspace);
        p.clipboard = std::move(x11Desktop->clipboard);
    } else {
        p.screenCapture = std::make_shared<NoScreenCapture>();
        p.events = std::make_shared<NoEventPoster>();
        p.workspace = std::make_shared<NoWorkspace>();
        p.clipboard = std::make_shared<NoClipboard>();
        p.desktopMissing = std::string(kNoX11DisplayMessage);
    }
    // AT-SPI is a module, loaded by the first Accessibility request or trust check; the
    // Accessibility actions find applications by their AT-SPI names and bring them to the
    // front through the workspace.
    auto accessibility = std::make_shared<LazyAccessibility>(moduleDirectory());
    p.accessibility = accessibility;
    p.accessibleApplications =
        std::make_shared<AccessibleApplicationsWorkspace>(accessibility, p.workspace);
    // No AppleScript on Linux: it says so, and the actions answer with their own failure
    // messages.
    p.scriptEngine = std::make_shared<NoScriptEngine>();
    p.hostFacts = std::make_shared<LinuxHostFacts>(p.homeDirectory);
    // No AppleScript: the browser is a Chromium-family one over its DevTools protocol.
    p.browser = std::make_shared<DevToolsBrowser>(DevToolsBrowser::Options{
        .profileFolders = DevToolsBrowser::defaultProfileFolders(), .launcher = p.appLauncher});
    return p;
}

}  // namespace daridu
