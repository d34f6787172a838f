#include "platform/linux/LazyAccessibility.hpp"

#include "base/Log.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu {
namespace {

constexpr const char* kNotLoaded = "the agent's accessibility module could not be loaded";

// Stands for an application of a service that could not be loaded: every use of it fails.
class UnloadedElement final : public AXElement {};

Result<modules::AccessibilityServices> loadServices(const std::string& directory) {
    auto module = openModule(directory, modules::kAtspiModule);
    if (!module) return module.error();
    auto factory = module->symbol(modules::kAtspiFactory);
    if (!factory) return factory.error();
    modules::AccessibilityServices services;
    const bool made =
        reinterpret_cast<modules::AtspiFactory*>(*factory)(modules::kAbiVersion, &services);
    // Its code has run: it stays, whatever it answered.
    module->keepForever();
    if (!made || !services.accessibility || !services.applications)
        return Error{std::string(modules::kAtspiModule) +
                     " refused this agent (built from another version?)"};
    return services;
}

}  // namespace

const modules::AccessibilityServices& LazyAccessibility::services() {
    std::call_once(once_, [this] {
        auto loaded = loadServices(directory_);
        if (loaded)
            services_ = std::move(*loaded);
        else
            logLine("Accessibility unavailable: " + loaded.error().description);
        tried_.store(true, std::memory_order_release);
    });
    return services_;
}

bool LazyAccessibility::isAvailable() const {
    return !tried_.load(std::memory_order_acquire) || services_.accessibility != nullptr;
}

bool LazyAccessibility::isTrusted() {
    const auto& real = services().accessibility;
    return real && real->isTrusted();
}

Status LazyAccessibility::openSettingsPage() {
    const auto& real = services().accessibility;
    if (!real) return Error{kNotLoaded};
    return real->openSettingsPage();
}

AXElementHandle LazyAccessibility::applicationElement(std::int64_t processId) {
    const auto& real = services().accessibility;
    if (!real) return std::make_unique<UnloadedElement>();
    return real->applicationElement(processId);
}

Result<AXValue> LazyAccessibility::attribute(const AXElement& element, AXAttribute attribute) {
    const auto& real = services().accessibility;
    if (!real) return Error{kNotLoaded};
    return real->attribute(element, attribute);
}

Status LazyAccessibility::perform(const AXElement& element, AXAction action) {
    const auto& real = services().accessibility;
    if (!real) return Error{kNotLoaded};
    return real->perform(element, action);
}

Status LazyAccessibility::setValue(const AXElement& element, std::string_view text) {
    const auto& real = services().accessibility;
    if (!real) return Error{kNotLoaded};
    return real->setValue(element, text);
}

std::vector<RunningApplication> LazyAccessibility::applications() {
    const auto& real = services().applications;
    if (!real) return {};
    return real->applications();
}

}  // namespace daridu
