// The whole way from a click on a board row to keys arriving in a window of another process,
// on a real X server with a window manager: the real board, the real paste and the X11 backend.

#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <thread>

#include "actions/actions_rules.h"
#include "app_fixture.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"
#include "views/board.h"
#include "views/snippet_editor.h"

// After Qt: Xlib's macros (None, Status, ...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/x11_activate.h"
#include "support/x11_helper_process.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QString HELLO = QString::fromUtf8("Hello, wörld ✓ 🎫\nline2\tend");
// About a hundred characters, most of them on no key of the US keymap.
const QString MIXED = QString::fromUtf8(
    "Grüße aus Köln – ça va? Ελληνικά λέξεις, русский текст, 日本語のテキスト, emoji 🎉🚀✨ and ñ, ø, "
    "ß, ł, č.");

const QString NOTHING_TYPED =
    QStringLiteral("Nothing typed: the target window is gone or could not be brought to the front");

// The real backend, counting the runs that reach it: a run that sets itself off again shows.
class CountingBackend final : public platform::Backend {
  public:
    explicit CountingBackend(platform::Backend& inner) : inner_(inner) {}
    int restores = 0;
    int typings = 0;

    std::string name() const override { return inner_.name(); }
    platform::WindowHandle foreground_window() override { return inner_.foreground_window(); }
    int foreground_change_fd() override { return inner_.foreground_change_fd(); }
    std::optional<std::string> window_title(platform::WindowHandle w) override {
        return inner_.window_title(w);
    }
    std::vector<std::string> window_classes(platform::WindowHandle w) override {
        return inner_.window_classes(w);
    }
    bool is_own_window(platform::WindowHandle w) override { return inner_.is_own_window(w); }
    void set_own_windows(std::vector<platform::WindowHandle> w) override {
        inner_.set_own_windows(std::move(w));
    }
    platform::WindowHandle find_window_by_title(const std::string& t) override {
        return inner_.find_window_by_title(t);
    }
    bool restore_and_focus(platform::WindowHandle w) override {
        ++restores;
        return inner_.restore_and_focus(w);
    }
    std::unique_ptr<platform::TypingSession> begin_typing(platform::WindowHandle target,
                                                          const std::u32string& text) override {
        ++typings;
        return inner_.begin_typing(target, text);
    }
    void set_fail_safe(bool on) override { inner_.set_fail_safe(on); }

  private:
    platform::Backend& inner_;
};

// A configuration with one auto-paste category holding `text` as a favourite.
QByteArray config_with(const QString& text) {
    Json work = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                              Json::array({make_snippet("Fav", text.toStdString(), true)}));
    return QByteArray::fromStdString(
        Json{{"always_on_top", false}, {"categories", Json::array({work})}}.dump());
}

// 600 characters on and off the keymap: a few seconds of typing.
QString long_mixed_text() {
    QString text;
    while (text.size() < 600)
        text += QString::fromUtf8("abc✓dλf ");
    text.truncate(600);
    return text;
}

}  // namespace

class TestPasteX11 : public QObject {
    Q_OBJECT
    QProcess wm_;
    QProcess target_;
    QTemporaryDir dir_;
    QString title_;

    Display* dpy_ = nullptr;

    QString read_back(const QString& expected) {
        return read_back(target_, dir_.filePath("typed.txt"), expected);
    }

    // Types a marker into the receiver and expects it to read back alone: keys arrive in the
    // order they were sent, so any earlier key to that window would come first.
    void marker_arrives_alone(platform::Backend& backend) {
        const platform::WindowHandle target = backend.find_window_by_title(title_.toStdString());
        QVERIFY(backend.restore_and_focus(target));
        backend.type_text(target, U"#", std::chrono::milliseconds(5));
        QCOMPARE(read_back(QStringLiteral("#")), QStringLiteral("#"));
    }

