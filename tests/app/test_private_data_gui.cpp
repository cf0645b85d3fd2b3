// Credentials stay secret through the window: the whole-configuration exports ask for the PIN,
// files found readable by others are tightened at start, a locked category's texts answer no
// search and no duplicate question, a copied credential leaves the clipboard again, the lock
// closes when the window goes away, and wrong PINs make the next attempt wait.

#include <sodium.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QtTest>

#include "actions/actions_rules.h"
#include "editing_fixture.h"
#include "model/pin.h"
#include "support/verifier_count.h"
#include "views/board.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Marks a dismissed dialog in the test tables, whose QString columns have no room for "no answer".
// queue_pin() turns it into an empty optional.
const QString CANCEL = QStringLiteral("<cancel>");
// Written in the form that calls() builds, kind, title and text joined by bars, so the two can be
// compared directly.
const QString UNLOCK_PROMPT = QStringLiteral("text|Unlock Credentials|Enter Credentials PIN:");
const std::string PIN = "1234";

// Gives the permission bits as four octal digits. The mask drops the file type, so a regular
// file's 0100600 becomes 0600 and is printed as "0600". A failed stat() gives "missing", which
// makes a comparison fail with a readable reason.
QString mode_of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0%1").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

// Flattens the recorded dialogs, oldest first, so that a single comparison checks which ones
// appeared, their order and their wording.
QStringList calls(const AppFixture& f) {
    QStringList out;
    for (const DialogCall& c : f.dialogs.calls)
        out << QStringList({c.kind, c.title, c.text}).join('|');
    return out;
}

// Adds the answer at the end of the fixture's queue of text answers. An answer that no dialog asks
// for stays there, so a test making several attempts has to clear it.
void queue_pin(AppFixture& f, const QString& answer) {
    f.dialogs.text_answers.push_back(answer == CANCEL ? std::nullopt
                                                      : std::optional<QString>(answer));
}

// Tickets with a snippet whose text holds "hunter2", and Credentials with "Server"/"hunter2".
QByteArray config(bool pin, bool credentials = true, Json extra = Json::object()) {
    // Tickets comes first, and tests rely on it being category 0. Its text shares "hunter2" with
    // the credential, so a search can show that only the locked category holds back.
    Json tickets = make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL,
                                 Json::array({make_snippet("Note", "hunter2 season")}));
    Json cred = make_category(
        std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
        credentials ? Json::array({make_snippet("Server", "hunter2")}) : Json::array());
    // This overwrites a credentials_pin given in extra. Tests that bring their own stored value
    // therefore pass false for pin.
    if (pin)
        extra["credentials_pin"] = make_pin_verifier(PIN);
    return config_with(Json::array({tickets, cred}), std::move(extra));
}

int shown_snippets(TavrelApp& app, int ci) {
    int n = 0;
    BoardModel* m = board_model(app, ci);
    // Counts snippet rows only, adding each comparison as 0 or 1, so rows of other kinds on the
    // board do not change the result.
    for (int r = 0; r < m->rowCount(); ++r)
        n += m->row(r).kind == RowKind::Snippet;
    return n;
}

// Started on the Credentials tab, with the lock opened by the PIN when asked to.
TavrelApp& start_on_credentials(AppFixture& f, bool pin, bool unlocked) {
    f.write_config(config(pin));
    TavrelApp& app = f.start();
    app.jump_to_tab(category_index(app, CREDENTIALS_NAME));
    // Lets events posted by the change of tab run before the lock is opened.
    QCoreApplication::processEvents();
    if (unlocked) {
        queue_pin(f, "1234");
        app.credentials().prompt_unlock();
    }
    return app;
}

// Holds what would have been a one-shot timer: its delay and the work to do. Tests check the delay
// and call fire() themselves, so 30 seconds pass at once.
struct PendingTimer {
    int ms;
    std::function<void()> fire;
};

}  // namespace

