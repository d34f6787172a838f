/*
 * Draws each named pictogram with QPainter paths in a 24 by 24 coordinate box, looked up by name
 * in a table built once, and scales that box to the pixmap size asked for. symbolPixmap renders
 * one size, symbolIcon gathers several sizes into a QIcon, and trayIcon picks the colour from the
 * symbol. Each drawing sets the pen and brush it needs before it paints.
 */
#include "ui/Symbols.hpp"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <string>

namespace daridu::ui {
namespace {

// Everything is drawn in a 24 x 24 box, scaled to the pixmap.
void eye(QPainter& p, const QColor& c) {
    // Two quadratic curves, bowing up through (12, 1) and down through (12, 23), close into a lens
    // from x 1.5 to 22.5. The white iris and then the coloured pupil are painted over it, so their
    // order matters.
    QPainterPath outline;
    outline.moveTo(1.5, 12);
    outline.quadTo(12, 1, 22.5, 12);
    outline.quadTo(12, 23, 1.5, 12);
    p.fillPath(outline, c);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12, 12), 4.6, 4.6);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 2.4, 2.4);
}

void chain(QPainter& p, const QColor& c, qreal width) {
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Turns the axes so the two links lie on the diagonal; save and restore keep the rotation from
    // reaching the caller's later painting.
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-7.5, -2.6, 8.5, 5.2), 2.6, 2.6);
    // The links run from -7.5 to 1.0 and from -1.0 to 7.5, overlapping by 2 units. A radius of
    // 2.6, half their 5.2 height, rounds their ends fully.
    p.drawRoundedRect(QRectF(-1.0, -2.6, 8.5, 5.2), 2.6, 2.6);
    p.restore();
}

void linkCircle(QPainter& p, const QColor& c, bool filled) {
    // Filled gives a disc of radius 11 with the chain in white. Outlined gives a ring of radius 10
    // whose 2-unit stroke reaches 11, the same extent as the disc.
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 11, 11);
        chain(p, Qt::white, 2.0);
    } else {
        p.setPen(QPen(c, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        chain(p, c, 2.0);
    }
}

void lock(QPainter& p, const QColor& c, bool open) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    // The open shackle has one leg and sits right of the body, from x 16 to 24; the closed one
    // spans 7.5 to 16.5, with both legs ending at y 11.
    if (open) {
        shackle.moveTo(16, 11);
        shackle.lineTo(16, 7);
        shackle.arcTo(QRectF(16, 2, 8, 9), 180, -180);
    } else {
        shackle.moveTo(7.5, 11);
        shackle.lineTo(7.5, 7.5);
        shackle.arcTo(QRectF(7.5, 3, 9, 9), 180, -180);
        shackle.lineTo(16.5, 11);
    }
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The body is painted after the shackle and covers its lower ends, which stop at y 11 inside
    // it.
    p.drawRoundedRect(QRectF(4.5, 10.5, 15, 11.5), 2.5, 2.5);
}

void checkCircle(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 11, 11);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(6.8, 12.4), QPointF(10.4, 16), QPointF(17.4, 8.4)}));
}

void circle(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 10, 10);
}

void warning(QPainter& p, const QColor& c) {
    QPainterPath tri;
    tri.moveTo(12, 2);
    tri.lineTo(23, 21.5);
    tri.lineTo(1, 21.5);
    // The coloured stroke with round joins softens the triangle's corners around the fill; the
    // white bar and dot are drawn on top.
    tri.closeSubpath();
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPath(tri);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 14.5));
    p.drawPoint(QPointF(12, 18.2));
}

void gear(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.save();
    p.translate(12, 12);
    // Eight teeth turned 45 degrees each make one full round; each reaches from radius 11 in to 5,
    // under the ring's edge at 7.5.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-2, -11, 4, 6), 1, 1);
        p.rotate(45);
    }
    p.restore();
    QPainterPath ring;
    ring.addEllipse(QPointF(12, 12), 7.5, 7.5);
    ring.addEllipse(QPointF(12, 12), 3, 3);
    // A QPainterPath fills with the odd-even rule by default, so the inner circle of radius 3
    // becomes a hole in the ring.
    p.drawPath(ring);
}

