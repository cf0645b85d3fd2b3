#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>

#include "actions/dialogs.h"
#include "app/command_line.h"
#include "app/palette_commands.h"
#include "app/single_instance.h"
#include "app/tavrel_app.h"
#include "platform/hotkey.h"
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

// How long a run's start waits for a copy it started to listen, and for the run's answer.
constexpr int STARTED_COPY_WAIT_MS = 20000;
constexpr int RUN_WAIT_MS = 10 * 60 * 1000;

void print(std::FILE* to, const QString& text) {
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// The exit status of a run from the running copy's answer line; the reason on standard error.
int report_run(const QByteArray& answer) {
    if (answer == "ok\n")
        return 0;
    if (answer.startsWith("fail ") && answer.endsWith('\n')) {
        print(stderr, QString::fromUtf8(answer.mid(5)));
        return 1;
    }
    print(stderr, QStringLiteral("No answer from the running copy of Tavrel\n"));
    return 1;
}

// No copy ran: one is started on its own, and the run handed to it once it listens.
int run_in_new_copy(tavrel::SingleInstance& instance, const QString& folder,
                    const tavrel::InstanceRequest& request) {
    instance.release();
    QProcess copy;
    copy.setProgram(QCoreApplication::applicationFilePath());
    // It outlives this start: it must not hold on to the caller's output.
    copy.setStandardOutputFile(QProcess::nullDevice());
    copy.setStandardErrorFile(QProcess::nullDevice());
    copy.setStandardInputFile(QProcess::nullDevice());
    if (!copy.startDetached()) {
        print(stderr, QStringLiteral("Could not start Tavrel\n"));
        return 1;
    }
    if (!instance.send(folder, request, STARTED_COPY_WAIT_MS, RUN_WAIT_MS)) {
        print(stderr, QStringLiteral("Tavrel started but could not be reached\n"));
        return 1;
    }
    return report_run(instance.answer());
}

}  // namespace

int main(int argc, char** argv) {
    keep_memory_private();
    return_large_buffers();
    // Read before anything opens a display: --help and --version work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const tavrel::CommandLine command_line = tavrel::parse_command_line(arguments);
    if (command_line.finish) {
        print(stdout, command_line.out);
        print(stderr, command_line.err);
        return command_line.exit_code;
    }
    const tavrel::InstanceRequest& request = command_line.request;
    const bool run_request = request.kind == tavrel::InstanceRequest::Kind::Run;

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
    if (int status = 0;
        !tavrel::start_on(instance, dialogs, storage.storage_dir(), &status, request))
        return run_request && status == 0 ? report_run(instance.answer()) : status;
    if (run_request)
        return run_in_new_copy(instance, storage.storage_dir(), request);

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

    // The keyboard way in: the summon key, the palette, runs asked for by name.
    auto* palette = new tavrel::PaletteCommands(
        app, tavrel::platform::make_hotkey_grabber(QApplication::platformName().toStdString()));
    instance.set_run_handler([palette](const QString& name, tavrel::SingleInstance::RunDone done) {
        palette->run_named(name, std::move(done));
    });
    QObject::connect(&instance, &tavrel::SingleInstance::palette_requested, palette,
                     [palette] { palette->summon(); });
    if (const QString problem = palette->apply_hotkey(); !problem.isEmpty())
        app.set_status(app.status_text() == QStringLiteral("Ready")
                           ? problem
                           : QStringLiteral("%1; %2").arg(app.status_text(), problem));
    if (request.kind == tavrel::InstanceRequest::Kind::Palette)
        QTimer::singleShot(0, palette, [palette] { palette->summon(); });
    const int status = app.run();
    instance.set_run_handler({});
    return status;
}
