/*
 * Checks where the program keeps its configuration and backups: beside the executable (portable)
 * or in the user's profile folder. A Storage built from two folders picks one of them by the flag
 * file, by whether the program folder takes files, and by an installed switch, then composes its
 * paths from that choice. The tests set up real files in a temporary folder, ask a Storage for its
 * paths or call switch_storage_mode on it, and read the disk back. Because a decision is kept, a
 * test that changes the disk either builds a fresh Storage or calls decide() before it expects new
 * paths.
 */
#include <QtTest>

#include <unistd.h>

#include "model/storage.h"
#include "model/storage_switch.h"
#include "support/read_only_folder.h"

using namespace tavrel;

namespace {

// Creates missing parent folders and replaces old content, so a test can place a file in a
// location that does not exist yet. It has to return void because QVERIFY returns from the
// function on failure; that leaves only this helper, and the calling test runs on with the failure
// recorded.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives "<missing>" instead of empty bytes, so a comparison can tell
// an absent file from an empty one.
QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

// QtTest pairs each slot ending in _data with the slot of the same name without the suffix and
// runs that slot once per row. The temporary folder lives as long as the object, so tests share
// its path and rely on init() for a clean start.
class TestStorage : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    // The program folder and the profile folder, set anew by init(). Only base_ is created there;
    // appdata_ stays absent so that tests can see who creates it.
    QString base_, appdata_;

  private slots:
    // QtTest calls this before each test function and each data row, so files left by one row
    // cannot decide the mode of the next.
    void init() {
        QVERIFY(tmp_.isValid());
        // This deletes the temporary folder itself along with its content, so it must be made
        // again before anything is put in it.
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        base_ = tmp_.filePath("app");
        appdata_ = tmp_.filePath("home/AppData/Tavrel");
        QVERIFY(QDir().mkpath(base_));
    }

    void profile_folder_from_environment_data() {
        QTest::addColumn<QString>("appdata");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");  // relative to HOME=/h, exe folder /opt/t
        QTest::newRow("APPDATA set") << "/roam"
                                     << "/xdg"
                                     << "/roam/Tavrel";
#ifdef Q_OS_WIN
        QTest::newRow("APPDATA empty") << ""
                                       << ""
                                       << "/opt/t/Tavrel";
#else
        // Without APPDATA, the user's data folder plays its role.
        QTest::newRow("APPDATA empty, XDG set") << ""
                                                << "/xdg"
                                                << "/xdg/Tavrel";
        // A null QString makes the test unset the variable, while "" in the other rows sets it to
        // an empty value. Both have to lead to the same fallback under HOME.
        QTest::newRow("neither") << QString() << QString() << "/h/.local/share/Tavrel";
        QTest::newRow("relative XDG ignored") << ""
                                              << "rel/dir"
                                              << "/h/.local/share/Tavrel";
#endif
    }
    void profile_folder_from_environment() {
        QFETCH(QString, appdata);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        const QByteArray saved_home = qgetenv("HOME");
        // Null and empty are kept apart here: null removes the variable, empty leaves it defined
        // without a value.
        auto set = [](const char* name, const QString& v) {
            if (v.isNull())
                qunsetenv(name);
            else
                qputenv(name, v.toUtf8());
        };
        set("APPDATA", appdata);
        set("XDG_DATA_HOME", xdg);
        qputenv("HOME", "/h");
        const Storage s = Storage::from_environment("/opt/t");
        // The environment is put back before the comparisons, since a failing QCOMPARE returns at
        // once and would leave HOME at /h for later tests. It also means the Storage must have
        // taken its folders from the environment when it was built.
        qputenv("HOME", saved_home);
        qunsetenv("APPDATA");
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(QDir::fromNativeSeparators(s.appdata_dir()), expected);
        QCOMPARE(s.base_dir(), QStringLiteral("/opt/t"));
        QCOMPARE(QDir::fromNativeSeparators(s.profile_flag_path()),
                 QStringLiteral("/opt/t/use_profile_mode.flag"));
    }

