/*
 * Shows the first-run walk-through as a stack of two pages: the step flow (progress dots, icon,
 * title, body, a grant-progress box and two buttons) and a completion page. OnboardingFlow decides
 * steps and labels; the window turns the main button's effects into hook calls, timers or the
 * model's permission sequence, and refresh() redraws everything from the flow and grant state
 * after each change. Finishing, by the secondary button, a Finish effect or the end of the
 * sequence, stores completion through the model and switches to the completion page.
 */
#include "ui/OnboardingWindow.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "ui/Styles.hpp"
#include "ui/Symbols.hpp"
#include "ui/model/PermissionSequence.hpp"

namespace daridu::ui {
namespace {

// Converts a steady-clock duration to the int milliseconds QTimer takes, truncating, e.g. 1.5 ms
// becomes 1.
int milliseconds(std::chrono::steady_clock::duration d) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

OnboardingWindow::OnboardingWindow(BridgeModel& model, DesktopHooks hooks, bool isComplete,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      hooks_(std::move(hooks)),
      isComplete_(isComplete) {
    setObjectName("onboarding");
    setWindowTitle(qs(text::kOnboardingTitle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    // The flow is page 0 and the completion page is page 1; refresh() selects by these positions.
    pages_->addWidget(buildFlow());
    completePage_ = buildComplete();
    pages_->addWidget(completePage_);
    layout->addWidget(pages_);
    // Draws the initial state; every child widget must exist by this point.
    refresh();
}

QWidget* OnboardingWindow::buildFlow() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* dots = new QHBoxLayout;
    dots->setSpacing(8);
    dots->addStretch(1);
    // One dot per onboarding step, kept in dots_ so refresh() can recolour them.
    for (std::size_t i = 0; i < onboardingSteps().size(); ++i) {
        auto* dot = new QLabel(page);
        dot->setFixedSize(8, 8);
        dots_.push_back(dot);
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    column->addSpacing(20);
    column->addLayout(dots);
    column->addSpacing(16);

    icon_ = new QLabel(page);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedHeight(44);
    column->addWidget(icon_);
    column->addSpacing(12);

    title_ = new QLabel(page);
    title_->setObjectName("stepTitle");
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(styledFont(TextStyle::Title2, QFont::DemiBold));
    column->addWidget(title_);
    column->addSpacing(8);

    body_ = styledLabel("", TextStyle::Body, colors::kSecondary, page);
    body_->setObjectName("stepBody");
    body_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body_->setWordWrap(true);
    body_->setContentsMargins(24, 0, 24, 0);
    column->addWidget(body_);
    column->addStretch(1);

    // refresh() hides this box except while the flow is granting.
    granting_ = new QWidget(page);
    granting_->setObjectName("grantingBox");
    auto* grantColumn = new QVBoxLayout(granting_);
    grantColumn->setContentsMargins(24, 10, 24, 12);
    grantColumn->setSpacing(8);
    progress_ = new QProgressBar(granting_);
    progress_->setObjectName("grantProgress");
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress_->setStyleSheet(
        "QProgressBar { border: none; border-radius: 3px; background: rgba(0, 0, 0, 30); }"
        "QProgressBar::chunk { border-radius: 3px; background: rgb(52, 199, 89); }");
    grantColumn->addWidget(progress_);
    // Its rows are rebuilt from grantStatus_ on every refresh.
    statusList_ = new QGridLayout;
    statusList_->setHorizontalSpacing(16);
    statusList_->setVerticalSpacing(1);
    grantColumn->addLayout(statusList_);
    column->addWidget(granting_);

    main_ = new QPushButton(page);
    main_->setObjectName("mainButton");
    main_->setCursor(Qt::PointingHandCursor);
    main_->setMinimumHeight(32);
    main_->setFont(styledFont(TextStyle::Body, QFont::DemiBold));
    main_->setStyleSheet(
        "QPushButton { background: rgb(52, 199, 89); color: white; border: none; border-radius: "
        "6px; padding: 8px; }"
        "QPushButton:pressed { background: rgb(40, 170, 72); }"
        "QPushButton:disabled { background: rgba(52, 199, 89, 110); }");
    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(24, 0, 24, 8);
    mainRow->addWidget(main_);
    column->addLayout(mainRow);
    connect(main_, &QPushButton::clicked, this, &OnboardingWindow::pressMain);

    secondary_ = new QPushButton(page);
    secondary_->setObjectName("secondaryButton");
    secondary_->setFlat(true);
    secondary_->setCursor(Qt::PointingHandCursor);
    secondary_->setFont(styledFont(TextStyle::Caption));
    secondary_->setStyleSheet("QPushButton { color: rgb(110, 110, 115); border: none; }");
    auto* secondaryRow = new QHBoxLayout;
    secondaryRow->setContentsMargins(0, 0, 0, 12);
    secondaryRow->addStretch(1);
    secondaryRow->addWidget(secondary_);
    secondaryRow->addStretch(1);
    column->addLayout(secondaryRow);
    // The secondary button finishes onboarding outright, whatever step is showing.
    connect(secondary_, &QPushButton::clicked, this, &OnboardingWindow::finish);
    return page;
}

QWidget* OnboardingWindow::buildComplete() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    auto* check = new QLabel(page);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(
        symbolPixmap("checkmark.circle.fill", colors::kGreen, 40, devicePixelRatioF()));
    column->addWidget(check);
    auto* done = new QLabel(qs(text::kSetupComplete), page);
    done->setObjectName("completeTitle");
    done->setAlignment(Qt::AlignCenter);
    done->setFont(styledFont(TextStyle::Title3));
    column->addWidget(done);
    auto* note = styledLabel(text::kCompleteNote, TextStyle::Caption, colors::kSecondary, page);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    return page;
}

void OnboardingWindow::refresh() {
    // A completed window shows only the short completion page and leaves the flow widgets as they
    // are.
    pages_->setCurrentIndex(isComplete_ ? 1 : 0);
    setFixedSize(380, isComplete_ ? 200 : 480);
    if (isComplete_) return;

    const qreal ratio = devicePixelRatioF();
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        QColor gray = colors::kGray;
        gray.setAlphaF(0.3);
        dots_[i]->setPixmap(symbolPixmap(
            "circle.fill", static_cast<int>(i) <= flow_.currentStep() ? colors::kGreen : gray, 8,
            ratio));
    }
    const OnboardingStep& step = flow_.step();
    icon_->setPixmap(symbolPixmap(step.icon, colors::kGreen, 40, ratio));
    title_->setText(qs(step.title));
    body_->setText(qs(step.body));

    granting_->setVisible(flow_.isGranting());
    // The maximum stays at least 1, so a total of 0 never makes a 0..0 bar, which Qt draws as a
    // busy indicator.
    progress_->setMaximum(std::max(grantTotal_, 1));
    progress_->setValue(grantProgress_);
    // Old rows are deleted with their widgets before rebuilding; takeAt returns null once the
    // layout is empty.
    while (auto* item = statusList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Items fill two columns top to bottom: 5 items give 3 rows, at (0,0), (1,0), (2,0), (0,1),
    // (1,1). An empty map gives 0 rows, but the loop then never divides by it.
    const int rows = (grantStatus_.size() + 1) / 2;
    int index = 0;
    for (auto it = grantStatus_.cbegin(); it != grantStatus_.cend(); ++it, ++index) {
        auto* line = new QWidget(granting_);
        // The object name carries the item's name, so each row can be found by it.
        line->setObjectName("status:" + it.key());
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(5);
        auto* mark = new QLabel(line);
        mark->setPixmap(it.value()
                            ? symbolPixmap("checkmark.circle.fill", colors::kGreen, 11, ratio)
                            : symbolPixmap("circle", colors::kGray, 11, ratio));
        lineLayout->addWidget(mark);
        auto* name = styledLabel("", TextStyle::Caption, colors::kSecondary, line);
        name->setText(it.key());
        lineLayout->addWidget(name);
        lineLayout->addStretch(1);
        statusList_->addWidget(line, index % rows, index / rows);
    }

    main_->setText(QString::fromStdString(flow_.mainLabel()));
    main_->setEnabled(flow_.mainEnabled());
    const auto secondary = flow_.secondaryLabel();
    // The secondary button shows only while the flow offers a label for it.
    secondary_->setVisible(secondary.has_value());
    if (secondary) secondary_->setText(qs(*secondary));
}

void OnboardingWindow::pressMain() {
    using Kind = OnboardingFlow::Effect::Kind;
    const auto effect = flow_.pressMain();
    switch (effect.kind) {
        case Kind::None:
            return;
        case Kind::OpenPageThenAdvance:
            // The step moves on whether or not a page could be opened.
            if (hooks_.openPage) hooks_.openPage(effect.page);
            // After the stepAdvance delay the flow lands on the next step; the immediate refresh
            // below shows the flow's state right after the press.
            QTimer::singleShot(milliseconds(model_.timings().stepAdvance), this, [this] {
                flow_.advanceLanded();
                refresh();
            });
            return refresh();
        case Kind::StartPermissionSequence: {
            // Progress restarts at 0 of a fixed total, and every permission item starts unchecked.
            grantTotal_ = 23;
            grantProgress_ = 0;
            grantStatus_.clear();
            for (const auto item : permissionItems()) grantStatus_[qs(item)] = false;
            // The callbacks run later on the Qt thread; the QPointer makes them return early if
            // the window has been deleted by then.
            QPointer<OnboardingWindow> self(this);
            model_.startPermissionSequence(
                [self](const QString& item, bool value, int finished) {
                    if (!self) return;
                    self->grantStatus_[item] = value;
                    // finished is the running count of items the sequence has handled, shown
                    // directly as the bar's value.
                    self->grantProgress_ = finished;
                    self->refresh();
                },
                [self] {
                    if (!self) return;
                    self->flow_.sequenceEnded();
                    // The end of the sequence completes onboarding whether or not each item was
                    // granted.
                    self->finish();
                });
            // Refreshing at once shows the granting box with every item unchecked before any
            // answer arrives.
            return refresh();
        }
        case Kind::Advanced:
            return refresh();
        case Kind::Finish:
            return finish();
    }
}

void OnboardingWindow::finish() {
    // The completion is posted to the main loop; the window switches pages at once without waiting
    // for it.
    model_.markOnboardingComplete();
    isComplete_ = true;
    refresh();
}

}  // namespace daridu::ui
