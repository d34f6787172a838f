/*
 * Builds both presentations of a panel row once: a normal line with icon, title and switch, and a
 * flat button with an orange Fix badge. showValue then decides which one is visible from the row's
 * value and permission. The switch's clicks are forwarded as flipped and the button's as
 * fixPressed.
 */
#include "ui/ToggleRow.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/Styles.hpp"
#include "ui/Symbols.hpp"

namespace daridu::ui {

// Tint::Orange gives orange; any other tint gives green.
QColor tintColor(Tint tint) {
    return tint == Tint::Orange ? colors::kOrange : colors::kGreen;
}

// Keeps a reference to row, so the PanelRow must outlive this widget.
ToggleRow::ToggleRow(const PanelRow& row, QWidget* parent) : QWidget(parent), row_(row) {
    setObjectName("row:" + qs(row.title));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Normal presentation: icon, title, space, switch.
    normal_ = new QWidget(this);
    normal_->setFixedHeight(24);
    auto* line = new QHBoxLayout(normal_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    icon_ = new QLabel(normal_);
    icon_->setFixedWidth(16);
    icon_->setAlignment(Qt::AlignCenter);
    line->addWidget(icon_);
    line->addWidget(styledLabel(row.title, TextStyle::Subheadline,
                                palette().color(QPalette::WindowText), normal_));
    line->addStretch(1);
    switch_ = new Switch(tintColor(row.tint), normal_);
    switch_->setObjectName("switch");
    line->addWidget(switch_);
    outer->addWidget(normal_);
    // clicked comes only from the person's action, not from setChecked, so showValue updating the
    // switch never emits flipped.
    connect(switch_, &Switch::clicked, this, &ToggleRow::flipped);

    // Needs-fix presentation: the whole row is a plain button.
    fixButton_ = new QPushButton(this);
    fixButton_->setObjectName("fix");
    fixButton_->setFlat(true);
    fixButton_->setCursor(Qt::PointingHandCursor);
    fixButton_->setToolTip(qs(text::kFixTooltip));
    fixButton_->setFixedHeight(24);
    fixButton_->setStyleSheet("QPushButton { border: none; padding: 0; text-align: left; }");
    auto* fixLine = new QHBoxLayout(fixButton_);
    fixLine->setContentsMargins(0, 0, 0, 0);
    fixLine->setSpacing(6);
    auto* fixIcon = new QLabel(fixButton_);
    fixIcon->setFixedWidth(16);
    fixIcon->setAlignment(Qt::AlignCenter);
    // The fix icon is drawn once, in orange, whatever the value; only the normal icon is redrawn
    // in showValue.
    fixIcon->setPixmap(symbolPixmap(row.symbol, colors::kOrange, 12, devicePixelRatioF()));
    fixLine->addWidget(fixIcon);
    fixLine->addWidget(styledLabel(row.title, TextStyle::Subheadline,
                                   palette().color(QPalette::WindowText), fixButton_));
    fixLine->addStretch(1);
    auto* badge = new QWidget(fixButton_);
    badge->setObjectName("fixBadge");
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(
        "#fixBadge { background-color: rgba(255, 149, 0, 38); border-radius: 4px; }");
    auto* badgeLine = new QHBoxLayout(badge);
    badgeLine->setContentsMargins(6, 2, 6, 2);
    badgeLine->setSpacing(3);
    auto* triangle = new QLabel(badge);
    triangle->setPixmap(
        symbolPixmap("exclamationmark.triangle.fill", colors::kOrange, 10, devicePixelRatioF()));
    badgeLine->addWidget(triangle);
    auto* fixText = styledLabel(text::kFix, TextStyle::Caption2, colors::kOrange, badge);
    badgeLine->addWidget(fixText);
    fixLine->addWidget(badge);
    // Runs after every child is in place and lets all of them pass clicks through, so a press
    // anywhere on the row reaches the button; a child added later would catch its own clicks.
    for (auto* child : fixButton_->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(fixButton_);
    connect(fixButton_, &QPushButton::clicked, this, &ToggleRow::fixPressed);

    // Starts from a default RowValue, so a presentation and an icon are set before the first real
    // value arrives.
    showValue({});
}

void ToggleRow::showValue(RowValue value) {
    isOn_ = value.isOn;
    presentation_ = rowPresentation(value.isOn, value.permission);
    const bool fix = presentation_ == RowPresentation::NeedsFix;
    normal_->setVisible(!fix);
    fixButton_->setVisible(fix);
    // The switch is kept in step even while hidden, so it is right when the normal presentation
    // returns.
    switch_->setChecked(value.isOn);
    // Uses the tint colour when on and grey when off, at the screen's pixel ratio at the time of
    // the call.
    icon_->setPixmap(symbolPixmap(row_.symbol, value.isOn ? tintColor(row_.tint) : colors::kGray,
                                  12, devicePixelRatioF()));
}

}  // namespace daridu::ui
