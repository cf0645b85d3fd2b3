// The X11 backend against a real X server: a text box in another process is found by its title,
// brought to the front and typed into, and what arrived is read back exactly. Runs under its own
// Xvfb; TAVREL_TEST_WM=openbox starts openbox as the window manager, "none" runs without one.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <memory>

// After Qt: Xlib's macros (None, Status, ...) would break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <thread>
#include <tuple>

#include "platform/platform.h"

#include "support/x11_activate.h"
#include "support/x11_helper_process.h"

namespace tavrel::platform {
std::unique_ptr<Backend> make_x11_backend();
}

using namespace tavrel::platform;
using namespace std::chrono_literals;

namespace {

// 100 characters, 71 of them off the US keymap (more than the 19 spare keycodes of Xvfb).
const char* const WIDE_TEXT =
    "Ελληνικά λέξεις, Кириллица и 日本語の文字と中文字符 😀🎉🚀🎫 àéîõüçñ ÅØß “quotes” — €42 ½ "
    "∑√∞ ✓ ąęłńśźż Ωμέγα ŷ ok!";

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

}  // namespace

class X11BackendTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void types_exactly_into_another_process_data();
    void types_exactly_into_another_process();
    void tracks_own_windows();
    void restores_a_minimised_window();
    void announces_foreground_changes();
    void fail_safe_aborts_in_a_corner_data();
    void fail_safe_aborts_in_a_corner();
    void refuses_unless_the_focus_is_in_the_target();
    void stops_as_soon_as_the_focus_moves();
    void waits_for_modifiers_then_refuses();
    void reads_window_classes();
    void stops_when_another_program_grabs_the_keyboard();
    void refuses_another_programs_window_inside_the_target();
    void refuses_latched_or_locked_modifiers_data();
    void refuses_latched_or_locked_modifiers();
    void caps_lock_comes_back_without_a_key_after_a_stop();
    void tells_windows_of_other_copies();

  private:
    QString read_back(const QString& expected);
    QString read_back(QProcess& process, const QString& file, const QString& expected);
    // Starts another text box; its window, 0 when it did not come up.
    WindowHandle start_bystander(QProcess& process, const QString& title, const QString& file);
    void stop(QProcess& process);
    // Moves the focus to `window` after `delay`, from a connection of its own, as another
    // program (or the user through the window manager) would.
    std::thread move_focus_later(WindowHandle window, std::chrono::milliseconds delay);
    void clear_target();
    void warp_pointer(int x, int y);
    // Where a point of a window lies on the screen.
    QPoint on_screen(Window w, int x, int y);
    // A long text, on and off the keymap, about 2 s of typing.
    static std::u32string long_text();
    // Types a marker ("q") into `window`, which has the focus, and returns the key presses
    // `window` (selected for KeyPressMask on the test's connection) received before it, or -1
    // when the marker did not arrive. The keys reach a window in the order they were sent, so
    // whatever an earlier run sent there is counted, however late it would have arrived.
    int presses_before_marker(Window window, WindowHandle target);
    bool wm_running();

    bool with_wm_ = false;
    Display* dpy_ = nullptr;  // the test's own connection, for what the backend does not offer
    std::unique_ptr<Backend> backend_;
    QTemporaryDir dir_;
    QProcess wm_;
    QProcess target_;
    QString target_title_;
    WindowHandle target_window_ = 0;
};

bool X11BackendTest::wm_running() {
    Window root = DefaultRootWindow(dpy_);
    Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool running = XGetWindowProperty(dpy_, root, check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                      &after, &data) == Success &&
                   data && n == 1;
    if (data)
        XFree(data);
    return running;
}

