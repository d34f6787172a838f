/*
 * Resolves the user's home, config, data, runtime and temporary directories from the environment,
 * accepting a variable only when its value is an absolute path, else using a fixed fallback.
 */
#include "platform/linux/XdgPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace daridu::xdg {
namespace {
// Unset and relative values both come back empty, so HOME=home/me falls through to the account
// database.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // Relative values are invalid under the XDG rules and are ignored.
    return v && v[0] == '/' ? std::string(v) : std::string();
}
}  // namespace

std::string homeDirectory() {
    if (auto home = absoluteEnv("HOME"); !home.empty()) return home;
    // Last resort after the environment and the account entry: the root directory.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string configHome() {
    auto v = absoluteEnv("XDG_CONFIG_HOME");
    return v.empty() ? homeDirectory() + "/.config" : v;
}

std::string dataHome() {
    auto v = absoluteEnv("XDG_DATA_HOME");
    return v.empty() ? homeDirectory() + "/.local/share" : v;
}

// No fallback: callers get an empty string and must handle its absence.
std::string runtimeDirectory() {
    return absoluteEnv("XDG_RUNTIME_DIR");
}

std::string temporaryDirectory() {
    auto v = absoluteEnv("TMPDIR");
    return v.empty() ? "/tmp" : v;
}

}  // namespace daridu::xdg