void folder(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(2, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8);
    path.lineTo(22, 8);
    path.lineTo(22, 19);
    path.lineTo(2, 19);
    path.closeSubpath();
    p.drawPath(path);
}

void terminal(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 4, 20, 16), 3, 3);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(9, 12), QPointF(6, 15)}));
    p.drawLine(QPointF(11, 15.5), QPointF(16, 15.5));
}

void envelope(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 5, 20, 14), 2.5, 2.5);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13.5), QPointF(20.5, 7)}));
}

void calendar(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4.5, 18, 16.5), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(3, 4.5, 18, 4.5));
    // Two rows of three cells, each 2.5 square on a 4-unit step: x at 6.5, 10.5 and 14.5, and y at
    // 11.5 and 15.5.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) p.drawRect(QRectF(6.5 + k * 4, 11.5 + r * 4, 2.5, 2.5));
}

void checklist(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 3; ++i) {
        // Rows sit at y 5.5, 12 and 18.5, each a small tick followed by a line.
        const qreal y = 5.5 + i * 6.5;
        p.drawPolyline(QPolygonF({QPointF(2.5, y), QPointF(4.3, y + 1.8), QPointF(7.5, y - 1.6)}));
        p.drawLine(QPointF(11, y), QPointF(21.5, y));
    }
}

void people(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(8.5, 8), 3.6, 3.6);
    p.drawEllipse(QPointF(16.5, 8.5), 3.1, 3.1);
    // Qt chord angles are in sixteenths of a degree, so 0 to 180 * 16 gives the upper half of each
    // circle, which forms the shoulders below the heads.
    p.drawChord(QRectF(2, 12.5, 13, 13), 0, 180 * 16);
    p.drawChord(QRectF(11.5, 13, 11, 11), 0, 180 * 16);
}

void note(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 2.5, 16, 19), 2.5, 2.5);
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(7.5, 7.5 + i * 3.5), QPointF(16.5, 7.5 + i * 3.5));
}

void hand(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(9.5, 2, 4, 12), 2, 2);
    p.drawRoundedRect(QRectF(6, 10, 13, 11.5), 4, 4);
    p.drawRoundedRect(QRectF(13.5, 8, 3.5, 6), 1.7, 1.7);
    p.drawRoundedRect(QRectF(17, 9, 3.5, 6), 1.7, 1.7);
}

void compass(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Two triangles meet along the line from (10.7, 10.7) to (13.3, 13.3), forming a needle that
    // points to the upper right and the lower left.
    p.drawPolygon(QPolygonF({QPointF(16.5, 7.5), QPointF(13.3, 13.3), QPointF(10.7, 10.7)}));
    p.drawPolygon(QPolygonF({QPointF(7.5, 16.5), QPointF(10.7, 10.7), QPointF(13.3, 13.3)}));
}

void bolt(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(14, 1.5), QPointF(4.5, 13.5), QPointF(11, 13.5),
                             QPointF(9.5, 22.5), QPointF(19.5, 10), QPointF(13, 10)}));
}

void sunrise(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // A half disc sits above the horizon line at y 17.5, with three rays above it and a small
    // upward chevron below the horizon.
    p.drawChord(QRectF(6, 9, 12, 12), 0, 180 * 16);
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 17.5), QPointF(22, 17.5));
    p.drawLine(QPointF(12, 3), QPointF(12, 6.5));
    p.drawLine(QPointF(4.5, 8), QPointF(6.8, 10.2));
    p.drawLine(QPointF(19.5, 8), QPointF(17.2, 10.2));
    p.drawPolyline(QPolygonF({QPointF(9.5, 21), QPointF(12, 19), QPointF(14.5, 21)}));
}