void X11BackendTest::initTestCase() {
    QVERIFY2(qgetenv("QT_QPA_PLATFORM") == "xcb", "run with QT_QPA_PLATFORM=xcb under Xvfb");
    dpy_ = XOpenDisplay(nullptr);
    QVERIFY(dpy_);
    with_wm_ = qgetenv("TAVREL_TEST_WM") == "openbox";
    if (with_wm_) {
        wm_.start("openbox", {"--sm-disable"});
        QVERIFY2(wm_.waitForStarted(5000), "openbox did not start");
        QVERIFY2(wait_until([&] { return wm_running(); }, 10000), "openbox did not come up");
    } else {
        QVERIFY(!wm_running());
    }
    warp_pointer(640, 512);

    backend_ = make_x11_backend();
    QVERIFY(backend_);
    QCOMPARE(backend_->name(), std::string("x11"));
    backend_->set_fail_safe(true);

    target_title_ = QString("Typing target %1 ✓").arg(getpid());
    target_.setProgram(TYPING_TARGET);
    target_.setArguments({target_title_, dir_.filePath("typed.txt")});
    target_.start();
    QVERIFY(target_.waitForStarted(5000));
    QVERIFY2(wait_until([&] { return target_.canReadLine(); }, 10000), "the target did not start");
    QCOMPARE(target_.readLine().trimmed(), QByteArray("ready"));
    QVERIFY(wait_until(
        [&] {
            target_window_ = backend_->find_window_by_title(target_title_.toStdString());
            return target_window_ != 0;
        },
        10000));
}

void X11BackendTest::cleanupTestCase() {
    if (target_.state() != QProcess::NotRunning) {
        target_.write("quit\n");
        if (!target_.waitForFinished(5000))
            target_.kill();
        target_.waitForFinished(2000);
    }
    if (wm_.state() != QProcess::NotRunning) {
        wm_.terminate();
        if (!wm_.waitForFinished(5000))
            wm_.kill();
        wm_.waitForFinished(2000);
    }
    backend_.reset();
    if (dpy_)
        XCloseDisplay(dpy_);
}

void X11BackendTest::warp_pointer(int x, int y) {
    XWarpPointer(dpy_, None, DefaultRootWindow(dpy_), 0, 0, 0, 0, x, y);
    XSync(dpy_, False);
}

QString X11BackendTest::read_back(const QString& expected) {
    return read_back(target_, dir_.filePath("typed.txt"), expected);
}

QString X11BackendTest::read_back(QProcess& process, const QString& path, const QString& expected) {
    // Keys may still be on their way to the target when typing returns: ask until the text
    // matches or stops growing for a while.
    QString text;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        process.write("dump\n");
        if (!wait_until([&] { return process.canReadLine(); }, 3000))
            break;
        process.readLine();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        if (text == expected)
            break;
        QThread::msleep(50);
    }
    return text;
}

void X11BackendTest::clear_target() {
    target_.write("clear\n");
    QVERIFY(wait_until([&] { return target_.canReadLine(); }, 3000));
    QCOMPARE(target_.readLine().trimmed(), QByteArray("cleared"));
}

void X11BackendTest::types_exactly_into_another_process_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString mixed = QString::fromUtf8("Hello, wörld ✓ 🎫\nline2\tend");
    QTest::newRow("mixed") << mixed << mixed;
    const QString wide = QString::fromUtf8(WIDE_TEXT);
    QCOMPARE(wide.toUcs4().size(), 100);
    QTest::newRow("off the US keymap") << wide << wide;
    const QString ascii =
        "The QUICK brown fox: 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ jumps";
    QTest::newRow("printable ASCII") << ascii << ascii;
    QTest::newRow("CRLF is one line break") << QString("one\r\ntwo\rthree") << "one\ntwo\nthree";
}

void X11BackendTest::types_exactly_into_another_process() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    clear_target();

    QVERIFY(backend_->restore_and_focus(target_window_));
    QCOMPARE(backend_->foreground_window(), target_window_);
    QCOMPARE(backend_->window_title(target_window_), std::optional(target_title_.toStdString()));
    QVERIFY(!backend_->is_own_window(target_window_));

    const auto ucs4 = text.toUcs4();
    backend_->type_text(target_window_, std::u32string(ucs4.begin(), ucs4.end()), 5ms);
    QCOMPARE(read_back(expected), expected);
}

