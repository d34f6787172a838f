#pragma once
// The text styles of the views (headline, caption, ...) as fonts and small helpers, so that
// every window uses the same sizes.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <string_view>

namespace daridu::ui {

enum class TextStyle { Title2, Title3, Headline, Body, Subheadline, Caption, Caption2 };

QFont styledFont(TextStyle style, QFont::Weight weight = QFont::Normal, bool monospace = false);
QString qs(std::string_view text);
// A label in a style and colour.
QLabel* styledLabel(std::string_view text, TextStyle style, const QColor& color,
                    QWidget* parent = nullptr);
void setTextColor(QWidget* widget, const QColor& color);
// A thin horizontal line between sections.
QWidget* divider(QWidget* parent = nullptr);

}  // namespace daridu::ui
