#pragma once
// The settings window (SettingsView): connection status, the server address, Unpair, start at
// login, and "Disconnect and remove Daridu data" behind a typed DELETE.

#include <QWidget>

#include "ui/BridgeModel.hpp"
#include "ui/Switch.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace daridu::ui {

class SettingsWindow : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsWindow(BridgeModel& model, QWidget* parent = nullptr);

    bool isDeleting() const { return isDeleting_; }
    const QString& deleteMessage() const { return deleteMessage_; }
    // The removal, as the "Remove" button runs it: nothing unless the typed word confirms.
    void wipeData();
    // Shows how a removal ended (what wipeData does when the answer comes).
    void finishRemoval(const RemovalOutcome& outcome);

  public slots:
    void refresh();

  private:
    void build();
    void showRemovalControls();
    void paintConfirmBar(double progress);

    BridgeModel& model_;
    QString deleteConfirmText_;
    bool isDeleting_ = false;
    QString deleteMessage_;

    QLabel* statusDot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLabel* serverProblem_ = nullptr;
    QPushButton* unpair_ = nullptr;
    Switch* startAtLogin_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* message_ = nullptr;
    QVariantAnimation* bar_ = nullptr;
    double shownProgress_ = 0.0;
};

}  // namespace daridu::ui
