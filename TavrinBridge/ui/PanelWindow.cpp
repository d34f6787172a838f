/*
 * Builds and drives the tray or desktop panel, redrawn from the model's state. The constructor
 * builds every widget once, then `refresh` shows or hides sections, sets texts and icons, and
 * pushes each row's value from the current snapshot and the screen-capture and accessibility
 * probes. User actions are posted to the manager through `model_.post` and are not written to the
 * widgets directly: the next `changed` signal redraws them. The row helpers `flipRow`, `fixRow`
 * and `openPage` pass a missing permission on to an access request or a settings page.
 * `showUnrestrictedRows` animates the Files/Browser/Terminal block, and `flipComputerControl`
 * holds turning it on behind a confirmation dialog.
 */
#include "ui/PanelWindow.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/BridgeManager.hpp"
#include "ui/Styles.hpp"
#include "ui/Symbols.hpp"

namespace daridu::ui {
namespace {

// A filled circle symbol in the given color, size and device pixel ratio, used for the status and
// activity dots.
QPixmap dot(const QColor& color, int size, qreal ratio) {
    return symbolPixmap("circle.fill", color, size, ratio);
}

// Returns a margin-less container and hands its horizontal layout back through `layout`, so that
// callers can fill it.
QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout*& layout) {
    auto* box = new QWidget(parent);
    layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

}  // namespace

// A popup is a frameless, always-on-top tool window; otherwise it is an ordinary top-level window.
// `refresh` runs once here, so the panel is correct before the first `changed` signal.
PanelWindow::PanelWindow(BridgeModel& model, DesktopHooks hooks, bool popup, QWidget* parent)
    : QWidget(parent,
              popup ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window),
      model_(model),
      hooks_(std::move(hooks)),
      popup_(popup) {
    setObjectName("panel");
    setWindowTitle(qs(text::kAppName));
    setAutoFillBackground(true);
    build();
    connect(&model_, &BridgeModel::changed, this, &PanelWindow::refresh);
    refresh();
}

void PanelWindow::build() {
    // The pixmaps built below use the ratio at build time; `refresh` reads the ratio again for the
    // icons it redraws.
    const qreal ratio = devicePixelRatioF();
    const QColor primary = palette().color(QPalette::WindowText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Always exactly as tall as what it shows (sections come and go).
    column->setSizeConstraint(QLayout::SetFixedSize);
    // With the fixed-size constraint above, the width stays at 260 px while the height follows the
    // visible sections.
    setFixedWidth(260);

    // 1. Header: name, space, status mark.
    QHBoxLayout* header;
    auto* headerBox = hbox(this, 8, header);
    auto* name = styledLabel(text::kAppName, TextStyle::Headline, primary, headerBox);
    name->setFont(styledFont(TextStyle::Headline));
    header->addWidget(name);
    header->addStretch(1);
    mark_ = new QLabel(headerBox);
    mark_->setObjectName("statusMark");
    mark_->setFixedSize(14, 14);
    mark_->setAlignment(Qt::AlignCenter);
    auto* fade = new QGraphicsOpacityEffect(mark_);
    mark_->setGraphicsEffect(fade);
    // Pulse for the active mark: opacity 1.0 → 0.3 → 1.0 over one second, repeated without end
    // (loop count -1) until `refresh` stops it.
    pulse_ = new QPropertyAnimation(fade, "opacity", this);
    pulse_->setDuration(1000);
    pulse_->setKeyValueAt(0, 1.0);
    pulse_->setKeyValueAt(0.5, 0.3);
    pulse_->setKeyValueAt(1, 1.0);
    pulse_->setLoopCount(-1);
    header->addWidget(mark_);
    column->addWidget(headerBox);

    // 2. Activity line.
    QHBoxLayout* activity;
    activity_ = hbox(this, 4, activity);
    auto* activityDot = new QLabel(activity_);
    activityDot->setPixmap(dot(colors::kOrange, 6, ratio));
    activity->addWidget(activityDot);
    activityText_ = styledLabel("", TextStyle::Caption2, colors::kOrange, activity_);
    activityText_->setObjectName("activityLine");
    activity->addWidget(activityText_, 1);
    column->addWidget(activity_);

    column->addWidget(divider(this));

    // 4. Pairing.
    pairButton_ = new QPushButton(qs(text::kPairButton), this);
    pairButton_->setObjectName("pairButton");
    // The click only asks the manager to start pairing; the code box appears when the redraw
    // reports the Code pairing section.
    connect(pairButton_, &QPushButton::clicked, this,
            [this] { model_.post([](BridgeManager& m) { m.startPairing(); }); });
    column->addWidget(pairButton_);
    codeBox_ = new QWidget(this);
    auto* codeColumn = new QVBoxLayout(codeBox_);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(6);
    codeColumn->addWidget(
        styledLabel(text::kCodeCaption, TextStyle::Caption, colors::kSecondary, codeBox_));
    code_ = new QLabel(codeBox_);
    code_->setObjectName("pairingCode");
    code_->setFont(styledFont(TextStyle::Title2, QFont::Bold, true));
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    codeColumn->addWidget(code_);
    column->addWidget(codeBox_);

    // 5. Paired section.
    paired_ = new QWidget(this);
    paired_->setObjectName("pairedSection");
    auto* pairedColumn = new QVBoxLayout(paired_);
    pairedColumn->setContentsMargins(0, 0, 0, 0);
    pairedColumn->setSpacing(8);
    auto* apps = styledLabel(text::kAppsLabel, TextStyle::Caption, colors::kSecondary, paired_);
    apps->setFont(styledFont(TextStyle::Caption, QFont::DemiBold));
    apps->setContentsMargins(0, 2, 0, 0);
    pairedColumn->addWidget(apps);

    // Every row, whatever its group, lands in `rows_`, which `row()` searches and `refresh`
    // updates. Flipping and the fix button are routed to `flipRow` and `fixRow` with the row's
    // widget.
    auto addRow = [this](const PanelRow& row, QWidget* parent, QBoxLayout* layout) {
        auto* widget = new ToggleRow(row, parent);
        connect(widget, &ToggleRow::flipped, this,
                [this, widget](bool on) { flipRow(widget, on); });
        connect(widget, &ToggleRow::fixPressed, this, [this, widget] { fixRow(widget->row()); });
        rows_.push_back(widget);
        layout->addWidget(widget);
    };
    auto* appsRows = new QVBoxLayout;
    appsRows->setSpacing(0);
    for (const auto& row : panelRows())
        if (row.group == RowGroup::Apps) addRow(row, paired_, appsRows);
    pairedColumn->addLayout(appsRows);
    pairedColumn->addWidget(divider(paired_));

    QHBoxLayout* control;
    auto* controlBox = hbox(paired_, 6, control);
    lockIcon_ = new QLabel(controlBox);
    lockIcon_->setFixedWidth(16);
    lockIcon_->setAlignment(Qt::AlignCenter);
    control->addWidget(lockIcon_);
    computerControlText_ = new QLabel(qs(text::kComputerControl), controlBox);
    computerControlText_->setFont(styledFont(TextStyle::Subheadline, QFont::DemiBold));
    control->addWidget(computerControlText_);
    control->addStretch(1);
    computerControl_ = new Switch(colors::kOrange, controlBox);
    computerControl_->setObjectName("computerControlSwitch");
    connect(computerControl_, &Switch::clicked, this, &PanelWindow::flipComputerControl);
    control->addWidget(computerControl_);
    pairedColumn->addWidget(controlBox);

    unrestrictedRows_ = new QWidget(paired_);
    unrestrictedRows_->setObjectName("unrestrictedRows");
    auto* unrestricted = new QVBoxLayout(unrestrictedRows_);
    unrestricted->setContentsMargins(20, 0, 0, 0);
    unrestricted->setSpacing(2);
    for (const auto& row : panelRows())
        if (row.group == RowGroup::Unrestricted) addRow(row, unrestrictedRows_, unrestricted);
    pairedColumn->addWidget(unrestrictedRows_);
    // Starts hidden with no animation; the first `refresh` calls `showUnrestrictedRows` while the
    // panel is not yet visible, which sets the state directly.
    unrestrictedRows_->hide();
    auto* rowsFade = new QGraphicsOpacityEffect(unrestrictedRows_);
    unrestrictedRows_->setGraphicsEffect(rowsFade);
    fade_ = new QPropertyAnimation(rowsFade, "opacity", this);
    reveal_ = new QPropertyAnimation(unrestrictedRows_, "maximumHeight", this);
    for (auto* animation : {fade_, reveal_}) {
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // After a collapse (end value 0) the block is hidden. The height cap is always lifted
    // afterwards, so later size hints are not clamped by the animation's last value.
    connect(reveal_, &QPropertyAnimation::finished, this, [this] {
        if (reveal_->endValue().toInt() == 0) unrestrictedRows_->hide();
        unrestrictedRows_->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    QColor hintColor = colors::kSecondary;
    hintColor.setAlphaF(0.7);
    unrestrictedHint_ =
        styledLabel(text::kUnrestrictedHint, TextStyle::Caption2, hintColor, paired_);
    unrestrictedHint_->setObjectName("unrestrictedHint");
    unrestrictedHint_->setContentsMargins(22, 0, 0, 0);
    pairedColumn->addWidget(unrestrictedHint_);
    pairedColumn->addWidget(divider(paired_));

    auto* systemRows = new QVBoxLayout;
    systemRows->setSpacing(0);
    for (const auto& row : panelRows())
        if (row.group == RowGroup::System) addRow(row, paired_, systemRows);
    pairedColumn->addLayout(systemRows);

    auto* fix = new QPushButton(paired_);
    fix->setObjectName("fixPermissionsButton");
    fix->setFlat(true);
    fix->setCursor(Qt::PointingHandCursor);
    fix->setStyleSheet("QPushButton { border: none; padding: 0; }");
    QHBoxLayout* fixLine;
    auto* fixContent = hbox(fix, 6, fixLine);
    auto* gear = new QLabel(fixContent);
    gear->setPixmap(symbolPixmap("gearshape.fill", colors::kSecondary, 10, ratio));
    fixLine->addWidget(gear);
    fixLine->addWidget(
        styledLabel(text::kFixPermissions, TextStyle::Caption, colors::kSecondary, fixContent));
    // The label box passes clicks through to the flat button that holds it, and the button takes
    // the box's natural size.
    fixContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    fix->setFixedSize(fixContent->sizeHint());
    connect(fix, &QPushButton::clicked, this,
            [this] { openPage(text::kFixPermissions, SettingsPage::Automation); });
    pairedColumn->addWidget(fix);
    column->addWidget(paired_);

    problem_ = styledLabel("", TextStyle::Caption, colors::kRed, this);
    problem_->setObjectName("connectionProblem");
    problem_->setWordWrap(true);
    problem_->hide();
    column->addWidget(problem_);

    note_ = styledLabel("", TextStyle::Caption, colors::kOrange, this);
    note_->setObjectName("panelNote");
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);

    column->addWidget(divider(this));

    // 7. Footer.
    QHBoxLayout* footer;
    auto* footerBox = hbox(this, 8, footer);
    disconnect_ = new QPushButton(qs(text::kDisconnect), footerBox);
    disconnect_->setObjectName("disconnectButton");
    disconnect_->setFlat(true);
    disconnect_->setFont(styledFont(TextStyle::Caption));
    disconnect_->setStyleSheet(
        "QPushButton { color: rgb(255, 59, 48); border: none; padding: 2px; }");
    disconnect_->setCursor(Qt::PointingHandCursor);
    connect(disconnect_, &QPushButton::clicked, this,
            [this] { model_.post([](BridgeManager& m) { m.unpair(); }); });
    footer->addWidget(disconnect_);
    footer->addStretch(1);
    auto* quit = new QPushButton(qs(text::kQuit), footerBox);
    quit->setObjectName("quitButton");
    quit->setFlat(true);
    quit->setFont(styledFont(TextStyle::Caption));
    quit->setStyleSheet("QPushButton { color: rgb(110, 110, 115); border: none; padding: 2px; }");
    quit->setCursor(Qt::PointingHandCursor);
    // Quitting is left to the desktop hook; without one, the button does nothing.
    connect(quit, &QPushButton::clicked, this, [this] {
        if (hooks_.quit) hooks_.quit();
    });
    footer->addWidget(quit);
    column->addWidget(footerBox);
}

// Linear search by exact title; returns nullptr when no row has that title.
ToggleRow* PanelWindow::row(std::string_view title) const {
    for (auto* r : rows_)
        if (r->row().title == title) return r;
    return nullptr;
}

void PanelWindow::refresh() {
    const BridgeSnapshot& state = model_.state();
    const PanelLayout layout = panelLayout(state);
    const qreal ratio = devicePixelRatioF();

    // Only the active-eye mark pulses. Stopping an opacity animation leaves the effect at its
    // current value, so opacity is put back to 1.0 for the static dots. A connected dot is green;
    // any other mark is red.
    if (layout.mark == StatusMark::ActiveEye) {
        mark_->setPixmap(symbolPixmap("eye.fill", colors::kOrange, 12, ratio));
        if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
    } else {
        pulse_->stop();
        static_cast<QGraphicsOpacityEffect*>(mark_->graphicsEffect())->setOpacity(1.0);
        mark_->setPixmap(
            dot(layout.mark == StatusMark::ConnectedDot ? colors::kGreen : colors::kRed, 8, ratio));
    }
    shownMark_ = layout.mark;

    activity_->setVisible(layout.activityLine.has_value());
    if (layout.activityLine) activityText_->setText(QString::fromStdString(*layout.activityLine));

    pairButton_->setVisible(layout.pairing == PairingSection::PairButton);
    codeBox_->setVisible(layout.pairing == PairingSection::Code);
    // The code text is set on every redraw, even while the code box is hidden.
    code_->setText(QString::fromStdString(state.pairingCode));

    paired_->setVisible(layout.showPaired);
    // Without a screen-capture hook, the probe reads as not granted.
    const Probes probes{hooks_.canCaptureScreen ? hooks_.canCaptureScreen() : false,
                        model_.accessibilityTrusted()};
    for (auto* r : rows_) r->showValue(rowValue(r->row(), state, probes));

    const bool on = state.unrestrictedMode;
    lockIcon_->setPixmap(symbolPixmap(on ? "lock.open.fill" : "lock.fill",
                                      on ? colors::kOrange : colors::kGray, 12, ratio));
    setTextColor(computerControlText_, on ? colors::kOrange : colors::kSecondary);
    computerControl_->setChecked(on);
    // Runs on every redraw; it returns early when the block is already in the requested state, so
    // a running animation is not restarted.
    showUnrestrictedRows(layout.showUnrestrictedRows);
    unrestrictedHint_->setVisible(layout.showUnrestrictedHint);

    const auto problem = connectionProblem(state);
    problem_->setVisible(problem.has_value());
    if (problem) problem_->setText(QString::fromStdString(*problem));

    disconnect_->setVisible(layout.showDisconnect);
    // Sections may have appeared or vanished, so the fixed-size window is resized to fit.
    adjustSize();
}

// A block that is still visible but collapsing toward 0 counts as hidden. So a show request made
// during a collapse reverses it, while a repeated hide request returns at once.
void PanelWindow::showUnrestrictedRows(bool show) {
    const bool shown =
        unrestrictedRows_->isVisible() &&
        !(reveal_->state() == QAbstractAnimation::Running && reveal_->endValue().toInt() == 0);
    if (show == shown) return;
    reveal_->stop();
    fade_->stop();
    // Without a window on screen there is nothing to animate.
    if (!isVisible()) {
        unrestrictedRows_->setMaximumHeight(QWIDGETSIZE_MAX);
        unrestrictedRows_->setVisible(show);
        static_cast<QGraphicsOpacityEffect*>(unrestrictedRows_->graphicsEffect())->setOpacity(1.0);
        return;
    }
    // The target height comes from the size hint, because the current height of a hidden or capped
    // widget would be 0. Showing starts at 0 and grows to `full`; hiding runs from the current
    // height down to 0 while the opacity falls from 1 to 0.
    const int full = unrestrictedRows_->sizeHint().height();
    if (show) {
        unrestrictedRows_->setMaximumHeight(0);
        unrestrictedRows_->show();
    }
    reveal_->setStartValue(show ? 0 : unrestrictedRows_->height());
    reveal_->setEndValue(show ? full : 0);
    fade_->setStartValue(show ? 0.0 : 1.0);
    fade_->setEndValue(show ? 1.0 : 0.0);
    reveal_->start();
    fade_->start();
}

void PanelWindow::flipRow(ToggleRow* widget, bool on) {
    const PanelRow& row = widget->row();
    const Probes probes{hooks_.canCaptureScreen ? hooks_.canCaptureScreen() : false,
                        model_.accessibilityTrusted()};
    // Switching a row on without its permission also opens the way to grant it. The setting below
    // is still posted, whatever the outcome.
    if (on && rowValue(row, model_.state(), probes).permission != PermissionState::Granted)
        fixRow(row);
    switch (row.binding) {
        case RowBinding::Share:
            // Saved at once: a sharing choice must survive a restart.
            model_.post([toggle = row.toggle, on](BridgeManager& m) {
                m.setShare(toggle, on);
                m.saveSettings();
            });
            break;
        case RowBinding::KeepAwake:
            model_.post([on](BridgeManager& m) { m.setKeepAwake(on); });
            break;
        case RowBinding::LaunchAtLogin:
            model_.post([on](BridgeManager& m) { m.setLaunchAtLogin(on); });
            break;
        case RowBinding::ScreenCapture:
        case RowBinding::Accessibility:
            // Bound to a probe: the new position shows only until the next redraw.
            QTimer::singleShot(0, this, &PanelWindow::refresh);
            break;
    }
}

void PanelWindow::fixRow(const PanelRow& row) {
    const auto page = fixPage(row);
    const std::string_view title = row.title;
    // Captures a guarded pointer: an access answer may come after the panel is gone, and then
    // nothing is opened.
    const auto open = [self = QPointer<PanelWindow>(this), title, page] {
        if (self) self->openPage(title, page);
    };
    // For calendar, reminders and contacts, the system request comes first and the settings page
    // opens only when access is refused. Other rows go to their page at once.
    switch (fixRequest(row.title)) {
        case FixRequest::Events:
            return model_.requestAccess(DataStore::Events, [open](bool granted) {
                if (!granted) open();
            });
        case FixRequest::Reminders:
            return model_.requestAccess(DataStore::Reminders, [open](bool granted) {
                if (!granted) open();
            });
        case FixRequest::Contacts:
            return model_.requestAccess(DataStore::Contacts, [open](bool granted) {
                if (!granted) open();
            });
        case FixRequest::None:
            return open();
    }
}

// No page means nothing to open. A hook that opens the page clears any earlier note. A missing
// hook, or one that returns false, leaves a note saying the page is unavailable.
void PanelWindow::openPage(std::string_view title, std::optional<SettingsPage> page) {
    if (!page) return;
    if (hooks_.openPage && hooks_.openPage(*page)) return setNote({});
    setNote(QString::fromStdString(settingsPageUnavailableText(title)));
}

bool PanelWindow::hiddenJustNow() const {
    // A click on the tray icon first takes the focus from the panel (which hides it), then
    // reaches the icon: that click means "close", not "open again".
    return autoHidden_.isValid() && autoHidden_.elapsed() < 400;
}

// An empty text hides the note. The size is refitted either way.
void PanelWindow::setNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
    adjustSize();
}

void PanelWindow::flipComputerControl(bool on) {
    // Turning it off needs no confirmation and is saved at once.
    if (!on) {
        model_.post([](BridgeManager& m) {
            m.setUnrestrictedMode(false);
            m.saveSettings();
        });
        return;
    }
    // Turning it on asks first; the switch stays off until the answer is "Enable".
    computerControl_->setChecked(false);
    // Only one confirmation at a time. `alert_` is a guarded pointer, so it becomes null again
    // when the dialog deletes itself on close.
    if (alert_) return;
    alert_ = new QMessageBox(this);
    alert_->setObjectName("computerControlAlert");
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->setIcon(QMessageBox::Warning);
    alert_->setWindowTitle(qs(text::kAlertTitle));
    alert_->setText("<b>" + qs(text::kAlertTitle) + "</b>");
    alert_->setInformativeText(qs(text::kAlertMessage));
    auto* cancel = alert_->addButton(qs(text::kAlertCancel), QMessageBox::RejectRole);
    cancel->setObjectName("alertCancel");
    auto* enable = alert_->addButton(qs(text::kAlertEnable), QMessageBox::AcceptRole);
    enable->setObjectName("alertEnable");
    // Cancel is the default button, so pressing Enter does not grant computer control.
    alert_->setDefaultButton(cancel);
    connect(alert_, &QMessageBox::buttonClicked, this, [this, enable](QAbstractButton* button) {
        if (button != enable) return;
        // Only the manager is told; the switch turns on when the next redraw reads
        // `unrestrictedMode` from the state.
        model_.post([](BridgeManager& m) {
            m.setUnrestrictedMode(true);
            m.saveSettings();
        });
    });
    // `open` shows the dialog without blocking this call.
    alert_->open();
}

void PanelWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Probes are refreshed on each show, since permissions may have changed in system settings
    // while the panel was hidden.
    model_.refreshProbes();
    refresh();
}

void PanelWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A panel under the tray icon goes away when the person clicks elsewhere, but not for its
    // own confirmation dialog.
    if (popup_ && event->type() == QEvent::ActivationChange && !isActiveWindow() && !alert_) hide();
}

}  // namespace daridu::ui
