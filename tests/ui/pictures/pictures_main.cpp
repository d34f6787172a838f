// daridu_ui_pictures OUTPUT_FOLDER: renders the desktop app's windows in each of their states
// into PNG files (scripts/screenshots.sh runs it on a private X server). The panel and the
// settings window are shown without a manager, from states set here; the onboarding's
// permission sequence runs on a loop of its own with an engine that answers a few apps.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "ui/OnboardingWindow.hpp"
#include "ui/PanelWindow.hpp"
#include "ui/SettingsWindow.hpp"

namespace {

using namespace daridu;
using namespace daridu::ui;
using namespace std::chrono_literals;

// Set once from the command line in `main`, and read by `save` to build each file path.
QString folder;
// Counts windows that never appeared, waits that timed out, and files that could not be written.
// Any count above zero makes the program exit with 1.
int failures = 0;

// Shows the window, waits until it is exposed, and waits 350 ms more before grabbing its contents
// into `<folder>/<name>.png`. Each written path is printed on standard output, and each failure
// goes to standard error and the count.
void save(QWidget& window, const char* name) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) ++failures;
    QTest::qWait(350);  // layouts settle, animations (0.2 s at most) reach their end
    const QString path = folder + "/" + name + ".png";
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++failures;
    } else {
        std::printf("%s\n", qPrintable(path));
    }
}

// All shares are switched on except Notes, so the pictures show both switch positions.
BridgeSnapshot base() {
    BridgeSnapshot s;
    s.serverUrl = "wss://tavrin.ai/bridge";
    s.shares.fill(true);
    s.shares[static_cast<std::size_t>(Toggle::Notes)] = false;
    return s;
}

// Answers the data stores yes and a few apps, each after a moment, as a desktop would.
class DemoRequests final : public PermissionRequests {
  public:
    // Answers every store yes, synchronously on the calling thread.
    void requestAccess(DataStore, std::function<void(bool)> done) override { done(true); }
    // Each probe takes 30 ms so the sequence is seen in progress. The set is built on the first
    // call, and only its five sources answer true.
    bool runProbe(std::string_view source) override {
        std::this_thread::sleep_for(30ms);
        static const std::set<std::string> installed{probeSource("System Events"),
                                                     probeSource("Finder"), probeSource("Terminal"),
                                                     probeSource("Safari"), probeSource("Mail")};
        return installed.count(std::string(source)) != 0;
    }
};

// Every page "opens" without opening anything, screen capture is reported as allowed, and quit
// does nothing, so no picture can end the program or leave the desktop.
DesktopHooks quietHooks() {
    DesktopHooks hooks;
    hooks.openPage = [](SettingsPage) { return true; };
    hooks.canCaptureScreen = [] { return true; };
    hooks.quit = [] {};
    return hooks;
}

// `s` is changed cumulatively, so each picture keeps the fields set before it. For example, the
// active picture is still paired.
void panelPictures() {
    BridgeModel model({}, {});
    PanelWindow panel(model, quietHooks(), false);
    BridgeSnapshot s = base();
    model.show(s);
    save(panel, "panel-unpaired");
    s.isConnected = true;
    s.pairingCode = "K7M4QX";
    model.show(s);
    save(panel, "panel-pairing");
    s.pairingCode.clear();
    s.isPaired = true;
    s.userId = "dev-3f9a1c22";
    model.show(s, true);
    save(panel, "panel-paired");
    s.isActive = true;
    s.lastAction = "Files Read";
    model.show(s, true);
    save(panel, "panel-active");
    s.isActive = false;
    s.unrestrictedMode = true;
    model.show(s, true);
    save(panel, "panel-unrestricted");
}

// The loop already runs on the core thread started in `main`, so the sequence's answers arrive
// while these waits pump Qt events. The shortened step advance and probe pause keep the run short.
void onboardingPictures(boost::asio::io_context& loop) {
    BridgeModel::Options options;
    options.permissions = std::make_shared<DemoRequests>();
    options.timings.stepAdvance = 10ms;
    options.timings.probePause = 20ms;
    BridgeModel model({nullptr, &loop}, options);
    OnboardingWindow window(model, quietHooks(), false);
    auto* main = window.findChild<QPushButton*>("mainButton");
    // Steps 0 to 3 are each saved. Between them a click must move `currentStep` to the next step
    // within 5 s. After step 3 the loop ends without clicking, because that click starts the
    // sequence.
    for (int step = 0; step < 4; ++step) {
        save(window, ("onboarding-step" + std::to_string(step)).c_str());
        if (step == 3) break;
        main->click();
        if (!QTest::qWaitFor([&] { return window.flow().currentStep() == step + 1; }, 5000))
            ++failures;
    }
    main->click();
    // Waits for 12 of the 23 items, so the sequence picture shows it part-way.
    if (!QTest::qWaitFor([&] { return window.grantProgress() >= 12; }, 20000)) ++failures;
    save(window, "onboarding-sequence");
    if (!QTest::qWaitFor([&] { return window.isComplete(); }, 20000)) ++failures;
    save(window, "onboarding-complete");
}

// Typing "DEL" shows half progress and "DELETE" shows the confirmed state. The two `finishRemoval`
// outcomes use the same texts as `text::serverReturned(401)` and `text::kRemoved`. For the success
// picture, the snapshot is shown unpaired first.
void settingsPictures() {
    BridgeModel model({}, {});
    SettingsWindow settings(model);
    BridgeSnapshot s = base();
    s.isPaired = true;
    s.isConnected = true;
    model.show(s);
    auto* confirm = settings.findChild<QLineEdit*>("confirmField");
    save(settings, "settings");
    confirm->setText("DEL");
    save(settings, "settings-typing");
    confirm->setText("DELETE");
    save(settings, "settings-confirmed");
    settings.wipeData();  // no manager: the request stays in flight
    save(settings, "settings-removing");
    settings.finishRemoval({false, "Error: server returned 401. Try from the dashboard instead."});
    save(settings, "settings-error");
    s.isPaired = false;
    model.show(s);
    settings.finishRemoval({true, "Daridu disconnected and data removed."});
    save(settings, "settings-removed");
}

}  // namespace

int main(int argc, char** argv) {
    // `QApplication` is built before the argument check because it removes the arguments Qt
    // recognises from `argc` and `argv`. Only what remains is counted.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: daridu_ui_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    // The core loop runs on its own thread, and the work guard stops `run()` from returning while
    // it has nothing queued.
    boost::asio::io_context loop;
    auto work = boost::asio::make_work_guard(loop);
    std::thread core([&] { loop.run(); });

    panelPictures();
    onboardingPictures(loop);
    settingsPictures();

    // Releasing the guard and stopping the loop let `run()` return, so `join` does not block.
    work.reset();
    loop.stop();
    core.join();
    return failures == 0 ? 0 : 1;
}