void X11BackendTest::tracks_own_windows() {
    const QString title = QString::fromUtf8("Tavrel - by Orlund Ω");
    QWidget own;
    own.setWindowTitle(title);
    own.resize(300, 200);
    own.show();
    const WindowHandle own_id = own.winId();
    // The window manager may open it under the target, unexposed: wait for it to be listed.
    QVERIFY(wait_until(
        [&] { return backend_->find_window_by_title(title.toStdString()) == own_id; }, 5000));
    QCOMPARE(backend_->window_title(own_id), std::optional(title.toStdString()));
    QVERIFY(backend_->is_own_window(own_id));
    QVERIFY(backend_->restore_and_focus(own_id));
    QCOMPARE(backend_->foreground_window(), own_id);

    // A window without _NET_WM_PID is ours only once the app says so.
    Window bare = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 50, 50, 0, 0, 0);
    XSync(dpy_, False);
    QVERIFY(!backend_->is_own_window(bare));
    backend_->set_own_windows({bare});
    QVERIFY(backend_->is_own_window(bare));
    backend_->set_own_windows({});
    QVERIFY(!backend_->is_own_window(bare));
    XDestroyWindow(dpy_, bare);
    XSync(dpy_, False);

    QCOMPARE(backend_->window_title(bare), std::nullopt);
    QVERIFY(!backend_->restore_and_focus(bare));
    QCOMPARE(backend_->find_window_by_title("no window has this title"), WindowHandle{0});
}

void X11BackendTest::restores_a_minimised_window() {
    if (!with_wm_)
        QSKIP("minimising needs a window manager");
    clear_target();
    Window w = static_cast<Window>(target_window_);
    XIconifyWindow(dpy_, w, DefaultScreen(dpy_));
    XSync(dpy_, False);
    Atom wm_state = XInternAtom(dpy_, "WM_STATE", False);
    auto iconic = [&] {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        bool is = XGetWindowProperty(dpy_, w, wm_state, 0, 1, False, wm_state, &type, &format, &n,
                                     &after, &data) == Success &&
                  data && n == 1 && reinterpret_cast<long*>(data)[0] == IconicState;
        if (data)
            XFree(data);
        return is;
    };
    QVERIFY2(wait_until(iconic, 5000), "the window manager did not minimise the target");

    QVERIFY(backend_->restore_and_focus(target_window_));
    QVERIFY(!iconic());
    backend_->type_text(target_window_, U"back", 5ms);
    QCOMPARE(read_back("back"), QString("back"));
}

void X11BackendTest::announces_foreground_changes() {
    backend_->foreground_window();
    const int fd = backend_->foreground_change_fd();
    if (!with_wm_) {
        // Without a window manager nothing announces a focus change: callers must poll.
        QCOMPARE(fd, -1);
        return;
    }
    QVERIFY(fd >= 0);
    auto readable = [fd](int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
    };
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other window %1").arg(getpid()));
    other.resize(200, 100);
    other.show();
    const WindowHandle other_id = other.winId();
    QVERIFY(wait_until(
        [&] {
            return backend_->find_window_by_title(other.windowTitle().toStdString()) == other_id;
        },
        5000));

    for (WindowHandle next : {target_window_, other_id, target_window_}) {
        // Whatever was pending is read by the look, so only a new change can wake the caller.
        backend_->foreground_window();
        while (readable(0))
            backend_->foreground_window();
        // Another program moves the focus (the backend's own requests would read the notice).
        tavrel::testing::request_activation(dpy_, static_cast<Window>(next));
        QVERIFY2(readable(2000), "no notice of the new foreground window");
        QVERIFY(wait_until([&] { return backend_->foreground_window() == next; }, 2000));
    }
}

void X11BackendTest::fail_safe_aborts_in_a_corner_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("top left") << 0 << 0;
    QTest::newRow("top right") << 1279 << 0;
    QTest::newRow("bottom left, a pixel inside") << 1 << 1022;
    QTest::newRow("bottom right") << 1279 << 1023;
}

