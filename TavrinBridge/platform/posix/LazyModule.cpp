#include "platform/posix/LazyModule.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace daridu {
namespace {

// The folder of the running program, "" when the system does not tell.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    const std::string program(path, static_cast<std::size_t>(length));
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash + 1);
}

}  // namespace

LazyModule::LazyModule(std::string fileName, std::string builtPath)
    : fileName_(std::move(fileName)), builtPath_(std::move(builtPath)) {}

Status LazyModule::open() {
    if (handle_) return {};
    if (failure_) return *failure_;
    std::string reasons;
    for (const std::string& path : {programFolder() + fileName_, builtPath_}) {
        if (path.empty() || path == fileName_) continue;  // only full paths: no search order
        if (::access(path.c_str(), R_OK) != 0) continue;
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) return {};
        const char* reason = ::dlerror();
        reasons += std::string(reasons.empty() ? "" : "; ") + (reason ? reason : path);
    }
    failure_ = Error{
        "Cannot load " + fileName_ + (reasons.empty() ? ": not found" : ": " + reasons), ENOENT};
    return *failure_;
}

Result<void*> LazyModule::symbol(const char* name) {
    std::lock_guard lock(mutex_);
    if (auto opened = open(); !opened) return opened.error();
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) {
        const char* reason = ::dlerror();
        return Error{std::string("Cannot find ") + name + " in " + fileName_ +
                         (reason ? std::string(": ") + reason : std::string()),
                     ENOENT};
    }
    return address;
}

}  // namespace daridu