    QString read_back(QProcess& process, const QString& path, const QString& expected) {
        QString text;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 8000) {
            process.write("dump\n");
            for (int i = 0; i < 100 && !process.canReadLine(); ++i)
                QTest::qWait(50);
            process.readLine();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(f.readAll());
            if (text == expected)
                break;
            QTest::qWait(100);
        }
        return text;
    }

    // Starts another text box in a process of its own; its window, 0 when it did not come up.
    platform::WindowHandle start_window(platform::Backend& backend, QProcess& process,
                                        const QString& title, const QString& file) {
        process.setProgram(TYPING_TARGET);
        process.setArguments({title, file});
        process.start();
        if (!process.waitForStarted(5000))
            return 0;
        for (int i = 0; i < 200 && !process.canReadLine(); ++i)
            QTest::qWait(50);
        process.readLine();
        platform::WindowHandle window = 0;
        for (int i = 0; i < 200 && !window; ++i) {
            window = backend.find_window_by_title(title.toStdString());
            if (!window)
                QTest::qWait(50);
        }
        return window;
    }

    bool wm_announced() {
        const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool up =
            XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &n, &after, &data) == Success &&
            data && n == 1;
        if (data)
            XFree(data);
        return up;
    }

    static void stop(QProcess& process) {
        process.write("quit\n");
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }

    void clear_target() {
        target_.write("clear\n");
        QTRY_VERIFY_WITH_TIMEOUT(target_.canReadLine(), 5000);
        target_.readLine();
    }

    // Clicks the left button `presses` times at `global` through the X server, as the user's
    // mouse would, `gap_ms` apart; the server keeps the gap, however busy this process is.
    void x_click(const QPoint& global, int presses, int gap_ms) {
        XTestFakeMotionEvent(dpy_, -1, global.x(), global.y(), CurrentTime);
        XFlush(dpy_);
        QTest::qWait(100);
        for (int i = 0; i < presses; ++i) {
            XTestFakeButtonEvent(dpy_, 1, True, i > 0 ? gap_ms : CurrentTime);
            XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        }
        XFlush(dpy_);
    }

    // Where `local` of `widget` is on the screen, once the window manager has put the window
    // where the toolkit believes it is.
    QPoint settled_spot(QWidget* widget, const QPoint& local) {
        QWidget* top = widget->window();
        auto placed = [&] {
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(dpy_, static_cast<::Window>(top->winId()),
                                  DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
            return QPoint(x, y) == top->mapToGlobal(QPoint(0, 0));
        };
        for (int i = 0; i < 100 && !placed(); ++i)
            QTest::qWait(50);
        QTest::qWait(200);
        return widget->mapToGlobal(local);
    }

    // Makes `window` the remembered target the way the user would: by working in it.
    void work_in(platform::Backend& backend, TavrelApp& app, platform::WindowHandle window) {
        QVERIFY(backend.restore_and_focus(window));
        QTRY_COMPARE_WITH_TIMEOUT(app.tracker().target(), window, 3000);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "run on X11 (xvfb-run)");
        dpy_ = XOpenDisplay(nullptr);
        QVERIFY(dpy_);
        wm_.start("openbox", {"--sm-disable"});
        QVERIFY(wm_.waitForStarted(5000));
        // The window manager is up once it announces itself on the root window.
        QTRY_VERIFY_WITH_TIMEOUT(wm_announced(), 10000);
        title_ = QStringLiteral("Paste target %1").arg(QCoreApplication::applicationPid());
        target_.setProgram(TYPING_TARGET);
        target_.setArguments({title_, dir_.filePath("typed.txt")});
        target_.start();
        QVERIFY(target_.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(target_.canReadLine(), 10000);
        QCOMPARE(target_.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanupTestCase() {
        target_.write("quit\n");
        if (!target_.waitForFinished(5000))
            target_.kill();
        wm_.terminate();
        if (!wm_.waitForFinished(5000))
            wm_.kill();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    void click_types_into_the_window_worked_in_before() {
        auto backend = platform::make_backend("xcb");
        QCOMPARE(backend->name(), std::string("x11"));
        AppFixture f;
        Json work = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                                  Json::array({make_snippet("Hello", HELLO.toStdString()),
                                               make_snippet("Mixed", MIXED.toStdString())}));
        Json secrets = make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                     Json::array({make_snippet("Pw", "s3cr3t ✓")}));
        f.write_config(QByteArray::fromStdString(
            Json{{"always_on_top", false}, {"categories", Json::array({work, secrets})}}.dump()));
        TavrelApp& app = f.start(true, false, backend.get());
        // Built-in Tickets and Emails come first; Work is the third tab.
        const int work_tab = 2;
        app.jump_to_tab(work_tab);

        // The target takes the focus again; the poll remembers it.
        const platform::WindowHandle target = backend->find_window_by_title(title_.toStdString());
        QVERIFY(target);
        QVERIFY(backend->restore_and_focus(target));
        QTRY_COMPARE_WITH_TIMEOUT(app.tracker().target(), target, 3000);

        BoardView* view = board(app, work_tab);
        QTRY_VERIFY(!view->snippet_button_rect(0).isEmpty());
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(0).center());
        wait_for_typing(app);
        const qint64 run_ms = clock.elapsed();
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Pasted into %1").arg(title_));
        QCOMPARE(read_back(HELLO), HELLO);
        qInfo("click to last key, %lld characters: %lld ms",
              static_cast<long long>(HELLO.toUcs4().size()), static_cast<long long>(run_ms));

        target_.write("clear\n");
        QTRY_VERIFY_WITH_TIMEOUT(target_.canReadLine(), 5000);
        target_.readLine();
        QVERIFY(backend->restore_and_focus(target));
        QTRY_COMPARE_WITH_TIMEOUT(app.tracker().target(), target, 3000);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(1).center());
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Pasted into %1").arg(title_));
        QCOMPARE(read_back(MIXED), MIXED);

        // Copy only: another process reads the clipboard back.
        app.jump_to_tab(3);
        BoardView* creds = board(app, 3);
        QTRY_VERIFY(!creds->snippet_button_rect(0).isEmpty());
        QTest::mouseClick(creds->viewport(), Qt::LeftButton, {},
                          creds->snippet_button_rect(0).center());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Copied to clipboard (cleared in 30 s)"));
        QProcess xclip;
        xclip.start("xclip", {"-o", "-selection", "clipboard"});
        QVERIFY(xclip.waitForStarted(5000));
        // Our event loop must keep running to answer the clipboard request.
        QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 5000);
        QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()), QString::fromUtf8("s3cr3t ✓"));
    }

    // The editor's gesture types nothing: a double click on a snippet that types opens the
    // editor, and no key reaches the window worked in before. A single click types once the
    // system's double-click interval has passed; a copy-only double click copies once.
    void double_click_opens_the_editor_and_types_nothing() {
        auto x11 = platform::make_backend("xcb");
        CountingBackend backend(*x11);
        AppFixture f;
        f.double_click_ms = system_double_click_ms();
        const int interval = f.double_click_ms();
        const QString text = QStringLiteral("Text for snippet 1");
        Json work = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                                  Json::array({make_snippet("Sni", text.toStdString())}));
        Json copy = make_category("Copy", ACTION_COPYONLY, SORT_MANUAL,
                                  Json::array({make_snippet("Cp", "copied text")}));
        // On top, so that the pointer's clicks land on the board and not on the text box.
        f.write_config(QByteArray::fromStdString(
            Json{{"always_on_top", true}, {"categories", Json::array({work, copy})}}.dump()));
        TavrelApp& app = f.start(true, false, &backend);
        clear_target();
        const platform::WindowHandle target = backend.find_window_by_title(title_.toStdString());
        QVERIFY(target);
        // Built-in Tickets and Emails come first.
        const int work_tab = 2, copy_tab = 3;
        app.jump_to_tab(work_tab);
        BoardView* view = board(app, work_tab);
        QTRY_VERIFY(!view->snippet_button_rect(0).isEmpty());

        // Each editor that opens stays past the interval, then is cancelled.
        int editors = 0;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            SnippetEditor* ed = app.snippet_commands().editor();
            if (!ed || !ed->isVisible() || ed->property("seen").toBool())
                return;
            ed->setProperty("seen", true);
            ++editors;
            QTimer::singleShot(interval + 300, ed, [ed] { ed->reject(); });
        });
        watch.start();

        work_in(backend, app, target);
        const int restores = backend.restores;
        const QPoint spot = settled_spot(view->viewport(), view->snippet_button_rect(0).center());
        x_click(spot, 2, interval / 4);
        QTRY_COMPARE_WITH_TIMEOUT(editors, 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(app.snippet_commands().editor().isNull(), 5000);
        QTest::qWait(interval + 200);
        QCOMPARE(backend.typings, 0);
        QCOMPARE(backend.restores, restores);
        marker_arrives_alone(*x11);

        // One click: nothing during the interval, then the text.
        clear_target();
        work_in(backend, app, target);
        x_click(spot, 1, 0);
        QTest::qWait(interval / 4);
        QCOMPARE(backend.typings, 0);
        QTRY_COMPARE_WITH_TIMEOUT(backend.typings, 1, 5000);
        QCOMPARE(read_back(text), text);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Pasted into %1").arg(title_));

        // Copy only: a double click copies as often as one click does (at its first click);
        // the second press opens the editor.
        app.jump_to_tab(copy_tab);
        BoardView* copies = board(app, copy_tab);
        QTRY_VERIFY(!copies->snippet_button_rect(0).isEmpty());
        const QPoint copy_spot =
            settled_spot(copies->viewport(), copies->snippet_button_rect(0).center());
        int changes = 0;
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [&] { ++changes; });
        // The first copy takes the clipboard over; the count of the next one is the measure.
        x_click(copy_spot, 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QStringLiteral("copied text"),
                                  5000);
        QTest::qWait(interval + 200);
        changes = 0;
        x_click(copy_spot, 1, 0);
        QTest::qWait(interval + 200);
        const int per_click = changes;
        QVERIFY(per_click > 0);
        changes = 0;
        x_click(copy_spot, 2, interval / 4);
        QTRY_COMPARE_WITH_TIMEOUT(editors, 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(app.snippet_commands().editor().isNull(), 5000);
        QTest::qWait(interval + 200);
        QCOMPARE(changes, per_click);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied text"));
        QCOMPARE(backend.typings, 1);
    }

    // The remembered window closes while Tavrel is in front; running a favourite then must not
    // type into Tavrel itself (where Space or Return on the board would run it again and again)
    // nor into any other window.
    void closed_target_gets_nothing_and_nothing_else_does() {
        auto x11 = platform::make_backend("xcb");
        CountingBackend backend(*x11);
        AppFixture f;
        // What the app leaves for later is fired by hand below, instead of waited for.
        f.hold_timers();
        f.write_config(config_with(QStringLiteral("typed into nowhere \n")));
        TavrelApp& app = f.start(true, false, &backend);
        clear_target();

        QProcess doomed;
        const platform::WindowHandle doomed_window = start_window(
            backend, doomed, QStringLiteral("Doomed %1").arg(QCoreApplication::applicationPid()),
            dir_.filePath("doomed.txt"));
        QVERIFY(doomed_window);
        work_in(backend, app, doomed_window);
        // Back to Tavrel, then the remembered window goes away.
        QVERIFY(backend.restore_and_focus(app.tracker().own_window()));
        stop(doomed);
        QTRY_VERIFY_WITH_TIMEOUT(!x11->window_title(doomed_window).has_value(), 5000);
        QCOMPARE(app.tracker().target(), doomed_window);

        auto* favourite = widget<QFrame>(app, "favorites_bar")
                              ->findChild<QPushButton*>(QStringLiteral("favorite_button_1"));
        QVERIFY(favourite);
        const int restores = backend.restores;
        QTest::mouseClick(favourite, Qt::LeftButton);
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), NOTHING_TYPED);
        QCOMPARE(backend.typings, 0);
        QCOMPARE(app.tracker().target(), 0u);

        // Afterwards nothing runs again, also once every timer the app has left has fired, and
        // no key arrived anywhere.
        for (int i = 0; i < 100 && !f.held.empty(); ++i)
            f.fire_held(f.held.front().ms);
        QVERIFY(f.held.empty());
        QCoreApplication::processEvents();
        QCOMPARE(backend.restores, restores);
        QCOMPARE(backend.typings, 0);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), NOTHING_TYPED);
        QVERIFY(widget<QLineEdit>(app, "search_entry")->text().isEmpty());
        // Keys reach a window in the order they were sent: one that went to the text box
        // would arrive there before this marker (typed past the counts).
        marker_arrives_alone(*x11);
    }

    // Another window takes the focus in the middle of a run: the rest of the text goes nowhere.
    void focus_taken_mid_run_stops_typing() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        const QString text = long_mixed_text();
        f.write_config(config_with(text));
        TavrelApp& app = f.start(true, false, backend.get());
        clear_target();

        QProcess thief;
        const QString thief_file = dir_.filePath("thief.txt");
        const platform::WindowHandle thief_window = start_window(
            *backend, thief, QStringLiteral("Pop-up %1").arg(QCoreApplication::applicationPid()),
            thief_file);
        QVERIFY(thief_window);
        const platform::WindowHandle target = backend->find_window_by_title(title_.toStdString());
        work_in(*backend, app, target);

        // 600 characters take about 3 s (slack for a busy machine); the pop-up takes the focus
        // 0.4 s after the click, through the window manager.
        std::thread mover([thief_window] {
            Display* d = XOpenDisplay(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            tavrel::testing::request_activation(d, static_cast<Window>(thief_window));
            XSync(d, False);
            XCloseDisplay(d);
        });
        f.dialogs.yes_no_answers.push_back(true);  // "Paste 600 characters into ...?"
        app.run_snippet_action("Work", "autopaste", text.toStdString());
        wait_for_typing(app);
        mover.join();

        const auto match =
            QRegularExpression(
                QStringLiteral("^Typing stopped: the focus moved to another window after (\\d+) of "
                               "600 characters$"))
                .match(widget<QLabel>(app, "status_label")->text());
        QVERIFY2(match.hasMatch(), qPrintable(widget<QLabel>(app, "status_label")->text()));
        const int typed = match.captured(1).toInt();
        QVERIFY(typed > 0 && typed < 600);
        QCOMPARE(read_back(text.left(typed)), text.left(typed));
        // The keys reach a window in the order they were sent: a key of the run that went to
        // the pop-up would arrive there before this one.
        QVERIFY(backend->restore_and_focus(thief_window));
        backend->type_text(thief_window, U"#", std::chrono::milliseconds(5));
        QCOMPARE(read_back(thief, thief_file, QStringLiteral("#")), QStringLiteral("#"));
        stop(thief);
    }

    void held_modifier_types_nothing() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        f.write_config(config_with(QStringLiteral("abc")));
        TavrelApp& app = f.start(true, false, backend.get());
        clear_target();
        work_in(*backend, app, backend->find_window_by_title(title_.toStdString()));

        const KeyCode alt = XKeysymToKeycode(dpy_, XK_Alt_L);
        QVERIFY(alt);
        XTestFakeKeyEvent(dpy_, alt, True, CurrentTime);
        XSync(dpy_, False);
        app.run_snippet_action("Work", "autopaste", "abc");
        wait_for_typing(app);
        XTestFakeKeyEvent(dpy_, alt, False, CurrentTime);
        XSync(dpy_, False);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again"));
        // A key of the refused run would arrive before this one.
        marker_arrives_alone(*backend);
    }

    // A pop-up of another program takes the keyboard mid-run (a menu, a launcher): it gets no
    // key and the status line says how far the run got.
    void keyboard_grab_mid_run_stops_typing() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        const QString text = long_mixed_text();
        f.write_config(config_with(text));
        TavrelApp& app = f.start(true, false, backend.get());
        clear_target();
        work_in(*backend, app, backend->find_window_by_title(title_.toStdString()));

        X11Helper grabber;
        QVERIFY(grabber.start({"grab", "400"}));
        f.dialogs.yes_no_answers.push_back(true);  // "Paste 600 characters into ...?"
        app.run_snippet_action("Work", "autopaste", text.toStdString());
        wait_for_typing(app);
        QCOMPARE(grabber.line(), QByteArray("grabbed"));

        const auto match =
            QRegularExpression(
                QStringLiteral("^Typing stopped: another program has the keyboard after (\\d+) "
                               "of 600 characters$"))
                .match(widget<QLabel>(app, "status_label")->text());
        QVERIFY2(match.hasMatch(), qPrintable(widget<QLabel>(app, "status_label")->text()));
        const int typed = match.captured(1).toInt();
        QVERIFY(typed > 0 && typed < 600);
        QCOMPARE(grabber.keys(), 0);
        QCOMPARE(read_back(text.left(typed)), text.left(typed));
    }

    // Two copies on two storage locations would type into each other without end: a window of
    // another copy, told by its class or by the mark every copy puts on its windows, is never
    // typed into.
    void another_copy_is_never_a_target() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        f.write_config(config_with(QStringLiteral("abc\n")));
        TavrelApp& app = f.start(true, false, backend.get());

        // Ours carry the mark, for the other copies.
        Atom mark = XInternAtom(dpy_, "_TAVREL_WINDOW", False);
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        QCOMPARE(XGetWindowProperty(dpy_, static_cast<Window>(app.tracker().own_window()), mark, 0,
                                    1, False, AnyPropertyType, &type, &format, &n, &after, &data),
                 Success);
        if (data)
            XFree(data);
        QCOMPARE(type, Atom(XA_CARDINAL));

        const QString title =
            QStringLiteral("Tavrel look-alike %1").arg(QCoreApplication::applicationPid());
        for (const QStringList& args : {QStringList{"window", "tavrel", "Tavrel", title},
                                        QStringList{"window", "notes", "Notes", title, "mark"}}) {
            X11Helper other;
            QVERIFY(other.start(args));
            work_in(*backend, app, other.window());
            app.run_snippet_action("Work", "autopaste", "abc\n");
            wait_for_typing(app);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Nothing typed: the target is another Tavrel window"));
            QCOMPARE(other.keys(), 0);
        }
    }

    // A terminal's title rarely says so; its window class does.
    void terminal_window_class_is_refused() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        f.write_config(config_with(QStringLiteral("rm -rf ~\n")));
        TavrelApp& app = f.start(true, false, backend.get());

        Window term = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 50, 50, 300, 200, 0, 0, 0);
        char res_name[] = "xterm";
        char res_class[] = "XTerm";
        XClassHint hint{res_name, res_class};
        XSetClassHint(dpy_, term, &hint);
        XStoreName(dpy_, term, "user@host: ~");
        XWMHints wm_hints{};
        wm_hints.flags = InputHint;
        wm_hints.input = True;
        XSetWMHints(dpy_, term, &wm_hints);
        XMapRaised(dpy_, term);
        XSync(dpy_, False);
        work_in(*backend, app, term);

        app.run_snippet_action("Work", "autopaste", "rm -rf ~\n");
        wait_for_typing(app);
        QCOMPARE(f.dialogs.calls.size(), 1u);
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("warning"));
        QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("Paste Blocked"));
        QCOMPARE(f.dialogs.calls[0].text,
                 QStringLiteral("Pasting into 'user@host: ~' is blocked for safety."));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Paste blocked for safety"));
        XDestroyWindow(dpy_, term);
        XSync(dpy_, False);
    }

    // A long run goes out from the event loop: the status line counts the typed characters,
    // timers fire, the window repaints, a second run is refused and its keys never arrive.
    void long_run_keeps_the_window_alive() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        const QString text = long_mixed_text();
        f.write_config(config_with(text));
        TavrelApp& app = f.start(true, false, backend.get());
        clear_target();
        work_in(*backend, app, backend->find_window_by_title(title_.toStdString()));

        auto* status = widget<QLabel>(app, "status_label");
        const QRegularExpression progress(QString::fromUtf8(
            "^Typing (\\d+) of 600 \xE2\x80\x94 move the pointer into a screen corner to stop$"));
        QStringList seen;
        int ticks_while_typing = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            seen << status->text();
            if (progress.match(status->text()).hasMatch())
                ++ticks_while_typing;
        });
        tick.start(20);
        int paints = 0;
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter(&paints);
        status->installEventFilter(&counter);

        f.dialogs.yes_no_answers.push_back(true);  // "Paste 600 characters into ...?"
        QElapsedTimer clock;
        clock.start();
        app.run_snippet_action("Work", "autopaste", text.toStdString());
        // Under way: how far it got, on the status line, growing.
        QTRY_VERIFY2_WITH_TIMEOUT(progress.match(status->text()).hasMatch() &&
                                      progress.match(status->text()).captured(1).toInt() > 0,
                                  qPrintable(status->text()), 5000);
        const int first = progress.match(status->text()).captured(1).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(progress.match(status->text()).hasMatch() &&
                                     progress.match(status->text()).captured(1).toInt() > first,
                                 5000);
        const int paints_then = paints;
        // A second run is refused and leaves the first alone.
        app.run_snippet_action("Work", "autopaste", "second");
        QCOMPARE(status->text(),
                 QStringLiteral("Still typing the last snippet; wait for it to finish or move "
                                "the pointer into a screen corner to stop"));
        wait_for_typing(app);
        const qint64 run_ms = clock.elapsed();
        tick.stop();
        QCOMPARE(status->text(), QStringLiteral("Pasted into %1").arg(title_));
        QCOMPARE(read_back(text), text);
        // The timer fired all along, and the window painted the status line as it changed.
        QVERIFY2(ticks_while_typing >= 10, qPrintable(seen.join(" | ")));
        QVERIFY(paints > paints_then);
        qInfo("600 characters from the click to the last key: %lld ms",
              static_cast<long long>(run_ms));
    }

    // The same 1,120 characters, once through the backend's blocking loop and once a key at a
    // time from the event loop: the pace is the same (characters per second, printed).
    void event_loop_run_keeps_the_pace() {
        auto backend = platform::make_backend("xcb");
        AppFixture f;
        QString text;
        while (text.size() < 1120)
            text += QString::fromUtf8("Lorem ipsum dolor sit amet, ✓ λ; ");
        text.truncate(1120);
        f.write_config(config_with(text));
        TavrelApp& app = f.start(true, false, backend.get());
        const platform::WindowHandle target = backend->find_window_by_title(title_.toStdString());

        clear_target();
        work_in(*backend, app, target);
        QElapsedTimer clock;
        clock.start();
        try {
            backend->type_text(target, to_u32(text.toStdString()), TYPING_INTERVAL);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const double blocking_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        QCOMPARE(read_back(text), text);

        clear_target();
        work_in(*backend, app, target);
        auto* paster = app.findChild<AutoPaster*>(QStringLiteral("auto_paster"));
        QVERIFY(paster);
        QElapsedTimer first_key;
        qint64 began_ns = 0;
        QObject::connect(paster, &AutoPaster::progress, [&](const QString& s) {
            if (began_ns == 0 && s.startsWith(QStringLiteral("Typing 0 of")))
                began_ns = first_key.nsecsElapsed();
        });
        f.dialogs.yes_no_answers.push_back(true);
        first_key.start();
        app.run_snippet_action("Work", "autopaste", text.toStdString());
        wait_for_typing(app);
        const double loop_s = static_cast<double>(first_key.nsecsElapsed() - began_ns) / 1e9;
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Pasted into %1").arg(title_));
        QCOMPARE(read_back(text), text);
        qInfo(
            "1120 characters: blocking loop %.1f chars/s (%.2f s), event loop %.1f chars/s "
            "(%.2f s)",
            1120 / blocking_s, blocking_s, 1120 / loop_s, loop_s);
        // Same pace within a wide margin for a busy machine.
        QVERIFY2(loop_s < blocking_s * 1.5 + 0.5, qPrintable(QString::number(loop_s)));
    }
};

QTEST_MAIN(TestPasteX11)
#include "test_paste_x11.moc"
