#pragma once
// The desktop app's windows on a real X server, with a real manager: the manager (simulated
// desktop, real WebSocket client) and the development service run on a core thread's loop, as
// in the app; the views run on this test's Qt thread. Clicks and typing go through QTest.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/BridgeManager.hpp"
#include "net/NativeWebSocket.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/ShortTimings.hpp"
#include "support/TempDir.hpp"
#include "tools/devservice/DevService.hpp"
#include "ui/BridgeModel.hpp"
#include "ui/DesktopHooks.hpp"

namespace daridu::ui::test {

using namespace std::chrono_literals;

class UiFixture : public ::testing::Test {
  protected:
    ~UiFixture() override { stopCore(); }

    // Starts the core thread with the development service and the manager on it, and a model
    // observing the manager.
    void startCore() {
        core_ = std::thread([this] { loop_.run(); });
        onCore([this] {
            devservice::DevService::Options options;
            options.dataFolder = dir_ / "service";
            service_.emplace(loop_, options, [](const std::string&) {});
            BridgeManager::Options m;
            m.platform = desktop_.platform();
            m.timings = daridu::test::shortTimings();
            m.webSockets = nativeWebSocketFactory(loop_);
            manager_ = std::make_unique<BridgeManager>(loop_, std::move(m));
            manager_->setServerUrl("ws://127.0.0.1:" + std::to_string(service_->port()) +
                                   "/bridge");
        });
        BridgeModel::Options options;
        options.timings = timings;
        options.removal.timeout = removalTimeout;
        model_ = std::make_unique<BridgeModel>(BridgeModel::Core{manager_.get(), &loop_}, options);
        onCore([this] { model_->observe(); });
        ASSERT_TRUE(waitFor([this] { return !model_->state().serverUrl.empty(); }));
    }

    void stopCore() {
        if (!core_.joinable()) return;
        onCore([this] {
            manager_.reset();
            service_.reset();
        });
        work_.reset();
        loop_.stop();
        core_.join();
    }

    // Runs `work` on the core thread and waits for it.
    template <class F>
    auto onCore(F work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        boost::asio::post(loop_, [&task] { task(); });
        return result.get();
    }

    // Processes Qt events until the condition holds; false after a generous limit.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = 20s) {
        return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
    }

    // Shown, exposed and active, so that clicks reach it.
    static void present(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    template <class W>
    static W* child(QWidget& parent, const char* name) {
        W* found = parent.findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Pairs through the service: the code the manager shows is "typed" at the service.
    bool enterCodeAtService() {
        const std::string code = onCore([this] { return manager_->pairingCode(); });
        if (code.empty()) return false;
        const bool pending =
            waitFor([this] { return onCore([this] { return service_->pairingPending(); }); });
        return pending && onCore([this, code] { return service_->enterCode(code); }).empty();
    }

    // Starts a pairing and completes it at the service; true once the model shows it paired.
    bool pairNow() {
        onCore([this] { manager_->startPairing(); });
        return waitFor([this] { return !model_->state().pairingCode.empty(); }) &&
               enterCodeAtService() && waitFor([this] { return model_->state().isPaired; });
    }

    DesktopHooks recordingHooks() {
        DesktopHooks hooks;
        hooks.openPage = [this](SettingsPage page) {
            opened.push_back(page);
            return openPageWorks;
        };
        hooks.canCaptureScreen = [this] { return screenCapture; };
        hooks.quit = [this] { ++quits; };
        return hooks;
    }

    UiTimings timings = [] {
        UiTimings t;
        t.onboardingRaise = 50ms;
        t.stepAdvance = 50ms;
        t.probeLimit = 30ms;
        t.probePause = 1ms;
        return t;
    }();
    std::chrono::steady_clock::duration removalTimeout = 10s;

    std::vector<SettingsPage> opened;
    bool openPageWorks = true;
    bool screenCapture = false;
    int quits = 0;

    daridu::test::TempDir dir_;
    sim::SimDesktop desktop_;
    boost::asio::io_context loop_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
        boost::asio::make_work_guard(loop_);
    std::optional<devservice::DevService> service_;
    std::unique_ptr<BridgeManager> manager_;
    std::unique_ptr<BridgeModel> model_;
    std::thread core_;
};

}  // namespace daridu::ui::test
