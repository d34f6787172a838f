/*
 * Works out the agent's own locations from the stored paths. The settings folder and the private
 * paths come straight from those fields. The control socket's name comes from a 64-bit FNV-1a hash
 * of the normalized settings folder, written as 16 lowercase hex digits.
 */
#include "platform/AppPaths.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace daridu {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path with no slash, or with only the root slash ("/file"), gives an empty folder, which
    // privatePaths then leaves out.
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// FNV-1a, 64 bits: stable across runs and builds, which is all a socket name needs.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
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

std::string AppPaths::controlSocketFor(const std::string& runtimeFolder,
                                       const std::string& settingsFolder) {
    // One folder written two ways ("/a//b/", "/a/b") is one agent.
    std::string folder = std::filesystem::path(settingsFolder).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "control-";
    const std::uint64_t hash = fnv1a(folder);
    // Sixteen shifts, from 60 down to 0, take each 4-bit nibble with the most significant first,
    // so the name is always "control-" followed by exactly 16 hex digits.
    for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(hash >> shift) & 0xF]);
    return runtimeFolder + "/" + name + ".sock";
}

}  // namespace daridu