void X11BackendTest::fail_safe_aborts_in_a_corner() {
    QFETCH(int, x);
    QFETCH(int, y);
    clear_target();
    QVERIFY(backend_->restore_and_focus(target_window_));
    warp_pointer(x, y);
    try {
        backend_->type_text(target_window_, U"abc", 5ms);
        QFAIL("typing went on with the pointer in a corner");
    } catch (const TypingError& e) {
        QCOMPARE(QString(e.what()), QString(FAIL_SAFE_MESSAGE));
    }
    // Off the corner, on an edge, typing goes on.
    warp_pointer(0, 512);
    backend_->type_text(target_window_, U"ok", 5ms);
    warp_pointer(640, 512);
    QCOMPARE(read_back("ok"), QString("ok"));
}

WindowHandle X11BackendTest::start_bystander(QProcess& process, const QString& title,
                                             const QString& file) {
    process.setProgram(TYPING_TARGET);
    process.setArguments({title, file});
    process.start();
    if (!process.waitForStarted(5000) || !wait_until([&] { return process.canReadLine(); }, 10000))
        return 0;
    process.readLine();
    WindowHandle window = 0;
    wait_until(
        [&] {
            window = backend_->find_window_by_title(title.toStdString());
            return window != 0;
        },
        10000);
    return window;
}

void X11BackendTest::stop(QProcess& process) {
    process.write("quit\n");
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}

std::thread X11BackendTest::move_focus_later(WindowHandle window, std::chrono::milliseconds delay) {
    const bool ewmh = with_wm_;
    return std::thread([window, delay, ewmh] {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        std::this_thread::sleep_for(delay);
        if (ewmh) {
            tavrel::testing::request_activation(d, static_cast<Window>(window));
        } else {
            XSetInputFocus(d, static_cast<Window>(window), RevertToParent, CurrentTime);
        }
        XSync(d, False);
        XCloseDisplay(d);
    });
}

void X11BackendTest::refuses_unless_the_focus_is_in_the_target() {
    clear_target();
    QProcess other;
    const QString other_file = dir_.filePath("other.txt");
    const WindowHandle other_window =
        start_bystander(other, QString("Bystander %1").arg(getpid()), other_file);
    QVERIFY(other_window);

    QWidget own;
    own.setWindowTitle(QStringLiteral("Our own window"));
    own.resize(200, 100);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));

    for (WindowHandle holder : {other_window, static_cast<WindowHandle>(own.winId())}) {
        QVERIFY(backend_->restore_and_focus(holder));
        QVERIFY_THROWS_EXCEPTION(TargetNotFocusedError,
                                 backend_->type_text(target_window_, U"abc\n", 5ms));
        // No target at all is never the focus.
        QVERIFY_THROWS_EXCEPTION(TargetNotFocusedError, backend_->type_text(0, U"abc\n", 5ms));
    }
    // A marker typed into each text box arrives after any key of the refused runs would have.
    for (auto [window, process, file] :
         {std::tuple{target_window_, &target_, dir_.filePath("typed.txt")},
          std::tuple{other_window, &other, other_file}}) {
        QVERIFY(backend_->restore_and_focus(window));
        backend_->type_text(window, U"#", 5ms);
        QCOMPARE(read_back(*process, file, "#"), QString("#"));
    }
    // Handing the focus to the target below must be a real change the backend waits for: a
    // window manager still answering a request for the window already in front would take the
    // focus off the child afterwards.
    QVERIFY(backend_->restore_and_focus(own.winId()));
    stop(other);

    // A window inside the target (here one of ours) with the focus counts as the target.
    QVERIFY(backend_->restore_and_focus(target_window_));
    Window child =
        XCreateSimpleWindow(dpy_, static_cast<Window>(target_window_), 0, 0, 50, 50, 0, 0, 0);
    XSelectInput(dpy_, child, KeyPressMask | StructureNotifyMask);
    XMapWindow(dpy_, child);
    for (XEvent ev; XWindowEvent(dpy_, child, StructureNotifyMask, &ev), ev.type != MapNotify;) {
    }
    XSetInputFocus(dpy_, child, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    backend_->type_text(target_window_, U"xyz", 5ms);
    QCOMPARE(presses_before_marker(child, target_window_), 3);
    XDestroyWindow(dpy_, child);
    XSync(dpy_, False);
}

