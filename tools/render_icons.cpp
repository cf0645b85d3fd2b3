// Writes the program icon as PNG files at the usual sizes: render_icons <folder>
// gives <folder>/<n>x<n>/tavrel.png.

#include <QDir>
#include <QGuiApplication>

#include "views/tray_image.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QString dir = QStringLiteral("%1/%2x%2").arg(out).arg(size);
        if (!QDir().mkpath(dir))
            return 1;
        if (!tavrel::draw_tray_image(size).save(dir + QStringLiteral("/tavrel.png")))
            return 1;
    }
    return 0;
}
