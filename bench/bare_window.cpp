// The floor for the start-up benchmark: an empty Qt window of the same size, nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(720, 780);
    window.show();
    return app.exec();
}
