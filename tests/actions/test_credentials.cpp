/*
 * Exercises the credentials lock inside a whole running application, from the stored PIN to the
 * board, the menu and the clipboard. A test typically writes a configuration, starts the
 * application through AppFixture, queues answers for the scripted dialogs and then triggers an
 * action. The outcome is read back from the recorded dialog calls, the status text, the lock state
 * and the saved file. The order matters: configuration and held timers must be in place before
 * start(), and answers must be queued before the action that asks for them.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "app/app_fixture.h"
#include "model/pin.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "support/data_helpers.h"
#include "support/recording_backend.h"
#include "views/board.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Stands for a cancelled dialog in the answer lists. It has to differ from an empty string,
// because pressing OK with nothing typed is an answer of its own and leads to other dialogs.
const QString CANCEL = QStringLiteral("<cancel>");
// Follows from the order of the categories in config_bytes(), where credentials come third.
// Reordering them there means changing this index too.
constexpr int CRED_TAB = 2;

// The PIN is taken as Json and not as a string so that a test can also store a bare number, as the
// legacy PIN test does with 2468. The credentials category is copy-only and holds the text
// "hunter2", which the click test expects on the clipboard.
QByteArray config_bytes(const Json& pin, bool unlock_on_start = false) {
    Json cats =
        Json::array({make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL,
                                   Json::array({make_snippet("Ticket", "ticket text")})),
                     make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_MANUAL,
                                   Json::array({make_snippet("Mail", "mail text")})),
                     make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                   Json::array({make_snippet("Server", "hunter2")}))});
    // Each inner pair begins with a string, so the outer braces build a JSON object and not an
    // array.
    return QByteArray::fromStdString(Json{
        {"categories", cats},
        {"credentials_pin", pin},
        {"unlock_credentials_on_start",
         unlock_on_start}}.dump());
}

// Appends to what is already waiting, so an answer left unused by one step would be handed to the
// next prompt. Only the CANCEL marker becomes nullopt; an empty string stays a typed entry.
void queue(ScriptedDialogs& d, const QStringList& answers) {
    for (const QString& a : answers)
        d.text_answers.push_back(a == CANCEL ? std::nullopt : std::optional<QString>(a));
}

// "kind|title|text" of every dialog call; every text prompt must be masked and owned by the
// main window.
QStringList calls(const AppFixture& f) {
    QStringList out;
    for (const DialogCall& c : f.dialogs.calls) {
        out << QStringList({c.kind, c.title, c.text}).join('|');
        // The mark is added to the text instead of being asserted here. The caller's comparison
        // with the expected list then fails and shows which dialog was wrong, and this helper can
        // still return a value, which the QtTest macros do not allow.
        if (c.kind == "text" && !c.masked)
            out.last() += QStringLiteral(" (NOT MASKED)");
        // Checked for message boxes as well as for prompts, since a box with the wrong owner could
        // end up behind the main window.
        if (c.owner != static_cast<QWidget*>(f.app->window()))
            out.last() += QStringLiteral(" (WRONG OWNER)");
    }
    return out;
}

// The expected strings follow the format of calls(), so a change of wording, title or kind in the
// application has to be repeated here.
const QString UNLOCK_PROMPT = QStringLiteral("text|Unlock Credentials|Enter Credentials PIN:");
const QString WRONG_PIN_BOX =
    QStringLiteral("error|Incorrect PIN|The PIN you entered is incorrect.");

// Finds the button by its visible text and returns null when there is none, so callers verify the
// pointer before they click. Look the button up again after the lock has changed; a pointer kept
// from before may belong to a deleted banner.
QPushButton* banner_button(TavrelApp& app, const QString& text) {
    for (auto* b : board(app, CRED_TAB)->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The banner is the first row of the credentials board's model, ahead of the snippets.
QString banner_text(TavrelApp& app) {
    return board_model(app, CRED_TAB)->row(0).text;
}

// Top-level widgets come in no promised order, so the second window is found by skipping the one
// already known.
QWidget* reveal_window(const QWidget* skip = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != skip && w->windowTitle() == "Credentials Reveal" && w->isVisible())
            return w;
    return nullptr;
}

// Counts hidden windows as well, unlike reveal_window(). A window that was closed but not deleted
// would still be counted, so a lower number proves the deletion.
int reveal_windows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "Credentials Reveal")
            ++n;
    return n;
}

}  // namespace

// QtTest runs the private slots one by one and feeds a slot from the rows of its namesake ending
// in _data. Every test builds its own AppFixture, so neither lock state nor PIN carries over, but
// the clipboard belongs to the whole process and must be set before it is compared.
class TestCredentials : public QObject {
    Q_OBJECT
  private slots:
    void guard_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("pin_set");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("answer");  // empty list entry = nothing asked
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("status");  // empty: unchanged
        QTest::addColumn<bool>("unlocked_after");

        const QString cred = qs(CREDENTIALS_NAME);
        // The PIN is set and the lock closed here, so only the category name explains the pass.
        // The lock must also stay closed afterwards.
        QTest::newRow("other category") << qs(TICKETS_NAME) << true << false << QString() << true
                                        << QStringList() << QString() << false;
        // The guard compares the name exactly: a lower-case letter is enough to make it an
        // ordinary category.
        QTest::newRow("look-alike name")
            << QStringLiteral("🔐 credentials") << true << false << QString() << true
            << QStringList() << QString() << false;
        // Access without a PIN is granted without opening the lock, so is_open() stays false
        // although the call passes.
        QTest::newRow("no PIN") << cred << false << false << QString() << true << QStringList()
                                << QString() << false;
        QTest::newRow("open lock")
            << cred << true << true << QString() << true << QStringList() << QString() << true;
        QTest::newRow("correct PIN")
            << cred << true << false << "1234" << true << QStringList{UNLOCK_PROMPT}
            << "Credentials unlocked" << true;
        QTest::newRow("wrong PIN")
            << cred << true << false << "4321" << false << QStringList{UNLOCK_PROMPT, WRONG_PIN_BOX}
            << "Incorrect Credentials PIN" << false;
        // An empty entry counts as a wrong PIN and brings up the error box, while cancelling ends
        // quietly after the prompt.
        QTest::newRow("OK with nothing typed")
            << cred << true << false << "" << false << QStringList{UNLOCK_PROMPT, WRONG_PIN_BOX}
            << "Incorrect Credentials PIN" << false;
        // The entry is compared as typed. Only a new PIN is trimmed, when it is set.
        QTest::newRow("entry is not trimmed")
            << cred << true << false << " 1234" << false
            << QStringList{UNLOCK_PROMPT, WRONG_PIN_BOX} << "Incorrect Credentials PIN" << false;
        QTest::newRow("cancelled")
            << cred << true << false << CANCEL << false << QStringList{UNLOCK_PROMPT}
            << "Credentials unlock cancelled" << false;
    }

    void guard() {
        QFETCH(QString, category);
        QFETCH(bool, pin_set);
        QFETCH(bool, unlocked);
        QFETCH(QString, answer);
        QFETCH(bool, passes);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, status);
        QFETCH(bool, unlocked_after);

        AppFixture f;
        f.write_config(config_bytes(pin_set ? make_pin_verifier("1234") : ""));
        TavrelApp& app = f.start();
        // Puts the lock into its starting state directly, without a prompt that would show up in
        // the recorded calls.
        app.credentials().set_open(unlocked);
        // Set after start() and set_open(), so that a text left by either cannot be mistaken for
        // the result of ensure_access().
        app.set_status(QStringLiteral("before"));
        // Tells null from empty: QString() queues nothing, while the "" of the "OK with nothing
        // typed" row is queued as an entry.
        if (!answer.isNull())
            queue(f.dialogs, {answer});

        QCOMPARE(app.credentials().ensure_access(utf8(category)), passes);
        QCOMPARE(calls(f), dialogs);
        QCOMPARE(app.status_text(), status.isEmpty() ? QStringLiteral("before") : status);
        QCOMPARE(app.credentials().is_open(), unlocked_after);
    }

    // Follows one snippet through cancel, wrong PIN, right PIN and a change of tab, using real
    // mouse clicks on the board.
    void locked_snippet_runs_only_after_the_pin() {
        AppFixture f;
        RecordingBackend backend;
        f.write_config(config_bytes(make_pin_verifier("1234")));
        TavrelApp& app = f.start(true, false, &backend);
        app.jump_to_tab(CRED_TAB);
        BoardView* view = board(app, CRED_TAB);
        QCOMPARE(banner_text(app),
                 QStringLiteral("🔐 Locked - Click Unlock or click a snippet and enter PIN"));
        // The rectangle is asked for anew at every click, because the banner above the snippets
        // changes with the lock and may move them.
        auto click = [&] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->snippet_button_rect(0).center());
        };
        // A known text makes it visible if one of the refused clicks copies something after all.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // One answer for each of the two clicks: the first prompt is cancelled, the second gets a
        // wrong PIN. That gives three dialogs, as only the wrong PIN adds an error box.
        queue(f.dialogs, {CANCEL, "0000"});
        click();
        click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(calls(f), (QStringList{UNLOCK_PROMPT, UNLOCK_PROMPT, WRONG_PIN_BOX}));

        // The recorded calls pile up, so they are cleared to let the next comparison start from
        // nothing.
        f.dialogs.calls.clear();
        queue(f.dialogs, {"1234"});
        click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hunter2"));
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
        QCOMPARE(app.status_text(), QStringLiteral("Copied to clipboard (cleared in 30 s)"));
        QCOMPARE(banner_text(app), QStringLiteral("🔐 Credentials - Preview hidden for safety"));
        click();  // the lock stays open on this tab
        // Two clicks but a single prompt: the second click found the lock open.
        QCOMPARE(calls(f), QStringList{UNLOCK_PROMPT});

        // Away and back closes it again.
        app.jump_to_tab(0);
        app.jump_to_tab(CRED_TAB);
        // The cancelled answer serves the prompt that returns once the tab has been left. The list
        // below holds two prompts, the one answered with 1234 and this one.
        queue(f.dialogs, {CANCEL});
        click();
        QCOMPARE(calls(f), (QStringList{UNLOCK_PROMPT, UNLOCK_PROMPT}));
        // A copy-only category must not type into another window, whether the lock was open or
        // closed.
        QVERIFY(backend.typed.empty());
    }

    // Each row gives the entries in the order they are asked for: the current PIN if one is set,
    // the new PIN, then its confirmation. A blank new PIN skips the confirmation.
    void set_pin_data() {
        QTest::addColumn<QString>("initial");  // the PIN set before; empty: none
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("dialogs");
        // An empty value means the PIN was removed, which is an update, so "<same>" is needed for
        // the rows where nothing may change.
        QTest::addColumn<QString>(
            "pin_after");  // "<same>", "" for none, or the PIN that must match
        QTest::addColumn<bool>("updated");

        const QString current = QStringLiteral("text|Current PIN|Enter current Credentials PIN:");
        const QString ask_new = QStringLiteral(
            "text|Set Credentials PIN|Enter new Credentials PIN.\nLeave blank to remove it.");
        const QString confirm =
            QStringLiteral("text|Confirm Credentials PIN|Re-enter new Credentials PIN:");
        const QString mismatch = QStringLiteral("error|PIN Mismatch|The PINs did not match.");
        const QString wrong_current =
            QStringLiteral("error|Incorrect PIN|Current PIN is incorrect.");
        const QString same = QStringLiteral("<same>");

        QTest::newRow("set") << "" << QStringList{"5678", "5678"} << QStringList{ask_new, confirm}
                             << "5678" << true;
        QTest::newRow("set, blanks trimmed") << "" << QStringList{"  5678 ", "5678"}
                                             << QStringList{ask_new, confirm} << "5678" << true;
        // Only the first entry is trimmed. "  5678 " becomes "5678" and is then compared with "
        // 5678 " as typed, which is a mismatch.
        QTest::newRow("confirmation not trimmed")
            << "" << QStringList{"  5678 ", "  5678 "} << QStringList{ask_new, confirm, mismatch}
            << same << false;
        QTest::newRow("mismatch") << "" << QStringList{"5678", "5679"}
                                  << QStringList{ask_new, confirm, mismatch} << same << false;
        QTest::newRow("new cancelled")
            << "" << QStringList{CANCEL} << QStringList{ask_new} << same << false;
        QTest::newRow("confirmation cancelled")
            << "" << QStringList{"5678", CANCEL} << QStringList{ask_new, confirm} << same << false;
        // Leaving it blank when there was no PIN still counts as an update: it is saved and
        // reported like any other.
        QTest::newRow("blank while none set")
            << "" << QStringList{""} << QStringList{ask_new} << "" << true;
        QTest::newRow("only blanks")
            << "" << QStringList{"  \t"} << QStringList{ask_new} << "" << true;
        QTest::newRow("change") << "1234" << QStringList{"1234", "9999", "9999"}
                                << QStringList{current, ask_new, confirm} << "9999" << true;
        QTest::newRow("remove") << "1234" << QStringList{"1234", ""}
                                << QStringList{current, ask_new} << "" << true;
        QTest::newRow("wrong current") << "1234" << QStringList{"0000"}
                                       << QStringList{current, wrong_current} << same << false;
        // The current PIN is compared as typed, just as when unlocking, so "1234 " fails.
        QTest::newRow("current not trimmed")
            << "1234" << QStringList{"1234 "} << QStringList{current, wrong_current} << same
            << false;
        QTest::newRow("current cancelled")
            << "1234" << QStringList{CANCEL} << QStringList{current} << same << false;
        QTest::newRow("unicode PIN")
            << "" << QStringList{"äß🔑", "äß🔑"} << QStringList{ask_new, confirm} << "äß🔑" << true;
    }

    void set_pin() {
        QFETCH(QString, initial);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, pin_after);
        QFETCH(bool, updated);

        AppFixture f;
        f.write_config(config_bytes(initial.isEmpty() ? "" : make_pin_verifier(utf8(initial))));
        TavrelApp& app = f.start();
        app.jump_to_tab(CRED_TAB);
        app.credentials().set_open(true);  // the current PIN is asked for even while open
        app.set_status(QStringLiteral("before"));
        const std::string pin_before = app.document().credentials_pin();
        // The fixture's clock counter serves as a count of saves: it must stay put when nothing
        // changed and rise by exactly one after an update.
        const int saves = f.clock_calls;
        queue(f.dialogs, answers);

        app.credentials().change_pin();

        QCOMPARE(calls(f), dialogs);
        // No answer may be left over, which would mean that a prompt the row expects was not
        // shown.
        QVERIFY(f.dialogs.text_answers.empty());
        // A refused or cancelled change leaves everything alone: the PIN, the open lock, the
        // status text and the file.
        if (!updated) {
            QCOMPARE(app.document().credentials_pin(), pin_before);
            QVERIFY(app.credentials().is_open());
            QCOMPARE(app.status_text(), QStringLiteral("before"));
            QCOMPARE(f.clock_calls, saves);
            return;
        }
        QCOMPARE(app.status_text(), QStringLiteral("Credentials PIN updated"));
        // A successful change closes the lock even when the PIN was removed, so a new PIN is
        // needed from the next access on.
        QVERIFY(!app.credentials().is_open());
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(f.saved()["credentials_pin"].get<std::string>(), app.document().credentials_pin());
        // Without a PIN the banner does not say "Locked" although is_open() is false. The return
        // also keeps the empty PIN away from the file search below, since an empty text is found
        // in any content.
        if (pin_after.isEmpty()) {
            QCOMPARE(app.document().credentials_pin(), std::string());
            QCOMPARE(banner_text(app), QStringLiteral("🔐 Credentials - Preview hidden for safety"));
            return;
        }
        QVERIFY(is_pin_verifier(app.document().credentials_pin()));
        QVERIFY(app.document().credentials_pin() != pin_before);
        QVERIFY(pin_matches(app.document().credentials_pin(), utf8(pin_after)));
        if (!initial.isEmpty())
            QVERIFY(!pin_matches(app.document().credentials_pin(), utf8(initial)));
        // The last answer is the confirmation, so the one before it is the new PIN as typed. For
        // "change" that is index 1 of three, "9999", and "9999 " must not match. Rows that get
        // this far have at least two answers.
        QVERIFY(!pin_matches(app.document().credentials_pin(),
                             utf8(answers.at(answers.size() - 2)) + " "));
        // Searches the raw bytes and not just the PIN field, so the plain PIN may not turn up
        // anywhere in the file.
        QFile file(f.config_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(pin_after.toUtf8()));
        QCOMPARE(banner_text(app),
                 QStringLiteral("🔐 Locked - Click Unlock or click a snippet and enter PIN"));
    }

    // The same PIN stored once as text and once as a number; both must be read as "2468".
    void legacy_plain_pin_is_upgraded_and_still_unlocks_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("text") << config_bytes("2468");
        QTest::newRow("number") << config_bytes(2468);
    }

    void legacy_plain_pin_is_upgraded_and_still_unlocks() {
        QFETCH(QByteArray, stored);
        AppFixture f;
        f.write_config(stored);
        // Leaves start-up unfinished, so the PIN can be seen in its plain form before the first
        // save turns it into a verifier.
        TavrelApp& app = f.start(false);
        QCOMPARE(app.document().credentials_pin(), std::string("2468"));
        // The first answer opens the lock, the second is off by one digit and must fail, so the
        // upgrade has not made the check accept just anything.
        queue(f.dialogs, {"2468", "2469"});
        QVERIFY(app.credentials().prompt_unlock());
        app.credentials().set_open(false);
        QVERIFY(!app.credentials().prompt_unlock());

        f.finish_startup();  // start-up saves once
        const std::string saved = f.saved()["credentials_pin"].get<std::string>();
        QVERIFY(is_pin_verifier(saved));
        QCOMPARE(app.document().credentials_pin(), saved);

        // The file from that save starts the next run with the same PIN.
        AppFixture g;
        g.write_config(QByteArray::fromStdString(f.saved().dump()));
        TavrelApp& again = g.start();
        queue(g.dialogs, {"2468"});
        QVERIFY(again.credentials().ensure_access(std::string(CREDENTIALS_NAME)));
    }

    void lock_button_toggles_data() {
        QTest::addColumn<bool>("pin_set");
        QTest::newRow("no PIN") << false;
        QTest::newRow("PIN") << true;
    }

    void lock_button_toggles() {
        QFETCH(bool, pin_set);
        AppFixture f;
        f.write_config(config_bytes(pin_set ? make_pin_verifier("1234") : ""));
        TavrelApp& app = f.start();
        app.jump_to_tab(CRED_TAB);

        // Without a PIN the button opens the lock at once, so an answer would never be used.
        if (pin_set)
            queue(f.dialogs, {"1234"});
        QPushButton* unlock = banner_button(app, QStringLiteral("Unlock"));
        QVERIFY(unlock);
        QTest::mouseClick(unlock, Qt::LeftButton);
        QVERIFY(app.credentials().is_open());
        QCOMPARE(app.status_text(), QStringLiteral("Credentials unlocked"));
        QCOMPARE(calls(f), pin_set ? QStringList{UNLOCK_PROMPT} : QStringList());
        // Objects released with deleteLater() stay alive until their event is delivered, and no
        // event loop runs here to do that. Without this the old banner's button could still be
        // found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QPushButton* lock = banner_button(app, QStringLiteral("Lock"));
        QVERIFY(lock);
        QVERIFY(!banner_button(app, QStringLiteral("Unlock")));
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(!app.credentials().is_open());
        QCOMPARE(app.status_text(), QStringLiteral("Credentials locked"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(banner_button(app, QStringLiteral("Unlock")));
        // Locking must not move the user to another tab.
        QCOMPARE(app.get_current_tab_index(), CRED_TAB);
    }

    void unlock_at_startup_option() {
        AppFixture f;
        TavrelApp& app = f.start();
        // Reads the menu entry anew on every call, so the test sees the text as it is after each
        // toggle. An empty string means that the entry was not found.
        auto entry = [&] {
            for (QAction* a : widget<QMenu>(app, "more_menu")->actions())
                if (a->text().startsWith("Unlock Credentials at Startup"))
                    return a->text();
            return QString();
        };
        QCOMPARE(entry(), QStringLiteral("Unlock Credentials at Startup: Off"));
        // Each of the two toggles has to save once, hence the saves + 2 at the end.
        const int saves = f.clock_calls;
        app.credentials().toggle_unlock_on_start();
        QCOMPARE(entry(), QStringLiteral("Unlock Credentials at Startup: On"));
        QCOMPARE(f.saved()["unlock_credentials_on_start"], Json(true));
        QCOMPARE(app.status_text(), QStringLiteral("Credentials startup unlock setting updated"));
        app.credentials().toggle_unlock_on_start();
        QCOMPARE(entry(), QStringLiteral("Unlock Credentials at Startup: Off"));
        QCOMPARE(f.saved()["unlock_credentials_on_start"], Json(false));
        QCOMPARE(f.clock_calls, saves + 2);
    }

    void startup_prompt_data() {
        QTest::addColumn<bool>("pin_set");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("asks");
        QTest::newRow("PIN and option") << true << true << true;
        QTest::newRow("option without PIN") << false << true << false;
        QTest::newRow("PIN without option") << true << false << false;
    }

    void startup_prompt() {
        QFETCH(bool, pin_set);
        QFETCH(bool, option);
        QFETCH(bool, asks);
        AppFixture f;
        // Has to come before start(), which is when the timer for the prompt is set.
        f.hold_timers();
        f.write_config(config_bytes(pin_set ? make_pin_verifier("1234") : "", option));
        // Queued for every row, even those that must not ask. If a prompt came up there by
        // mistake, it would be answered and the lock would open, which the last check would
        // notice.
        queue(f.dialogs, {"1234"});
        TavrelApp& app = f.start();
        // Asked a moment after the window is up, not while it is being shown.
        QVERIFY(f.dialogs.calls.empty());
        QCOMPARE(f.held_delays(), asks ? QList<int>{300} : QList<int>());
        f.fire_held(300);
        QCOMPARE(calls(f), asks ? QStringList{UNLOCK_PROMPT} : QStringList());
        QCOMPARE(app.credentials().is_open(), asks);
    }

    void reveal_window_shows_and_closes_itself() {
        AppFixture f;
        // With the timers held, the windows stay open for as long as the checks take.
        f.hold_timers();
        RecordingBackend backend;
        TavrelApp& app = f.start(true, false, &backend);
        app.credentials().reveal("hunter2 is the password");
        QWidget* first = reveal_window();
        QVERIFY(first);
        app.credentials().reveal("second");
        QWidget* second = reveal_window(first);
        QVERIFY(second);
        QCOMPARE(reveal_windows(), 2);

        QCOMPARE(first->size(), QSize(500, 220));
        QVERIFY(first->isWindow());
        QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(first->parentWidget(), static_cast<QWidget*>(app.window()));
        // Not modal, so the application can still be used while the text is shown.
        QVERIFY(!first->isModal());
        auto* label = first->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Revealed for 5 seconds"));
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSize(), 11);
        auto* box = first->findChild<QPlainTextEdit*>();
        QVERIFY(box);
        QCOMPARE(box->toPlainText(), QStringLiteral("hunter2 is the password"));
        QVERIFY(box->isReadOnly());
        QVERIFY(box->lineWrapMode() == QPlainTextEdit::WidgetWidth);

        // A window of ours is never the target.
        backend.foreground = static_cast<RecordingBackend::Handle>(first->winId());
        app.tracker().track();
        QCOMPARE(app.tracker().target(), 0u);

        // Closing one early is harmless; the other goes by itself after five seconds.
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reveal_windows(), 1);
        // Both timers are still listed although one window is gone. Firing them must therefore
        // cope with a timer whose window no longer exists.
        QCOMPARE(f.held_delays(), (QList<int>{5000, 5000}));
        QVERIFY(reveal_window());
        f.fire_held(5000);  // the closed one's timer went with it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(reveal_windows(), 0);
    }
};

// Supplies main() with a QApplication, which widgets and clipboard need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCredentials)
#include "test_credentials.moc"
