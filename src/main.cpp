#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QSystemTrayIcon>

#include "app/dialogs.h"
#include "app/tavrel_app.h"
#include "app/tray_image.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrel"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(tavrel::draw_tray_image(size)));
    QApplication::setWindowIcon(icon);

    auto backend = tavrel::platform::make_backend(QApplication::platformName().toStdString());
    // Typing aborts when the pointer is thrown into a screen corner, for the whole run.
    backend->set_fail_safe(true);

    tavrel::QtDialogs dialogs;
    tavrel::AppContext ctx{tavrel::Storage::from_environment(QApplication::applicationDirPath()),
                           &dialogs, backend.get(), tavrel::system_clock(),
                           QSystemTrayIcon::isSystemTrayAvailable()};
    tavrel::TavrelApp app(std::move(ctx));
    return app.run();
}
