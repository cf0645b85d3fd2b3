// The Wayland backend under a real compositor: a headless sway of its own, with a text box of
// another process natively on Wayland and one on XWayland. What arrived is read back exactly.
// A small compositor of our own (libwayland-server, in this process) stands for the desktops
// that offer neither a window list nor a virtual keyboard.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <memory>
#include <thread>

#include "actions/auto_paster.h"
#include "actions/target_tracker.h"
#include "model/text_rules.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_protocols.h"
#include "support/scripted_dialogs.h"
#include "support/sway_session.h"

using namespace tavrel;
using namespace tavrel::platform;
using namespace std::chrono_literals;

namespace {

// One typing run into the tracker's target, as the program makes it: the outcome for the status
// line; `topmost` hears our window leave the top (false) and come back (nullopt).
QString paste(Backend& backend, TargetTracker& tracker, const std::string& text,
              testing::ScriptedDialogs& dialogs,
              const std::function<void(std::optional<bool>)>& topmost) {
    AutoPaster paster(backend, tracker);
    QObject::connect(&paster, &AutoPaster::typing_started, [&] { topmost(false); });
    QObject::connect(&paster, &AutoPaster::typing_ended, [&] { topmost(std::nullopt); });
    QString outcome;
    bool over = false;
    QObject::connect(&paster, &AutoPaster::finished, [&](const QString& s) {
        outcome = s;
        over = true;
    });
    paster.run(text, dialogs, nullptr);
    // The keys go out from the event loop.
    QElapsedTimer waited;
    waited.start();
    while (!over && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return outcome;
}

// Every plane the keys must reach: emoji (with a joiner and a variation selector), combining
// marks, CJK (also beyond the first plane), Hebrew and Arabic, a private-use character of the
// last plane, line breaks and tabs, and ASCII around them.
const char* const CORPUS =
    "Grüße, Ωμέγα! 😀🎉 👩‍💻 ❤️ e\u0301 a\u0308\u0323\n"
    "日本語の文字 中文字符 한국어 𠀋𪚲\t|\tשלום עולם مرحبا\n"
    "∑√∞ ✓ € ½ “quotes” — ŷ 𝄞 \U0010FFFD end";

template <typename Pred>
bool wait_until(Pred pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

// A receiver: the text box of tests/support/typing_target.cpp in a process of its own.
struct Receiver {
    QProcess process;
    QString title, file;
    WindowHandle window = 0;

    // `prefix`: a command that runs the program as another user.
    QString start(const QString& program, const QProcessEnvironment& env, const QString& name,
                  const QString& dir, const QStringList& prefix = {}) {
        title = QStringLiteral("%1 %2 ✓").arg(name).arg(getpid());
        file = dir + QLatin1Char('/') + name + QStringLiteral(".txt");
        process.setProcessEnvironment(env);
        QStringList command = prefix;
        command << program << title << file;
        process.setProgram(command.takeFirst());
        process.setArguments(command);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return QStringLiteral("%1 did not start").arg(name);
        if (!wait_until([&] { return process.canReadLine(); }, 15000))
            return QStringLiteral("%1 did not come up").arg(name);
        process.readLine();
        return {};
    }
    bool command(const char* line, const char* answer) {
        process.write(line);
        if (!wait_until([&] { return process.canReadLine(); }, 5000))
            return false;
        return process.readLine().trimmed() == answer;
    }
    bool clear() { return command("clear\n", "cleared"); }
    // Keys may still be on their way when typing returns: ask until the text matches or a
    // while has passed.
    QString text(const QString& expected = QString()) {
        QString got;
        QElapsedTimer t;
        t.start();
        do {
            if (!command("dump\n", "dumped"))
                break;
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                got = QString::fromUtf8(f.readAll());
            if (got == expected)
                break;
            QThread::msleep(50);
        } while (t.elapsed() < 3000);
        return got;
    }
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("quit\n");
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// A compositor that offers a seat and, where asked, the virtual keyboard, and nothing else.
class BareCompositor {
  public:
    BareCompositor(const QString& runtime, bool with_keyboard) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        display_ = wl_display_create();
        socket_ =
            runtime + QStringLiteral("/") + QString::fromUtf8(wl_display_add_socket_auto(display_));
        auto bind = [](wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
            wl_resource_create(client, static_cast<const wl_interface*>(data),
                               static_cast<int>(version), id);
        };
        wl_global_create(display_, &wl_seat_interface, 1, (void*)&wl_seat_interface, bind);
        if (with_keyboard) {
            const wl_interface* kb = &wayland::virtual_keyboard_manager_interface;
            wl_global_create(display_, kb, 1, (void*)kb, bind);
        }
        thread_ = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display_);
            while (!stop_) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(display_);
            }
        });
    }
    ~BareCompositor() {
        stop_ = true;
        thread_.join();
        wl_display_destroy(display_);
    }
    const QString& socket() const { return socket_; }

  private:
    wl_display* display_ = nullptr;
    QString socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A second keyboard on the seat, as the user's own: a US map, keys held as the test says.
