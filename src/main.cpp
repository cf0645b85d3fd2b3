#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QSystemTrayIcon>

#include "actions/dialogs.h"
#include "app/single_instance.h"
#include "app/tavrel_app.h"
#include "platform/platform.h"
#include "views/qt_dialogs.h"
#include "views/tray_image.h"

#if defined(__linux__) && defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
#include <sys/prctl.h>
#include <sys/resource.h>
#define TAVREL_NO_CORE_DUMPS 1
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The process holds credentials and PIN entries in memory: a crash must not write them into a
// core file, and other processes of the user must not read them through ptrace or /proc.
// Debug and sanitizer builds keep both for debugging.
void keep_memory_private() {
#ifdef TAVREL_NO_CORE_DUMPS
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

// Large buffers (the configuration text while it is read or written, a few megabytes) go back
// to the system as soon as they are freed. By default the allocator raises its threshold to
// the largest buffer freed so far, after which such buffers stay in the heap for good.
void return_large_buffers() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    keep_memory_private();
    return_large_buffers();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrel"));

    // The storage location is decided here, once; a second copy on the same location hands over
    // to the first and ends before it has read or written anything.
    tavrel::QtDialogs dialogs;
    tavrel::Storage storage = tavrel::Storage::from_environment(QApplication::applicationDirPath());
    storage.ensure_appdata_dir();
    tavrel::SingleInstance instance;
    if (int status = 0; !tavrel::start_on(instance, dialogs, storage.storage_dir(), &status))
        return status;

    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(tavrel::draw_tray_image(size)));
    QApplication::setWindowIcon(icon);

    auto backend = tavrel::platform::make_backend(QApplication::platformName().toStdString());
    // Typing aborts when the pointer is thrown into a screen corner, for the whole run.
    backend->set_fail_safe(true);

    tavrel::AppContext ctx{std::move(storage),
                           &dialogs,
                           backend.get(),
                           tavrel::system_clock(),
                           QSystemTrayIcon::isSystemTrayAvailable(),
                           &instance};
    tavrel::TavrelApp app(std::move(ctx));
    QObject::connect(&instance, &tavrel::SingleInstance::show_requested, &app,
                     &tavrel::TavrelApp::bring_to_front);
    return app.run();
}
