/*
 * Turns each TextStyle into a QFont with a fixed pixel size, and builds labels, text colours and
 * dividers from those fonts, so the views share sizes and colours without each setting them up.
 */
#include "ui/Styles.hpp"

#include <QFontDatabase>
#include <QFrame>
#include <QPalette>

namespace daridu::ui {

// Starts from the system fixed-width font when monospace is asked for, else the default font, and
// sets a pixel size for each style. Headline turns a Normal weight into Bold, so
// styledFont(Headline) gives 13 px bold while styledFont(Headline, QFont::Medium) keeps Medium.
QFont styledFont(TextStyle style, QFont::Weight weight, bool monospace) {
    QFont font = monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    int pixels = 13;
    switch (style) {
        case TextStyle::Title2:
            pixels = 20;
            break;
        case TextStyle::Title3:
            pixels = 17;
            break;
        case TextStyle::Headline:
            pixels = 13;
            if (weight == QFont::Normal) weight = QFont::Bold;
            break;
        case TextStyle::Body:
            pixels = 13;
            break;
        case TextStyle::Subheadline:
            pixels = 12;
            break;
        case TextStyle::Caption:
            pixels = 11;
            break;
        case TextStyle::Caption2:
            pixels = 10;
            break;
    }
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString qs(std::string_view text) {
    // The size is passed explicitly, so the view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* styledLabel(std::string_view text, TextStyle style, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setFont(styledFont(style));
    setTextColor(label, color);
    return label;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet("background-color: rgba(0, 0, 0, 28);");
    return line;
}

}  // namespace daridu::ui