class UserKeyboard {
  public:
    bool open(const QString& socket) {
        display_ = wl_display_connect(QFile::encodeName(socket).constData());
        if (!display_)
            return false;
        wl_registry* registry = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* r, std::uint32_t name, const char* iface, std::uint32_t) {
                auto* self = static_cast<UserKeyboard*>(data);
                if (std::string_view(iface) == "wl_seat" && !self->seat_)
                    self->seat_ =
                        static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
                if (std::string_view(iface) == wayland::VIRTUAL_KEYBOARD_MANAGER)
                    self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                        wl_registry_bind(r, name, &wayland::virtual_keyboard_manager_interface, 1));
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        if (!seat_ || !manager_)
            return false;
        keyboard_ = wayland::create_virtual_keyboard(manager_, seat_);
        xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* map = xkb_keymap_new_from_names(ctx, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!map)
            return false;
        char* text = xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1);
        const std::size_t size = strlen(text) + 1;
        const int fd = memfd_create("user-keymap", MFD_CLOEXEC);
        const bool ok = write(fd, text, size) == static_cast<ssize_t>(size);
        wayland::keyboard_keymap(keyboard_, 1, fd, static_cast<std::uint32_t>(size));
        close(fd);
        free(text);
        xkb_keymap_unref(map);
        xkb_context_unref(ctx);
        return ok && wl_display_roundtrip(display_) >= 0;
    }
    // Evdev code and XKB modifier mask of the key.
    void hold(std::uint32_t key, std::uint32_t mask) {
        wayland::keyboard_key(keyboard_, 0, key, 1);
        wayland::keyboard_modifiers(keyboard_, mask, 0, 0, 0);
        wl_display_roundtrip(display_);
    }
    void release(std::uint32_t key) {
        wayland::keyboard_key(keyboard_, 0, key, 0);
        wayland::keyboard_modifiers(keyboard_, 0, 0, 0, 0);
        wl_display_roundtrip(display_);
    }
    ~UserKeyboard() {
        if (keyboard_)
            wayland::keyboard_destroy(keyboard_);
        if (display_)
            wl_display_disconnect(display_);
    }

  private:
    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
};

}  // namespace

class WaylandBackendTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void lists_windows_with_app_ids();
    void types_the_corpus_exactly_data();
    void types_the_corpus_exactly();
    void stops_when_the_focus_moves_data();
    void stops_when_the_focus_moves();
    void types_nothing_into_a_closed_window();
    void held_modifiers_do_not_reach_the_target_data();
    void held_modifiers_do_not_reach_the_target();
    void paste_refuses_terminals_and_types_elsewhere();
    void repeated_runs_lose_no_key();
    void compositor_without_the_protocols_refuses_data();
    void compositor_without_the_protocols_refuses();

  private:
    bool focus(Receiver& r);
    Receiver* receiver(const QString& name) { return name == "native" ? &native_ : &xwayland_; }

    QTemporaryDir dir_;
    testing::SwaySession sway_;
    std::unique_ptr<Backend> backend_;
    Receiver native_, xwayland_;
};

void WaylandBackendTest::initTestCase() {
    const QString why = sway_.start();
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the compositor cannot start here: ") + why));
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(sway_.socket()));
    backend_ = make_backend("offscreen");
    QVERIFY(backend_);
    QCOMPARE(backend_->name(), std::string("wayland"));
    QCOMPARE(backend_->typing_unavailable_reason(), std::string());

    QString error = native_.start(TYPING_TARGET, sway_.wayland_env(), "native", dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = xwayland_.start(TYPING_TARGET, sway_.x11_env(), "xwayland", sway_.shared_folder(),
                            sway_.as_compositor_user());
    QVERIFY2(error.isEmpty(), qPrintable(error + sway_.log().right(800)));
    for (Receiver* r : {&native_, &xwayland_}) {
        QVERIFY2(wait_until(
                     [&] {
                         r->window = backend_->find_window_by_title(r->title.toStdString());
                         return r->window != 0;
                     },
                     10000),
                 qPrintable(r->title + " is not in the window list"));
    }
}