    void flag_switches_every_path_at_once() {
        auto paths = [&](const Storage& s) {
            return QStringList{s.get_config_path(), s.get_latest_backup_path(),
                               s.get_auto_backup_dir()};
        };
        const QStringList portable{base_ + "/tavrel_config.json",
                                   base_ + "/tavrel_backup_latest.json", base_ + "/auto_backups"};
        const QStringList profile{appdata_ + "/tavrel_config.json",
                                  appdata_ + "/tavrel_backup_latest.json",
                                  appdata_ + "/auto_backups"};
        const Storage s(base_, appdata_);
        QVERIFY(!s.using_profile_mode());
        QCOMPARE(paths(s), portable);
        put(s.profile_flag_path(), "");  // content is never read
        // A new Storage is built for each check, because s has already decided on portable mode
        // and would keep that answer.
        QVERIFY(Storage(base_, appdata_).using_profile_mode());
        QCOMPARE(paths(Storage(base_, appdata_)), profile);
        QFile::remove(s.profile_flag_path());
        QCOMPARE(paths(Storage(base_, appdata_)), portable);
        // Anything at the flag path counts, a folder too.
        QVERIFY(QDir().mkpath(s.profile_flag_path()));
        QCOMPARE(paths(Storage(base_, appdata_)), profile);
        // Paths are only composed: nothing was created in either location.
        QVERIFY(!QFileInfo::exists(appdata_));
        // Hidden entries are listed too, so a leftover dot file from testing the folder would fail
        // the comparison just as a configuration file would.
        QCOMPARE(QDir(base_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{"use_profile_mode.flag"});
    }

    // The location is decided once: a flag file that appears or goes, or a program folder that
    // turns read-only, in the middle of a session moves nothing until the next decision.
    void location_is_decided_once() {
        const Storage s(base_, appdata_);
        QCOMPARE(s.get_config_path(), base_ + "/tavrel_config.json");
        put(s.profile_flag_path(), "");
        QCOMPARE(s.get_config_path(), base_ + "/tavrel_config.json");
        // Asks for a fresh decision on the same object; only now does the flag written above
        // count, and the path moves from base_ to appdata_.
        s.decide();
        QCOMPARE(s.get_config_path(), appdata_ + "/tavrel_config.json");
        QFile::remove(s.profile_flag_path());
        // Back to portable while the folder still takes files, so that the read-only folder below
        // meets a decision already made.
        s.decide();
        {
            testing::ReadOnlyFolder read_only(base_);
            if (!read_only.ok())
                QSKIP("no way to make a folder read-only here");
            QCOMPARE(s.get_config_path(), base_ + "/tavrel_config.json");
            // This answer follows the folder's present state, not the stored decision: the
            // configuration path still points into base_ while portable mode is no longer
            // possible.
            QVERIFY(!s.portable_possible());
            QVERIFY(Storage(base_, appdata_).using_profile_mode());  // a new start would
        }
    }

    void profile_folder_creation() {
        const Storage s(base_, appdata_);
        QVERIFY(s.ensure_appdata_dir());
        QVERIFY(QFileInfo(appdata_).isDir());
        QVERIFY(s.ensure_appdata_dir());  // existing folder is no error
        // A plain file where a parent folder is needed makes creation fail for any user, root
        // included, without relying on permissions.
        put(tmp_.filePath("blocker"), "x");
        QVERIFY(!Storage(base_, tmp_.filePath("blocker/Tavrel")).ensure_appdata_dir());
    }

    void switch_to_profile_data() {
        QTest::addColumn<QByteArray>("portable");  // empty: no portable file
        QTest::addColumn<QByteArray>("profile_before");
        QTest::addColumn<QByteArray>("profile_after");
        QTest::newRow("replaces profile file")
            << QByteArray("P") << QByteArray("OLD") << QByteArray("P");
        QTest::newRow("no profile folder yet")
            << QByteArray("P") << QByteArray() << QByteArray("P");
        // With nothing to copy, the switch still succeeds and must leave the older profile file as
        // it was.
        QTest::newRow("no portable file: only the flag")
            << QByteArray() << QByteArray("OLD") << QByteArray("OLD");
    }
    void switch_to_profile() {
        QFETCH(QByteArray, portable);
        QFETCH(QByteArray, profile_before);
        QFETCH(QByteArray, profile_after);
        const Storage s(base_, appdata_);
        if (!portable.isEmpty())
            put(s.portable_config_path(), portable);
        // An empty value means the file is not written at all. In the row without one the profile
        // folder does not exist either, so the switch has to create it before copying.
        if (!profile_before.isEmpty())
            put(s.profile_config_path(), profile_before);
        const IoResult r = switch_storage_mode(s);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(s.using_profile_mode());
        // The switch writes this word, but the mode depends only on the flag path existing, not on
        // its content.
        QCOMPARE(bytes_of(s.profile_flag_path()), QByteArray("profile"));
        QCOMPARE(bytes_of(s.profile_config_path()),
                 profile_after.isEmpty() ? QByteArray("<missing>") : profile_after);
        // The configuration is copied, not moved: the portable original must survive the switch
        // unchanged.
        if (!portable.isEmpty())
            QCOMPARE(bytes_of(s.portable_config_path()), portable);
        // Only the configuration file moves; the backups stay with their location.
        QVERIFY(!QFileInfo::exists(appdata_ + "/tavrel_backup_latest.json"));
    }

    void switch_to_portable_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QByteArray>("portable_after");
        QTest::newRow("profile file copied") << QByteArray("PRO") << QByteArray("PRO");
        QTest::newRow("no profile file: portable kept") << QByteArray() << QByteArray("PORT");
    }
    void switch_to_portable() {
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, portable_after);
        const Storage s(base_, appdata_);
        // The flag appears after s was built, yet the switch has to start from profile mode and go
        // to portable. No path or mode is asked of s in between.
        put(s.profile_flag_path(), "anything");
        put(s.portable_config_path(), "PORT");
        if (!profile.isEmpty())
            put(s.profile_config_path(), profile);
        const IoResult r = switch_storage_mode(s);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!s.using_profile_mode());
        QVERIFY(!QFileInfo::exists(s.profile_flag_path()));
        QCOMPARE(bytes_of(s.portable_config_path()), portable_after);
    }

    void switching_twice_returns() {
        const Storage s(base_, appdata_);
        put(s.portable_config_path(), "first");
        QVERIFY(switch_storage_mode(s).ok);
        // Traced through: "first" is copied to the profile, "second" replaces it there, and the
        // switch back copies "second" over the portable "first". The newest save wins, not the
        // file that was in the portable place before.
        put(s.profile_config_path(), "second");  // a save in profile mode
        QVERIFY(switch_storage_mode(s).ok);
        QVERIFY(!s.using_profile_mode());
        QCOMPARE(bytes_of(s.get_config_path()), QByteArray("second"));
    }

    void switch_failures_are_reported_data() {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<bool>("profile_after");
        // The first two rows start in profile mode and fail on the way to portable. The third
        // starts in portable mode and fails on the way to profile, after the flag is written, so
        // it ends in profile mode although the result is an error.
        QTest::newRow("no program folder for portable data") << "base is under a file" << true;
        QTest::newRow("flag cannot be deleted") << "flag is a folder" << true;
        QTest::newRow("copy fails after the flag") << "profile config is a folder" << true;
    }
    void switch_failures_are_reported() {
        QFETCH(QString, case_name);
        QFETCH(bool, profile_after);
        QString base = base_;
        if (case_name == "base is under a file") {
            put(tmp_.filePath("plain"), "x");
            base = tmp_.filePath("plain/app");
        }
        const Storage s(base, appdata_);
        if (case_name == "flag is a folder") {
            // A folder counts as a flag, so s is in profile mode, and the folder inside keeps it
            // from being removed as an empty one.
            QVERIFY(QDir().mkpath(s.profile_flag_path() + "/inside"));
            put(s.profile_config_path(), "PRO");
        }
        if (case_name == "profile config is a folder") {
            put(s.portable_config_path(), "PORT");
            // A non-empty folder at the destination cannot be replaced by a file, so the copy
            // fails while writing the flag still works.
            QVERIFY(QDir().mkpath(s.profile_config_path() + "/inside"));
        }
        const IoResult r = switch_storage_mode(s);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(s.using_profile_mode(), profile_after);
        if (case_name == "flag is a folder")  // stopped before the copy
            QVERIFY(!QFileInfo::exists(s.portable_config_path()));
        if (case_name == "profile config is a folder")  // the flag step stays done
            QCOMPARE(bytes_of(s.profile_flag_path()), QByteArray("profile"));
    }

    // Whether the program folder can hold user data is found out by creating a file there: the
    // system's answer to "is it writable" ignores some access rules (root here, folder ACLs on
    // Windows), and a portable mode that fails every save would lose every change.
    void program_folder_that_takes_no_file_means_profile_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("program folder is a file") << "file";
        QTest::newRow("program folder lies under a file") << "under a file";
    }
    void program_folder_that_takes_no_file_means_profile() {
        QFETCH(QString, how);
        QString base = base_;
        // Declared outside the branch so that the folder stays read-only until the checks below
        // are done; the other rows leave it null.
        std::unique_ptr<testing::ReadOnlyFolder> read_only;
        if (how == "read-only") {
            read_only = std::make_unique<testing::ReadOnlyFolder>(base_);
            if (!read_only->ok())
                QSKIP("no way to make a folder read-only here");
        } else if (how == "file") {
            base = tmp_.filePath("plain");
            put(base, "x");
        } else {
            put(tmp_.filePath("plain"), "x");
            base = tmp_.filePath("plain/app");
        }
        const Storage s(base, appdata_);
        put(s.profile_config_path(), "PRO");
        QVERIFY(s.using_profile_mode());
        QCOMPARE(s.get_config_path(), appdata_ + "/tavrel_config.json");
        // Portable mode cannot be had here; saying it switched would be a lie.
        const IoResult r = switch_storage_mode(s);
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains("portable mode is not available"));
        QVERIFY(s.using_profile_mode());
        // The probe leaves nothing behind.
        if (how == "read-only") {
            read_only->release();
            // init() made this folder empty, so whatever is listed here could only come from the
            // write test or the refused switch.
            QCOMPARE(QDir(base_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                     QStringList{});
        }
    }

    // An installed program refuses portable mode before it changes anything: the flag file stays
    // and no configuration file lands in the program's folder.
    void portable_switch_of_an_installed_program_changes_nothing() {
        // The third argument marks an installed program. The folder takes files here, so the
        // refusal comes from that mark and not from a failed write.
        const Storage s(base_, appdata_, true);
        put(s.profile_flag_path(), "profile");
        put(s.profile_config_path(), "PRO");
        QVERIFY(!switch_storage_mode(s).ok);
        QCOMPARE(bytes_of(s.profile_flag_path()), QByteArray("profile"));
        QVERIFY(!QFileInfo::exists(s.portable_config_path()));
        QCOMPARE(bytes_of(s.profile_config_path()), QByteArray("PRO"));
    }

    void system_install_keeps_data_in_the_profile() {
        // An installed program, run even by an administrator, never writes beside itself.
        const Storage s(base_, appdata_, true);
        // There is no flag file and base_ is writable, which would mean portable mode without the
        // installed mark.
        QVERIFY(s.using_profile_mode());
        QCOMPARE(s.get_config_path(), appdata_ + "/tavrel_config.json");
        QVERIFY(!switch_storage_mode(s).ok);
        QVERIFY(s.using_profile_mode());
#ifdef Q_OS_UNIX
        // A packaged program's folder is under /usr (on Windows the folder's rights decide).
        QVERIFY(!Storage::from_environment(QStringLiteral("/usr/bin"))
                     .portable_config_path()
                     .isEmpty());
        QVERIFY(Storage::from_environment(QStringLiteral("/usr/bin")).using_profile_mode());
#endif
    }
};

// Runs without an application object, as the tests need neither an event loop nor a display. The
// moc include after it is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestStorage)
#include "test_storage.moc"
