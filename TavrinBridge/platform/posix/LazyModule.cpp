/*
 * Opens the module once under mutex_, through openModule from moduleDirectory(), and caches either
 * the raw handle or the failure, so every later symbol() call answers from that cache instead of
 * loading again.
 */
#include "platform/posix/LazyModule.hpp"

#include <dlfcn.h>

#include <cerrno>

#include "platform/posix/ModuleLoader.hpp"

namespace daridu {

LazyModule::LazyModule(std::string fileName) : fileName_(std::move(fileName)) {}

Status LazyModule::open() {
    if (handle_) return {};
    if (failure_) return *failure_;
    auto opened = openModule(moduleDirectory(), fileName_);
    if (opened) {
        handle_ = opened->release();
        return {};
    }
    failure_ = Error{"Cannot load " + fileName_ + ": " + opened.error().description, ENOENT};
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
