#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QtTest>
#include <algorithm>

#include "actions/dialogs.h"
#include "app/app_fixture.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"
#include "support/data_helpers.h"
#include "support/recording_backend.h"
#include "support/state_edit.h"
#include "views/board.h"
#include "views/main_window.h"
#include "views/qt_dialogs.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

constexpr RecordingBackend::Handle FOREIGN = 0x7000'0001;
const QString NOTHING_TYPED =
    QStringLiteral("Nothing typed: the target window is gone or could not be brought to the front");

bool on_top(TavrelApp& app) {
    return app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// An app whose target window is FOREIGN with the given title (nullopt: unreadable).
struct PasteFixture {
    AppFixture f;
    RecordingBackend backend;
    TavrelApp* app = nullptr;

    explicit PasteFixture(std::optional<std::string> title = "Notes") {
        app = &f.start(true, false, &backend);
        if (title)
            backend.titles[FOREIGN] = *title;
        backend.foreground = FOREIGN;
        app->tracker().track();
        backend.foreground = 0;
    }
    std::u32string typed_text() const {
        std::u32string all;
        for (const auto& t : backend.typed)
            all += t.text;
        return all;
    }
};

}  // namespace

class TestSnippetActions : public QObject {
    Q_OBJECT
  private slots:
    void poll_never_takes_own_windows() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        QCOMPARE(app.tracker().target(), 0u);

        backend.foreground = app.tracker().own_window();
        app.tracker().track();
        QCOMPARE(app.tracker().target(), 0u);

        backend.own.insert(0x6000'0001);  // e.g. a native file chooser of this process
        backend.foreground = 0x6000'0001;
        app.tracker().track();
        QCOMPARE(app.tracker().target(), 0u);

        // Qt windows of ours that the platform does not know about: a message box, a prompt.
        QWidget box;
        box.setWindowTitle(QStringLiteral("Question"));
        box.show();
        backend.foreground = static_cast<RecordingBackend::Handle>(box.winId());
        app.tracker().track();
        QCOMPARE(app.tracker().target(), 0u);

        backend.foreground = FOREIGN;
        app.tracker().track();
        QCOMPARE(app.tracker().target(), FOREIGN);

        // Turning to our own windows, or to none, keeps the remembered target.
        for (RecordingBackend::Handle h :
             {app.tracker().own_window(), static_cast<RecordingBackend::Handle>(box.winId()),
              RecordingBackend::Handle{0}}) {
            backend.foreground = h;
            app.tracker().track();
            QCOMPARE(app.tracker().target(), FOREIGN);
        }
    }

    void own_window_is_our_own_handle_not_a_namesake() {
        // A second copy on the other storage place has a window of the same title.
        constexpr RecordingBackend::Handle OTHER_COPY = 0x7000'0001;
        AppFixture f;
        f.hold_timers();
        RecordingBackend backend;
        backend.window_by_title = OTHER_COPY;
        TavrelApp& app = f.start(true, false, &backend);
        QCOMPARE(app.tracker().own_window(),
                 static_cast<RecordingBackend::Handle>(app.window()->winId()));

        // "Show" brings this copy's window forward, never the other one's: here the window
        // manager turned the window's own request down (another window kept the focus), so the
        // backend is asked.
        app.bring_to_front();
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY(elsewhere.isActiveWindow());
        QVERIFY(!app.window()->isActiveWindow());
        QCOMPARE(f.held_delays(), QList<int>{150});
        f.fire_held(150);
        QCOMPARE(backend.restored,
                 std::vector<RecordingBackend::Handle>{app.tracker().own_window()});

        // The other copy is another program: a possible target; ours is not.
        backend.foreground = app.tracker().own_window();
        app.tracker().track();
        QCOMPARE(app.tracker().target(), 0u);
        backend.foreground = OTHER_COPY;
        app.tracker().track();
        QCOMPARE(app.tracker().target(), OTHER_COPY);
    }

