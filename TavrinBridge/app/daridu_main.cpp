// tavrin-daridu: the desktop app. The manager's main loop runs on a core thread; the Qt event
// loop runs on the main thread. The app takes the same single-instance lock and serves the same
// control socket as daridu-agent, so the command line talks to it while it runs.

#include <QApplication>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/ControlSocket.hpp"
#include "app/InstanceLock.hpp"
#include "core/BridgeManager.hpp"
#include "ui/AppShell.hpp"
#include "ui/BridgeModel.hpp"

namespace {

using namespace daridu;

struct Started {
    BridgeManager* manager = nullptr;
    bool onboardingComplete = false;
};

// The core thread: the manager is made and lives on the main loop, with the control socket.
void runCore(std::promise<Started>& started, std::unique_ptr<cli::ControlServer>& control) {
    auto& loop = BridgeManager::mainLoop();
    auto& manager = BridgeManager::shared();
    auto server = cli::ControlServer::start(loop, manager, manager.paths().controlSocket);
    if (server)
        control = std::move(*server);
    else
        std::cerr << "tavrin-daridu: no control socket: " << server.error().description
                  << "\nThe command line will not reach this app.\n";
    const auto stored = manager.platform().defaults->object("onboardingComplete");
    started.set_value({&manager, stored && stored->asBool().value_or(false)});
    loop.run();
}

}  // namespace

int main(int argc, char** argv) {
    // A peer or child that goes away must never end the app through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Without a desktop the toolkit could only abort; the headless agent is the program there.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << "tavrin-daridu: no desktop to show a window on (DISPLAY is not set); "
                     "daridu-agent runs without one.\n";
        return 1;
    }
    const AppPaths paths = nativeAppPaths();
    auto lock = cli::InstanceLock::acquire(paths.lockFile);
    if (!lock) {
        // Started again while it runs: nothing opens or moves.
        if (cli::InstanceLock::isBusy(lock.error())) {
            std::cerr << "Tavrin Daridu is already running (" << paths.lockFile << " is locked).\n";
            return 0;
        }
        std::cerr << "tavrin-daridu: cannot take the instance lock: " << lock.error().description
                  << "\n";
        return 1;
    }
    // Held until the process ends: the shared manager finishes its last saves under it.
    static std::optional<cli::InstanceLock> held;
    held.emplace(std::move(*lock));

    QApplication app(argc, argv);
    QApplication::setApplicationName("tavrin-daridu");
    QApplication::setApplicationDisplayName("Tavrin Daridu");
    QApplication::setDesktopFileName("tavrin-daridu");
    // Closing a window never quits: the app lives in the tray until "Quit".
    QApplication::setQuitOnLastWindowClosed(false);

    auto& loop = BridgeManager::mainLoop();
    auto work = boost::asio::make_work_guard(loop);
    boost::asio::signal_set stop(loop, SIGINT, SIGTERM);
    stop.async_wait([](const boost::system::error_code& ec, int) {
        if (!ec) QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    });

    std::promise<Started> started;
    std::unique_ptr<cli::ControlServer> control;
    std::thread core([&] { runCore(started, control); });
    const Started state = started.get_future().get();

    int code = 0;
    {
        ui::BridgeModel model({state.manager, &loop}, {});
        state.manager->post([&model](BridgeManager&) { model.observe(); });
        ui::AppShell shell(model, ui::nativeDesktopHooks(),
                           {.onboardingComplete = state.onboardingComplete});
        code = QApplication::exec();

        // The core stops before the views go: nothing is delivered to them afterwards.
        boost::asio::post(loop, [&] {
            control.reset();
            stop.cancel();
            work.reset();
            loop.stop();
        });
        core.join();
    }
    return code;
}