void WaylandBackendTest::cleanupTestCase() {
    native_.stop();
    xwayland_.stop();
    backend_.reset();
    sway_.stop();
}

bool WaylandBackendTest::focus(Receiver& r) {
    // The compositor sends the state at once and its "done" a moment later; the foreground is
    // the state of the last "done".
    return backend_->restore_and_focus(r.window) &&
           wait_until([&] { return backend_->foreground_window() == r.window; }, 2000) && r.clear();
}

void WaylandBackendTest::lists_windows_with_app_ids() {
    // Native: Qt's app id is the program's name; XWayland: sway shows the X class there.
    QCOMPARE(backend_->window_classes(native_.window), std::vector<std::string>{"typing_target"});
    QCOMPARE(backend_->window_classes(xwayland_.window), std::vector<std::string>{"typing_target"});
    QVERIFY(backend_->window_title(native_.window) == native_.title.toStdString());
    QVERIFY(!backend_->is_own_window(native_.window));
    QVERIFY(!backend_->window_title(12345));
    // Focus moved by the compositor shows at once on the change descriptor.
    QVERIFY(backend_->foreground_change_fd() >= 0);
    for (Receiver* r : {&native_, &xwayland_}) {
        QVERIFY(sway_.swaymsg({QStringLiteral("[pid=%1] focus").arg(r->process.processId())}));
        QVERIFY(wait_until([&] { return backend_->foreground_window() == r->window; }, 5000));
    }
}

void WaylandBackendTest::types_the_corpus_exactly_data() {
    QTest::addColumn<QString>("receiver");
    QTest::newRow("native Wayland window") << "native";
    QTest::newRow("XWayland window") << "xwayland";
}

void WaylandBackendTest::types_the_corpus_exactly() {
    QFETCH(QString, receiver);
    Receiver& r = *this->receiver(receiver);
    QVERIFY(focus(r));
    const QString corpus = QString::fromUtf8(CORPUS);
    backend_->type_text(r.window, to_u32(CORPUS), 5ms);
    QCOMPARE(r.text(corpus), corpus);
    // Again, with the map as the first run left it, and a lone '\r' as a line break.
    QVERIFY(r.clear());
    backend_->type_text(r.window, U"x\r\ny\rz 😀", 5ms);
    QCOMPARE(r.text(QStringLiteral("x\ny\nz 😀")), QStringLiteral("x\ny\nz 😀"));
}

void WaylandBackendTest::stops_when_the_focus_moves_data() {
    QTest::addColumn<QString>("receiver");
    QTest::newRow("from native to XWayland") << "native";
    QTest::newRow("from XWayland to native") << "xwayland";
}

void WaylandBackendTest::stops_when_the_focus_moves() {
    QFETCH(QString, receiver);
    Receiver& target = *this->receiver(receiver);
    Receiver& other = receiver == "native" ? xwayland_ : native_;
    QVERIFY(other.clear());
    QVERIFY(focus(target));
    // Long enough that a slow start of swaymsg on a busy machine still comes mid-run.
    const std::u32string text(600, U'ж');
    const qint64 other_pid = other.process.processId();
    std::thread mover([&] {
        std::this_thread::sleep_for(300ms);
        sway_.swaymsg({QStringLiteral("[pid=%1] focus").arg(other_pid)});
    });
    std::optional<FocusMovedError> stopped;
    try {
        backend_->type_text(target.window, text, 5ms);
    } catch (const FocusMovedError& e) {
        stopped = e;
    }
    mover.join();
    QVERIFY2(stopped, "the run went on after the focus moved");
    QCOMPARE(stopped->total, text.size());
    QVERIFY(stopped->typed > 0 && stopped->typed < text.size());
    // Keys are checked before they are sent; the compositor may take the focus away between
    // the check and the key, so the last one may have reached the new window, never more.
    const QString in_target = target.text(QString(qsizetype(stopped->typed), QChar(0x436)));
    const QString in_other = other.text();
    QVERIFY2(in_other.size() <= 1, qPrintable(in_other));
    QCOMPARE(in_target + in_other, QString(qsizetype(stopped->typed), QChar(0x436)));
}

