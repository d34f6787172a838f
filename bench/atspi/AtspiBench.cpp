// "ax.read_ui" of a window of 500 buttons (200 entries returned, depth 10) through the
// Accessibility family over the AT-SPI service, against a raw libatspi walk of the same tree
// that reads the same things (the least a client can do), on the service's own AT-SPI thread.
// Run under scripts/with-a11y.sh; the test application daridu_atspi_controls is started here.
// Each benchmark reports p50 and p99 of its iterations in milliseconds.

#include <atspi/atspi.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "actions/automation/AccessibilityBridge.hpp"
#include "platform/linux/atspi/AtspiAccessibility.hpp"
#include "platform/linux/atspi/AtspiRoles.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace daridu {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr int kDepth = 10;
constexpr std::size_t kEntries = 200;

// The service's application list as the workspace the family reads.
class ServiceApplications final : public Workspace {
  public:
    explicit ServiceApplications(std::shared_ptr<atspi::AtspiAccessibility> service)
        : service_(std::move(service)) {}
    bool isAvailable() const override { return true; }
    std::vector<RunningApplication> runningApplications() override {
        return service_->applications();
    }
    void activate(std::int64_t, Activation) override {}
    bool isActive(std::int64_t) override { return false; }

  private:
    std::shared_ptr<atspi::AtspiAccessibility> service_;
};

struct Setup {
    test::TempDir folder;
    std::optional<ChildProcess> application;
    std::shared_ptr<atspi::AtspiAccessibility> service =
        std::make_shared<atspi::AtspiAccessibility>();
    std::shared_ptr<Workspace> applications = std::make_shared<ServiceApplications>(service);
    AccessibilityBridge family{service, applications};

    Setup() {
        const std::string report = folder / "report.txt";
        auto started = ChildProcess::spawn({.path = DARIDU_ATSPI_APP,
                                            .args = {"AxBig", report, "big"},
                                            .stdoutMode = Stdio::Null,
                                            .stderrMode = Stdio::Null});
        if (!started) return;
        application.emplace(std::move(*started));
        const auto deadline = Clock::now() + Ms(20000);
        while (Clock::now() < deadline) {
            bool listed = false;
            for (const auto& running : applications->runningApplications())
                listed |= running.name == "AxBig" && running.regular;
            if (listed) break;
            std::this_thread::sleep_for(Ms(50));
        }
    }
    ~Setup() {
        if (application) application->terminate(Ms(2000));
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

double percentile(std::vector<double> millis, double q) {
    if (millis.empty()) return 0;
    std::sort(millis.begin(), millis.end());
    return millis[std::min(millis.size() - 1, static_cast<std::size_t>(q * millis.size()))];
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& millis) {
    state.counters[name + "_p50_ms"] = percentile(millis, 0.50);
    state.counters[name + "_p99_ms"] = percentile(millis, 0.99);
}

double since(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

bool familyOnce() {
    auto result = setup().family.readUI(ActionParams{{"app", "AxBig"}, {"depth", kDepth}});
    const auto* count = result.asMap() ? result.asMap()->find("count") : nullptr;
    return count && *count == DynamicValue(static_cast<std::int64_t>(kEntries));
}

// Depth first, pre-order, the same caps and reads as the family: role, name, description, the
// text of editable roles, the children by count and index.
struct RawWalk {
    std::size_t entries = 0;

    static std::string take(gchar* text) {
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }

    void visit(AtspiAccessible* object, int depth) {
        if (depth >= kDepth || entries >= kEntries) return;
        const AtspiRole role = atspi_accessible_get_role(object, nullptr);
        const std::string name = take(atspi_accessible_get_name(object, nullptr));
        const std::string description = take(atspi_accessible_get_description(object, nullptr));
        std::string value;
        if (atspi::valueSource(role) == atspi::ValueSource::Text) {
            if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
                value = take(atspi_text_get_text(text, 0, 2000, nullptr));
                g_object_unref(text);
            }
        }
        const bool interactive = role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_ENTRY ||
                                 role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_LABEL;
        if (!name.empty() || !description.empty() || !value.empty() || interactive) ++entries;
        if (depth + 1 >= kDepth) return;
        // Each child fetched as it is visited, none past the cap.
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint i = 0; i < count && entries < kEntries; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
                visit(child, depth + 1);
                g_object_unref(child);
            }
        }
    }

    // The application by name, its first showing window, and the walk from there.
    void run(const char* wanted) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            if (take(atspi_accessible_get_name(app, nullptr)) == wanted) {
                atspi_accessible_clear_cache(app);
                if (AtspiAccessible* window =
                        atspi_accessible_get_child_at_index(app, 0, nullptr)) {
                    visit(window, 0);
                    g_object_unref(window);
                }
            }
            g_object_unref(app);
        }
        g_object_unref(desktop);
    }
};

bool rawOnce() {
    RawWalk walk;
    auto ran = setup().service->runOnThread([&] { walk.run("AxBig"); }, Ms(30000));
    return ran && walk.entries == kEntries;
}

// The two in turns, so that the machine's load weighs on both alike; the ratio of the medians.
void readUiAgainstRawWalk(benchmark::State& state) {
    setup();
    std::vector<double> family, raw;
    for (auto _ : state) {
        auto began = Clock::now();
        if (!familyOnce()) state.SkipWithError("the reading did not give 200 entries");
        // The handles' releases, queued on the thread, end before the raw walk is timed.
        (void)setup().service->runOnThread([] {}, Ms(30000));
        family.push_back(since(began));
        began = Clock::now();
        if (!rawOnce()) state.SkipWithError("the raw walk did not find 200");
        raw.push_back(since(began));
    }
    report(state, "family", family);
    report(state, "raw", raw);
    state.counters["ratio_p50"] = percentile(family, 0.5) / percentile(raw, 0.5);
}

BENCHMARK(readUiAgainstRawWalk)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
