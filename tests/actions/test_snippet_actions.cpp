#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include "app/app_fixture.h"
#include "app/board.h"
#include "app/main_window.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"
#include "support/recording_backend.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

constexpr RecordingBackend::Handle FOREIGN = 0x7000'0001;

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

bool on_top(TavrelApp& app) {
    return app.root->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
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
        app->track_active_window();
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
        QCOMPARE(app.last_hwnd, 0u);

        backend.foreground = app.root_hwnd;
        app.track_active_window();
        QCOMPARE(app.last_hwnd, 0u);

        backend.own.insert(0x6000'0001);  // e.g. a native file chooser of this process
        backend.foreground = 0x6000'0001;
        app.track_active_window();
        QCOMPARE(app.last_hwnd, 0u);

        // Qt windows of ours that the platform does not know about: a message box, a prompt.
        QWidget box;
        box.setWindowTitle(QStringLiteral("Question"));
        box.show();
        backend.foreground = static_cast<RecordingBackend::Handle>(box.winId());
        app.track_active_window();
        QCOMPARE(app.last_hwnd, 0u);

        backend.foreground = FOREIGN;
        app.track_active_window();
        QCOMPARE(app.last_hwnd, FOREIGN);

        // Turning to our own windows, or to none, keeps the remembered target.
        for (RecordingBackend::Handle h :
             {app.root_hwnd, static_cast<RecordingBackend::Handle>(box.winId()),
              RecordingBackend::Handle{0}}) {
            backend.foreground = h;
            app.track_active_window();
            QCOMPARE(app.last_hwnd, FOREIGN);
        }
    }

    void poll_rearms_itself_also_after_a_failure() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        backend.foreground_throws = true;
        const int before = backend.foreground_calls;
        QTRY_VERIFY_WITH_TIMEOUT(backend.foreground_calls >= before + 4, 2000);
        QVERIFY(app.poll_timer->isActive());
        QCOMPARE(app.poll_timer->interval(), 50);
        // The timer alone picks up a foreign foreground window.
        backend.foreground_throws = false;
        backend.foreground = FOREIGN + 1;
        QTRY_COMPARE_WITH_TIMEOUT(app.last_hwnd, FOREIGN + 1, 1000);
    }

    void foreground_notices_replace_the_fast_poll() {
        AppFixture f;
        RecordingBackend backend;
        backend.offers_foreground_notices = true;
        TavrelApp& app = f.start(true, false, &backend);
        QTRY_VERIFY_WITH_TIMEOUT(bool(backend.foreground_notify), 2000);  // at the first poll
        QCOMPARE(app.poll_timer->interval(), TARGET_WATCH_MS);
        // A notice is looked at right away, without waiting for the slow poll.
        backend.foreground = FOREIGN;
        backend.foreground_notify();
        QCOMPARE(app.last_hwnd, FOREIGN);
        QCOMPARE(app.poll_timer->interval(), TARGET_WATCH_MS);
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
        QCOMPARE(app.status_label->text(),
                 QStringLiteral("The target window runs as administrator; Tavrel cannot type "
                                "into it"));
        QVERIFY(p.backend.typed.empty());
        QCOMPARE(p.backend.restored.empty(), known_before);  // then not even brought forward
        QVERIFY(on_top(app));
    }

    void paste_text_cases_data() {
        QTest::addColumn<QString>("title");  // "<unreadable>" for a title that cannot be read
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
        QTest::newRow("unreadable title")
            << "<unreadable>"
            << "hi" << false << QString() << true << "Pasted into Unknown Window";
        QTest::newRow("empty text") << "Notes"
                                    << "" << false << QString() << true << "Pasted into Notes";
        QTest::newRow("title that looks like a format")
            << "%1 and %2"
            << "hi" << false << QString() << true << "Pasted into %1 and %2";
    }

    void paste_text_cases() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, confirm);
        QFETCH(QString, dialog);
        QFETCH(bool, types);
        QFETCH(QString, status);

        PasteFixture p(title == "<unreadable>" ? std::nullopt
                                               : std::optional<std::string>(utf8(title)));
        TavrelApp& app = *p.app;
        p.f.dialogs.yes_no_answers.push_back(confirm);
        app.paste(utf8(text));

        QCOMPARE(app.status_label->text(), status);
        if (dialog.isEmpty()) {
            QVERIFY(p.f.dialogs.calls.empty());
        } else {
            QCOMPARE(p.f.dialogs.calls.size(), 1u);
            const DialogCall& c = p.f.dialogs.calls[0];
            QCOMPARE(QStringList({c.kind, c.title, c.text}).join('|'), dialog);
            QCOMPARE(c.owner, static_cast<QWidget*>(app.root));
        }
        if (types) {
            QCOMPARE(p.backend.typed.size(), 1u);
            const auto& t = p.backend.typed[0];
            QVERIFY(t.text == to_u32(utf8(text)));
            QCOMPARE(t.focused, FOREIGN);  // brought forward before the first key
            QCOMPARE(t.interval, std::chrono::milliseconds(5));
            QVERIFY(t.at - p.backend.restored_at >= std::chrono::milliseconds(80));
        } else {
            QVERIFY(p.backend.typed.empty());
            QVERIFY(p.backend.restored.empty());
        }
        QVERIFY(on_top(app));
        QVERIFY(app.root->isVisible());
    }

    void no_target_window() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "autopaste", "hello");
        QCOMPARE(app.status_label->text(), QStringLiteral("No target window found"));
        QVERIFY(backend.typed.empty());
        QVERIFY(f.dialogs.calls.empty());
        // Copy only never needs one.
        app.run_snippet_action(utf8(QStringLiteral("🎫 Tickets")), "copyonly", "hello");
        QCOMPARE(app.status_label->text(),
                 QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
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
        app.always_on_top = always_on_top;
        app.apply_topmost();
        std::optional<bool> top_while_typing;
        p.backend.on_type = [&] { top_while_typing = on_top(app); };
        if (!failure.isEmpty())
            p.backend.typing_error = utf8(failure);

        app.paste("abc");
        QCOMPARE(top_while_typing, std::optional<bool>(false));
        QCOMPARE(on_top(app), always_on_top);
        QVERIFY(app.root->isVisible());
        QCOMPARE(app.status_label->text(), status);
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
        QCOMPARE(app.status_label->text(), status);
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

        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), QStringLiteral("s3cret line\nsecond"));
        const QStringList formats = mime->formats();
        const QString win = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"");
        for (const char* name : {"ExcludeClipboardContentFromMonitorProcessing",
                                 "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
            QCOMPARE(formats.contains(win.arg(QLatin1String(name))), secret);
            if (secret)
                QCOMPARE(mime->data(win.arg(QLatin1String(name))), QByteArray(4, '\0'));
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
        BoardView* view = app.scroll_canvases[0];
        const Json& snippets = category_snippets(app.data[0]);
        QVERIFY(!snippets.empty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(0).center());
        QCOMPARE(p.backend.typed.size(), 1u);
        QVERIFY(p.backend.typed[0].text == to_u32(snippet_text(snippets[0])));
        QCOMPARE(app.status_label->text(), QStringLiteral("Pasted into Notes"));
    }

    void ctrl_alt_escape_saves_and_closes() {
        AppFixture f;
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        app.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.root));
        const int saves = f.clock_calls;
        QTest::keyClick(app.root, Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f.clock_calls, saves + 1);
        QVERIFY(!app.root->isVisible());
    }
};

QTEST_MAIN(TestSnippetActions)
#include "test_snippet_actions.moc"
