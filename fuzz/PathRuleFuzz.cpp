// Fuzzes the home-directory rule against a real home folder made at start, with links that stay
// inside, links that leave, a link loop and a dangling link. The checks use what the system
// itself does with the accepted path (the text up to a NUL, as a system call reads it):
//  - an accepted path is absolute and standard ("/" separated names, no "." or ".." or empty
//    ones), and lies within the resolved home;
//  - none of its parts that exist is a symbolic link, so the system reaches exactly the object
//    whose text was checked, and realpath() of its deepest existing part lies within home too.

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "actions/files/PathRule.hpp"

namespace {

namespace fs = std::filesystem;
using namespace daridu;

struct Fixture {
    std::string root;
    std::string home;
    std::string resolvedHome;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "daridu-fuzz-path-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = fs::canonical(pattern).string();
        home = root + "/home";
        fs::create_directories(home + "/Documents/deep");
        fs::create_directories(root + "/outside");
        fs::create_directories(root + "/home2");
        std::FILE* secret = std::fopen((root + "/outside/secret").c_str(), "w");
        if (secret) std::fclose(secret);
        fs::create_symlink(root + "/outside", home + "/out");     // leaves home
        fs::create_symlink(home + "/Documents", home + "/docs");  // stays inside
        fs::create_symlink("Documents/deep", home + "/rel");      // relative, inside
        fs::create_symlink("../outside/secret", home + "/leak");  // relative, leaves
        fs::create_symlink("../home2", home + "/sibling");        // "/home" vs "/home2"
        fs::create_symlink(home + "/loop-b", home + "/loop-a");   // a loop
        fs::create_symlink(home + "/loop-a", home + "/loop-b");
        fs::create_symlink(root + "/outside/none", home + "/dangling");  // leaves, dangling
        fs::create_symlink("/", home + "/root");
        // Home reached through a link, as on systems where /home is one.
        fs::create_symlink(home, root + "/home-link");
        resolvedHome = resolvePath(home);
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

bool standard(std::string_view path) {
    if (path == "/") return true;
    if (path.empty() || path.front() != '/' || path.back() == '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

void checkAccepted(const Fixture& f, const std::string& resolved) {
    if (!standard(resolved) || !isWithinHome(resolved, f.resolvedHome)) std::abort();
    // What a system call sees.
    const std::string seen(resolved.c_str());
    std::string deepestExisting = "/";
    std::string walked;
    for (std::size_t start = 1; start <= seen.size();) {
        auto end = seen.find('/', start);
        if (end == std::string::npos) end = seen.size();
        if (end > start) {
            walked += "/" + seen.substr(start, end - start);
            struct stat st {};
            if (::lstat(walked.c_str(), &st) != 0) break;
            if (S_ISLNK(st.st_mode)) std::abort();  // checked text and reached object differ
            deepestExisting = walked;
        }
        start = end + 1;
    }
    char real[PATH_MAX];
    if (!::realpath(deepestExisting.c_str(), real)) std::abort();
    if (!isWithinHome(real, f.resolvedHome)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    // "@" at the start stands for the fixture's folder, so that absolute paths reach it.
    std::string path(reinterpret_cast<const char*>(data), size);
    if (!path.empty() && path.front() == '@') path = fixture.root + path.substr(1);
    const PathCheck check = checkPath(path, fixture.home, fixture.resolvedHome);
    if (check.valid != !check.error.has_value()) std::abort();
    if (check.valid) checkAccepted(fixture, check.resolved);
    return 0;
}
