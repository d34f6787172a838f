#pragma once
// The first-run window (OnboardingContentView): the walk-through (OnboardingView) until it is
// finished, then "Setup complete" in the same window. Closing it never quits the app.

#include <QMap>
#include <QWidget>

#include "ui/BridgeModel.hpp"
#include "ui/DesktopHooks.hpp"
#include "ui/model/OnboardingModel.hpp"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace daridu::ui {

class OnboardingWindow : public QWidget {
    Q_OBJECT

  public:
    OnboardingWindow(BridgeModel& model, DesktopHooks hooks, bool isComplete,
                     QWidget* parent = nullptr);

    bool isComplete() const { return isComplete_; }
    const OnboardingFlow& flow() const { return flow_; }
    int grantProgress() const { return grantProgress_; }
    const QMap<QString, bool>& grantStatus() const { return grantStatus_; }

  public slots:
    void refresh();

  private:
    QWidget* buildFlow();
    QWidget* buildComplete();
    void pressMain();
    void finish();

    BridgeModel& model_;
    DesktopHooks hooks_;
    bool isComplete_;
    OnboardingFlow flow_;
    int grantProgress_ = 0;
    int grantTotal_ = 0;
    QMap<QString, bool> grantStatus_;  // ordered by key: the list's order

    QStackedWidget* pages_ = nullptr;
    QWidget* completePage_ = nullptr;
    std::vector<QLabel*> dots_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    QWidget* granting_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QGridLayout* statusList_ = nullptr;
    QPushButton* main_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

}  // namespace daridu::ui