void X11BackendTest::stops_as_soon_as_the_focus_moves() {
    clear_target();
    QProcess other;
    const QString other_file = dir_.filePath("thief.txt");
    const WindowHandle thief =
        start_bystander(other, QString("Focus thief %1").arg(getpid()), other_file);
    QVERIFY(thief);
    QVERIFY(backend_->restore_and_focus(target_window_));

    // 400 characters, on and off the keymap, about 2 s of typing; the focus moves after 0.3 s.
    QString text;
    while (text.size() < 400)
        text += QString::fromUtf8("abc✓dλf ");
    const auto ucs4 = text.toUcs4();
    const std::u32string chars(ucs4.begin(), ucs4.end());
    std::size_t typed = 0, total = 0;
    std::thread mover = move_focus_later(thief, 300ms);
    try {
        backend_->type_text(target_window_, chars, 5ms);
    } catch (const FocusMovedError& e) {
        typed = e.typed;
        total = e.total;
    }
    mover.join();
    QCOMPARE(total, chars.size());
    QVERIFY2(typed > 0 && typed < total, qPrintable(QString::number(typed)));
    // What reached the target is exactly the start of the text; the other window got nothing.
    const QString start = QString::fromUcs4(chars.data(), static_cast<qsizetype>(typed));
    QCOMPARE(read_back(start), start);
    // A key of the run that went to the other window would arrive there before this one.
    QVERIFY(backend_->restore_and_focus(thief));
    backend_->type_text(thief, U"#", 5ms);
    QCOMPARE(read_back(other, other_file, "#"), QString("#"));
    stop(other);
}

void X11BackendTest::waits_for_modifiers_then_refuses() {
    clear_target();
    QVERIFY(backend_->restore_and_focus(target_window_));
    const KeyCode ctrl = XKeysymToKeycode(dpy_, XK_Control_L);
    QVERIFY(ctrl);

    // Let go during the wait: typing goes ahead, without Ctrl.
    XTestFakeKeyEvent(dpy_, ctrl, True, CurrentTime);
    XSync(dpy_, False);
    std::thread release([ctrl] {
        Display* d = XOpenDisplay(nullptr);
        std::this_thread::sleep_for(300ms);
        XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
    });
    backend_->type_text(target_window_, U"abc", 5ms);
    release.join();
    QCOMPARE(read_back("abc"), QString("abc"));

    // Held throughout: nothing is typed once the wait is over (its length is a figure of
    // bench/typing_cadence).
    clear_target();
    XTestFakeKeyEvent(dpy_, ctrl, True, CurrentTime);
    XSync(dpy_, False);
    QVERIFY_THROWS_EXCEPTION(ModifiersHeldError, backend_->type_text(target_window_, U"abc", 5ms));
    XTestFakeKeyEvent(dpy_, ctrl, False, CurrentTime);
    XSync(dpy_, False);
    // The keys reach the target in the order they were sent: a key of the refused run would
    // arrive before this one.
    backend_->type_text(target_window_, U"z", 5ms);
    QCOMPARE(read_back("z"), QString("z"));
}

void X11BackendTest::reads_window_classes() {
    Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 50, 50, 0, 0, 0);
    char name[] = "xterm";
    char cls[] = "XTerm";
    XClassHint hint{name, cls};
    XSetClassHint(dpy_, w, &hint);
    XSync(dpy_, False);
    QCOMPARE(backend_->window_classes(w), (std::vector<std::string>{"xterm", "XTerm"}));
    XDestroyWindow(dpy_, w);
    XSync(dpy_, False);
    QVERIFY(backend_->window_classes(w).empty());
}

QPoint X11BackendTest::on_screen(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child = None;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), x, y, &rx, &ry, &child);
    return {rx, ry};
}

int X11BackendTest::presses_before_marker(Window window, WindowHandle target) {
    backend_->type_text(target, U"q", 5ms);
    int presses = 0;
    bool marker = false;
    wait_until(
        [&] {
            for (XEvent ev; !marker && XCheckWindowEvent(dpy_, window, KeyPressMask, &ev);) {
                if (XLookupKeysym(&ev.xkey, 0) == XK_q)
                    marker = true;
                else
                    ++presses;
            }
            return marker;
        },
        5000);
    return marker ? presses : -1;
}

