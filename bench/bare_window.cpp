// The floor for the start-up benchmark: a Qt window of the same size with one focused text box
// (its caret blinks, as the program's search box does), nothing else.

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addStretch(1);
    window.resize(720, 780);
    window.show();
    box->setFocus();
    return app.exec();
}
