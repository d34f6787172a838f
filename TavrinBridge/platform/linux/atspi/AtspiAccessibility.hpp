#pragma once
// The Accessibility service on AT-SPI2 (libatspi): the desktop's applications by process id,
// their windows and element trees, the agent's "AX" attributes read from AT-SPI (role through
// one table, title from the accessible name, value from the text of editable roles or the
// Value interface, description, screen extents), pressing and filling elements.
//
// Every libatspi call runs on one AtspiThread; the callers wait for each answer with a deadline.
// Each call into an application is limited (atspi_set_timeout), and everything reached from one
// applicationElement() shares one overall deadline, well under a request's 30 s, so that a peer
// whose tree walk hangs (or deadlocks) cannot hold a request to the end of its race. A call
// that runs into its limit spends that deadline at once: the rest of the walk fails fast.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Accessibility.hpp"
#include "platform/linux/ModuleAbi.hpp"
#include "platform/linux/atspi/BusProbe.hpp"

namespace daridu::atspi {

class AtspiThread;
struct Connection;

struct AtspiLimits {
    // One call into an application (atspi_set_timeout).
    std::chrono::milliseconds perCall{1500};
    // Everything done with one application element and the elements reached from it.
    std::chrono::milliseconds walk{20'000};
    // Each question of the trust check to the session bus.
    std::chrono::milliseconds probe{1000};
    // How long a trust answer is reused before the bus is asked again.
    std::chrono::milliseconds trustReuse{2000};
};

class AtspiAccessibility final : public Accessibility, public modules::AccessibleApplications {
  public:
    explicit AtspiAccessibility(AtspiLimits limits = {});
    ~AtspiAccessibility() override;

    bool isAvailable() const override { return true; }
    bool isTrusted() override;
    Status openSettingsPage() override;
    AXElementHandle applicationElement(std::int64_t processId) override;
    Result<AXValue> attribute(const AXElement& element, AXAttribute attribute) override;
    Status perform(const AXElement& element, AXAction action) override;
    Status setValue(const AXElement& element, std::string_view text) override;

    std::vector<RunningApplication> applications() override;

    // Runs `job` on the AT-SPI thread, libatspi started, and waits for it up to `limit`: for a
    // benchmark that sets raw libatspi calls beside the service under the same conditions.
    Status runOnThread(std::function<void()> job, std::chrono::milliseconds limit);

  private:
    const AtspiLimits limits_;
    const std::shared_ptr<AtspiThread> thread_;
    // What lives on the thread (whether libatspi is started); only touched there.
    const std::shared_ptr<Connection> connection_;
    BusProbe probe_;

    std::mutex trustMutex_;
    std::optional<bool> trusted_;
    std::chrono::steady_clock::time_point trustedAt_;
};

}  // namespace daridu::atspi