std::u32string X11BackendTest::long_text() {
    QString text;
    while (text.size() < 400)
        text += QString::fromUtf8("abc✓dλf ");
    const auto ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// A pop-up of another program grabs the keyboard in the middle of a run (as menus, launchers
// and screen lockers do, without taking the focus): no key goes to it, and the run says how far
// it got.
void X11BackendTest::stops_when_another_program_grabs_the_keyboard() {
    clear_target();
    QVERIFY(backend_->restore_and_focus(target_window_));
    tavrel::testing::X11Helper grabber;
    QVERIFY(grabber.start({"grab", "300"}));
    const std::u32string chars = long_text();
    std::size_t typed = 0, total = 0;
    try {
        backend_->type_text(target_window_, chars, 5ms);
    } catch (const KeyboardGrabbedError& e) {
        typed = e.typed;
        total = e.total;
    }
    QCOMPARE(grabber.line(), QByteArray("grabbed"));
    QCOMPARE(total, chars.size());
    QVERIFY2(typed > 0 && typed < total, qPrintable(QString::number(typed)));
    QCOMPARE(grabber.keys(), 0);
    const QString start = QString::fromUcs4(chars.data(), static_cast<qsizetype>(typed));
    QCOMPARE(read_back(start), start);

    // While it holds the keyboard, nothing goes at all.
    try {
        backend_->type_text(target_window_, U"xyz", 5ms);
        QFAIL("typed while another program held the keyboard");
    } catch (const KeyboardGrabbedError& e) {
        QCOMPARE(e.typed, std::size_t{0});
    }
    QCOMPARE(grabber.keys(), 0);
    grabber.stop();

    // Once it lets go, typing works again.
    clear_target();
    QVERIFY(backend_->restore_and_focus(target_window_));
    backend_->type_text(target_window_, U"free", 5ms);
    QCOMPARE(read_back("free"), QString("free"));
}

// A terminal embedded in another program's window (xterm -into): keys reach it, not its host,
// while the pointer is over it.
void X11BackendTest::refuses_another_programs_window_inside_the_target() {
    tavrel::testing::X11Helper notes;
    QVERIFY(notes.start({"window", "notes", "Notes", QString("Notes %1").arg(getpid())}));
    tavrel::testing::X11Helper term;
    QVERIFY(term.start({"embed", QString::number(notes.window()), "xterm", "XTerm"}));
    const Window host = notes.window();
    QVERIFY(backend_->restore_and_focus(host));

    // The child fills the top-left quarter of the 400 x 300 window.
    const QPoint over_child = on_screen(host, 50, 50);
    warp_pointer(over_child.x(), over_child.y());
    QVERIFY_THROWS_EXCEPTION(EmbeddedWindowError, backend_->type_text(host, U"ls\n", 5ms));
    QCOMPARE(term.keys(), 0);
    QCOMPARE(notes.keys(), 0);

    // Elsewhere in the window the keys reach the window itself.
    const QPoint beside = on_screen(host, 350, 250);
    warp_pointer(beside.x(), beside.y());
    backend_->type_text(host, U"ok", 5ms);
    QCOMPARE(notes.keys(), 2);
    QCOMPARE(term.keys(), 0);
    warp_pointer(640, 512);
}

void X11BackendTest::refuses_latched_or_locked_modifiers_data() {
    QTest::addColumn<bool>("latch");
    QTest::addColumn<unsigned int>("mask");
    QTest::addColumn<bool>("refused");
    QTest::newRow("latched Control (Sticky Keys)") << true << unsigned(ControlMask) << true;
    QTest::newRow("locked Control") << false << unsigned(ControlMask) << true;
    QTest::newRow("locked Alt") << false << unsigned(Mod1Mask) << true;
    QTest::newRow("latched Super") << true << unsigned(Mod4Mask) << true;
    QTest::newRow("locked Num Lock types")
        << false << XkbKeysymToModifiers(dpy_, XK_Num_Lock) << false;
}

void X11BackendTest::refuses_latched_or_locked_modifiers() {
    QFETCH(bool, latch);
    QFETCH(unsigned int, mask);
    QFETCH(bool, refused);
    QVERIFY(mask != 0);
    clear_target();
    QVERIFY(backend_->restore_and_focus(target_window_));
    if (latch)
        XkbLatchModifiers(dpy_, XkbUseCoreKbd, mask, mask);
    else
        XkbLockModifiers(dpy_, XkbUseCoreKbd, mask, mask);
    XSync(dpy_, False);
    bool threw = false;
    try {
        backend_->type_text(target_window_, U"wq", 5ms);
    } catch (const ModifiersLockedError&) {
        threw = true;
    }
    XkbLatchModifiers(dpy_, XkbUseCoreKbd, mask, 0);
    XkbLockModifiers(dpy_, XkbUseCoreKbd, mask, 0);
    XSync(dpy_, False);
    QCOMPARE(threw, refused);
    const QString expected = refused ? QString() : QString("wq");
    QCOMPARE(read_back(expected), expected);
}

// Caps Lock is off for the run and back on afterwards; after a stop the focus is elsewhere, and
// that window must not get a key for it.
void X11BackendTest::caps_lock_comes_back_without_a_key_after_a_stop() {
    clear_target();
    Window bystander =
        XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 700, 100, 200, 100, 0, 0, 0);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(dpy_, bystander, &hints);
    XStoreName(dpy_, bystander, "Bystander");
    XSelectInput(dpy_, bystander, KeyPressMask | StructureNotifyMask);
    XMapRaised(dpy_, bystander);
    for (XEvent ev;
         XWindowEvent(dpy_, bystander, StructureNotifyMask, &ev), ev.type != MapNotify;) {
    }
    QVERIFY(backend_->restore_and_focus(target_window_));
    XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(dpy_, False);

    const std::u32string chars = long_text();
    std::size_t typed = 0;
    std::thread mover = move_focus_later(bystander, 300ms);
    try {
        backend_->type_text(target_window_, chars, 5ms);
    } catch (const FocusMovedError& e) {
        typed = e.typed;
    }
    mover.join();
    QVERIFY2(typed > 0 && typed < chars.size(), qPrintable(QString::number(typed)));
    XkbStateRec state{};
    QCOMPARE(XkbGetState(dpy_, XkbUseCoreKbd, &state), Success);
    QVERIFY2(state.locked_mods & LockMask, "Caps Lock was not switched back on");
    // Typed as the text is, not in capitals.
    const QString start = QString::fromUcs4(chars.data(), static_cast<qsizetype>(typed));
    QCOMPARE(read_back(start), start);
    // The bystander holds the focus: no key of the stopped run came before the marker.
    QCOMPARE(presses_before_marker(bystander, bystander), 0);

    XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, 0);
    XDestroyWindow(dpy_, bystander);
    XSync(dpy_, False);
}

// Another copy of the program (another process) is told by its class or by the mark every copy
// puts on its windows; other programs are not.
void X11BackendTest::tells_windows_of_other_copies() {
    struct Case {
        QStringList args;
        bool copy;
    };
    const QString title = QString("Look-alike %1").arg(getpid());
    for (const Case& c : {Case{{"window", "tavrel", "Tavrel", title}, true},
                          Case{{"window", "notes", "Notes", title, "mark"}, true},
                          Case{{"window", "notes", "Notes", title}, false}}) {
        tavrel::testing::X11Helper other;
        QVERIFY(other.start(c.args));
        QCOMPARE(backend_->is_program_copy_window(other.window()), c.copy);
    }
    // Our windows carry the mark once marked.
    Window ours = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 50, 50, 0, 0, 0);
    XSync(dpy_, False);
    QVERIFY(!backend_->is_program_copy_window(ours));
    backend_->mark_program_window(ours);
    QVERIFY(backend_->is_program_copy_window(ours));
    XDestroyWindow(dpy_, ours);
    XSync(dpy_, False);
}

QTEST_MAIN(X11BackendTest)
#include "test_x11_backend.moc"
