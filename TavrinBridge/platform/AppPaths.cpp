#include "platform/AppPaths.hpp"

namespace daridu {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string AppPaths::settingsFolder() const {
    return folderOf(settingsFile);
}

std::vector<std::string> AppPaths::privatePaths() const {
    std::vector<std::string> paths;
    for (std::string path :
         {settingsFolder(), lockFile, runtimeFolder, folderOf(credentialFile), loginItemFile})
        if (!path.empty()) paths.push_back(std::move(path));
    return paths;
}

}  // namespace daridu