void WaylandBackendTest::types_nothing_into_a_closed_window() {
    Receiver doomed;
    QString error = doomed.start(TYPING_TARGET, sway_.wayland_env(), "doomed", dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(wait_until(
        [&] {
            return (doomed.window = backend_->find_window_by_title(doomed.title.toStdString()));
        },
        10000));
    const WindowHandle gone = doomed.window;
    doomed.stop();
    QVERIFY(wait_until([&] { return !backend_->window_title(gone); }, 5000));
    QVERIFY(native_.clear());
    QVERIFY(xwayland_.clear());
    QVERIFY(!backend_->restore_and_focus(gone));
    QVERIFY_THROWS_EXCEPTION(TargetNotFocusedError, backend_->type_text(gone, U"nope", 5ms));
    QCOMPARE(native_.text(), QString());
    QCOMPARE(xwayland_.text(), QString());
}

void WaylandBackendTest::held_modifiers_do_not_reach_the_target_data() {
    types_the_corpus_exactly_data();
}

void WaylandBackendTest::held_modifiers_do_not_reach_the_target() {
    // Ctrl held on the user's keyboard would make "a" select all and "v" paste; the compositor
    // gives the target our keyboard's modifiers (none) with our keys.
    QFETCH(QString, receiver);
    // Not for XWayland at this level: its X server may keep the held key down across keyboards,
    // and then the keys become Ctrl shortcuts there (seen in some runs, not all). The program
    // therefore waits for the release itself, while its own window still sees the keyboard
    // (TargetTracker, sees_held_modifiers()), and refuses when a modifier stays down.
    if (receiver == "xwayland")
        QSKIP("known gap: a modifier held on another keyboard can reach an XWayland window");
    Receiver& r = *this->receiver(receiver);
    UserKeyboard user;
    QVERIFY(user.open(sway_.socket()));
    QVERIFY(focus(r));
    constexpr std::uint32_t KEY_LEFTCTRL = 29, CONTROL_MASK = 4;
    user.hold(KEY_LEFTCTRL, CONTROL_MASK);
    backend_->type_text(r.window, U"avbx", 5ms);
    user.release(KEY_LEFTCTRL);
    QCOMPARE(r.text(QStringLiteral("avbx")), QStringLiteral("avbx"));
}

void WaylandBackendTest::paste_refuses_terminals_and_types_elsewhere() {
    // The whole run as the program makes it: the tracker finds the target in the window list.
    const QString foot = dir_.filePath(QStringLiteral("foot"));
    QFile::remove(foot);
    QVERIFY(QFile::copy(TYPING_TARGET, foot));
    Receiver terminal;
    QString error = terminal.start(foot, sway_.wayland_env(), "shell", dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(wait_until(
        [&] {
            return (terminal.window = backend_->find_window_by_title(terminal.title.toStdString()));
        },
        10000));
    QCOMPARE(backend_->window_classes(terminal.window), std::vector<std::string>{"foot"});

    TargetTracker tracker(*backend_);
    testing::ScriptedDialogs dialogs;
    std::vector<std::optional<bool>> topmost;
    auto set_topmost = [&](std::optional<bool> on) { topmost.push_back(on); };
    QVERIFY(sway_.swaymsg({QStringLiteral("[pid=%1] focus").arg(terminal.process.processId())}));
    QVERIFY(wait_until(
        [&] {
            tracker.track();
            return tracker.target() == terminal.window;
        },
        5000));
    QCOMPARE(paste(*backend_, tracker, "rm -rf ~\n", dialogs, set_topmost),
             QStringLiteral("Paste blocked for safety"));
    QCOMPARE(dialogs.calls.size(), 1u);
    QCOMPARE(dialogs.calls[0].title, QStringLiteral("Paste Blocked"));
    QCOMPARE(terminal.text(), QString());
    terminal.stop();

    QVERIFY(sway_.swaymsg({QStringLiteral("[pid=%1] focus").arg(native_.process.processId())}));
    QVERIFY(wait_until(
        [&] {
            tracker.track();
            return tracker.target() == native_.window;
        },
        5000));
    QVERIFY(native_.clear());
    // Our own window takes the focus, as a click on the board would.
    QVERIFY(sway_.swaymsg({QStringLiteral("[pid=%1] focus").arg(xwayland_.process.processId())}));
    QCOMPARE(paste(*backend_, tracker, "Grüße 😀\n", dialogs, set_topmost),
             QStringLiteral("Pasted into %1").arg(native_.title));
    QCOMPARE(native_.text(QStringLiteral("Grüße 😀\n")), QStringLiteral("Grüße 😀\n"));
    QVERIFY(!topmost.empty() && !topmost.back().has_value());
}

void WaylandBackendTest::repeated_runs_lose_no_key() {
    // TAVREL_WAYLAND_RUNS=30 for the full measurement; a few runs in the suite.
    const int runs = qEnvironmentVariableIntValue("TAVREL_WAYLAND_RUNS") > 0
                         ? qEnvironmentVariableIntValue("TAVREL_WAYLAND_RUNS")
                         : 3;
    // A fresh backend, typing at once: the keyboard made at start must be ready.
    backend_.reset();
    backend_ = make_backend("offscreen");
    QCOMPARE(backend_->name(), std::string("wayland"));
    native_.window = backend_->find_window_by_title(native_.title.toStdString());
    xwayland_.window = backend_->find_window_by_title(xwayland_.title.toStdString());
    int lost_runs = 0;
    qsizetype lost_keys = 0;
    for (int run = 0; run < runs; ++run) {
        Receiver& r = run % 2 ? xwayland_ : native_;
        QVERIFY(focus(r));
        QString text;
        for (int i = 0; text.size() < 220; ++i)
            text += QStringLiteral("run %1 line %2: Grüße Ωμέγα ✓ 日本 😀\n").arg(run).arg(i);
        backend_->type_text(r.window, to_u32(text.toStdString()), 5ms);
        const QString got = r.text(text);
        if (got != text) {
            ++lost_runs;
            lost_keys += std::max<qsizetype>(0, text.size() - got.size());
            qWarning("run %d: %lld of %lld characters arrived", run, (long long)got.size(),
                     (long long)text.size());
        }
    }
    qInfo("%d runs, %d with lost or wrong keys, %lld keys lost", runs, lost_runs,
          (long long)lost_keys);
    QCOMPARE(lost_runs, 0);
}

void WaylandBackendTest::compositor_without_the_protocols_refuses_data() {
    QTest::addColumn<bool>("with_keyboard");
    QTest::addColumn<QString>("status");
    QTest::newRow("neither") << false
                             << QStringLiteral(
                                    "Auto-paste is not available on this Wayland desktop: the "
                                    "compositor lacks a virtual keyboard "
                                    "(zwp_virtual_keyboard_manager_v1) and a window list "
                                    "(zwlr_foreign_toplevel_manager_v1). Copy Only snippets "
                                    "still work.");
    QTest::newRow("no window list") << true
                                    << QStringLiteral(
                                           "Auto-paste is not available on this Wayland desktop: "
                                           "the compositor lacks a window list "
                                           "(zwlr_foreign_toplevel_manager_v1). Copy Only snippets "
                                           "still work.");
}

void WaylandBackendTest::compositor_without_the_protocols_refuses() {
    QFETCH(bool, with_keyboard);
    QFETCH(QString, status);
    QTemporaryDir runtime;
    const QByteArray saved_runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray saved_display = qgetenv("WAYLAND_DISPLAY");
    std::unique_ptr<Backend> backend;
    {
        BareCompositor bare(runtime.path(), with_keyboard);
        qputenv("WAYLAND_DISPLAY", QFile::encodeName(bare.socket()));
        backend = make_backend("wayland");
        qputenv("WAYLAND_DISPLAY", saved_display);
        qputenv("XDG_RUNTIME_DIR", saved_runtime);
    }
    QCOMPARE(backend->name(), std::string("null"));
    QCOMPARE(QString::fromStdString(backend->typing_unavailable_reason()), status);
    TargetTracker tracker(*backend);
    testing::ScriptedDialogs dialogs;
    QCOMPARE(paste(*backend, tracker, "abc", dialogs, [](std::optional<bool>) {}), status);
    QVERIFY(dialogs.calls.empty());
}

QTEST_MAIN(WaylandBackendTest)
#include "test_wayland_backend.moc"
