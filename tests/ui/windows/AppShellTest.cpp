// The app's scenes on a real X server with a tray (jwm): the tray icon follows the manager,
// the panel opens under it, the onboarding window comes forward on a first run; and the built
// program: one instance per settings folder, reachable by daridu-agent over its control socket.

#include <QLabel>
#include <QProcess>
#include <QSystemTrayIcon>
#include <filesystem>

#include "UiFixture.hpp"
#include "ui/AppShell.hpp"

namespace daridu::ui::test {
namespace {

class AppShellTest : public UiFixture {
  public:
    using UiFixture::waitFor;
};

TEST_F(AppShellTest, TheTrayIconFollowsTheStateAndOpensThePanelUnderIt) {
    ASSERT_TRUE(waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5s))
        << "the window manager gives no tray";
    startCore();
    AppShell shell(*model_, recordingHooks(), {.onboardingComplete = true, .useTray = true});
    ASSERT_NE(shell.tray(), nullptr);
    EXPECT_TRUE(shell.tray()->isVisible());
    EXPECT_EQ(shell.tray()->toolTip(), "Tavrin Daridu");
    EXPECT_EQ(shell.onboarding(), nullptr);
    EXPECT_EQ(shell.traySymbolShown(), "link.circle");

    ASSERT_TRUE(pairNow());
    ASSERT_TRUE(waitFor([&] { return shell.traySymbolShown() == "link.circle.fill"; }));

    shell.togglePanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.panel()));
    const QRect icon = shell.tray()->geometry();
    if (icon.isValid()) {
        // Under the icon at the top of the screen, within the screen.
        EXPECT_GE(shell.panel().geometry().top(), icon.bottom());
        EXPECT_LE(shell.panel().geometry().left(), icon.center().x());
        EXPECT_GE(shell.panel().geometry().right(), icon.center().x());
    }
    shell.togglePanel();
    EXPECT_FALSE(shell.panel().isVisible());

    shell.openSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.settings()));
}

TEST_F(AppShellTest, AFirstRunRaisesTheWelcomeWindowAndClosingItKeepsTheAppRunning) {
    startCore();
    AppShell shell(*model_, recordingHooks(), {.onboardingComplete = false, .useTray = false});
    // Without a tray the panel is a window of its own and says why.
    EXPECT_TRUE(shell.panel().isVisible());
    EXPECT_TRUE(shell.panel().findChild<QLabel*>("panelNote")->text().contains("no system tray"));
    ASSERT_NE(shell.onboarding(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.onboarding()));
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == shell.onboarding(); }, 5s));
    shell.onboarding()->close();
    QTest::qWait(50);
    EXPECT_FALSE(QApplication::closingDown());
}

// The built program with folders of its own.
class AppProcess {
  public:
    AppProcess() {
        for (const char* sub : {"config", "data", "run"})
            std::filesystem::create_directory(dir_ / sub);
        std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_ / "config"));
        env_.insert("XDG_DATA_HOME", QString::fromStdString(dir_ / "data"));
        env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_ / "run"));
        env_.insert("DBUS_SESSION_BUS_ADDRESS",
                    "unix:path=" + QString::fromStdString(dir_ / "no-bus"));
    }
    QProcess* start(const char* program, QStringList arguments = {}) {
        auto* process = new QProcess;
        process->setProcessEnvironment(env_);
        process->setProgram(program);
        process->setArguments(arguments);
        process->start();
        processes_.emplace_back(process);
        return process;
    }
    // The app's control socket exists (the command line, run earlier, would take the lock).
    bool controlSocketExists() const {
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(dir_.path() / "run" / "tavrin-daridu", ec))
            if (entry.path().extension() == ".sock") return true;
        return false;
    }
    // Runs to its end: exit code and standard output.
    std::pair<int, QString> run(const char* program, QStringList arguments) {
        QProcess* p = start(program, std::move(arguments));
        p->waitForFinished(30000);
        return {p->exitCode(),
                QString::fromUtf8(p->readAllStandardOutput() + p->readAllStandardError())};
    }
    ~AppProcess() {
        for (auto& p : processes_) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) p->kill();
            p->waitForFinished(5000);
        }
    }

  private:
    daridu::test::TempDir dir_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST(AppProgram, OneInstanceServesTheCommandLineAndEndsOnSigterm) {
    AppProcess folders;
    QProcess* app = folders.start(DARIDU_APP_PATH);
    ASSERT_TRUE(app->waitForStarted(10000));
    ASSERT_TRUE(AppShellTest::waitFor([&] { return folders.controlSocketExists(); }, 30s))
        << app->readAllStandardError().toStdString();
    // The command line finds the running app over its control socket.
    bool running = false;
    for (int i = 0; i < 200 && !running; ++i) {
        const auto [code, out] = folders.run(DARIDU_AGENT_PATH, {"status"});
        running = code == 0 && out.contains("Agent:      running");
        if (!running) QTest::qWait(100);
    }
    ASSERT_TRUE(running) << app->readAllStandardError().toStdString();
    const auto [setCode, setOut] = folders.run(DARIDU_AGENT_PATH, {"set", "shareNotes", "off"});
    EXPECT_EQ(setCode, 0) << setOut.toStdString();
    const auto [getCode, getOut] = folders.run(DARIDU_AGENT_PATH, {"get", "shareNotes"});
    EXPECT_TRUE(getOut.contains("false")) << getOut.toStdString();

    // Started again: nothing opens, and it says so.
    const auto [againCode, againOut] = folders.run(DARIDU_APP_PATH, {});
    EXPECT_EQ(againCode, 0);
    EXPECT_TRUE(againOut.contains("already running")) << againOut.toStdString();

    app->terminate();
    ASSERT_TRUE(app->waitForFinished(20000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
}

}  // namespace
}  // namespace daridu::ui::test
