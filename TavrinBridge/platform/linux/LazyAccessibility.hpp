#pragma once
// The Accessibility service before the AT-SPI module is loaded: it opens daridu-atspi.so on
// first use (the trust check included) and then passes every call to the module's service.
// When the module cannot be loaded, the service is never trusted and the log says once why.
//
// AccessibleApplicationsWorkspace is the desktop's running applications as the Accessibility
// service names them (the AT-SPI application name), for the actions that find an application
// by that name; bringing one to the front stays the desktop workspace's.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Accessibility.hpp"
#include "platform/Workspace.hpp"
#include "platform/linux/ModuleAbi.hpp"

namespace daridu {

class LazyAccessibility final : public Accessibility {
  public:
    // `directory`: where the module is looked for (moduleDirectory() in the agent).
    explicit LazyAccessibility(std::string directory) : directory_(std::move(directory)) {}

    bool isAvailable() const override;
    bool isTrusted() override;
    Status openSettingsPage() override;
    AXElementHandle applicationElement(std::int64_t processId) override;
    Result<AXValue> attribute(const AXElement& element, AXAttribute attribute) override;
    Status perform(const AXElement& element, AXAction action) override;
    Status setValue(const AXElement& element, std::string_view text) override;

    // The applications on the accessibility bus; none when the module cannot be loaded.
    std::vector<RunningApplication> applications();

  private:
    // The module's services; empty when it could not be loaded.
    const modules::AccessibilityServices& services();

    std::string directory_;
    std::once_flag once_;
    std::atomic<bool> tried_ = false;
    modules::AccessibilityServices services_;
};

class AccessibleApplicationsWorkspace final : public Workspace {
  public:
    AccessibleApplicationsWorkspace(std::shared_ptr<LazyAccessibility> accessibility,
                                    std::shared_ptr<Workspace> desktop)
        : accessibility_(std::move(accessibility)), desktop_(std::move(desktop)) {}

    bool isAvailable() const override { return accessibility_->isAvailable(); }
    std::vector<RunningApplication> runningApplications() override {
        return accessibility_->applications();
    }
    void activate(std::int64_t processId, Activation options) override {
        desktop_->activate(processId, options);
    }
    bool isActive(std::int64_t processId) override { return desktop_->isActive(processId); }

  private:
    std::shared_ptr<LazyAccessibility> accessibility_;
    std::shared_ptr<Workspace> desktop_;
};

}  // namespace daridu
