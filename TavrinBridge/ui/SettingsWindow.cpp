/*
 * Runs the settings window: the connection status and server address, launch at login, and a
 * typed-word confirmation that removes the user's data. The widgets are built once. `refresh`
 * follows the model's `changed` signal for connection fields, while the removal part keeps its own
 * state (`deleteConfirmText_`, `isDeleting_`, `deleteMessage_`, `shownProgress_`) and redraws
 * through `showRemovalControls`. Typing animates a bar behind the confirmation field from the
 * shown progress to `deleteProgress` of the text. `wipeData` starts the removal, and
 * `finishRemoval` takes its outcome when the model calls back.
 */
#include "ui/SettingsWindow.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/BridgeManager.hpp"
#include "ui/Styles.hpp"
#include "ui/Symbols.hpp"
#include "ui/model/PanelModel.hpp"
#include "ui/model/SettingsModel.hpp"

namespace daridu::ui {
namespace {

QGroupBox* section(std::string_view title, QWidget* parent) {
    auto* box = new QGroupBox(qs(title), parent);
    // The title only: a font set on the box would pass on to everything inside it.
    box->setStyleSheet("QGroupBox { font-weight: 600; }");
    return box;
}

// Labels narrower than 52 px get that width, so short labels take the same space.
QLabel* formLabel(std::string_view text, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setFont(styledFont(TextStyle::Body));
    label->setMinimumWidth(52);
    return label;
}

}  // namespace

SettingsWindow::SettingsWindow(BridgeModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
    setObjectName("settings");
    setWindowTitle(qs(text::kSettingsTitle));
    // The window has a fixed size; its sections share the space, and a final stretch at the end of
    // `build` takes what is left over.
    setFixedSize(420, 400);
    build();
    connect(&model_, &BridgeModel::changed, this, &SettingsWindow::refresh);
    refresh();
}

void SettingsWindow::build() {
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(16, 10, 16, 10);
    form->setSpacing(6);

    // Connection.
    auto* connection = section(text::kConnection, this);
    auto* connectionRows = new QVBoxLayout(connection);
    connectionRows->setContentsMargins(10, 6, 10, 8);
    connectionRows->setSpacing(6);
    auto* statusLine = new QHBoxLayout;
    statusLine->addWidget(formLabel(text::kStatus, connection));
    statusLine->addStretch(1);
    statusDot_ = new QLabel(connection);
    statusLine->addWidget(statusDot_);
    statusText_ = new QLabel(connection);
    statusText_->setObjectName("statusText");
    statusText_->setFont(styledFont(TextStyle::Body));
    statusLine->addWidget(statusText_);
    connectionRows->addLayout(statusLine);
    auto* serverLine = new QHBoxLayout;
    serverLine->addWidget(formLabel(text::kServer, connection));
    server_ = new QLineEdit(connection);
    server_->setObjectName("serverField");
    server_->setPlaceholderText(qs(text::kServerPlaceholder));
    server_->setFont(styledFont(TextStyle::Body));
    serverLine->addWidget(server_, 1);
    connectionRows->addLayout(serverLine);
    serverProblem_ = styledLabel("", TextStyle::Caption, colors::kRed, connection);
    serverProblem_->setObjectName("serverProblem");
    serverProblem_->hide();
    connectionRows->addWidget(serverProblem_);
    // Every keystroke assigns the address; it is saved when editing ends, so that it survives
    // a restart.
    connect(server_, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.post([url = text.toStdString()](BridgeManager& m) { m.setServerUrl(url); });
    });
    connect(server_, &QLineEdit::editingFinished, this,
            [this] { model_.post([](BridgeManager& m) { m.saveSettings(); }); });
    unpair_ = new QPushButton(qs(text::kUnpair), connection);
    unpair_->setObjectName("unpairButton");
    // Shown only while paired; `refresh` controls its visibility.
    unpair_->setStyleSheet("QPushButton { color: rgb(255, 59, 48); }");
    unpair_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(unpair_, &QPushButton::clicked, this,
            [this] { model_.post([](BridgeManager& m) { m.unpair(); }); });
    connectionRows->addWidget(unpair_);
    form->addWidget(connection);

