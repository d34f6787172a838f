#pragma once
// A small on/off switch drawn in a tint colour (the panel's rows, Computer Control, the settings
// window's "Start at login"). A checkable button: clicked(bool) and toggled(bool) as usual.

#include <QAbstractButton>
#include <QColor>

namespace daridu::ui {

class Switch : public QAbstractButton {
  public:
    explicit Switch(QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QColor tint_;
};

}  // namespace daridu::ui
