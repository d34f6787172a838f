#pragma once
// The panel under the tray icon (MenuBarView): header with the status mark, the activity line,
// pairing, the rows, Computer Control behind its confirmation, keep awake, launch at login,
// Disconnect and Quit. Redrawn from the model's state on every change.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/BridgeModel.hpp"
#include "ui/DesktopHooks.hpp"
#include "ui/ToggleRow.hpp"

class QLabel;
class QPushButton;

class QPropertyAnimation;

namespace daridu::ui {

class PanelWindow : public QWidget {
    Q_OBJECT

  public:
    // `popup`: a frameless panel that hides when it loses focus (under a tray icon); otherwise a
    // normal window (a desktop without a tray).
    PanelWindow(BridgeModel& model, DesktopHooks hooks, bool popup, QWidget* parent = nullptr);

    // Shows a line under the controls (a settings page that could not be opened, no tray).
    void setNote(const QString& text);
    ToggleRow* row(std::string_view title) const;
    // The Computer Control confirmation while it is shown.
    QMessageBox* computerControlAlert() const { return alert_; }
    // Hidden a moment ago because it lost the focus.
    bool hiddenJustNow() const;

  public slots:
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void flipRow(ToggleRow* row, bool on);
    void fixRow(const PanelRow& row);
    void openPage(std::string_view title, std::optional<SettingsPage> page);
    void flipComputerControl(bool on);
    void showUnrestrictedRows(bool show);

    BridgeModel& model_;
    DesktopHooks hooks_;
    bool popup_;

    QLabel* mark_ = nullptr;
    QPropertyAnimation* pulse_ = nullptr;
    // Files, Browser and Terminal come and go with a 0.2 s ease-out: revealed from the top
    // edge while they fade in, and the reverse.
    QPropertyAnimation* reveal_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QWidget* activity_ = nullptr;
    QLabel* activityText_ = nullptr;
    QPushButton* pairButton_ = nullptr;
    QWidget* codeBox_ = nullptr;
    QLabel* code_ = nullptr;
    QWidget* paired_ = nullptr;
    QLabel* lockIcon_ = nullptr;
    QLabel* computerControlText_ = nullptr;
    Switch* computerControl_ = nullptr;
    QWidget* unrestrictedRows_ = nullptr;
    QLabel* unrestrictedHint_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    std::vector<ToggleRow*> rows_;
    QPointer<QMessageBox> alert_;
    StatusMark shownMark_ = StatusMark::DisconnectedDot;
    QElapsedTimer autoHidden_;
};

}  // namespace daridu::ui