    // Launch.
    auto* launch = section(text::kLaunch, this);
    auto* launchLine = new QHBoxLayout(launch);
    launchLine->setContentsMargins(10, 4, 10, 6);
    launchLine->addWidget(formLabel(text::kStartAtLogin, launch));
    launchLine->addStretch(1);
    startAtLogin_ = new Switch(palette().color(QPalette::Highlight), launch);
    startAtLogin_->setObjectName("startAtLoginSwitch");
    connect(startAtLogin_, &Switch::clicked, this,
            [this](bool on) { model_.post([on](BridgeManager& m) { m.setLaunchAtLogin(on); }); });
    launchLine->addWidget(startAtLogin_);
    form->addWidget(launch);

    // Your Data.
    auto* data = section(text::kYourData, this);
    auto* dataColumn = new QVBoxLayout(data);
    dataColumn->setContentsMargins(10, 6, 10, 8);
    dataColumn->setSpacing(6);
    auto* title = new QLabel(qs(text::kRemoveTitle), data);
    title->setFont(styledFont(TextStyle::Subheadline, QFont::Medium));
    dataColumn->addWidget(title);
    auto* explanation =
        styledLabel(text::kRemoveExplanation, TextStyle::Caption, colors::kSecondary, data);
    explanation->setWordWrap(true);
    dataColumn->addWidget(explanation);
    auto* confirmLine = new QHBoxLayout;
    confirmLine->setSpacing(8);
    confirm_ = new QLineEdit(data);
    confirm_->setObjectName("confirmField");
    confirm_->setPlaceholderText(qs(text::kConfirmPlaceholder));
    confirm_->setFont(styledFont(TextStyle::Body, QFont::Normal, true));
    confirm_->setFixedHeight(28);
    confirmLine->addWidget(confirm_, 1);
    remove_ = new QPushButton(qs(text::kRemove), data);
    remove_->setObjectName("removeButton");
    confirmLine->addWidget(remove_);
    dataColumn->addLayout(confirmLine);
    message_ = new QLabel(data);
    message_->setObjectName("deleteMessage");
    message_->setFont(styledFont(TextStyle::Caption));
    message_->setWordWrap(true);
    dataColumn->addWidget(message_);
    QColor hint = colors::kSecondary;
    hint.setAlphaF(0.7);
    auto* dashboard = styledLabel(text::kDashboardHint, TextStyle::Caption2, hint, data);
    dashboard->setWordWrap(true);
    dataColumn->addWidget(dashboard);
    form->addWidget(data);
    form->addStretch(1);

    // The bar behind the typed word follows deleteProgress with a short ease-out.
    bar_ = new QVariantAnimation(this);
    bar_->setDuration(150);
    bar_->setEasingCurve(QEasingCurve::OutCubic);
    connect(bar_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { paintConfirmBar(v.toDouble()); });
    connect(confirm_, &QLineEdit::textChanged, this, [this](const QString& text) {
        deleteConfirmText_ = text;
        showRemovalControls();
    });
    connect(remove_, &QPushButton::clicked, this, &SettingsWindow::wipeData);
    // Sets the first bar and button state before any text has been typed.
    showRemovalControls();
}