void raisedHand(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 11, 11);
    p.setBrush(Qt::white);
    // Four white fingers 2.6 apart; the bool (i == 0 || i == 3) adds 1 to the top of the outer
    // two, so they start lower than the middle two.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(7 + i * 2.6, 5 + (i == 0 || i == 3), 2.2, 8), 1.1, 1.1);
    p.drawRoundedRect(QRectF(7, 10, 10.4, 8.5), 3.5, 3.5);
}

void person(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 11, 11);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 6.6), 2.2, 2.2);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6.5, 10), QPointF(17.5, 10));
    p.drawLine(QPointF(12, 10), QPointF(12, 14));
    p.drawPolyline(QPolygonF({QPointF(8.5, 19), QPointF(12, 14), QPointF(15.5, 19)}));
}

void screenRecord(QPainter& p, const QColor& c) {
    // A dashed frame with a record dot over its lower right corner; the dot, of radius 5 at (18,
    // 17.5), still ends inside the box at x 23.
    p.setPen(QPen(c, 1.8, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 4, 18, 14), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(18, 17.5), 5, 5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(18, 17.5), 2.2, 2.2);
}

void appBadge(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 4, 17, 17), 4.5, 4.5);
    p.drawEllipse(QPointF(19, 5), 4.5, 4.5);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(16.8, 5.1), QPointF(18.4, 6.7), QPointF(21.3, 3.6)}));
}

void filledDot(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 11, 11);
}

using Drawing = void (*)(QPainter&, const QColor&);

const std::map<std::string, Drawing, std::less<>>& drawings() {
    // Built once on first use. std::less<> lets find take a string_view without building a
    // std::string, and the lambdas capture nothing, so they convert to Drawing pointers.
    static const std::map<std::string, Drawing, std::less<>> table{
        {"eye.fill", eye},
        {"link.circle", [](QPainter& p, const QColor& c) { linkCircle(p, c, false); }},
        {"link.circle.fill", [](QPainter& p, const QColor& c) { linkCircle(p, c, true); }},
        {"lock.fill", [](QPainter& p, const QColor& c) { lock(p, c, false); }},
        {"lock.open.fill", [](QPainter& p, const QColor& c) { lock(p, c, true); }},
        {"checkmark.circle.fill", checkCircle},
        {"circle", circle},
        {"circle.fill", filledDot},
        {"exclamationmark.triangle.fill", warning},
        {"gearshape.fill", gear},
        {"folder.fill", folder},
        {"terminal.fill", terminal},
        {"envelope.fill", envelope},
        {"calendar", calendar},
        {"checklist", checklist},
        {"person.2.fill", people},
        {"note.text", note},
        {"hand.tap.fill", hand},
        {"safari.fill", compass},
        {"bolt.fill", bolt},
        {"sunrise.fill", sunrise},
        {"hand.raised.circle.fill", raisedHand},
        {"accessibility.fill", person},
        {"rectangle.dashed.badge.record", screenRecord},
        {"app.badge.checkmark.fill", appBadge},
    };
    return table;
}

}  // namespace

QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal ratio) {
    // The backing store is size * ratio pixels while the pixmap reports size logical pixels. For
    // size 12 at ratio 2 it is 24 by 24 pixels, and the 0.5 scale below maps the 24-unit box onto
    // 12 logical pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    const auto& table = drawings();
    if (const auto it = table.find(name); it != table.end()) {
        it->second(p, color);
    } else {
        filledDot(p, color);  // an unknown name still shows something in its colour
    }
    return pixmap;
}

QIcon symbolIcon(std::string_view name, const QColor& color) {
    QIcon icon;
    // Each size is rendered at ratio 1 and added, leaving QIcon to pick the closest one for the
    // size it is drawn at.
    for (const int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(symbolPixmap(name, color, size));
    return icon;
}

QIcon trayIcon(std::string_view symbol) {
    // The eye is orange, the filled link is green and every other symbol is grey, all from the
    // same drawings.
    if (symbol == "eye.fill") return symbolIcon(symbol, colors::kOrange);
    if (symbol == "link.circle.fill") return symbolIcon(symbol, colors::kGreen);
    return symbolIcon(symbol, colors::kGray);
}

}  // namespace daridu::ui
