/*
 * Runs the backup and restore commands of a real app the way a user would, through buttons and
 * menu entries, and compares what is on disk, in memory and on screen before and after. A test
 * builds an AppFixture, queues the answers its scripted dialogs will give, and only then clicks,
 * because the command asks its questions during the click. Results are read from the configuration
 * file, the automatic backup folder, the document, the status label and the recorded dialog calls.
 * A restore can start from the restore button, the backup manager or a full zip archive, and
 * several tests run the same check over the three ways. Debounced saves and the closing manager
 * need the event loop, so those checks wait.
 */
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include "app/backup_commands.h"
#include "app_fixture.h"
#include "exchange/backup_files.h"
#include "exchange/exchange_files.h"
#include "model/auto_backup.h"
#include "model/pin.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "support/state_edit.h"
#include "views/main_window.h"
#include "views/window_placement.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Found by object name among the app's children, null when there is none. Callers use the result
// without a check, so renaming the object ends a test in a null access and not in a readable
// failure.
BackupCommands* backup_commands(TavrelApp& app) {
    return app.findChild<BackupCommands*>(QStringLiteral("backup_commands"));
}

// The manager pointer is used at once, so a test has to verify what open_manager() returned before
// it calls this or manager_button().
QTreeWidget* backup_list(BackupManager* m) {
    return m->findChild<QTreeWidget*>(QStringLiteral("backup_list"));
}

QPushButton* manager_button(BackupManager* m, const char* name) {
    return m->findChild<QPushButton*>(QString::fromLatin1(name));
}

// ReadWrite is chosen because opening for writing alone would empty the file, and a file time can
// only be set on an open file. A failing QVERIFY here leaves only this helper: the test is marked
// as failed, but its remaining lines still run.
void set_mtime(const QString& path, qint64 secs) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

// Sorted by name so that two listings of an unchanged folder compare equal whatever order the file
// system reports. A folder that does not exist gives an empty list.
QStringList folder_names(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// The whole caption has to match, including the state some entries carry, so "Always On Top: Off"
// is not found while the entry reads "Always On Top: On".
bool more_menu_has(TavrelApp& app, const QString& text) {
    for (QAction* a : widget<QMenu>(app, "more_menu")->actions())
        if (a->text() == text)
            return true;
    return false;
}

// Each row's columns, joined by " | ".
QStringList rows(QTreeWidget* list) {
    // Empty columns are left out and not joined, so a two-byte backup reads "b.JSON | time | 2
    // bytes", while the note of an empty list is just its own text with no trailing separators.
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cols;
        for (int c = 0; c < list->columnCount(); ++c)
            if (!list->topLevelItem(i)->text(c).isEmpty())
                cols << list->topLevelItem(i)->text(c);
        out << cols.join(QStringLiteral(" | "));
    }
    return out;
}

// An item view receives its mouse events on the viewport, and visualItemRect() is in viewport
// coordinates too, so the click goes there and not to the list itself. It is a real click, so a
// row that may not be selected stays unselected.
void click_row(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    QVERIFY(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A full backup of another app's files, with only its configuration and latest copy in it.
void make_zip_of(TavrelApp& app, const QString& zip) {
    // The dated copies are really deleted from the given app's folder, not merely skipped while
    // packing, so this is only for a source app whose automatic backups the test no longer needs.
    QDir(app.storage().get_auto_backup_dir()).removeRecursively();
    QVERIFY(write_full_backup(app.storage(), zip, QStringLiteral("s")).ok);
}

// The click returns while the manager is still open, although the window is application modal, so
// the test can go on to drive it. The result is null when no manager came up. It is a plain
// pointer: after a successful restore the manager goes away, and from then on backup_manager() has
// to be asked again.
BackupManager* open_manager(TavrelApp& app) {
    QTest::mouseClick(widget<QPushButton>(app, "backup_manager_button"), Qt::LeftButton);
    return backup_commands(app)->backup_manager().data();
}

// A configuration with a category of its own and a credential, and the given PIN verifier ("" for
// none, the key then left out as files from before any PIN have it).
QByteArray config_with_pin(const std::string& own_category, const std::string& pin) {
    // The own category's name is the marker the tests look for in tab titles and file contents,
    // "Mine" for the state before and "Theirs" for the incoming one. Other settings are left out,
    // so the app has to load a file that holds only a part of them.
    Json cfg = Json::object();
    cfg["categories"] =
        Json::array({make_category(own_category, ACTION_AUTOPASTE, SORT_MANUAL, Json::array()),
                     make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                   Json::array({make_snippet("Server", "hunter2")}))});
    if (!pin.empty())
        cfg["credentials_pin"] = pin;
    return QByteArray::fromStdString(cfg.dump(4));
}

// Runs one of the three restores on `chosen` (a configuration file; for the full restore, the
// folder of a storage location holding it), answering yes to its question.
void run_restore(AppFixture& f, TavrelApp& app, const QString& way, const QString& chosen,
                 BackupManager** manager) {
    // This way queues only a file, since the restore button opens a chooser and asks no yes or no
    // question.
    if (way == "restore") {
        f.dialogs.file_answers.push_back(chosen);
        QTest::mouseClick(widget<QPushButton>(app, "restore_button"), Qt::LeftButton);
    } else if (way == "manager") {
        // The time has to be set before the manager opens, because the list is read then. An hour
        // ahead puts the file above the copies the app has just made, which carry the present
        // time, so row 0 is the chosen one.
        set_mtime(chosen, QDateTime::currentSecsSinceEpoch() + 3600);  // listed first
        BackupManager* m = open_manager(app);
        QVERIFY(m);
        // Checked before the click so that another backup is not restored by mistake. When this
        // fails the helper returns with the caller's manager still null.
        QCOMPARE(m->items().front().path, chosen);
        click_row(backup_list(m), 0);
        f.dialogs.yes_no_answers.push_back(true);
        *manager = m;
        // The manager has been handed to the caller before this click, because the caller needs it
        // afterwards as the expected owner of the prompts, whether the restore went through or was
        // refused.
        QTest::mouseClick(manager_button(m, "restore_btn"), Qt::LeftButton);
    } else {
        // Here the caller passes the path of a zip archive. Both answers are queued, as this way
        // first opens the chooser and then asks whether to replace the current state.
        f.dialogs.file_answers.push_back(chosen);
        f.dialogs.yes_no_answers.push_back(true);
        trigger_more(app, QStringLiteral("Restore Full Backup"));
    }
}

}  // namespace