// `progress` is the fraction of the field's width filled from the left. The fill color depends on
// whether the text is confirmed. Between 0 and 1, two stops 0.0001 apart give a hard edge: for
// 0.25, the fill runs to 0.2500 and the base color starts at 0.2501.
void SettingsWindow::paintConfirmBar(double progress) {
    shownProgress_ = progress;
    const bool confirmed = isDeleteConfirmed(deleteConfirmText_.toStdString());
    const QString fill = confirmed ? "rgba(255, 59, 48, 51)" : "rgba(255, 149, 0, 38)";
    QString style =
        "QLineEdit { border: 1px solid rgba(0, 0, 0, 60); border-radius: 6px; "
        "padding: 0 6px; background: ";
    if (progress <= 0.0) {
        style += "palette(base); }";
    } else if (progress >= 1.0) {
        style += fill + "; }";
    } else {
        const QString at = QString::number(progress, 'f', 4);
        const QString after = QString::number(std::min(1.0, progress + 0.0001), 'f', 4);
        style += "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 " + fill + ", stop:" + at + " " +
                 fill + ", stop:" + after + " palette(base), stop:1 palette(base)); }";
    }
    confirm_->setStyleSheet(style);
}

// Restarts the bar animation from the point currently drawn, so a fast typist sees it continue
// rather than jump. The immediate paint at the same point makes the fill color change on the
// keystroke that confirms the text, before the animation moves.
void SettingsWindow::showRemovalControls() {
    const std::string typed = deleteConfirmText_.toStdString();
    const bool confirmed = isDeleteConfirmed(typed);
    const double progress = deleteProgress(typed);
    bar_->stop();
    bar_->setStartValue(shownProgress_);
    bar_->setEndValue(progress);
    bar_->start();
    paintConfirmBar(shownProgress_);

    remove_->setText(qs(isDeleting_ ? text::kRemoving : text::kRemove));
    remove_->setStyleSheet(confirmed ? "QPushButton { color: rgb(255, 59, 48); }"
                                     : "QPushButton { color: rgb(142, 142, 147); }");
    remove_->setEnabled(confirmed && !isDeleting_);
    message_->setVisible(!deleteMessage_.isEmpty());
    message_->setText(deleteMessage_);
    // Any message that contains "Error" is shown in red; every other message is shown in green.
    setTextColor(message_, deleteMessage_.contains("Error") ? colors::kRed : colors::kGreen);
}

void SettingsWindow::wipeData() {
    // Ignores clicks without a confirmed word and clicks during a removal already under way.
    if (!isDeleteConfirmed(deleteConfirmText_.toStdString()) || isDeleting_) return;
    isDeleting_ = true;
    deleteMessage_.clear();
    showRemovalControls();
    // The window may be closed before the removal answers; the guarded pointer then turns the
    // callback into a no-op.
    model_.removeData([self = QPointer<SettingsWindow>(this)](const RemovalOutcome& outcome) {
        if (!self) return;
        self->finishRemoval(outcome);
    });
}

void SettingsWindow::finishRemoval(const RemovalOutcome& outcome) {
    {
        deleteMessage_ = QString::fromStdString(outcome.message);
        // The typed word is kept after a failed removal, so the user can retry without typing it
        // again.
        if (outcome.removed) confirm_->clear();  // clears deleteConfirmText_ too
        isDeleting_ = false;
        showRemovalControls();
    }
}

void SettingsWindow::refresh() {
    const BridgeSnapshot& state = model_.state();
    // A green dot when connected, red otherwise.
    statusDot_->setPixmap(symbolPixmap(
        "circle.fill", state.isConnected ? colors::kGreen : colors::kRed, 8, devicePixelRatioF()));
    statusText_->setText(qs(state.isConnected ? text::kConnected : text::kDisconnected));
    // While the person types, the field is theirs; the manager's value shows otherwise.
    const QString url = QString::fromStdString(state.serverUrl);
    if (!server_->hasFocus() && server_->text() != url) server_->setText(url);
    // The check uses the manager's address, so a problem with text still being typed shows once
    // the posted value comes back in the next `changed` signal.
    const auto problem = serverAddressProblem(state.serverUrl);
    serverProblem_->setVisible(problem.has_value());
    if (problem) serverProblem_->setText(QString::fromStdString(*problem));
    unpair_->setVisible(state.isPaired);
    startAtLogin_->setChecked(state.launchAtLogin);
}

}  // namespace daridu::ui
