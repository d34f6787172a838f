/*
 * Paints a fixed-size checkable button as a rounded track with a round knob; the track colour and
 * the knob's side follow the checked state.
 */
#include "ui/Switch.hpp"

#include <QPainter>

namespace daridu::ui {

Switch::Switch(QColor tint, QWidget* parent) : QAbstractButton(parent), tint_(tint) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    return {30, 18};
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, 1.5, 29, 15);
    QColor on = tint_;
    QColor off(200, 200, 204);
    // A disabled switch keeps its colours but at alpha 110 of 255.
    if (!isEnabled()) {
        on.setAlpha(110);
        off.setAlpha(110);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on : off);
    p.drawRoundedRect(track, 7.5, 7.5);
    // The knob centre sits 7.5 in from the end of the track, the radius of its round cap: 22 when
    // checked, 8 when not.
    const qreal x = isChecked() ? track.right() - 7.5 : track.left() + 7.5;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QPointF(x, track.center().y()), 6.3, 6.3);
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight(), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-0.3, -0.3, 0.3, 0.3), 8, 8);
    }
}

}  // namespace daridu::ui
