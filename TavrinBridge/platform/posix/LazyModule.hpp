#pragma once
// A shared library opened at its first use and kept for the rest of the run, so that the
// libraries a rarely used backend links (TLS, a desktop toolkit, a personal-data server's
// client) are not mapped, relocated and initialised by every start of the agent. The module is
// taken from the agent's module folder only, after the checks of openModule (ModuleLoader.hpp).

#include <mutex>
#include <optional>
#include <string>

#include "base/Result.hpp"

namespace daridu {

class LazyModule {
  public:
    // `fileName`: the module's file name in moduleDirectory().
    explicit LazyModule(std::string fileName);
    // Never closed: code and objects of the module may be in use until the process ends.
    ~LazyModule() = default;
    LazyModule(const LazyModule&) = delete;
    LazyModule& operator=(const LazyModule&) = delete;

    // The address of a symbol the module exports, opening it at the first call. Any thread;
    // a module that cannot be opened stays an error (with the loader's reason) for every call.
    Result<void*> symbol(const char* name);

  private:
    Status open();

    const std::string fileName_;
    std::mutex mutex_;
    void* handle_ = nullptr;
    std::optional<Error> failure_;
};

}  // namespace daridu
