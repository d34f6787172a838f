/*
 * Starts the suite's two test applications once per process and keeps them, with the shared
 * accessibility service and application list, in one function-local static Suite that every
 * accessor reads. A TestApplication spawns the helper process, waits for the line "ready" in its
 * report file, then polls the application list until a regular application of its name appears.
 * Any failure is recorded with ADD_FAILURE and leaves ready() false instead of stopping the suite.
 * The accessors dereference the suite without checking, so they rely on SetUpTestSuite having
 * built it, which happens only when DARIDU_TEST_ATSPI is set.
 */
#include "atspi/AtspiFixture.hpp"

#include <fstream>
#include <thread>

#include "platform/posix/ModuleLoader.hpp"

namespace daridu::test {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Polls `done` every few milliseconds until it holds or `limit` has passed.
template <class Done>
bool pollUntil(Done done, Ms limit) {
    // The deadline is checked only after a failed check, so `done` runs at least once even with a
    // zero limit, and a false result means it still failed after the limit had passed.
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(Ms(20));
    }
    return true;
}

struct Suite {
    std::shared_ptr<LazyAccessibility> accessibility;
    std::shared_ptr<Workspace> applications;
    std::unique_ptr<TestApplication> controls;
    std::unique_ptr<TestApplication> big;
};

// A function-local static, so the suite outlives each test and is built at most once; it stays
// empty when no accessibility bus was asked for.
std::unique_ptr<Suite>& suite() {
    static std::unique_ptr<Suite> instance;
    return instance;
}

}  // namespace

TestApplication::TestApplication(std::string name, std::string mode, Workspace& applications)
    : name_(std::move(name)), reportPath_(folder_ / "report.txt") {
    auto started = ChildProcess::spawn({.path = DARIDU_ATSPI_APP,
                                        .args = {name_, reportPath_, mode},
                                        .stdoutMode = Stdio::Null,
                                        .stderrMode = Stdio::Inherit});
    if (!started) {
        ADD_FAILURE() << "cannot start the test application: " << started.error().description;
        return;
    }
    // process_ is set only after a successful spawn, so the destructor terminates only a process
    // that was actually started.
    process_.emplace(std::move(*started));
    if (!waitForLine("ready", Ms(20000))) {
        ADD_FAILURE() << name_ << " never became ready";
        return;
    }
    // Being on the bus is checked separately from "ready", and only an entry marked regular with
    // exactly this name counts.
    ready_ = pollUntil(
        [&] {
            for (const auto& running : applications.runningApplications())
                if (running.name == name_ && running.regular) return true;
            return false;
        },
        Ms(20000));
    if (!ready_) ADD_FAILURE() << name_ << " never appeared on the accessibility bus";
}

TestApplication::~TestApplication() {
    // The terminate call is given a 2000 ms limit.
    if (process_) process_->terminate(Ms(2000));
}

std::vector<std::string> TestApplication::report() const {
    std::vector<std::string> lines;
    // The file is reopened on every call, so each read sees the latest lines; a missing report
    // gives an empty list.
    std::ifstream in(reportPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool TestApplication::waitForLine(const std::string& line, Ms limit) const {
    return pollUntil(
        [&] {
            for (const auto& seen : report())
                if (seen == line) return true;
            return false;
        },
        limit);
}

void AtspiFixture::SetUpTestSuite() {
    // The early return keeps a second suite from starting the applications again.
    if (!std::getenv("DARIDU_TEST_ATSPI") || suite()) return;
    auto made = std::make_unique<Suite>();
    made->accessibility = std::make_shared<LazyAccessibility>(moduleDirectory());
    made->applications = std::make_shared<AccessibleApplicationsWorkspace>(
        made->accessibility, std::make_shared<NoWorkspace>());
    // The window of controls last, so that it has the focus.
    made->big = std::make_unique<TestApplication>("AxBig", "big", *made->applications);
    made->controls =
        std::make_unique<TestApplication>("AxControls", "controls", *made->applications);
    // Published only once both applications exist, even if they failed, so ready() reports their
    // flags instead of finding no suite.
    suite() = std::move(made);
}

bool AtspiFixture::ready() {
    return suite() && suite()->controls->ready() && suite()->big->ready();
}

std::shared_ptr<LazyAccessibility> AtspiFixture::accessibility() {
    return suite()->accessibility;
}
std::shared_ptr<Workspace> AtspiFixture::applications() {
    return suite()->applications;
}
TestApplication& AtspiFixture::controls() {
    return *suite()->controls;
}
TestApplication& AtspiFixture::big() {
    return *suite()->big;
}

}  // namespace daridu::test
