// A small accessible Qt Widgets application with known controls, for the Accessibility tests
// and benchmark. Every name is fixed; what the person (or the agent) does to it is appended, one
// line at a time, to the report file given on the command line, so tests read back what the
// application itself saw.
//
//   daridu_atspi_controls NAME REPORT [controls|big]
//
// "controls": a window "Controls" (buttons with titles and descriptions, a field holding 1,000
// characters, an empty "Recipient" field, a group without text holding two buttons) and a
// second window "Second". "big": one window "Big" with 500 buttons "Item 1" to "Item 500".
// Once its windows are shown it writes "ready" to the report.

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace {

class Report {
  public:
    explicit Report(const QString& path) : file_(path) {
        file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
    void line(const QString& text) {
        QTextStream(&file_) << text << '\n';
        file_.flush();
    }

  private:
    QFile file_;
};

QPushButton* button(const QString& title, const QString& description, Report& report,
                    QWidget* parent) {
    auto* pushButton = new QPushButton(title, parent);
    if (!description.isEmpty()) pushButton->setAccessibleDescription(description);
    QObject::connect(pushButton, &QPushButton::clicked,
                     [&report, title] { report.line("clicked " + title); });
    return pushButton;
}

void buildControls(QWidget& window, QWidget& second, Report& report) {
    window.setWindowTitle("Controls");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(button("Save Draft", "Keeps the message for later", report, &window));
    layout->addWidget(button("Send Message", "Delivers it now", report, &window));
    auto* label = new QLabel("Subject line", &window);
    layout->addWidget(label);
    auto* notes = new QLineEdit(&window);
    notes->setAccessibleName("Long Notes");
    notes->setMaxLength(5000);
    notes->setText(QString(1000, QChar('a')));
    layout->addWidget(notes);
    auto* recipient = new QLineEdit(&window);
    recipient->setAccessibleName("Recipient");
    QObject::connect(recipient, &QLineEdit::textChanged,
                     [&report](const QString& text) { report.line("recipient " + text); });
    layout->addWidget(recipient);
    // A group that carries no text of its own, holding two buttons.
    auto* group = new QGroupBox(&window);
    auto* row = new QHBoxLayout(group);
    row->addWidget(button("Alpha", "", report, group));
    row->addWidget(button("Beta", "", report, group));
    layout->addWidget(group);

    second.setWindowTitle("Second");
    auto* secondLayout = new QVBoxLayout(&second);
    secondLayout->addWidget(button("Other", "", report, &second));
}

void buildBig(QWidget& window, Report& report) {
    window.setWindowTitle("Big");
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QWidget(&window);
    auto* grid = new QVBoxLayout(panel);
    grid->setSpacing(0);
    for (int i = 1; i <= 500; ++i)
        grid->addWidget(button(QString("Item %1").arg(i), "", report, panel));
    layout->addWidget(panel);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    QApplication::setApplicationName(args[1]);
    Report report(args[2]);
    const bool big = args.size() > 3 && args[3] == "big";

    QWidget window;
    QWidget second;
    if (big) {
        buildBig(window, report);
    } else {
        buildControls(window, second, report);
        second.move(600, 100);
        second.show();
    }
    // The main window last, so that the window manager gives it the focus.
    window.move(40, 60);
    window.show();
    window.raise();
    window.activateWindow();
    // Ready once the event loop has run, the windows mapped and the bridge registered.
    QTimer::singleShot(300, [&report] { report.line("ready"); });
    return app.exec();
}
