#pragma once
// The pictograms the views show, by the symbol names of the view logic ("eye.fill",
// "link.circle", ...): drawn with QPainter so that they look the same on every desktop and
// need no icon theme. A name without a drawing of its own falls back to a glyph.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace daridu::ui {

QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, qreal ratio = 1.0);
QIcon symbolIcon(std::string_view name, const QColor& color);

// The tray icon of each state, distinct in shape and colour.
QIcon trayIcon(std::string_view symbol);

namespace colors {
inline const QColor kGreen{52, 199, 89};
inline const QColor kOrange{255, 149, 0};
inline const QColor kRed{255, 59, 48};
inline const QColor kGray{142, 142, 147};
inline const QColor kSecondary{110, 110, 115};
}  // namespace colors

}  // namespace daridu::ui
