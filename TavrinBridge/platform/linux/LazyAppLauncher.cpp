#include "platform/linux/LazyAppLauncher.hpp"

#include "base/Log.hpp"
#include "platform/linux/ModuleAbi.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu {
namespace {

constexpr const char* kNotLoaded = "the agent's application launching module could not be loaded";

Result<std::shared_ptr<AppLauncher>> loadLauncher(const std::string& directory) {
    auto module = openModule(directory, modules::kGioModule);
    if (!module) return module.error();
    auto factory = module->symbol(modules::kGioFactory);
    if (!factory) return factory.error();
    std::shared_ptr<AppLauncher> launcher;
    const bool made =
        reinterpret_cast<modules::GioFactory*>(*factory)(modules::kAbiVersion, &launcher);
    // Its code has run: it stays, whatever it answered.
    module->keepForever();
    if (!made || !launcher)
        return Error{std::string(modules::kGioModule) +
                     " refused this agent (built from another version?)"};
    return launcher;
}

}  // namespace

AppLauncher* LazyAppLauncher::launcher() {
    std::call_once(once_, [this] {
        auto loaded = loadLauncher(directory_);
        if (loaded)
            launcher_ = std::move(*loaded);
        else
            logLine("Application launching unavailable: " + loaded.error().description);
        tried_.store(true, std::memory_order_release);
    });
    return launcher_.get();
}

bool LazyAppLauncher::isAvailable() const {
    return !tried_.load(std::memory_order_acquire) || launcher_ != nullptr;
}

Result<int> LazyAppLauncher::launchApplication(const std::string& name) {
    AppLauncher* real = launcher();
    if (!real) return Error{kNotLoaded};
    return real->launchApplication(name);
}

Result<int> LazyAppLauncher::openUrl(const std::string& url, const std::string& application) {
    AppLauncher* real = launcher();
    if (!real) return Error{kNotLoaded};
    return real->openUrl(url, application);
}

std::optional<std::string> LazyAppLauncher::applicationNameForWindowClass(
    const std::string& instance, const std::string& className) {
    AppLauncher* real = launcher();
    if (!real) return std::nullopt;
    return real->applicationNameForWindowClass(instance, className);
}

}  // namespace daridu
