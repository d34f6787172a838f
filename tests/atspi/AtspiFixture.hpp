#pragma once
// The Accessibility actions against real applications on a real accessibility bus
// (scripts/with-a11y.sh): the test application daridu_atspi_controls started twice for the whole
// suite, once as "AxControls" (the window of known controls and a second window) and once as
// "AxBig" (one window of 500 buttons), reached through the agent's own lazy AT-SPI module.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/automation/AccessibilityBridge.hpp"
#include "platform/linux/LazyAccessibility.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {

// Skips the test, saying why, when no accessibility bus was started for it.
#define DARIDU_REQUIRE_ATSPI()                                                               \
    do {                                                                                     \
        if (!std::getenv("DARIDU_TEST_ATSPI"))                                               \
            GTEST_SKIP() << "no accessibility bus (run through scripts/with-a11y.sh)";       \
        if (!AtspiFixture::ready()) GTEST_SKIP() << "the test applications did not come up"; \
    } while (false)

// One running instance of the test application.
class TestApplication {
  public:
    // Starts it and waits until it has shown its windows and is on the accessibility bus.
    TestApplication(std::string name, std::string mode, Workspace& applications);
    ~TestApplication();

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // The lines the application wrote to its report (what was clicked, what a field holds).
    std::vector<std::string> report() const;
    // Waits until the report holds `line`.
    bool waitForLine(const std::string& line, std::chrono::milliseconds limit) const;

  private:
    std::string name_;
    TempDir folder_;
    std::string reportPath_;
    std::optional<ChildProcess> process_;
    bool ready_ = false;
};

class AtspiFixture : public ::testing::Test {
  public:
    static void SetUpTestSuite();
    static bool ready();

    // The agent's service and application list, shared by the suite.
    static std::shared_ptr<LazyAccessibility> accessibility();
    static std::shared_ptr<Workspace> applications();
    static TestApplication& controls();
    static TestApplication& big();

  protected:
    AccessibilityBridge bridge() { return AccessibilityBridge(accessibility(), applications()); }
};

}  // namespace daridu::test
