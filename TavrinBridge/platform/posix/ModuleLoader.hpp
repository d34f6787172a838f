#pragma once
// Opening the agent's loadable modules (TLS, and the backends of platform/linux/ModuleAbi.hpp). A
// module is code the agent runs as itself, so it is looked for in one place only, beside the
// agent's own program (never in the current folder or a folder an environment variable names), and
// taken only from a folder and a file that belong to root or to the agent's user and that nobody
// else may write. The checked file is the one loaded: it is opened once and loaded through its open
// descriptor, so it cannot be swapped between the check and the load.

#include <string>
#include <string_view>
#include <utility>

#include "base/Result.hpp"

namespace daridu {

// One opened module; closes it when destroyed unless told to keep it.
class ModuleHandle {
  public:
    explicit ModuleHandle(void* handle) : handle_(handle) {}
    ModuleHandle(ModuleHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ModuleHandle& operator=(ModuleHandle&& other) noexcept;
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;
    ~ModuleHandle();

    // The address of the exported `name`; an error when the module has none.
    Result<void*> symbol(const char* name) const;

    // Keeps the module loaded for the rest of the process. Called once its code has run: the
    // libraries it brought (GLib starts threads and registers types) cannot be unloaded safely.
    void keepForever() { handle_ = nullptr; }
    // Gives up the handle without closing it, for a caller that keeps the module for good.
    void* release() { return std::exchange(handle_, nullptr); }

  private:
    void* handle_;
};

// Where the modules of this agent are: <folder of the running program>/../lib/tavrin-daridu,
// both for an installed agent (bin/ beside lib/) and in the build tree, whose programs are one
// folder below its top and whose modules are built into lib/tavrin-daridu there.
std::string moduleDirectory();

// Opens `fileName` in `directory` after checking the folder and the file; the error says which
// check failed, or what the dynamic loader said.
Result<ModuleHandle> openModule(const std::string& directory, std::string_view fileName);

}  // namespace daridu
