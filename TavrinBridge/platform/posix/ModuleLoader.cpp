#include "platform/posix/ModuleLoader.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

// The folder of the running program, from the kernel's own record of it.
std::string programDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Empty when `st` is owned by root or this user and not writable by group or others; else why.
std::string unsafeOwnership(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("may be written by others (mode ") + mode + ")";
    }
    return {};
}

Error refused(const std::string& path, const std::string& why) {
    return Error{path + " " + why};
}

}  // namespace

ModuleHandle& ModuleHandle::operator=(ModuleHandle&& other) noexcept {
    if (this != &other) {
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

ModuleHandle::~ModuleHandle() {
    if (handle_) ::dlclose(handle_);
}

Result<void*> ModuleHandle::symbol(const char* name) const {
    if (!handle_) return Error{"no module is open"};
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) {
        const char* why = ::dlerror();
        return Error{why ? why : std::string("the module has no ") + name};
    }
    return address;
}

std::string moduleDirectory() {
    // The kernel's path has no links or dot folders, so its parent is the folder's "..".
    const std::string program = programDirectory();
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? std::string()
                                      : program.substr(0, slash) + "/lib/tavrin-daridu";
}

Result<ModuleHandle> openModule(const std::string& directory, std::string_view fileName) {
    if (directory.empty() || directory.front() != '/')
        return Error{"no module folder (the agent's own program could not be found)"};
    if (fileName.empty() || fileName.find('/') != std::string_view::npos)
        return Error{"not a module name: " + std::string(fileName)};

    UniqueFd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return Error::fromErrno(errno, directory);
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) return Error::fromErrno(errno, directory);
    if (auto why = unsafeOwnership(st); !why.empty()) return refused(directory, why);

    const std::string path = directory + "/" + std::string(fileName);
    // A symbolic link is refused: the file checked must be the file in this folder.
    UniqueFd file(
        ::openat(folder.get(), std::string(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid()) return Error::fromErrno(errno, path);
    if (::fstat(file.get(), &st) != 0) return Error::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode)) return refused(path, "is not a regular file");
    if (auto why = unsafeOwnership(st); !why.empty()) return refused(path, why);

    // Loaded through the descriptor just checked. RTLD_LOCAL keeps the module's libraries out
    // of the agent's own symbol lookup; RTLD_NOW finds a missing library here, not mid-request.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(file.get());
    void* handle = ::dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return refused(path, std::string("could not be loaded: ") + (why ? why : "unknown"));
    }
    return ModuleHandle(handle);
}

}  // namespace daridu