    void poll_rearms_itself_also_after_a_failure() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        backend.foreground_throws = true;
        const int before = backend.foreground_calls;
        QTRY_VERIFY_WITH_TIMEOUT(backend.foreground_calls >= before + 4, 2000);
        QVERIFY(app.tracker().poll_timer()->isActive());
        QCOMPARE(app.tracker().poll_timer()->interval(), 50);
        // The timer alone picks up a foreign foreground window.
        backend.foreground_throws = false;
        backend.foreground = FOREIGN + 1;
        QTRY_COMPARE_WITH_TIMEOUT(app.tracker().target(), FOREIGN + 1, 1000);
    }

    void foreground_notices_replace_the_fast_poll() {
        // The backend outlives the app, which stops the notices when it goes.
        RecordingBackend backend;
        AppFixture f;
        backend.offers_foreground_notices = true;
        TavrelApp& app = f.start(true, false, &backend);
        QTRY_VERIFY_WITH_TIMEOUT(bool(backend.foreground_notify), 2000);  // at the first poll
        // Our window is in front: no poll at all, so an idle board does not wake for it.
        QCOMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QVERIFY(!app.tracker().poll_timer()->isActive());
        // A notice is looked at right away.
        backend.foreground = FOREIGN;
        backend.foreground_notify();
        QCOMPARE(app.tracker().target(), FOREIGN);
        QVERIFY(!app.tracker().poll_timer()->isActive());
        // Another program in front ends our active state: a look at once, then the slow
        // double-check of what no notice told.
        const int before = backend.foreground_calls;
        backend.foreground = FOREIGN + 1;
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(backend.foreground_calls, before + 1);
        QCOMPARE(app.tracker().target(), FOREIGN + 1);
        QVERIFY(app.tracker().poll_timer()->isActive());
        QCOMPARE(app.tracker().poll_timer()->interval(), TARGET_WATCH_MS);
        // It keeps looking while we stay in the background.
        backend.foreground = FOREIGN + 2;
        QTRY_COMPARE_WITH_TIMEOUT(app.tracker().target(), FOREIGN + 2, 3 * TARGET_WATCH_MS);
    }

    void paste_into_a_program_with_more_rights_data() {
        QTest::addColumn<bool>("known_before");  // the rights are read before typing
        QTest::newRow("rights read before typing") << true;
        QTest::newRow("keys refused while typing") << false;
    }
    void paste_into_a_program_with_more_rights() {
        QFETCH(bool, known_before);
        PasteFixture p;
        TavrelApp& app = *p.app;
        if (known_before)
            p.backend.higher_rights.insert(FOREIGN);
        else
            p.backend.on_type = [] { throw platform::ElevatedTargetError(); };
        app.paste("secret");
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("The target window runs as administrator; Tavrel cannot type "
                                "into it"));
        QVERIFY(p.backend.typed.empty());
        QCOMPARE(p.backend.restored.empty(), known_before);  // then not even brought forward
        QVERIFY(on_top(app));
    }

    void paste_text_cases_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("dialog");  // "kind|title|text" or empty
        QTest::addColumn<bool>("types");
        QTest::addColumn<QString>("status");

        const QString ticket = QStringLiteral("🎫");
        const QString t200 = QString(199, 'a') + ticket;
        const QString t201 = QString(200, 'a') + ticket;
        const QString breaks201 = QString(199, 'a') + QStringLiteral("\n\n");
        QTest::newRow("200 with an emoji: no question")
            << "Notes" << t200 << false << QString() << true << "Pasted into Notes";
        QTest::newRow("201 with an emoji: confirmed")
            << "Notes" << t201 << true
            << "yes_no|Confirm Paste|Paste 201 characters into:\n\nNotes?" << true
            << "Pasted into Notes";
        QTest::newRow("201: declined")
            << "Notes" << t201 << false
            << "yes_no|Confirm Paste|Paste 201 characters into:\n\nNotes?" << false
            << "Paste cancelled";
        QTest::newRow("line breaks count")
            << "Notes" << breaks201 << false
            << "yes_no|Confirm Paste|Paste 201 characters into:\n\nNotes?" << false
            << "Paste cancelled";
        QTest::newRow("PowerShell")
            << "Windows PowerShell"
            << "dir" << true
            << "warning|Paste Blocked|Pasting into 'Windows PowerShell' is blocked for safety."
            << false << "Paste blocked for safety";
        QTest::newRow("terminal in a file name") << "terminal notes.txt - Editor"
                                                 << "hello" << true
                                                 << "warning|Paste Blocked|Pasting into 'terminal "
                                                    "notes.txt - Editor' is blocked for safety."
                                                 << false << "Paste blocked for safety";
        QTest::newRow("command prompt, any case")
            << "COMMAND PROMPT - ssh"
            << "x" << true
            << "warning|Paste Blocked|Pasting into 'COMMAND PROMPT - ssh' is blocked for safety."
            << false << "Paste blocked for safety";
        QTest::newRow("administrator inside a word")
            << "Notes (Administrators)"
            << "x" << true
            << "warning|Paste Blocked|Pasting into 'Notes (Administrators)' is blocked for safety."
            << false << "Paste blocked for safety";
        QTest::newRow("blocked before the length question")
            << "Terminal" << t201 << true
            << "warning|Paste Blocked|Pasting into 'Terminal' is blocked for safety." << false
            << "Paste blocked for safety";
        QTest::newRow("empty title") << ""
                                     << "hi" << false << QString() << true << "Pasted into ";
        QTest::newRow("empty text") << "Notes"
                                    << "" << false << QString() << true << "Pasted into Notes";
        QTest::newRow("title that looks like a format")
            << "%1 and %2"
            << "hi" << false << QString() << true << "Pasted into %1 and %2";
        QTest::newRow("title with markup") << "<font size=6 color=red>Big</font>"
                                           << "hi" << false << QString() << true
                                           << "Pasted into <font size=6 color=red>Big</font>";
    }

    void paste_text_cases() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, confirm);
        QFETCH(QString, dialog);
        QFETCH(bool, types);
        QFETCH(QString, status);

        PasteFixture p(utf8(title));
        TavrelApp& app = *p.app;
        const int status_height = widget<QLabel>(app, "status_label")->sizeHint().height();
        p.f.dialogs.yes_no_answers.push_back(confirm);
        app.paste(utf8(text));
        wait_for_typing(app);

        QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
        // Shown as it is, never as markup (which would also make the line taller).
        QCOMPARE(widget<QLabel>(app, "status_label")->textFormat(), Qt::PlainText);
        QCOMPARE(widget<QLabel>(app, "status_label")->sizeHint().height(), status_height);
        if (dialog.isEmpty()) {
            QVERIFY(p.f.dialogs.calls.empty());
        } else {
            QCOMPARE(p.f.dialogs.calls.size(), 1u);
            const DialogCall& c = p.f.dialogs.calls[0];
            QCOMPARE(QStringList({c.kind, c.title, c.text}).join('|'), dialog);
            QCOMPARE(c.owner, static_cast<QWidget*>(app.window()));
        }
        if (types) {
            QCOMPARE(p.backend.typed.size(), 1u);
            const auto& t = p.backend.typed[0];
            QVERIFY(t.text == to_u32(utf8(text)));
            QCOMPARE(t.target, FOREIGN);
            QCOMPARE(t.focused, FOREIGN);  // brought forward before the first key
            // Paced 5 ms apart.
            for (std::size_t k = 1; k < p.backend.key_times.size(); ++k)
                QVERIFY(p.backend.key_times[k] - p.backend.key_times[k - 1] >=
                        std::chrono::microseconds(4500));
            QVERIFY(t.at - p.backend.restored_at >= std::chrono::milliseconds(80));
        } else {
            QVERIFY(p.backend.typed.empty());
            QVERIFY(p.backend.restored.empty());
        }
        QVERIFY(on_top(app));
        QVERIFY(app.window()->isVisible());
    }

    void nothing_typed_unless_the_target_is_in_front_data() {
        QTest::addColumn<QString>("situation");
        // Whether the backend is asked to type at all; it then refuses the first key itself.
        QTest::addColumn<bool>("typing_asked");
        for (const char* s : {"title unreadable", "restore fails", "the target is ours"})
            QTest::newRow(s) << QString::fromLatin1(s) << false;
        for (const char* s : {"another window in front", "our own window in front"})
            QTest::newRow(s) << QString::fromLatin1(s) << true;
    }

    // The remembered window has closed or will not come forward: no key may go to whatever
    // has the focus instead (our own board included, where Space would run the snippet again).
    void nothing_typed_unless_the_target_is_in_front() {
        QFETCH(QString, situation);
        QFETCH(bool, typing_asked);
        PasteFixture p(situation == "title unreadable" ? std::nullopt
                                                       : std::optional<std::string>("Notes"));
        TavrelApp& app = *p.app;
        if (situation == "restore fails")
            p.backend.restore_fails = true;
        else if (situation == "another window in front")
            p.backend.focus_after_restore = FOREIGN + 5;
        else if (situation == "our own window in front")
            p.backend.focus_after_restore = app.tracker().own_window();
        else if (situation == "the target is ours")
            p.backend.own.insert(FOREIGN);

        app.run_snippet_action(utf8(QStringLiteral("✉️ Emails")), "autopaste", "s3cret\n");
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), NOTHING_TYPED);
        QVERIFY(p.typed_text().empty());
        // A target that did not come forward is never handed to the backend to type into: the
        // refusal is ours, not left to the backend's own focus check.
        QCOMPARE(p.backend.typed.size(), typing_asked ? size_t(1) : size_t(0));
        QVERIFY(p.f.dialogs.calls.empty());
        QVERIFY(on_top(app));
        // The dead target is forgotten: the next run asks for a new one instead of trying again.
        QCOMPARE(app.tracker().target(), 0u);
        app.run_snippet_action(utf8(QStringLiteral("✉️ Emails")), "autopaste", "s3cret\n");
        wait_for_typing(app);
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
        QVERIFY(p.typed_text().empty());
    }

    void another_copy_of_the_program_is_never_typed_into() {
        PasteFixture p;
        TavrelApp& app = *p.app;
        p.backend.program_copies.insert(FOREIGN);
        app.paste("abc\n");
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Nothing typed: the target is another Tavrel window"));
        QVERIFY(p.backend.typed.empty());
        QVERIFY(p.backend.restored.empty());  // not even brought forward
        QVERIFY(p.f.dialogs.calls.empty());
        // Our own main window was marked for the other copies to see.
        QVERIFY(std::find(p.backend.marked.begin(), p.backend.marked.end(),
                          app.tracker().own_window()) != p.backend.marked.end());
    }

    // What the backend finds before a key becomes the status line.
    void stops_before_keys_that_would_go_elsewhere_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QString>("status");
        QTest::newRow("keyboard grabbed mid-run")
            << 0 << 7
            << "Typing stopped: another program has the keyboard after 7 of 12 characters";
        QTest::newRow("keyboard grabbed before the first key")
            << 0 << 0 << "Nothing typed: another program has the keyboard";
        QTest::newRow("embedded window mid-run")
            << 1 << 3
            << "Typing stopped: the keys would reach another program's window inside the "
               "target after 3 of 12 characters";
        QTest::newRow("embedded window before the first key")
            << 1 << 0
            << "Nothing typed: the keys would reach another program's window inside the target";
        QTest::newRow("latched or locked modifier")
            << 2 << 0
            << "Nothing typed: a modifier key is latched or locked (Sticky Keys); press it "
               "again to release it, then run the snippet again";
    }

    void stops_before_keys_that_would_go_elsewhere() {
        QFETCH(int, kind);
        QFETCH(int, typed);
        QFETCH(QString, status);
        PasteFixture p;
        TavrelApp& app = *p.app;
        const auto n = static_cast<std::size_t>(typed);
        p.backend.on_type = [kind, n] {
            if (kind == 0)
                throw platform::KeyboardGrabbedError(n, 12);
            if (kind == 1)
                throw platform::EmbeddedWindowError(n, 12);
            throw platform::ModifiersLockedError();
        };
        app.paste("abcdefghijkl");
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
        QCOMPARE(app.tracker().target(), FOREIGN);
        QVERIFY(on_top(app));
    }

    void focus_moving_mid_run_stops_typing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        const QString stopped = QStringLiteral(
            "Typing stopped: the focus moved to another window after %1 of %2 "
            "characters");
        QTest::newRow("after one key") << "abcdef" << 1 << "a" << stopped.arg(1).arg(6);
        QTest::newRow("before the last key") << "abcdef" << 5 << "abcde" << stopped.arg(5).arg(6);
        // Counted as the keys go out: an emoji is one, CRLF is one Return.
        QTest::newRow("emoji and a line break")
            << QString::fromUtf8("🎫 ticket\r\nnext") << 9 << QString::fromUtf8("🎫 ticket\n")
            << stopped.arg(9).arg(13);
        QTest::newRow("before the first key") << "abcdef" << 0 << "" << NOTHING_TYPED;
    }

    void focus_moving_mid_run_stops_typing() {
        QFETCH(QString, text);
        QFETCH(int, after);
        QFETCH(QString, typed);
        QFETCH(QString, status);
        PasteFixture p;
        TavrelApp& app = *p.app;
        p.backend.focus_moves_after = static_cast<std::size_t>(after);
        app.paste(utf8(text));
        wait_for_typing(app);
        QVERIFY(p.typed_text() == to_u32(utf8(typed)));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
        QVERIFY(on_top(app));
    }

    void held_modifier_refuses() {
        PasteFixture p;
        TavrelApp& app = *p.app;
        p.backend.modifiers_held = true;
        app.paste("abc");
        wait_for_typing(app);
        QVERIFY(p.typed_text().empty());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again"));
        QCOMPARE(app.tracker().target(), FOREIGN);  // still the right window, once the keys are up
        QVERIFY(on_top(app));
    }

    void terminal_classes_are_refused_data() {
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("xterm") << QStringList{"xterm", "XTerm"} << true;
        QTest::newRow("gnome-terminal")
            << QStringList{"gnome-terminal-server", "Gnome-terminal"} << true;
        QTest::newRow("urxvt") << QStringList{"urxvt", "URxvt"} << true;
        QTest::newRow("any class naming a terminal")
            << QStringList{"io.elementary.terminal"} << true;
        // Wayland app ids (an XWayland window shows its X class there).
        for (const char* app_id : {"foot", "kitty", "Alacritty", "org.gnome.Terminal",
                                   "org.kde.konsole", "com.mitchellh.ghostty", "org.gnome.Ptyxis",
                                   "org.wezfurlong.wezterm", "com.example.MyTerminal"})
            QTest::newRow(app_id) << QStringList{app_id} << true;
        QTest::newRow("Windows console") << QStringList{"ConsoleWindowClass"} << true;
        QTest::newRow("Windows Terminal") << QStringList{"CASCADIA_HOSTING_WINDOW_CLASS"} << true;
        QTest::newRow("Ptyxis") << QStringList{"ptyxis", "Ptyxis"} << true;
        QTest::newRow("Ghostty") << QStringList{"ghostty", "com.mitchellh.ghostty"} << true;
        QTest::newRow("cool-retro-term") << QStringList{"cool-retro-term"} << true;
        QTest::newRow("mlterm") << QStringList{"mlterm", "mlterm"} << true;
        QTest::newRow("Eterm") << QStringList{"Eterm", "Eterm"} << true;
        QTest::newRow("aterm") << QStringList{"aterm", "XTerm"} << true;
        QTest::newRow("mrxvt") << QStringList{"mrxvt", "Mrxvt"} << true;
        QTest::newRow("roxterm") << QStringList{"roxterm", "Roxterm"} << true;
        // Wayland app ids, one class each.
        for (const char* id :
             {"foot", "kitty", "Alacritty", "org.gnome.Terminal", "org.kde.konsole",
              "com.mitchellh.ghostty", "org.gnome.Ptyxis", "org.wezfurlong.wezterm", "wezterm"})
            QTest::newRow(qPrintable(QStringLiteral("app id %1").arg(id)))
                << QStringList{id} << true;
        QTest::newRow("an editor") << QStringList{"gedit", "Gedit"} << false;
        QTest::newRow("a name that only contains one")
            << QStringList{"kittypics", "Footnotes"} << false;
        QTest::newRow("no class") << QStringList{} << false;
    }

    void terminal_classes_are_refused() {
        QFETCH(QStringList, classes);
        QFETCH(bool, blocked);
        PasteFixture p("user@host: ~");
        TavrelApp& app = *p.app;
        for (const QString& c : classes)
            p.backend.classes[FOREIGN].push_back(utf8(c));
        app.paste("rm -rf ~\n");
        wait_for_typing(app);
        if (blocked) {
            QVERIFY(p.backend.typed.empty());
            QCOMPARE(p.f.dialogs.calls.size(), 1u);
            const DialogCall& c = p.f.dialogs.calls[0];
            QCOMPARE(QStringList({c.kind, c.title, c.text}).join('|'),
                     QStringLiteral("warning|Paste Blocked|Pasting into 'user@host: ~' is "
                                    "blocked for safety."));
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Paste blocked for safety"));
        } else {
            QVERIFY(p.typed_text() == U"rm -rf ~\n");
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Pasted into user@host: ~"));
        }
    }

    // The real box, not the scripted one: a title with markup is shown as it is.
    void blocked_box_shows_a_title_with_markup_literally() {
        const QString title = QStringLiteral("<font size=6 color=red>Terminal</font>");
        PasteFixture p(utf8(title));
        TavrelApp& app = *p.app;
        QtDialogs real;
        app.set_dialogs(&real);
        QString seen_text;
        std::optional<Qt::TextFormat> seen_format;
        QTimer watcher;
        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen_text = box->text();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                seen_format = label->textFormat();
            box->accept();
        });
        watcher.start();
        app.paste("ls\n");
        wait_for_typing(app);
        watcher.stop();
        QCOMPARE(seen_text, QStringLiteral("Pasting into '%1' is blocked for safety.").arg(title));
        QCOMPARE(seen_format, std::optional<Qt::TextFormat>(Qt::PlainText));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Paste blocked for safety"));
        QVERIFY(p.backend.typed.empty());
    }

    void no_target_window() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "autopaste", "hello");
        wait_for_typing(app);
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
        QVERIFY(backend.typed.empty());
        QVERIFY(f.dialogs.calls.empty());
        // Copy only never needs one.
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "copyonly", "hello");
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    }

    // A system that cannot type at all (a Wayland compositor without a virtual keyboard) says
    // why, whatever the target: no question, no box, nothing brought forward; copying works.
    void typing_unavailable_says_why() {
        PasteFixture p(std::string("Windows PowerShell"));
        TavrelApp& app = *p.app;
        const std::string why = "Auto-paste is not available here. Copy Only snippets still work.";
        p.backend.unavailable_reason = why;
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "autopaste",
                               std::string(300, 'x'));
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QString::fromStdString(why));
        QVERIFY(p.f.dialogs.calls.empty());
        QVERIFY(p.backend.restored.empty());
        QVERIFY(p.backend.typed.empty());
        QVERIFY(on_top(app));
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "copyonly", "hello");
        wait_for_typing(app);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    }

    // A backend that cannot see held modifiers (Wayland) leaves the wait to the program's own
    // window, before the target comes forward: a Ctrl still down would turn letters into
    // shortcuts there.
    void held_modifiers_waited_for_where_the_backend_cannot_see_them_data() {
        QTest::addColumn<bool>("backend_sees");
        QTest::addColumn<int>("held_looks");  // looks that find a modifier held; -1: always
        QTest::addColumn<bool>("typed");
        QTest::addRow("backend sees them: not asked") << true << -1 << true;
        QTest::addRow("none held") << false << 0 << true;
        QTest::addRow("released during the wait") << false << 3 << true;
        QTest::addRow("still held: refused") << false << -1 << false;
    }

    void held_modifiers_waited_for_where_the_backend_cannot_see_them() {
        QFETCH(bool, backend_sees);
        QFETCH(int, held_looks);
        QFETCH(bool, typed);
        AppFixture f;
        int looks = 0;
        f.modifiers_held = [&] {
            ++looks;
            return held_looks < 0 || looks <= held_looks;
        };
        RecordingBackend backend;
        backend.sees_modifiers = backend_sees;
        TavrelApp& app = f.start(true, false, &backend);
        backend.titles[FOREIGN] = "Notes";
        backend.foreground = FOREIGN;
        app.tracker().track();
        backend.foreground = 0;
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "autopaste", "hello");
        wait_for_typing(app);
        if (backend_sees)
            QCOMPARE(looks, 0);
        else
            QVERIFY(looks >= 1);
        if (typed) {
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Pasted into Notes"));
            QCOMPARE(backend.restored, std::vector<RecordingBackend::Handle>{FOREIGN});
            QCOMPARE(backend.typed.size(), std::size_t{1});
        } else {
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again"));
            // Refused before the target was asked to come forward: no key, no restore.
            QVERIFY(backend.restored.empty());
            QVERIFY(backend.typed.empty());
            QVERIFY(on_top(app));
        }
    }

    void always_on_top_dropped_while_typing_data() {
        QTest::addColumn<bool>("always_on_top");
        QTest::addColumn<QString>("failure");  // empty: typing succeeds
        QTest::addColumn<QString>("status");
        for (bool top : {true, false}) {
            const char* t = top ? "on top" : "not on top";
            QTest::addRow("%s, success", t) << top << QString() << "Pasted into Notes";
            QTest::addRow("%s, error", t) << top << "typing failed: no keyboard"
                                          << "Paste error: typing failed: no keyboard";
            QTest::addRow("%s, fail-safe abort", t)
                << top << "aborted: pointer in a screen corner"
                << "Paste error: aborted: pointer in a screen corner";
        }
    }

    void always_on_top_dropped_while_typing() {
        QFETCH(bool, always_on_top);
        QFETCH(QString, failure);
        QFETCH(QString, status);
        PasteFixture p;
        TavrelApp& app = *p.app;
        edit_state(app, [&](AppState& s) { s.always_on_top = always_on_top; });
        app.placement().apply_topmost();
        std::optional<bool> top_while_typing;
        p.backend.on_type = [&] { top_while_typing = on_top(app); };
        if (!failure.isEmpty())
            p.backend.typing_error = utf8(failure);

        app.paste("abc");
        wait_for_typing(app);
        QCOMPARE(top_while_typing, std::optional<bool>(false));
        QCOMPARE(on_top(app), always_on_top);
        QVERIFY(app.window()->isVisible());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
    }

    void run_snippet_action_by_mode_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("status");
        QTest::newRow("copy only")
            << "copyonly"
            << "copied text" << false << "Copied to clipboard. Press Ctrl+V to paste.";
        QTest::newRow("copy only, empty text")
            << "copyonly"
            << "" << false << "Copied to clipboard. Press Ctrl+V to paste.";
        QTest::newRow("auto-paste") << "autopaste"
                                    << "typed text" << true << "Pasted into Notes";
        QTest::newRow("unknown mode pastes") << "sideways"
                                             << "typed text" << true << "Pasted into Notes";
    }

    void run_snippet_action_by_mode() {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(QString, status);
        PasteFixture p;
        TavrelApp& app = *p.app;
        QApplication::clipboard()->setText(QStringLiteral("before"));
        app.run_snippet_action(utf8(QStringLiteral("✉️ Emails")), utf8(mode), utf8(text));
        wait_for_typing(app);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
        QCOMPARE(p.backend.typed.size(), typed ? 1u : 0u);
        QCOMPARE(QApplication::clipboard()->text(), typed ? QStringLiteral("before") : text);
    }

    void clipboard_keeps_credentials_out_of_histories_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("secret");
        QTest::newRow("credentials") << QStringLiteral("🔐 Credentials") << true;
        QTest::newRow("tickets") << QStringLiteral("🎫 Tickets") << false;
        QTest::newRow("a look-alike name") << QStringLiteral("🔐 credentials") << false;
    }

    void clipboard_keeps_credentials_out_of_histories() {
        QFETCH(QString, category);
        QFETCH(bool, secret);
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        app.run_snippet_action(utf8(category), "copyonly", "s3cret line\nsecond");
        wait_for_typing(app);

        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), QStringLiteral("s3cret line\nsecond"));
        const QStringList formats = mime->formats();
        // Offered under the Windows format names themselves (the Windows tree reads them back
        // from the system clipboard).
        for (const char* name : {"ExcludeClipboardContentFromMonitorProcessing",
                                 "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
            QCOMPARE(formats.contains(QLatin1String(name)), secret);
            if (secret)
                QCOMPARE(mime->data(QLatin1String(name)), QByteArray(4, '\0'));
        }
        QCOMPARE(formats.contains(QStringLiteral("x-kde-passwordManagerHint")), secret);
        if (secret)
            QCOMPARE(mime->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

        // An ordinary copy afterwards leaves no marker behind.
        app.copy_to_clipboard("plain");
        QCOMPARE(QApplication::clipboard()->mimeData()->formats(),
                 QStringList({QStringLiteral("text/plain")}));
    }

    void click_on_a_board_row_types_into_the_target() {
        PasteFixture p;
        TavrelApp& app = *p.app;
        BoardView* view = board(app, 0);
        const Json& snippets = category_snippets(app.document().data()[0]);
        QVERIFY(!snippets.empty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(0).center());
        wait_for_typing(app);
        QCOMPARE(p.backend.typed.size(), 1u);
        QVERIFY(p.backend.typed[0].text == to_u32(snippet_text(snippets[0])));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Pasted into Notes"));
    }

    // A mouse click on a typing snippet waits out the double-click interval; whatever changes
    // in that time that could make it type something else gives it up, and a key runs at once.
    void held_click_runs_only_what_was_clicked_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("typed_at_once");
        QTest::addColumn<int>("typed_after");
        QTest::newRow("nothing: typed after the wait") << "nothing" << 0 << 1;
        QTest::newRow("the snippet edited") << "edited" << 0 << 0;
        QTest::newRow("the snippet archived") << "archived" << 0 << 0;
        QTest::newRow("the snippet moved") << "moved" << 0 << 0;
        QTest::newRow("another tab") << "tab" << 0 << 0;
        QTest::newRow("Enter on the board runs once, at once") << "key" << 1 << 1;
    }

    void held_click_runs_only_what_was_clicked() {
        QFETCH(QString, during);
        QFETCH(int, typed_at_once);
        QFETCH(int, typed_after);
        AppFixture f;
        constexpr int WAIT_MS = 150;
        f.double_click_ms = [] { return WAIT_MS; };
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        backend.titles[FOREIGN] = "Notes";
        backend.foreground = FOREIGN;
        app.tracker().track();
        backend.foreground = 0;
        BoardView* view = board(app, 0);
        const std::string first = snippet_text(category_snippets(app.document().data()[0])[0]);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(0).center());
        QVERIFY(backend.typed.empty());
        if (during == "edited") {
            SnippetEdit edit = *snippet_edit_at(app.document().data(), 0, 0);
            edit.text = "changed meanwhile";
            QVERIFY(app.document().apply_snippet_edit(edit));
        } else if (during == "archived") {
            QVERIFY(app.document().archive_snippet(0, 0));
        } else if (during == "moved") {
            QVERIFY(app.document().reorder_snippet(0, 0, 0, 2));
        } else if (during == "tab") {
            app.jump_to_tab(1);
            QCoreApplication::processEvents();
        } else if (during == "key") {
            view->setCurrentIndex(
                view->board_model()->index(view->board_model()->row_of_snippet(0)));
            QTest::keyClick(view, Qt::Key_Return);
            // Started at once, without the wait of a click; the keys go out as the loop turns.
            QVERIFY(app.paster().is_running() || !backend.typed.empty());
            wait_for_typing(app);
        }
        QCOMPARE(static_cast<int>(backend.typed.size()), typed_at_once);
        QTest::qWait(WAIT_MS * 3);
        QCOMPARE(static_cast<int>(backend.typed.size()), typed_after);
        for (const auto& run : backend.typed)
            QVERIFY(run.text == to_u32(first));
    }

    void ctrl_alt_escape_saves_and_closes() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        app.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        const int saves = f.clock_calls;
        QTest::keyClick(app.window(), Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f.clock_calls, saves + 1);
        QVERIFY(!app.window()->isVisible());
    }
};

QTEST_MAIN(TestSnippetActions)
#include "test_snippet_actions.moc"
