#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "app/single_instance.h"
#include "app_fixture.h"
#include "support/read_only_folder.h"
#include "support/state_edit.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QAction* menu_action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

class TestStorageMode : public QObject {
    Q_OBJECT
  private slots:
    void switching_moves_the_configuration_and_back() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString flag = QDir(f.base()).filePath("use_profile_mode.flag");
        const QString profile_config = QDir(f.appdata()).filePath("tavrel_config.json");
        QAction* to_profile = menu_action(widget<QMenu>(app, "more_menu"), "Use Profile Mode");
        QVERIFY(to_profile);
        to_profile->trigger();
        QCOMPARE(file_bytes(flag), QByteArray("profile"));
        QCOMPARE(file_bytes(profile_config), file_bytes(f.config_path()));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Switched to profile mode. Restart app to fully apply."));
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Profile"));
        // The next save goes to the new place.
        edit_state_unsaved(app, [&](AppState& s) { s.data[0]["name"] = "Renamed"; });
        QVERIFY(app.config_store().save());
        QVERIFY(file_bytes(profile_config).contains("Renamed"));
        QVERIFY(!file_bytes(f.config_path()).contains("Renamed"));

        QAction* to_portable = menu_action(widget<QMenu>(app, "more_menu"), "Use Portable Mode");
        QVERIFY(to_portable);
        to_portable->trigger();
        QVERIFY(!QFile::exists(flag));
        QVERIFY(file_bytes(f.config_path()).contains("Renamed"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Switched to portable mode. Restart app to fully apply."));
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Portable"));
        QVERIFY(menu_action(widget<QMenu>(app, "more_menu"), "Use Profile Mode"));
    }

    void a_failed_switch_shows_the_reason_and_changes_nothing_else() {
        AppFixture f;
        // Something that cannot be deleted as a file sits where the flag goes: profile mode.
        QVERIFY(QDir().mkpath(QDir(f.base()).filePath("use_profile_mode.flag/inner")));
        TavrelApp& app = f.start();
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Profile"));
        app.set_status(QStringLiteral("before"));
        menu_action(widget<QMenu>(app, "more_menu"), "Use Portable Mode")->trigger();
        QVERIFY(f.dialogs.last());
        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("error"));
        QCOMPARE(f.dialogs.last()->title, QStringLiteral("Storage Mode Error"));
        QVERIFY(!f.dialogs.last()->text.isEmpty());
        QCOMPARE(f.dialogs.last()->owner, app.window());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("before"));
    }

    // The program folder turns read-only while the program runs: the save fails where the user
    // can see it, and nothing moves to the profile folder (the next start would read the old
    // file from the program folder and lose it all the same).
    void read_only_program_folder_mid_session_is_a_failed_save() {
        AppFixture f;
        TavrelApp& app = f.start();
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Portable"));
        const QByteArray before = file_bytes(f.config_path());
        ReadOnlyFolder read_only(f.base());
        if (!read_only.ok())
            QSKIP("no way to make a folder read-only here");
        edit_state_unsaved(app, [&](AppState& s) { s.data[0]["name"] = "Changed"; });
        QVERIFY(!app.config_store().save());
        app.set_status(QStringLiteral("Category renamed"));
        QVERIFY2(widget<QLabel>(app, "status_label")
                     ->text()
                     .contains(QStringLiteral("Configuration NOT saved")),
                 qPrintable(widget<QLabel>(app, "status_label")->text()));
        QVERIFY(!QFile::exists(QDir(f.appdata()).filePath("tavrel_config.json")));
        QCOMPARE(app.storage().get_config_path(), f.config_path());
        QCOMPARE(file_bytes(f.config_path()), before);
        // Writable again: the next save succeeds where it always went, and the warning goes.
        read_only.release();
        QVERIFY(app.config_store().save());
        QVERIFY(file_bytes(f.config_path()).contains("Changed"));
        app.set_status(QStringLiteral("Ready"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
    }

    // Another program writes the configuration file between two saves: its version is kept as a
    // conflict copy, the status line says so, and the file then holds the program's state.
    void external_write_between_saves_is_kept_aside() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QByteArray theirs = "{\"categories\": [{\"name\": \"From the sync tool\"}]}";
        put_file(f.config_path(), theirs);
        edit_state_unsaved(app, [&](AppState& s) { s.data[0]["name"] = "Ours"; });
        QVERIFY(app.config_store().save());
        const QStringList copies = QDir(f.base()).entryList(
            {QStringLiteral("tavrel_config_conflict_*.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(file_bytes(QDir(f.base()).filePath(copies[0])), theirs);
        QCOMPARE(f.saved()["categories"][0]["name"], Json("Ours"));
        app.set_status(QStringLiteral("Category renamed"));
        QVERIFY2(widget<QLabel>(app, "status_label")
                         ->text()
                         .startsWith(QStringLiteral("Category renamed — ")) &&
                     widget<QLabel>(app, "status_label")->text().contains(copies[0]) &&
                     widget<QLabel>(app, "status_label")
                         ->text()
                         .contains(QStringLiteral("changed outside Tavrel")),
                 qPrintable(widget<QLabel>(app, "status_label")->text()));
        // The next save has nothing to keep aside.
        edit_state_unsaved(app, [&](AppState& s) { s.data[0]["name"] = "Ours again"; });
        QVERIFY(app.config_store().save());
        QCOMPARE(QDir(f.base())
                     .entryList({QStringLiteral("tavrel_config_conflict_*.json")}, QDir::Files)
                     .size(),
                 1);
        app.set_status(QStringLiteral("Ready"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
    }

    // One running copy per location also after a switch: the lock moves with the files, and a
    // switch into a location that another running copy holds is refused before anything changes.
    void switch_takes_the_lock_of_the_new_location() {
        AppFixture f;
        TavrelApp& app = f.start();
        SingleInstance mine;
        QCOMPARE(mine.claim(f.base()), SingleInstance::Outcome::First);
        app.set_instance(&mine);
        {
            SingleInstance other;  // another copy running in profile mode
            QVERIFY(QDir().mkpath(f.appdata()));
            QCOMPARE(other.claim(f.appdata()), SingleInstance::Outcome::First);
            trigger_more(app, QStringLiteral("Use Profile Mode"));
            QCOMPARE(f.dialogs.last()->title, QStringLiteral("Storage Mode Error"));
            QVERIFY(f.dialogs.last()->text.contains(QStringLiteral("Another running copy")));
            QVERIFY(!QFile::exists(QDir(f.base()).filePath("use_profile_mode.flag")));
            QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Portable"));
            QCOMPARE(mine.folder(), f.base());
        }
        trigger_more(app, QStringLiteral("Use Profile Mode"));
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Profile"));
        QCOMPARE(mine.folder(), f.appdata());
        // The program folder is free again: a copy started there now would run.
        SingleInstance later;
        QCOMPARE(later.claim(f.base()), SingleInstance::Outcome::First);
        app.set_instance(nullptr);
    }

    // A lock that nobody holds does not stand in the way of a switch either: the one another
    // computer left is taken over, and the status line names that computer. Something that is
    // no lock file (a folder with files) refuses the switch, and is left as it is.
    void switch_over_a_lock_nobody_holds() {
        AppFixture f;
        TavrelApp& app = f.start();
        SingleInstance mine;
        QCOMPARE(mine.claim(f.base()), SingleInstance::Outcome::First);
        app.set_instance(&mine);
        const QString lock = QDir(f.appdata()).filePath(QString::fromLatin1(INSTANCE_LOCK_FILE));
        QVERIFY(QDir().mkpath(lock));
        put_file(QDir(lock).filePath("mine.txt"), "the user's");
        trigger_more(app, QStringLiteral("Use Profile Mode"));
        QCOMPARE(f.dialogs.last()->title, QStringLiteral("Storage Mode Error"));
        QVERIFY2(f.dialogs.last()->text.contains(QDir::toNativeSeparators(lock)),
                 qPrintable(f.dialogs.last()->text));
        QCOMPARE(file_bytes(QDir(lock).filePath("mine.txt")), QByteArray("the user's"));
        QCOMPARE(mine.folder(), f.base());

        QVERIFY(QDir(lock).removeRecursively());
        put_file(lock, "4242\ntavrel\nfar-away-pc\n");
        trigger_more(app, QStringLiteral("Use Profile Mode"));
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Profile"));
        QCOMPARE(mine.folder(), f.appdata());
        QVERIFY2(app.status_text().contains(QStringLiteral("far-away-pc")),
                 qPrintable(app.status_text()));
        QCOMPARE(file_bytes(lock).split('\n').value(0),
                 QByteArray::number(QCoreApplication::applicationPid()));
        app.set_instance(nullptr);
    }

    // What the start found at the lock's place is on the status line once the window is up.
    void start_up_status_tells_of_a_lock_taken_over() {
        AppFixture f;
        put_file(QDir(f.base()).filePath(QString::fromLatin1(INSTANCE_LOCK_FILE)),
                 "4242\ntavrel\nfar-away-pc\n");
        SingleInstance mine;
        QCOMPARE(mine.claim(f.base()), SingleInstance::Outcome::First);
        f.instance = &mine;
        TavrelApp& app = f.start();
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Took over the lock that Tavrel on far-away-pc had left in this "
                                "folder: no running copy held it"));
        app.set_instance(nullptr);
    }
};

QTEST_MAIN(TestStorageMode)
#include "test_storage_mode.moc"