// Each test builds its own fixture, so queued dialog answers and the recorded calls do not carry
// over from one test to the next.
class TestPrivateDataGui : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the tests. With this mask a file created the usual way comes out as 0644,
    // so a mode of 0600 in the checks shows that the program restricted the file itself.
    void initTestCase() { ::umask(022); }

    // ---- the three whole-configuration exports ----------------------------------------------

    void exports_ask_for_the_pin_first_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("secrets");  // "snippet", "archived", "none"
        QTest::addColumn<bool>("pin");
        QTest::addColumn<QString>("answer");  // empty: no prompt expected
        QTest::addColumn<bool>("written");
        // The three exports share the same five rows, so a change to how one of them asks for the
        // PIN shows up against the others.
        for (const char* op : {"Backup", "Full Backup Everything", "Export Bundle"}) {
            const QString o = QString::fromLatin1(op);
            QTest::addRow("%s: cancelled", op) << o << "snippet" << true << CANCEL << false;
            QTest::addRow("%s: wrong PIN", op) << o << "snippet" << true << "9999" << false;
            QTest::addRow("%s: right PIN", op) << o << "snippet" << true << "1234" << true;
            // A PIN is set but the Credentials category is empty, so there is nothing to guard and
            // the export goes ahead without asking.
            QTest::addRow("%s: no secrets", op) << o << "none" << true << "" << true;
            // The reverse case: there is a credential but no PIN, so there is nothing to ask for.
            QTest::addRow("%s: no PIN", op) << o << "snippet" << false << "" << true;
        }
        // An archived credential goes into the configuration copies, not into a bundle.
        QTest::addRow("Backup: archived secret") << "Backup"
                                                 << "archived" << true << CANCEL << false;
        QTest::addRow("Export Bundle: archived secret") << "Export Bundle"
                                                        << "archived" << true << "" << true;
    }
    void exports_ask_for_the_pin_first() {
        QFETCH(QString, op);
        QFETCH(QString, secrets);
        QFETCH(bool, pin);
        QFETCH(QString, answer);
        QFETCH(bool, written);
        AppFixture f;
        Json extra = Json::object();
        // In the "archived" rows the Credentials category itself stays empty, because the call
        // below passes true only for "snippet". The archived entry is then the only secret in the
        // configuration.
        if (secrets == "archived")
            extra["archived_snippets"] =
                Json::array({{{"category", std::string(CREDENTIALS_NAME)},
                              {"snippet", make_snippet("Old", "oldpass")}}});
        f.write_config(config(pin, secrets == "snippet", extra));
        TavrelApp& app = f.start();
        // Drops whatever start-up recorded, so that the first call seen below belongs to the
        // export.
        f.dialogs.calls.clear();
        const int saves = f.clock_calls;
        if (!answer.isEmpty())
            queue_pin(f, answer);
        const QString target =
            f.dir.filePath(op == "Full Backup Everything" ? "out.zip" : "out.json");
        // Queued in the refused rows too. If the chooser opened there by mistake, the export would
        // have a target to write to and the checks below would notice.
        f.dialogs.file_answers.push_back(target);

        if (op == "Backup")
            QTest::mouseClick(widget<QPushButton>(app, "backup_button"), Qt::LeftButton);
        else
            trigger_more(app, op);

        // One dialog at least is expected in each row, either the PIN prompt or the file chooser.
        // Comparing the first call shows that the PIN is asked for before a file can be chosen.
        const QStringList seen = calls(f);
        QVERIFY(!seen.isEmpty());
        if (answer.isEmpty())
            QVERIFY2(!seen.contains(UNLOCK_PROMPT), qPrintable(seen.join('\n')));
        else
            QCOMPARE(seen.first(), UNLOCK_PROMPT);
        const bool chooser = std::any_of(f.dialogs.calls.begin(), f.dialogs.calls.end(),
                                         [](const DialogCall& c) { return c.kind == "save_file"; });
        // The chooser opens exactly when the file ends up written, so a refused PIN stops the
        // export before the user is asked for a place.
        QCOMPARE(chooser, written);
        QCOMPARE(QFileInfo::exists(target), written);
        // Where Q_OS_UNIX is not defined the else branch below drops out and this check stands
        // alone.
        if (!written)
            QCOMPARE(f.clock_calls, saves);  // not even the configuration is saved
#ifdef Q_OS_UNIX
        else
            QCOMPARE(mode_of(target), QStringLiteral("0600"));
#endif
    }

    // ---- files found readable by others -----------------------------------------------------

    void readable_configuration_is_tightened_at_start() {
#ifndef Q_OS_UNIX
        // QSKIP returns from the test, so the mode checks below do not run on such a system.
        QSKIP(
            "Unix file modes: on Windows a file takes its rights from its folder, which Tavrel "
            "leaves as they are");
#endif
        AppFixture f;
        f.write_config(config(true));
        // Set after the file is written, so the starting mode does not depend on how the fixture
        // created it.
        QCOMPARE(::chmod(QFile::encodeName(f.config_path()).constData(), 0644), 0);
        TavrelApp& app = f.start();
        QCOMPARE(mode_of(f.config_path()), QStringLiteral("0600"));
        // The count is 1 because only the configuration was found readable by others. The backup
        // folder and file checked below have tight modes too, but are not part of the count.
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Restricted 1 file to your user only: other users of this "
                                "computer could read it"));
        // A folder needs the execute bit for its owner to enter it, hence 0700 and not 0600.
        QCOMPARE(mode_of(QDir(f.base()).filePath("auto_backups")), QStringLiteral("0700"));
        QCOMPARE(mode_of(QDir(f.base()).filePath("tavrel_backup_latest.json")),
                 QStringLiteral("0600"));
        // Destroys the first application before another one starts on the same files.
        f.app.reset();
        TavrelApp& again = f.start();
        // The second start finds nothing left to restrict, so the ordinary status shows. This also
        // proves that the first run's saves did not loosen the mode again.
        QCOMPARE(widget<QLabel>(again, "status_label")->text(), QStringLiteral("Ready"));
    }

    // ---- search and the duplicate question --------------------------------------------------

    void locked_texts_answer_no_search_data() {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("shown");
        QTest::newRow("no PIN, label") << false << false << "serv" << 1;
        QTest::newRow("no PIN, text only") << false << false << "hunter2" << 1;
        // A label can be found while the category is locked; only the text is held back.
        QTest::newRow("locked, label") << true << false << "serv" << 1;
        QTest::newRow("locked, text only") << true << false << "hunter2" << 0;
        // The label "Server" has no "h", so a match could come only from the text. Even one letter
        // must find nothing, or searches could spell the text out bit by bit.
        QTest::newRow("locked, one letter of the text") << true << false << "h" << 0;
        QTest::newRow("unlocked, label") << true << true << "serv" << 1;
        QTest::newRow("unlocked, text only") << true << true << "hunter2" << 1;
    }
    void locked_texts_answer_no_search() {
        QFETCH(bool, pin);
        QFETCH(bool, unlocked);
        QFETCH(QString, term);
        QFETCH(int, shown);
        AppFixture f;
        TavrelApp& app = start_on_credentials(f, pin, unlocked);
        const int cred = category_index(app, CREDENTIALS_NAME);
        // is_open() tells whether the PIN has been entered, not whether the texts can be read. It
        // is false in the rows without a PIN as well, although nothing is locked there.
        QCOMPARE(app.credentials().is_open(), unlocked);
        widget<QLineEdit>(app, "search_entry")->setText(term);
        // Called directly, so the board is already filtered when its rows are counted.
        app.apply_search();
        QCOMPARE(shown_snippets(app, cred), shown);
        // Other categories still search their texts.
        QCOMPARE(shown_snippets(app, 0), term.startsWith('h') ? 1 : 0);
        // Export Selected Snippet picks what the board shows, nothing the search found hidden.
        f.dialogs.calls.clear();
        trigger_more(app, "Export Selected Snippet");
        // Three outcomes follow from the row: nothing shown means nothing to export, a locked
        // credential brings the PIN prompt, and otherwise the file chooser opens.
        if (shown == 0) {
            QCOMPARE(calls(f), QStringList{"info|No Snippet|No visible snippet is available to "
                                           "export."});
        } else if (pin && !unlocked) {
            // The snippet shown is a credential: the guard asks first (cancelled here).
            QCOMPARE(calls(f), QStringList{UNLOCK_PROMPT});
        } else {
            // The chooser offers the snippet shown.
            QCOMPARE(calls(f), QStringList{"save_file||"});
            // The suggested file name is made from the label, which also shows that the credential
            // was picked and not the snippet in Tickets.
            QCOMPARE(f.dialogs.last()->initial, QStringLiteral("Server.json"));
        }
    }

    void duplicate_question_keeps_locked_texts_data() {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asked");
        QTest::newRow("no PIN, same text") << false << false << "New"
                                           << "hunter2" << true;
        // Asking here would tell the user that the locked text equals the one just typed, so the
        // question is left out.
        QTest::newRow("locked, same text") << true << false << "New"
                                           << "hunter2" << false;
        // A matching label still brings the question while locked. "server" against the stored
        // "Server" shows that case does not count.
        QTest::newRow("locked, same label") << true << false << "server"
                                            << "other" << true;
        QTest::newRow("unlocked, same text") << true << true << "New"
                                             << "hunter2" << true;
        QTest::newRow("locked, nothing alike") << true << false << "New"
                                               << "other" << false;
    }
    void duplicate_question_keeps_locked_texts() {
        QFETCH(bool, pin);
        QFETCH(bool, unlocked);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(bool, asked);
        AppFixture f;
        TavrelApp& app = start_on_credentials(f, pin, unlocked);
        const int cred = category_index(app, CREDENTIALS_NAME);
        QCOMPARE(app.credentials().is_open(), unlocked);
        f.dialogs.calls.clear();
        // Answers yes, so the snippet is added even when the question appears. In rows where it
        // does not, the answer stays unused.
        f.dialogs.yes_no_answers.push_back(true);
        // Has to be set up before add(), because it fills in and saves the editor that add()
        // opens. The ran() check afterwards keeps the test from passing when no editor came up.
        EditorScript script(app, [&](SnippetEditor& ed) {
            ed.findChild<QLineEdit*>("label_entry")->setText(label);
            ed.findChild<QPlainTextEdit*>("text_box")->setPlainText(text);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"), Qt::LeftButton);
        });
        app.snippet_commands().add(cred);
        QVERIFY(script.ran());
        QCOMPARE(f.dialogs.titles().contains("Possible Duplicate"), asked);
        // The new snippet joins the one already there in all rows, so a locked category still
        // accepts additions.
        QCOMPARE(category_snippets(app.document().data()[cred]).size(), size_t(2));
    }

    // ---- the clipboard ----------------------------------------------------------------------

    void copied_credential_is_cleared_data() {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("after_timer");
        QTest::newRow("nothing") << ""
                                 << "";
        // Clearing is meant for the credential alone: if the clipboard holds something else when
        // the timer fires, that is kept.
        QTest::newRow("the user copied something else") << "mine"
                                                        << "mine";
    }
    void copied_credential_is_cleared() {
        QFETCH(QString, between);
        QFETCH(QString, after_timer);
        AppFixture f;
        std::vector<PendingTimer> timers;
        // Replaces the fixture's one-shot timers before the start, so a requested delay is only
        // written down.
        f.one_shot = [&](int ms, QObject*, std::function<void()> fire) {
            timers.push_back({ms, std::move(fire)});
        };
        // No PIN is set, so the copy goes through without a prompt.
        f.write_config(config(false));
        TavrelApp& app = f.start();
        // The clipboard is shared by the whole process, so a copy left by an earlier test is
        // removed first.
        QApplication::clipboard()->clear();
        app.run_snippet_action(std::string(CREDENTIALS_NAME), std::string(ACTION_COPYONLY),
                               "hunter2");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hunter2"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Copied to clipboard (cleared in 30 s)"));
        QCOMPARE(timers.size(), size_t(1));
        // In milliseconds, the same 30 seconds that the status promises.
        QCOMPARE(timers[0].ms, 30'000);
        if (!between.isEmpty())
            QApplication::clipboard()->setText(between);
        // Stands for the end of the 30 seconds.
        timers[0].fire();
        QCOMPARE(QApplication::clipboard()->text(), after_timer);
    }

    void newer_copy_keeps_its_own_time_and_others_are_left_alone() {
        AppFixture f;
        std::vector<PendingTimer> timers;
        f.one_shot = [&](int ms, QObject*, std::function<void()> fire) {
            timers.push_back({ms, std::move(fire)});
        };
        f.write_config(config(false));
        TavrelApp& app = f.start();
        app.run_snippet_action(std::string(CREDENTIALS_NAME), std::string(ACTION_COPYONLY),
                               "first");
        app.run_snippet_action(std::string(CREDENTIALS_NAME), std::string(ACTION_COPYONLY),
                               "second");
        QCOMPARE(timers.size(), size_t(2));
        // The first copy's timer finds the second credential on the clipboard and must leave it,
        // otherwise the second would be cleared before its own 30 seconds are over.
        timers[0].fire();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("second"));
        // The second timer finds its own text still there and clears it.
        timers[1].fire();
        QCOMPARE(QApplication::clipboard()->text(), QString());
        // An ordinary copy is not a secret: no timer, the usual status.
        app.run_snippet_action(std::string(TICKETS_NAME), std::string(ACTION_COPYONLY), "plain");
        QCOMPARE(timers.size(), size_t(2));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
        // Exit clears a credential but not an ordinary copy, so "plain" has to survive it.
        app.exit_app();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("plain"));
    }

    void credential_is_cleared_at_exit() {
        AppFixture f;
        f.one_shot = [](int, QObject*, std::function<void()>) {};  // the timer never fires
        f.write_config(config(false));
        TavrelApp& app = f.start();
        app.run_snippet_action(std::string(CREDENTIALS_NAME), std::string(ACTION_COPYONLY),
                               "hunter2");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hunter2"));
        // Exit has to clear the credential itself, because a timer still waiting ends with the
        // application.
        app.exit_app();
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    // ---- the lock ---------------------------------------------------------------------------

    void lock_closes_when_the_window_goes_away_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("hidden to the tray") << true;
        QTest::newRow("minimised") << false;
    }
    void lock_closes_when_the_window_goes_away() {
        QFETCH(bool, tray);
        AppFixture f;
        f.write_config(config(true));
        // The tray is available only in the row that hides to it.
        TavrelApp& app = f.start(true, tray);
        const int cred = category_index(app, CREDENTIALS_NAME);
        app.jump_to_tab(cred);
        queue_pin(f, "1234");
        QVERIFY(app.credentials().prompt_unlock());
        QVERIFY(app.credentials().is_open());
        if (tray)
            app.hide_to_tray();
        else
            app.window()->showMinimized();
        // Waits with events running, because the change to a minimised window may reach the
        // application only later.
        QTRY_VERIFY(!app.credentials().is_open());
        // Closing the lock must also redraw the board. Otherwise the flag would be right while the
        // texts stayed on the screen.
        QCOMPARE(board_model(app, cred)->row(0).text,
                 QStringLiteral("🔐 Locked - Click Unlock or click a snippet and enter PIN"));
    }

    void wrong_pins_make_the_next_attempt_wait() {
        AppFixture f;
        f.write_config(config(true));
        TavrelApp& app = f.start();
        // Makes one attempt and returns whether the lock opened. Earlier calls are dropped first,
        // so calls() then describes this attempt alone.
        auto attempt = [&](const QString& pin) {
            f.dialogs.calls.clear();
            queue_pin(f, pin);
            const bool ok = app.credentials().prompt_unlock();
            f.dialogs.text_answers.clear();  // an attempt that asked nothing leaves its answer
            return ok;
        };
        const QString wrong =
            QStringLiteral("error|Incorrect PIN|The PIN you entered is incorrect.");
        // The first two wrong PINs bring only the plain error; the third one below starts a wait
        // of 30 seconds.
        QVERIFY(!attempt("1"));
        QVERIFY(!attempt("2"));
        QCOMPARE(calls(f), (QStringList{UNLOCK_PROMPT, wrong}));
        QVERIFY(!attempt("3"));
        QCOMPARE(calls(f),
                 (QStringList{UNLOCK_PROMPT,
                              wrong + "\n\nToo many incorrect PINs: the next attempt is possible "
                                      "in 30 seconds."}));
        // Even the right PIN is not asked for while the wait lasts.
        f.steady_ms += 29'500;
        // 500 ms of the wait are left, which the message rounds up to "1 second" instead of
        // showing 0. A single warning and no prompt shows that the PIN was not even looked at.
        QVERIFY(!attempt("1234"));
        QCOMPARE(calls(f), QStringList{"warning|Unlock Credentials|Too many incorrect PINs. Try "
                                       "again in 1 second."});
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Too many incorrect PINs: try again in 1 second"));
        // The PIN dialog of "Set PIN" is no way round it.
        f.dialogs.calls.clear();
        app.credentials().change_pin();
        // One call only: the warning takes the place of the PIN dialog.
        QCOMPARE(calls(f).size(), 1);
        QVERIFY(calls(f).first().startsWith("warning|Unlock Credentials|"));

        // Completes exactly 30,000 ms, which is enough: the wait is over at its end, not after it.
        f.steady_ms += 500;
        // The count goes on after a wait, so a single further wrong PIN brings the next one at
        // once, now twice as long.
        QVERIFY(!attempt("4"));
        QVERIFY(calls(f).last().endsWith("in 60 seconds."));
        f.steady_ms += 60'000;
        QVERIFY(attempt("1234"));
        // A right PIN starts the count afresh.
        app.credentials().set_open(false);
        // Without the new count this would be the fifth wrong PIN and bring another wait. The
        // plain error shows that it is the first again.
        QVERIFY(!attempt("5"));
        QCOMPARE(calls(f), (QStringList{UNLOCK_PROMPT, wrong}));
    }

    void damaged_verifier_is_not_worked_through() {
        AppFixture f;
        // In this standard form m is the memory in KiB, so 4194304 asks for 4 GiB just to check
        // one PIN. The value is refused by its settings before such work begins.
        Json extra = {{"credentials_pin",
                       "$argon2id$v=19$m=4194304,t=3,p=1$"
                       "c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA"}};
        f.write_config(config(false, true, extra));
        TavrelApp& app = f.start();
        f.dialogs.calls.clear();
        // Noted before the call, so that a check started by ensure_access() would show as a
        // difference.
        const int checks = verifier_checks;
        // A stored PIN that cannot be checked refuses access; it does not count as having no PIN.
        QVERIFY(!app.credentials().ensure_access(std::string(CREDENTIALS_NAME)));
        if (VERIFIER_CHECKS_COUNTED)
            QCOMPARE(verifier_checks, checks);  // never worked through
        // The error is the only dialog, so the user is not asked for a PIN that could not be
        // checked anyway.
        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("error"));
        QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("PIN Cannot Be Checked"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Credentials PIN cannot be checked: the stored PIN is damaged"));
    }

    void weak_verifier_is_renewed_after_a_right_pin() {
        char weak[crypto_pwhash_STRBYTES];
        // Builds a verifier for the same PIN with very low cost: one pass and 8u << 20 bytes,
        // which is 8 MiB. The 4 is the length of "1234".
        QCOMPARE(crypto_pwhash_argon2id_str(weak, "1234", 4, 1, 8u << 20), 0);
        AppFixture f;
        f.write_config(config(false, true, {{"credentials_pin", std::string(weak)}}));
        TavrelApp& app = f.start();
        // A wrong PIN must leave the stored value alone. Renewing it at that point would replace
        // the real PIN with the mistyped one.
        queue_pin(f, "0000");
        QVERIFY(!app.credentials().prompt_unlock());
        QCOMPARE(f.saved()["credentials_pin"].get<std::string>(), std::string(weak));
        queue_pin(f, "1234");
        QVERIFY(app.credentials().prompt_unlock());
        // Renewal has to wait for a right PIN, because the verifier cannot be turned back into the
        // PIN and a new one needs the PIN itself.
        const std::string renewed = f.saved()["credentials_pin"].get<std::string>();
        QVERIFY(renewed != weak);
        // Checks both halves of the renewal: the new value is strong enough not to be renewed
        // again, and it still accepts the same PIN.
        QVERIFY(!pin_needs_rehash(renewed));
        QVERIFY(pin_matches(renewed, "1234"));
    }

    // ---- look-alike names -------------------------------------------------------------------

    void renamed_lookalike_becomes_the_protected_name() {
        AppFixture f;
        f.write_config(config(true));
        TavrelApp& app = f.start();
        // Category 0 is Tickets, an ordinary category until the rename.
        app.jump_to_tab(0);
        // The name starts with a zero-width space and ends with a pop directional isolate. Neither
        // is visible, so on screen it looks just like the protected name.
        f.dialogs.text_answers.push_back(QStringLiteral("\u200B🔐 Credentials\u2069"));
        QTest::mouseClick(widget<QPushButton>(app, "rename_category_button"), Qt::LeftButton);
        // The stored name equals the constant exactly, so the invisible characters are gone. Had
        // they been kept, the category would look protected while comparing as a different name.
        QCOMPARE(category_name(app.document().data()[0]), std::string(CREDENTIALS_NAME));
        // And it is guarded like the other one.
        f.dialogs.calls.clear();
        // No PIN has been entered, so access is refused. The prompt shows that the guard goes by
        // the name, and so covers a second category that bears it.
        QVERIFY(!app.credentials().ensure_access(category_name(app.document().data()[0])));
        QCOMPARE(calls(f).first(), UNLOCK_PROMPT);
    }
};

// Supplies main() with a QApplication, which the clipboard and the simulated clicks need.
QTEST_MAIN(TestPrivateDataGui)
#include "test_private_data_gui.moc"
