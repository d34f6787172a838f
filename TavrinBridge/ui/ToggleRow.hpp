#pragma once
// One row of the panel (AppToggleRow): icon, title and a switch, or, when its value is on but
// the permission behind it is missing, the whole row as a button with an orange "Fix" badge.

#include <QPushButton>
#include <QWidget>

#include "ui/Switch.hpp"
#include "ui/model/PanelModel.hpp"

class QLabel;

namespace daridu::ui {

class ToggleRow : public QWidget {
    Q_OBJECT

  public:
    ToggleRow(const PanelRow& row, QWidget* parent = nullptr);

    const PanelRow& row() const { return row_; }
    void showValue(RowValue value);
    RowPresentation presentation() const { return presentation_; }
    Switch* toggle() const { return switch_; }
    QPushButton* fixButton() const { return fixButton_; }

  signals:
    // The person flipped the switch to `on`.
    void flipped(bool on);
    // The person pressed the row in its needs-fix presentation.
    void fixPressed();

  private:
    const PanelRow& row_;
    QWidget* normal_ = nullptr;
    QLabel* icon_ = nullptr;
    Switch* switch_ = nullptr;
    QPushButton* fixButton_ = nullptr;
    RowPresentation presentation_ = RowPresentation::Normal;
    bool isOn_ = false;
};

QColor tintColor(Tint tint);

}  // namespace daridu::ui
