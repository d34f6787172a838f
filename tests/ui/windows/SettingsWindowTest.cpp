// The settings window on a real X server: the typed confirmation, the removal against the
// development service (success, then 401 without a credential), a silent service while the
// window stays responsive, the server address and Unpair.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <boost/asio/ip/tcp.hpp>

#include "UiFixture.hpp"
#include "ui/SettingsWindow.hpp"

namespace daridu::ui::test {
namespace {

// Fixture that adds a typing helper to UiFixture's core thread, model and QTest wrappers.
class SettingsWindowTest : public UiFixture {
  protected:
    // Replaces the whole content of a field as a user would: focus it, select all, erase the
    // selection with one Backspace, then send each character, so that the text arrives as key
    // events.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

// The test pairs first, so the first removal carries a credential and succeeds; that removal
// clears the service's agents, so the second attempt has no credential and is answered 401.
TEST_F(SettingsWindowTest, RemovesTheDataAtTheServiceThenRefusesWithoutACredential) {
    startCore();
    ASSERT_TRUE(pairNow());
    SettingsWindow settings(*model_);
    present(settings);
    EXPECT_EQ(settings.windowTitle(), "Tavrin Daridu Settings");
    EXPECT_EQ(settings.size(), QSize(420, 400));
    // The status label is waited on because the model reaches Connected asynchronously from the
    // core thread.
    ASSERT_TRUE(
        waitFor([&] { return child<QLabel>(settings, "statusText")->text() == "Connected"; }));
    auto* unpair = child<QPushButton>(settings, "unpairButton");
    EXPECT_TRUE(unpair->isVisible());

    auto* confirm = child<QLineEdit>(settings, "confirmField");
    auto* remove = child<QPushButton>(settings, "removeButton");
    auto* message = child<QLabel>(settings, "deleteMessage");
    EXPECT_EQ(confirm->placeholderText(), "Type DELETE");
    EXPECT_FALSE(remove->isEnabled());
    type(confirm, "DELETE ");
    EXPECT_FALSE(remove->isEnabled());  // a trailing space does not confirm
    // The match is case-insensitive: "delete" enables Remove, while "DELETE " does not.
    type(confirm, "delete");
    EXPECT_TRUE(remove->isEnabled());

    click(remove);
    ASSERT_TRUE(waitFor([&] { return message->isVisible(); }));
    EXPECT_EQ(message->text(), "Daridu disconnected and data removed.");
    // Success is told apart from failure by the text colour as well as by the text.
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(52, 199, 89));
    // After a success the field is cleared, so Remove is disabled again and its label is back from
    // the in-progress text.
    EXPECT_TRUE(confirm->text().isEmpty());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->text(), "Remove");
    // Unpair hides only once the model sees the manager unpaired, which happens asynchronously.
    ASSERT_TRUE(waitFor([&] { return !unpair->isVisible(); }));
    // The service lives on the core thread, so its agent list is read there.
    EXPECT_TRUE(onCore([this] { return service_->agents().agents().empty(); }));

    // Not paired any more: the controls still work, and the service refuses a request without
    // a credential; the typed word stays for a retry.
    type(confirm, "DELETE");
    click(remove);
    // The error arrives asynchronously, so the test waits for its prefix before checking the full
    // text.
    ASSERT_TRUE(waitFor([&] { return message->text().startsWith("Error"); }));
    EXPECT_EQ(message->text(), "Error: server returned 401. Try from the dashboard instead.");
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_EQ(confirm->text(), "DELETE");
}

// The manager is pointed at a listener that never answers, so the removal hangs until the model's
// removal limit; removalTimeout must be set before startCore, which copies it into the model
// options.
TEST_F(SettingsWindowTest, ASilentServiceKeepsTheWindowResponsiveUntilTheLimit) {
    removalTimeout = 1500ms;
    boost::asio::io_context scratch;
    // Port 0 lets the system pick a free port, which is read back below.
    boost::asio::ip::tcp::acceptor silent(scratch, {boost::asio::ip::make_address("127.0.0.1"), 0});
    silent.listen();  // connections wait in the backlog and are never answered
    startCore();
    SettingsWindow settings(*model_);
    present(settings);
    auto* server = child<QLineEdit>(settings, "serverField");
    EXPECT_EQ(server->placeholderText(), "Server URL");
    const QString silentUrl =
        "ws://127.0.0.1:" + QString::number(silent.local_endpoint().port()) + "/bridge";
    type(server, silentUrl);
    // Return ends editing, which commits the address to the model and to the saved defaults.
    QTest::keyClick(server, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return model_->state().serverUrl == silentUrl.toStdString(); }));
    // Saved when editing ends.
    EXPECT_EQ(onCore([this] {
                  const auto* v = desktop_.defaults->values.find("serverUrl");
                  return v && v->asString() ? *v->asString() : std::string();
              }),
              silentUrl.toStdString());
    // This test never pairs, so Unpair stays hidden.
    EXPECT_FALSE(child<QPushButton>(settings, "unpairButton")->isVisible());

    auto* confirm = child<QLineEdit>(settings, "confirmField");
    auto* remove = child<QPushButton>(settings, "removeButton");
    type(confirm, "DELETE");
    click(remove);
    // The deleting state is set at the click itself, before any reply.
    EXPECT_TRUE(settings.isDeleting());
    EXPECT_EQ(remove->text(), "Removing...");
    EXPECT_FALSE(remove->isEnabled());
    // Meanwhile the window takes typing.
    type(server, "wss://example.invalid/bridge");
    EXPECT_EQ(server->text(), "wss://example.invalid/bridge");
    // The wait's default 20 s limit is well above the 1500 ms removal limit.
    ASSERT_TRUE(waitFor([&] { return !settings.isDeleting(); }));
    EXPECT_EQ(settings.deleteMessage(), "Error: The request timed out.");
    // On a timeout the typed word stays and Remove is enabled again for a retry.
    EXPECT_EQ(confirm->text(), "DELETE");
    EXPECT_TRUE(remove->isEnabled());
}

TEST_F(SettingsWindowTest, AnInvalidAddressSaysSoAndTheStatusShowsDisconnected) {
    startCore();
    // The address is set on the core thread before the window exists, so the window starts with
    // it.
    onCore([this] { manager_->setServerUrl("not a url"); });
    SettingsWindow settings(*model_);
    present(settings);
    ASSERT_TRUE(
        waitFor([&] { return child<QLineEdit>(settings, "serverField")->text() == "not a url"; }));
    EXPECT_EQ(child<QLabel>(settings, "statusText")->text(), "Disconnected");
    EXPECT_TRUE(child<QLabel>(settings, "serverProblem")->isVisible());
    // Mixed case "Delete" also confirms.
    type(child<QLineEdit>(settings, "confirmField"), "Delete");
    click(child<QPushButton>(settings, "removeButton"));
    ASSERT_TRUE(waitFor([&] { return !settings.deleteMessage().isEmpty(); }));
    EXPECT_EQ(settings.deleteMessage(), "Error: invalid server URL");

    // Start at login registers the login item.
    click(child<Switch>(settings, "startAtLoginSwitch"));
    ASSERT_TRUE(waitFor([&] { return model_->state().launchAtLogin; }));
    EXPECT_TRUE(
        onCore([this] { return desktop_.loginItems->current == LoginItems::Status::Enabled; }));
}

}  // namespace
}  // namespace daridu::ui::test
