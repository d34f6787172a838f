/*
 * Creates a private temporary tree with home, config, data and run folders. It hands out the
 * environment variables and file paths that point a child agent into that tree. The whole tree is
 * deleted when the object is destroyed.
 */
#include "AgentFolders.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace daridu::service {

AgentFolders::AgentFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "daridu-agent-XXXXXX");
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700, which is why
    // pattern must be a writable string.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* sub : {"/home", "/config", "/data", "/run"})
        std::filesystem::create_directories(root_ + sub);
    ::chmod((root_ + "/run").c_str(), 0700);
}

AgentFolders::~AgentFolders() {
    std::error_code ignored;
    // Errors go to an error_code so that the destructor never throws.
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> AgentFolders::environment(const std::string& devTimings) const {
    return {"HOME=" + root_ + "/home", "XDG_CONFIG_HOME=" + root_ + "/config",
            "XDG_DATA_HOME=" + root_ + "/data", "XDG_RUNTIME_DIR=" + root_ + "/run",
            // No Secret Service: the credential goes to its private file, inside these folders.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root_ + "/no-bus",
            "DARIDU_DEV_TIMINGS=" + devTimings};
}

std::string AgentFolders::homeFolder() const {
    return root_ + "/home";
}

std::string AgentFolders::settingsFile() const {
    return root_ + "/config/tavrin-daridu/defaults.json";
}

std::string AgentFolders::credentialFile() const {
    return root_ + "/data/tavrin-daridu/bridgeToken";
}

void AgentFolders::writeSettings(const std::string& json) const {
    std::filesystem::create_directories(root_ + "/config/tavrin-daridu");
    // The file is truncated and rewritten. Its folder is created first because construction makes
    // only the top-level folders.
    std::ofstream(settingsFile()) << json;
}

void AgentFolders::writeCredential(const std::string& token) const {
    std::filesystem::create_directories(root_ + "/data/tavrin-daridu");
    std::ofstream(credentialFile()) << token;
    ::chmod(credentialFile().c_str(), 0600);
}

}  // namespace daridu::service