// Qt Test runs the private slots one after another, and a slot whose name ends in _data supplies
// the rows for the slot without that ending. The tests build their own AppFixture with its own
// temporary folder, so the only state they share is the two verifiers below.
class TestBackupGui : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before the other slots. An empty verifier stands for "no PIN" in these tests, so a
    // failed creation would quietly turn the "other PIN" rows into "without PIN" rows. A failure
    // here keeps the tests from running at all.
    void initTestCase() {
        mine_verifier_ = make_pin_verifier("1234");
        other_verifier_ = make_pin_verifier("5678");
        QVERIFY(!mine_verifier_.empty() && !other_verifier_.empty());
    }

    // A restore must not be a way round the PIN: while one is set, a restore that would remove
    // or change it asks for the current PIN first, also while the lock is open (changing the PIN
    // by hand asks then too). Refused, wrong or waiting: nothing is restored.
    void restore_asks_before_it_removes_or_changes_the_pin_data() {
        // For one way there are 2 rows without a PIN, 7 for each of the two lock states (1 with
        // the same PIN, plus 2 backups times 3 answers) and 1 for the waiting time. That makes 17,
        // and 51 over the three ways.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("state");   // "no PIN", "locked", "unlocked"
        QTest::addColumn<QString>("backup");  // "without PIN", "other PIN", "same PIN"
        QTest::addColumn<QString>("answer");  // "" (no prompt), "right", "wrong", "cancel", "wait"
        for (const char* way : {"restore", "manager", "full"}) {
            // With no PIN set there is nothing to ask for, even when the backup brings a PIN of
            // its own, so the expected answer column stays empty.
            for (const char* backup : {"without PIN", "other PIN"})
                QTest::addRow("%s, no PIN, %s", way, backup) << way << "no PIN" << backup << "";
            for (const char* state : {"locked", "unlocked"}) {
                // A backup with the very same verifier neither removes nor changes the PIN, so no
                // prompt is expected, not even while the lock is closed.
                QTest::addRow("%s, %s, same PIN", way, state) << way << state << "same PIN"
                                                              << "";
                for (const char* backup : {"without PIN", "other PIN"})
                    for (const char* answer : {"right", "wrong", "cancel"})
                        QTest::addRow("%s, %s, %s, %s", way, state, backup, answer)
                            << way << state << backup << answer;
            }
            // One row per way is enough for the waiting time, and it has to start locked, since
            // the wrong entries that bring the wait about are made at the unlock prompt.
            QTest::addRow("%s, locked, without PIN, wait", way) << way << "locked"
                                                                << "without PIN"
                                                                << "wait";
        }
    }
    void restore_asks_before_it_removes_or_changes_the_pin() {
        QFETCH(QString, way);
        QFETCH(QString, state);
        QFETCH(QString, backup);
        QFETCH(QString, answer);
        AppFixture f;
        const std::string current = state == "no PIN" ? "" : mine_verifier_;
        f.write_config(config_with_pin("Mine", current));
        TavrelApp& app = f.start();
        // Opens the lock through the normal prompt, which uses up the queued answer, so nothing is
        // left in the queue for the restore to pick up later.
        if (state == "unlocked") {
            f.dialogs.text_answers.push_back(QStringLiteral("1234"));
            QVERIFY(app.credentials().prompt_unlock());
        }
        // Three wrong entries in a row start the waiting time. The fixture's steady clock is
        // stepped only by hand and nobody steps it here, so the full 30 seconds are still left
        // when the restore runs, and the expected message can name that number.
        if (answer == "wait")
            for (const char* wrong : {"1", "2", "3"}) {
                f.dialogs.text_answers.push_back(QString::fromLatin1(wrong));
                QVERIFY(!app.credentials().prompt_unlock());
            }
        // Forgets the prompts and boxes of the set-up, so that the ones counted further down come
        // from the restore alone.
        f.dialogs.calls.clear();
        // Taken after start-up, unlocking and the wrong entries, so that a difference found later
        // can only come from the restore.
        const QByteArray before = file_bytes(f.config_path());
        const Json data_before = app.document().data();

        // The verifier expected in the document after a restore that goes through; empty when the
        // backup has no PIN.
        const std::string incoming = backup == "without PIN" ? ""
                                     : backup == "other PIN" ? other_verifier_
                                                             : mine_verifier_;
        const QByteArray theirs = config_with_pin("Theirs", incoming);
        const QString auto_dir = app.storage().get_auto_backup_dir();
        QString chosen;
        // The manager lists the automatic backup folder, so for this way the file has to lie in
        // it. For the other two it stays outside, so that the folder is not touched by the set-up.
        if (way == "manager") {
            chosen = QDir(auto_dir).filePath("theirs.json");
            put_file(chosen, theirs);
        } else if (way == "restore") {
            chosen = f.dir.filePath("theirs.json");
            put_file(chosen, theirs);
        } else {
            // This second fixture never starts an app, so its configuration stays exactly the
            // bytes written here, and these bytes go into the archive. Its temporary folder is
            // deleted at the end of the block; the archive survives because it lies in the folder
            // of the first fixture.
            AppFixture other;
            other.write_config(theirs);
            Storage other_storage(other.base(), other.appdata());
            chosen = f.dir.filePath("theirs.zip");
            QVERIFY(write_full_backup(other_storage, chosen, QStringLiteral("s")).ok);
        }
        // 9999 is the PIN of neither verifier. In the "wait" rows it is queued too, but must not
        // be used: the restore has to refuse before it prompts, which the count of prompts below
        // shows.
        if (answer == "right")
            f.dialogs.text_answers.push_back(QStringLiteral("1234"));
        else if (answer == "wrong" || answer == "wait")
            f.dialogs.text_answers.push_back(QStringLiteral("9999"));
        // "cancel" leaves the queue empty: the prompt is cancelled.
        const QStringList backups_before = folder_names(auto_dir);

        // Filled in only by the manager way, so a null pointer below also means that the restore
        // was started from the main window.
        BackupManager* manager = nullptr;
        run_restore(f, app, way, chosen, &manager);

        // Prompts and boxes have to belong to the window the restore was started from. The manager
        // is application modal, so a dialog owned by the main window would belong to a window that
        // is blocked.
        QWidget* owner = way == "manager" ? static_cast<QWidget*>(manager) : app.window();
        std::vector<DialogCall> prompts;
        for (const DialogCall& c : f.dialogs.calls)
            if (c.kind == "text")
                prompts.push_back(c);
        // An empty answer marks the rows where no prompt may appear, and "wait" is refused without
        // one. The remaining rows must show exactly one prompt, so asking twice fails as well.
        const bool asks = !answer.isEmpty() && answer != "wait";
        QCOMPARE(prompts.size(), size_t(asks ? 1 : 0));
        if (asks) {
            QCOMPARE(prompts[0].title, QStringLiteral("Current PIN"));
            QVERIFY(prompts[0].masked);
            QCOMPARE(prompts[0].owner, owner);
            QCOMPARE(prompts[0].text,
                     backup == "without PIN"
                         ? QStringLiteral("This backup removes the Credentials PIN.\nEnter "
                                          "current Credentials PIN to restore it:")
                         : QStringLiteral("This backup replaces the Credentials PIN.\nEnter "
                                          "current Credentials PIN to restore it:"));
        }
        const QString status = widget<QLabel>(app, "status_label")->text();
        // Restored means either that no prompt was needed or that the right PIN was given. For
        // example "no PIN" with "other PIN" has an empty answer and goes through, while "cancel"
        // does not.
        const bool restored = answer.isEmpty() || answer == "right";
        if (restored) {
            // The manager way ends its message with "from manager", so the two endings together
            // cover the three ways.
            QVERIFY2(status.endsWith(QStringLiteral("restored")) ||
                         status.endsWith(QStringLiteral("restored from manager")),
                     qPrintable(status));
            // Compared with the incoming verifier also when that is empty, so that a backup
            // without a PIN really removes the present one.
            QCOMPARE(app.document().credentials_pin(), incoming);
            QVERIFY(tab_texts(app).contains(QStringLiteral("Theirs")));
            QVERIFY(!tab_texts(app).contains(QStringLiteral("Mine")));
            // The lock opened under the PIN before does not stay open under another.
            QVERIFY(!app.credentials().is_open());
            // The file must hold the chosen bytes themselves, not a newly written form of them.
            // This has to be read before the wait below, because that runs the event loop, where
            // the debounced save after a restore can rewrite the file.
            QCOMPARE(file_bytes(f.config_path()), theirs);
            if (manager)
                QTRY_VERIFY(!backup_commands(app)->backup_manager());
            return;
        }
        // Refused: the file, memory, the lock and the backup folder as they were.
        QCOMPARE(file_bytes(f.config_path()), before);
        // Memory is compared as well as the file: a restore that changed only the document would
        // otherwise show up later, with the next save.
        QCOMPARE(app.document().data(), data_before);
        QCOMPARE(app.document().credentials_pin(), current);
        // A refusal leaves the lock as it was in both directions: a wrong PIN given to the restore
        // does not close an open lock, and nothing opens a closed one.
        QCOMPARE(app.credentials().is_open(), state == "unlocked");
        QCOMPARE(folder_names(auto_dir), backups_before);
        // The list of names would not show a copy that was overwritten in place, so the content of
        // the latest backup is searched for the incoming category. No latest backup at all is fine
        // too.
        QVERIFY(!QFileInfo::exists(app.storage().get_latest_backup_path()) ||
                !file_bytes(app.storage().get_latest_backup_path()).contains("Theirs"));
        const DialogCall* last = f.dialogs.last();
        QVERIFY(last);
        // The three refusals differ in their last dialog: a wrong PIN adds an error box after the
        // prompt, cancelling adds nothing, so the prompt itself is the last call, and the waiting
        // time shows a warning in place of the prompt.
        if (answer == "wrong") {
            QCOMPARE(last->kind, QStringLiteral("error"));
            QCOMPARE(last->title, QStringLiteral("Incorrect PIN"));
            QCOMPARE(last->text, QStringLiteral("Current PIN is incorrect."));
            QCOMPARE(last->owner, owner);
            QCOMPARE(status, QStringLiteral("Nothing restored: incorrect Credentials PIN"));
        } else if (answer == "cancel") {
            QCOMPARE(last->kind, QStringLiteral("text"));
            QCOMPARE(status, QStringLiteral(
                                 "Nothing restored: the current Credentials PIN was not entered"));
        } else {
            QCOMPARE(last->kind, QStringLiteral("warning"));
            QCOMPARE(status,
                     QStringLiteral("Nothing restored: too many incorrect PINs, try again in 30 "
                                    "seconds"));
        }
        // A refused restore keeps the manager, so it has to be closed here by hand, unlike after a
        // successful one.
        if (manager) {
            QVERIFY(backup_commands(app)->backup_manager());  // stays open for another choice
            manager->close();
        }
    }

    // No file answer is queued, so the chooser is cancelled. The save happens before the chooser
    // opens, which is why the edit is in the file and one more dated copy is in the folder
    // although no backup was written.
    void backup_saves_first_even_when_cancelled() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        const QStringList before = folder_names(auto_dir);
        // In memory only until the backup saves it.
        edit_state_unsaved(app, [&](AppState& s) { s.dark_mode = false; });
        app.set_status(QStringLiteral("before"));

        QTest::mouseClick(widget<QPushButton>(app, "backup_button"), Qt::LeftButton);

        QCOMPARE(f.saved()["dark_mode"].get<bool>(), false);
        QCOMPARE(folder_names(auto_dir).size(), before.size() + 1);
        const DialogCall* chooser = f.dialogs.last();
        QVERIFY(chooser);
        QCOMPARE(chooser->kind, QStringLiteral("save_file"));
        QCOMPARE(chooser->owner, app.window());
        QCOMPARE(chooser->filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(chooser->suffix, QStringLiteral("json"));
        // The fixture's clock moves one second with each call and keeps the last value in now, so
        // from 03:04:05 the first call gives 03:04:06. The suggested name has to carry the latest
        // time handed out.
        QCOMPARE(chooser->initial, QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(f.now)));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("before"));
    }

    void backup_copies_config_or_reports_failed_write() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString target = f.dir.filePath("mine/backup.json");
        QDir().mkpath(f.dir.filePath("mine"));
        f.dialogs.file_answers.push_back(target);
        QTest::mouseClick(widget<QPushButton>(app, "backup_button"), Qt::LeftButton);
        // The chosen file is a byte for byte copy of the configuration, which the same click has
        // just saved.
        QCOMPARE(file_bytes(target), file_bytes(f.config_path()));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Backup created"));

        // A write that fails must not leave "Backup created" standing.
        f.dialogs.file_answers.push_back(f.dir.filePath("missing/folder/backup.json"));
        QTest::mouseClick(widget<QPushButton>(app, "backup_button"), Qt::LeftButton);
        QVERIFY(widget<QLabel>(app, "status_label")
                    ->text()
                    .startsWith(QStringLiteral("Backup failed: ")));
        QVERIFY(!QFile::exists(f.dir.filePath("missing/folder/backup.json")));
        // A failed write is told in the status line only; no dialog whose title contains "Error"
        // may appear.
        QVERIFY(f.dialogs.titles().filter(QStringLiteral("Error")).isEmpty());
    }

    // The counterpart of the plain backup: here the save waits until a file has been chosen. With
    // no answer queued, the unsaved edit stays in memory and neither the configuration nor the
    // backup folder changes.
    void full_backup_cancelled_saves_nothing() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        const QByteArray config = file_bytes(f.config_path());
        const QStringList backups = folder_names(auto_dir);
        edit_state_unsaved(app, [&](AppState& s) { s.dark_mode = false; });

        trigger_more(app, QStringLiteral("Full Backup Everything"));

        const DialogCall* chooser = f.dialogs.last();
        QVERIFY(chooser);
        QCOMPARE(chooser->kind, QStringLiteral("save_file"));
        QCOMPARE(chooser->owner, app.window());
        QCOMPARE(chooser->filter, QStringLiteral("ZIP (*.zip)"));
        QCOMPARE(chooser->suffix, QStringLiteral("zip"));
        QCOMPARE(chooser->initial,
                 QStringLiteral("clipboard_full_backup_%1.zip").arg(file_stamp(f.now)));
        QCOMPARE(file_bytes(f.config_path()), config);
        QCOMPARE(folder_names(auto_dir), backups);
    }

    // The archive holds the dated backup of the save it makes; restoring it brings that
    // backup and the configuration back.
    void full_backup_round_trip_holds_its_own_save() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        // A file that is not JSON shows that the archive takes the backup folder as a whole. It is
        // written before the listing below, so that it does not count as newly made.
        put_file(QDir(auto_dir).filePath("notes.txt"), "other ending");
        const QStringList before = folder_names(auto_dir);
        const QString zip = f.dir.filePath("full.zip");
        edit_state(app, [&](AppState& s) {
            s.data.push_back(make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                                           Json::array({make_snippet("hello", "world")})));
        });
        f.dialogs.file_answers.push_back(zip);

        trigger_more(app, QStringLiteral("Full Backup Everything"));

        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Full backup created"));
        QVERIFY(QFile::exists(zip));
        QStringList made;
        for (const QString& n : folder_names(auto_dir))
            if (!before.contains(n))
                made << n;
        // Exactly one new file means one save for the whole command. Its name is kept, as the
        // restore below has to bring this very file back.
        QCOMPARE(made.size(), 1);  // the dated backup of the save before packing
        const QByteArray saved_config = file_bytes(f.config_path());
        QCOMPARE(file_bytes(QDir(auto_dir).filePath(made[0])), saved_config);

        // Lose everything, then restore the archive.
        QDir(auto_dir).removeRecursively();
        edit_state_unsaved(app, [&](AppState& s) { s.data.erase(s.data.size() - 1); });
        app.config_store().save();
        // Makes sure the configuration really differs by now; otherwise finding the saved bytes
        // after the restore would prove nothing.
        QVERIFY(file_bytes(f.config_path()) != saved_config);
        // The save just made puts a new dated copy into a new folder. Removing the folder once
        // more means that the two files looked for at the end can only come from the archive.
        QDir(auto_dir).removeRecursively();
        f.dialogs.calls.clear();
        f.dialogs.file_answers.push_back(zip);
        f.dialogs.yes_no_answers.push_back(true);

        trigger_more(app, QStringLiteral("Restore Full Backup"));

        // The chooser and the question, in that order, and nothing else. No PIN is set in this
        // state, so no prompt comes between or after them.
        QCOMPARE(f.dialogs.calls.size(), 2u);
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("open_file"));
        QCOMPARE(f.dialogs.calls[0].filter, QStringLiteral("ZIP (*.zip)"));
        QCOMPARE(f.dialogs.calls[1].title, QStringLiteral("Restore Full Backup"));
        QCOMPARE(f.dialogs.calls[1].text,
                 QStringLiteral("This will replace your current config and restore saved "
                                "backups. Continue?"));
        QCOMPARE(f.dialogs.calls[1].owner, app.window());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Full backup restored"));
        QCOMPARE(file_bytes(f.config_path()), saved_config);
        QVERIFY(folder_names(auto_dir).contains(made[0]));
        QVERIFY(folder_names(auto_dir).contains(QStringLiteral("notes.txt")));
        // Three built-in categories and "Work" behind them at index 3.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 4);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(3), QStringLiteral("Work"));
    }

    // With no answer queued the question counts as answered No. The archive named here does not
    // exist, yet the question is the last dialog and no error follows, so the file is not opened
    // before the user agrees.
    void restore_full_backup_answered_no_changes_nothing() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QByteArray config = file_bytes(f.config_path());
        f.dialogs.file_answers.push_back(f.dir.filePath("whatever.zip"));
        trigger_more(app, QStringLiteral("Restore Full Backup"));
        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("yes_no"));
        QCOMPARE(file_bytes(f.config_path()), config);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
    }

    void restore_full_backup_of_a_non_zip_changes_nothing() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        const QByteArray config = file_bytes(f.config_path());
        const QStringList backups = folder_names(auto_dir);
        const QString fake = f.dir.filePath("fake.zip");
        put_file(fake, "this is not an archive");
        f.dialogs.file_answers.push_back(fake);
        f.dialogs.yes_no_answers.push_back(true);

        trigger_more(app, QStringLiteral("Restore Full Backup"));

        const DialogCall* box = f.dialogs.last();
        // The question is answered with yes, so the failure comes from reading the archive. The
        // wording of the reason is left open; it only must not be empty.
        QCOMPARE(box->kind, QStringLiteral("error"));
        QCOMPARE(box->title, QStringLiteral("Restore Full Backup Error"));
        QVERIFY(!box->text.isEmpty());
        QCOMPARE(box->owner, app.window());
        QCOMPARE(file_bytes(f.config_path()), config);
        // An archive that cannot be read is refused before the backup folder is touched, so not
        // even a copy of the state before is added.
        QCOMPARE(folder_names(auto_dir), backups);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
    }

    void archive_without_config_restores_backups_and_reloads() {
        AppFixture f;
        TavrelApp& app = f.start();
        // An archive made from a folder that holds backups but no configuration file.
        const Storage other(f.dir.filePath("other"), f.dir.filePath("other_profile"));
        // Only the paths of the second storage location are used and no app runs there, so the
        // archive gets just these two files and no configuration.
        put_file(QDir(other.get_auto_backup_dir()).filePath("tavrel_backup_x.json"), "{}");
        put_file(other.get_latest_backup_path(), "{\"dark_mode\": false}");
        const QString zip = f.dir.filePath("no_config.zip");
        QVERIFY(write_full_backup(other, zip, QStringLiteral("stamp")).ok);

        const QByteArray config = file_bytes(f.config_path());
        edit_state_unsaved(app, [&](AppState& s) {
            s.data.push_back(
                make_category("Unsaved", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        });
        // Shows the unsaved category as a fourth tab, so that the count of three at the end proves
        // that the tabs were rebuilt.
        app.refresh_tabs(3);
        f.dialogs.file_answers.push_back(zip);
        f.dialogs.yes_no_answers.push_back(true);

        trigger_more(app, QStringLiteral("Restore Full Backup"));

        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Full backup restored"));
        // With no configuration in the archive, the one on disk stays. The unsaved category must
        // not have been written to it on the way either, or the reload would bring it back.
        QCOMPARE(file_bytes(f.config_path()), config);
        // The archive's latest copy replaces the app's own one, whatever the restore had kept
        // there before.
        QCOMPARE(file_bytes(app.storage().get_latest_backup_path()),
                 QByteArray("{\"dark_mode\": false}"));
        QVERIFY(QFile::exists(
            QDir(app.storage().get_auto_backup_dir()).filePath("tavrel_backup_x.json")));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(),
                 3);  // reloaded: the unsaved category is gone
        QCOMPARE(app.document().data().size(), 3u);
    }

    // "Restore" with a file that is no configuration at all: copied and loaded all the same.
    void restore_of_a_category_file_gives_built_in_state() {
        AppFixture f;
        TavrelApp& app = f.start();
        edit_state_unsaved(app, [&](AppState& s) {
            s.data.push_back(make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        });
        edit_state_unsaved(app, [&](AppState& s) { s.dark_mode = false; });
        // Puts "Work" and the light setting on disk, so that the copy kept by the restore can be
        // compared with this state.
        app.config_store().save();
        const QByteArray before = file_bytes(f.config_path());
        const QString file = f.dir.filePath("Work.json");
        // Index 3 is the "Work" category behind the three built-in ones. The file then holds a
        // single exported category and no whole configuration.
        QVERIFY(write_category_file(file, app.document().data()[3]).ok);
        f.dialogs.calls.clear();
        f.dialogs.file_answers.push_back(file);

        QTest::mouseClick(widget<QPushButton>(app, "restore_button"), Qt::LeftButton);

        QCOMPARE(f.dialogs.calls.size(), 1u);  // the chooser, no question
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("open_file"));
        QCOMPARE(f.dialogs.calls[0].filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(f.dialogs.calls[0].owner, app.window());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Backup restored"));
        QCOMPARE(file_bytes(f.config_path()), file_bytes(file));
        // Back to the three built-in categories, with the credentials last. "Work" does not
        // appear, although its file was the one chosen: a category file is not imported by this
        // command.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(2), qs(CREDENTIALS_NAME));
        // The setting was saved as false before, so true shows that the built-in value was taken
        // and not the old one kept.
        QVERIFY(app.document().dark_mode());
        QVERIFY(app.document().archived_snippets().empty());
        // The state before is still among the automatic backups.
        QCOMPARE(file_bytes(app.storage().get_latest_backup_path()), before);
    }

    void restore_config_applies_window_settings() {
        AppFixture f;
        TavrelApp& app = f.start();
        edit_state(app, [&](AppState& s) { s.always_on_top = false; });
        edit_state(app, [&](AppState& s) { s.lock_window_size = true; });
        app.window()->resize(600, 500);
        app.window()->move(40, 60);
        app.config_store().save();
        const QString file = f.dir.filePath("mine.json");
        // This copy holds the wanted state: not on top, size locked, 600 by 500. The lines after
        // it set and save the opposite, so the values checked at the end can only come from the
        // copy.
        QVERIFY(QFile::copy(f.config_path(), file));
        edit_state(app, [&](AppState& s) { s.always_on_top = true; });
        edit_state(app, [&](AppState& s) { s.lock_window_size = false; });
        app.window()->resize(700, 700);
        app.config_store().save();
        // Builds the menu from the opposite state first, so that the captions found at the end
        // show that the restore built it anew.
        app.refresh_more_menu();
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        f.dialogs.file_answers.push_back(file);
        QTest::mouseClick(widget<QPushButton>(app, "restore_button"), Qt::LeftButton);

        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Backup restored"));
        QVERIFY(!app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Locked at the stored size, but never narrower than the controls row needs.
        const QSize locked(std::max(600, app.window()->property(MIN_WIDTH_PROPERTY).toInt()), 500);
        // Equal minimum and maximum sizes are what fixes the window. If the controls row needs
        // 640, the result is 640 by 500; if it needs 580, the stored 600 by 500 stands.
        QCOMPARE(app.window()->minimumSize(), locked);
        QCOMPARE(app.window()->maximumSize(), locked);
        QCOMPARE(app.window()->size(), locked);
        QVERIFY(more_menu_has(app, QStringLiteral("Always On Top: Off")));
        QVERIFY(more_menu_has(app, QStringLiteral("Lock Window Size: On")));
    }

    // Source and target would be the same file here, so the restore has to end in an error box and
    // leave the file and the status line as they were.
    void restore_config_refuses_the_config_file_itself() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QByteArray config = file_bytes(f.config_path());
        f.dialogs.file_answers.push_back(f.config_path());
        QTest::mouseClick(widget<QPushButton>(app, "restore_button"), Qt::LeftButton);
        const DialogCall* box = f.dialogs.last();
        QCOMPARE(box->kind, QStringLiteral("error"));
        QCOMPARE(box->title, QStringLiteral("Error"));
        QVERIFY(box->text.startsWith(QStringLiteral("Could not restore file:\n")));
        QCOMPARE(file_bytes(f.config_path()), config);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
    }

    void manager_with_nothing_shows_one_row_that_cannot_be_restored() {
        AppFixture f;
        TavrelApp& app = f.start();
        // Both sources of the list have to go, the latest copy and the dated ones, since start-up
        // leaves backups behind.
        QFile::remove(app.storage().get_latest_backup_path());
        QDir(app.storage().get_auto_backup_dir()).removeRecursively();

        BackupManager* m = open_manager(app);
        QVERIFY(m);
        QCOMPARE(m->windowTitle(), QStringLiteral("Backup Manager"));
        QCOMPARE(m->size(), QSize(760, 480));
        QCOMPARE(m->minimumSize(), QSize(420, 240));
        QCOMPARE(m->parentWidget(), static_cast<QWidget*>(app.window()));
        QCOMPARE(m->windowModality(), Qt::ApplicationModal);
        QVERIFY(m->isVisible());
        // The list has one row while items() is empty. Row numbers therefore match items() only
        // when there are backups, and code that takes an item by its row has to allow for this.
        QCOMPARE(rows(backup_list(m)), QStringList{QStringLiteral("No backups found.")});
        QVERIFY(m->items().empty());

        // The note is no backup: it cannot be picked, and there is nothing to restore.
        click_row(backup_list(m), 0);
        QVERIFY(backup_list(m)->selectedItems().isEmpty());
        QVERIFY(!manager_button(m, "restore_btn")->isEnabled());
        // Called directly because the disabled button would swallow a click. Without a picked
        // backup it must return without asking anything and without closing the manager.
        m->restore_selected();
        QVERIFY(f.dialogs.calls.empty());
        QVERIFY(m->isVisible());
        m->close();
    }

    void manager_lists_newest_first_and_refreshes() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        // Clears the dated copies of start-up, whose present times would put them above the fixed
        // ones below. Writing the first file makes the folder again.
        QDir(auto_dir).removeRecursively();
        const QString a = QDir(auto_dir).filePath("a.json");
        const QString b = QDir(auto_dir).filePath("b.JSON");
        const QString txt = QDir(auto_dir).filePath("c.txt");
        const QString latest = app.storage().get_latest_backup_path();
        put_file(a, "{}");
        put_file(b, "{}");
        put_file(txt, "{}");
        set_mtime(a, 1'700'000'000);
        set_mtime(b, 1'700'003'000);
        set_mtime(txt, 1'700'009'000);
        set_mtime(latest, 1'700'002'000);

        BackupManager* m = open_manager(app);
        QVERIFY(m);
        // c.txt is the newest of the four files but is left out for its ending, while b.JSON
        // counts in spite of its capitals. By time the order is b.JSON (3000), the latest copy
        // (2000) and a.json (0), counted in seconds after the first.
        QCOMPARE(m->items().size(), 3u);
        QCOMPARE(m->items()[0].title, QStringLiteral("b.JSON"));
        QCOMPARE(m->items()[1].title, QStringLiteral("Latest Backup"));
        QCOMPARE(m->items()[2].title, QStringLiteral("a.json"));
        const QString stamp = QDateTime::fromSecsSinceEpoch(1'700'002'000)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Columns: name, time, size; the path in the tooltip. Restoring waits for a pick.
        QCOMPARE(backup_list(m)->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(backup_list(m)->headerItem()->text(1), QStringLiteral("Time"));
        QCOMPARE(backup_list(m)->headerItem()->text(2), QStringLiteral("Size"));
        QCOMPARE(rows(backup_list(m))[1],
                 QStringLiteral("Latest Backup | %1 | %2")
                     .arg(stamp, BackupManager::size_text(QFileInfo(latest).size())));
        QVERIFY(backup_list(m)->topLevelItem(1)->toolTip(0).contains(
            QDir::toNativeSeparators(m->items()[1].path)));
        // The file holds just "{}", hence 2 bytes.
        QCOMPARE(rows(backup_list(m))[0],
                 QStringLiteral("b.JSON | %1 | 2 bytes")
                     .arg(QDateTime::fromSecsSinceEpoch(1'700'003'000)
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        QVERIFY(!manager_button(m, "restore_btn")->isEnabled());
        click_row(backup_list(m), 1);
        QVERIFY(manager_button(m, "restore_btn")->isEnabled());

        // Equal times: the latest copy first.
        put_file(QDir(auto_dir).filePath("d.json"), "{}");
        set_mtime(QDir(auto_dir).filePath("d.json"), 1'700'002'000);
        // The new file is not listed until the refresh reads the folder again. The order is then
        // b.JSON, the latest copy, d.json with the same time, and a.json.
        QTest::mouseClick(manager_button(m, "refresh_btn"), Qt::LeftButton);
        QCOMPARE(backup_list(m)->topLevelItemCount(), 4);
        QVERIFY(!manager_button(m, "restore_btn")->isEnabled());  // the pick went with the rows
        QCOMPARE(m->items()[1].title, QStringLiteral("Latest Backup"));
        QCOMPARE(m->items()[2].title, QStringLiteral("d.json"));
        m->close();
    }

    // The manager reloads everything but leaves the window's on-top state alone.
    void manager_restore_reloads_but_keeps_window_state() {
        AppFixture f;
        TavrelApp& app = f.start();
        edit_state(app, [&](AppState& s) { s.always_on_top = false; });
        edit_state_unsaved(app, [&](AppState& s) {
            s.data.push_back(
                make_category("Restored", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        });
        app.config_store().save();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        // The dated copy is named after the last time the clock gave, which is that of the save
        // just made. The name has to be worked out before anything else asks the clock, as each
        // call moves now on by a second.
        const QString wanted =
            QDir(auto_dir).filePath(QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(f.now)));
        QVERIFY(QFile::exists(wanted));
        edit_state_unsaved(app, [&](AppState& s) { s.always_on_top = true; });
        edit_state_unsaved(app, [&](AppState& s) { s.data.erase(s.data.size() - 1); });
        // Saves the opposite state under a later stamp, so the wanted copy is no longer the newest
        // state and has to be picked on purpose.
        app.config_store().save();
        app.refresh_tabs(0);
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        BackupManager* m = open_manager(app);
        QVERIFY(m);
        // Looked up by path because the row is not known beforehand: the copies are sorted by file
        // time, and these files were written within moments of each other.
        int row = -1;
        for (size_t i = 0; i < m->items().size(); ++i)
            if (m->items()[i].path == QFileInfo(wanted).absoluteFilePath())
                row = static_cast<int>(i);
        QVERIFY(row >= 0);
        // Copied out now, since the manager and its items go away after the restore while the path
        // is still needed to check the question.
        const QString path = m->items()[static_cast<size_t>(row)].path;
        click_row(backup_list(m), row);
        f.dialogs.yes_no_answers.push_back(true);
        QTest::mouseClick(manager_button(m, "restore_btn"), Qt::LeftButton);

        const DialogCall& question = f.dialogs.calls.at(0);
        QCOMPARE(question.kind, QStringLiteral("yes_no"));
        QCOMPARE(question.title, QStringLiteral("Restore Backup"));
        QCOMPARE(question.text, QStringLiteral("Restore this backup?\n\n%1").arg(path));
        QCOMPARE(question.owner, static_cast<QWidget*>(m));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Backup restored from manager"));
        QCOMPARE(file_bytes(f.config_path()), file_bytes(wanted));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 4);
        // The document has taken over the stored value while the window keeps its flag, and the
        // menu follows the document. The restore button behaves differently: it applies the window
        // settings as well.
        QVERIFY(!app.document().always_on_top());
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(more_menu_has(app, QStringLiteral("Always On Top: Off")));
        QTRY_VERIFY(backup_commands(app)->backup_manager().isNull());
    }

    void manager_restore_declined_or_failed_keeps_it_open() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QByteArray config = file_bytes(f.config_path());
        BackupManager* m = open_manager(app);
        QVERIFY(m);
        QVERIFY(!m->items().empty());
        click_row(backup_list(m), 0);

        // No answer is queued, so the question counts as answered No: one dialog call and an
        // unchanged file. The row stays picked and the button can be used again.
        QTest::mouseClick(manager_button(m, "restore_btn"), Qt::LeftButton);  // answered No
        QCOMPARE(f.dialogs.calls.size(), 1u);
        QCOMPARE(file_bytes(f.config_path()), config);

        // The list is not refreshed after this, so its row now points to a file that is gone. The
        // restore has to notice that itself and may not rely on the list.
        QVERIFY(QFile::remove(m->items()[0].path));  // gone since the list was made
        f.dialogs.yes_no_answers.push_back(true);
        QTest::mouseClick(manager_button(m, "restore_btn"), Qt::LeftButton);
        const DialogCall* box = f.dialogs.last();
        QCOMPARE(box->kind, QStringLiteral("error"));
        QCOMPARE(box->title, QStringLiteral("Restore Error"));
        QVERIFY(box->text.startsWith(QStringLiteral("Could not restore backup:\n")));
        // The box has to go on after its fixed first line, that is, give some reason.
        QVERIFY(box->text.size() > QStringLiteral("Could not restore backup:\n").size());
        QCOMPARE(box->owner, static_cast<QWidget*>(m));
        QCOMPARE(file_bytes(f.config_path()), config);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        QVERIFY(m->isVisible());
        m->close();
    }

    void open_folder_creates_it_and_reports_a_failure() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        QDir(auto_dir).removeRecursively();
        QStringList opened;
        bool works = true;
        // Replaces the real file browser by a recorder. The function holds references to opened
        // and works, so both have to outlive its use, and changing works further down takes effect
        // at once.
        backup_commands(app)->set_open_folder_in_browser([&](const QString& folder) {
            opened << folder;
            return works;
        });
        // Opens the manager from the menu, where other tests use the button; both lead to the same
        // window.
        trigger_more(app, QStringLiteral("Backup Manager"));
        BackupManager* m = backup_commands(app)->backup_manager().data();
        QVERIFY(m);

        QTest::mouseClick(manager_button(m, "open_folder_btn"), Qt::LeftButton);
        // The folder was removed above, so the button has to create it before it hands its path
        // on.
        QVERIFY(QFileInfo(auto_dir).isDir());
        QCOMPARE(opened, QStringList{QDir(auto_dir).absolutePath()});
        QVERIFY(f.dialogs.calls.empty());

        works = false;
        QTest::mouseClick(manager_button(m, "open_folder_btn"), Qt::LeftButton);
        const DialogCall* box = f.dialogs.last();
        QVERIFY(box);
        QCOMPARE(box->title, QStringLiteral("Open Folder Error"));
        QCOMPARE(box->owner, static_cast<QWidget*>(m));
        m->close();
    }

    // The three restores refuse a file that cannot be read as a configuration: an error box,
    // and the configuration file and memory stay as they were (no built-in board saved over
    // the user's file a moment later).
    void restore_of_an_unreadable_file_fails_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Restore") << "restore";
        QTest::newRow("Backup Manager") << "manager";
        QTest::newRow("Restore Full Backup") << "full";
    }
    void restore_of_an_unreadable_file_fails() {
        QFETCH(QString, way);
        AppFixture f;
        TavrelApp& app = f.start();
        // "Mine" makes four categories. The built-in board has three, so the number alone tells at
        // the end which of the two was kept.
        edit_state(app, [&](AppState& s) {
            s.data.push_back(make_category("Mine", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        });
        app.refresh_tabs(0);
        QVERIFY(app.config_store().save());
        const QByteArray before = file_bytes(f.config_path());
        // Only the manager needs the file in its own folder. The full restore does not use this
        // file at all: it gets an archive with the same broken text as its configuration.
        const QString broken = way == "manager"
                                   ? QDir(app.storage().get_auto_backup_dir()).filePath("zz.json")
                                   : f.dir.filePath("broken.json");
        put_file(broken, "{\"categories\": [ half a file");
        set_mtime(broken, QDateTime::currentSecsSinceEpoch() + 3600);  // listed first
        if (way == "restore") {
            f.dialogs.file_answers.push_back(broken);
            QTest::mouseClick(widget<QPushButton>(app, "restore_button"), Qt::LeftButton);
        } else if (way == "manager") {
            BackupManager* m = open_manager(app);
            QVERIFY(m);
            QCOMPARE(m->items().front().title, QStringLiteral("zz.json"));
            click_row(backup_list(m), 0);
            f.dialogs.yes_no_answers.push_back(true);
            QTest::mouseClick(manager_button(m, "restore_btn"), Qt::LeftButton);
            m->close();
        } else {
            const QString zip = f.dir.filePath("broken.zip");
            // No app is started on this fixture, so nothing repairs or replaces the broken
            // configuration before it is packed. Packing does not read it as JSON either, as the
            // archive is reported as made.
            AppFixture other;
            other.write_config("{\"categories\": [ half a file");
            Storage other_storage(other.base(), other.appdata());
            QVERIFY(write_full_backup(other_storage, zip, QStringLiteral("s")).ok);
            f.dialogs.file_answers.push_back(zip);
            f.dialogs.yes_no_answers.push_back(true);
            trigger_more(app, QStringLiteral("Restore Full Backup"));
        }
        const DialogCall* box = f.dialogs.last();
        QVERIFY(box);
        QCOMPARE(box->kind, QStringLiteral("error"));
        QVERIFY(!widget<QLabel>(app, "status_label")->text().contains(QStringLiteral("restored")));
        QCOMPARE(file_bytes(f.config_path()), before);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 4);
        // A save started by the failed restore would only run after its delay. Waiting for it
        // shows that it does not write three built-in categories over the four on disk.
        f.wait_for_pending_save();
        QCOMPARE(f.saved()["categories"].size(), std::size_t(4));
    }

    // Every restore first keeps the state before it as a dated copy, and the saves that follow
    // the restore do not push it out.
    void each_restore_keeps_the_state_before_it_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Restore") << "restore";
        QTest::newRow("Backup Manager") << "manager";
        QTest::newRow("Restore Full Backup") << "full";
    }
    void each_restore_keeps_the_state_before_it() {
        QFETCH(QString, way);
        AppFixture f;
        TavrelApp& app = f.start();
        const QString auto_dir = app.storage().get_auto_backup_dir();
        // Another installation's state, to be restored.
        AppFixture other;
        TavrelApp& other_app = other.start();
        edit_state_unsaved(other_app, [&](AppState& s) {
            s.data.push_back(make_category("Theirs", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        });
        QVERIFY(other_app.config_store().save());
        const QByteArray theirs = file_bytes(other.config_path());
        // Fifteen dated copies of other states fill the folder.
        for (int i = 0; i < 15; ++i) {
            // A new name each time makes each save a different state, and the clock gives it a
            // stamp of its own, so the copies do not fall together.
            edit_state_unsaved(
                app, [&](AppState& s) { s.data[0]["name"] = "Tickets " + std::to_string(i); });
            QVERIFY(app.config_store().save());
        }
        // The text to look for at the end. It is saved, so the copy kept by the restore has to
        // hold it whichever way is taken.
        edit_state_unsaved(app,
                           [&](AppState& s) { s.data[0]["name"] = "State before the restore"; });
        QVERIFY(app.config_store().save());
        const QString chosen = way == "manager" ? QDir(auto_dir).filePath("theirs.json")
                                                : f.dir.filePath("theirs.json");
        put_file(chosen, theirs);
        if (way == "restore") {
            f.dialogs.file_answers.push_back(chosen);
            QTest::mouseClick(widget<QPushButton>(app, "restore_button"), Qt::LeftButton);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Backup restored"));
        } else if (way == "manager") {
            set_mtime(chosen, QDateTime::currentSecsSinceEpoch() + 3600);
            BackupManager* m = open_manager(app);
            QVERIFY(m);
            QCOMPARE(m->items().front().title, QStringLiteral("theirs.json"));
            click_row(backup_list(m), 0);
            f.dialogs.yes_no_answers.push_back(true);
            QTest::mouseClick(manager_button(m, "restore_btn"), Qt::LeftButton);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Backup restored from manager"));
        } else {
            const QString zip = f.dir.filePath("theirs.zip");
            // Packs the other app's whole storage location, its dated backups included, so this
            // way also brings further files into the folder that must not push the kept copy out.
            QVERIFY(write_full_backup(other_app.storage(), zip, QStringLiteral("s")).ok);
            f.dialogs.file_answers.push_back(zip);
            f.dialogs.yes_no_answers.push_back(true);
            trigger_more(app, QStringLiteral("Restore Full Backup"));
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Full backup restored"));
        }
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(3), QStringLiteral("Theirs"));
        // The debounced save after the restore, and a few more changes, run their retention.
        f.wait_for_pending_save();
        // Each of these saves adds a dated copy to a folder that is already full, so old ones have
        // to make room. The copy kept before the restore must not be among those removed.
        for (int i = 0; i < 3; ++i) {
            edit_state_unsaved(
                app, [&](AppState& s) { s.data[0]["name"] = "After " + std::to_string(i); });
            QVERIFY(app.config_store().save());
        }
        const QStringList kept =
            QDir(auto_dir).entryList({QStringLiteral("*_before_restore*.json")}, QDir::Files);
        // Exactly one: the restore makes a single copy of the state before, and the saves after it
        // make none of this kind.
        QCOMPARE(kept.size(), 1);
        QVERIFY(file_bytes(QDir(auto_dir).filePath(kept[0])).contains("State before the restore"));
    }

    // A full restore that cannot finish leaves memory and disk alike, so the next save does not
    // write the old state over a half-restored file (or the other way round).
    void failed_full_restore_leaves_memory_equal_to_disk() {
        AppFixture f;
        TavrelApp& app = f.start();
        AppFixture other;
        TavrelApp& other_app = other.start();
        edit_state_unsaved(other_app, [&](AppState& s) {
            s.data.push_back(make_category("Theirs", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        });
        QVERIFY(other_app.config_store().save());
        const QString zip = f.dir.filePath("theirs.zip");
        // Packs the configuration and the latest copy without the dated backups of the other app.
        make_zip_of(other_app, zip);
        // The backup folder cannot be made: a plain file holds its name.
        const QString auto_dir = app.storage().get_auto_backup_dir();
        // With a plain file in the place of the folder, the folder cannot be created and the
        // restore breaks off, although the archive itself is in order.
        QDir(auto_dir).removeRecursively();
        put_file(auto_dir, "in the way");
        f.dialogs.file_answers.push_back(zip);
        f.dialogs.yes_no_answers.push_back(true);
        trigger_more(app, QStringLiteral("Restore Full Backup"));
        QCOMPARE(f.dialogs.last()->title, QStringLiteral("Restore Full Backup Error"));
        // Lets a save that is still due run first, since it could write a different state from the
        // one in memory or on disk.
        f.wait_for_pending_save();
        QCOMPARE(f.saved()["categories"], app.document().data());
        // Three tabs mean the state before the restore; with the archive's "Theirs" there would be
        // four. Equality of file and memory alone would also hold if both had taken over the new
        // state.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
    }

  private:
    // Verifier of 1234, the PIN set in the app under test; also the incoming one in the "same PIN"
    // rows.
    std::string mine_verifier_;
    // Verifier of 5678, found only in backups, so that restoring one of them would change the PIN.
    std::string other_verifier_;
};

// Provides main() with a QApplication, which the widgets need. The class is declared in this
// source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestBackupGui)
#include "test_backup_gui.moc"
