/*
 * Exercises writing and restoring backups on real files: the full zip archive, the manual copy of
 * the configuration, and the restore from either. A test sets up files below a temporary folder
 * through Fixture and put, calls the backup function and then compares contents and file lists.
 * Written archives are read back by a Python script, while most archives to be restored are built
 * with libzip in make_zip, which can give members names that a normal backup would not contain.
 * The failure tests share one rule: a refused restore leaves the configuration as it was.
 */
#include <zip.h>

#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "exchange/backup_files.h"
#include "model/app_state.h"
#include "model/config.h"

using namespace tavrel;

namespace {

// Creates missing parent folders first, so tests can name deep paths directly. A failure ends the
// run with qFatal, because a QVERIFY in a helper would return to a test that then continues
// without its file.
void put(const QString& path, const QByteArray& bytes, const QDateTime& mtime = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    if (mtime.isValid())
        f.setFileTime(mtime, QFileDevice::FileModificationTime);
}

// The marker keeps a missing file apart from an empty one, which reads as an empty array.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below root, as paths relative to it.
QStringList files_below(const QString& root) {
    // Hidden files are included so that leftovers with a leading dot are noticed. Folders are not
    // listed, so a newly made empty folder does not show and needs its own check. Sorting makes
    // two lists comparable whatever order the directory yields.
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Builds an archive with arbitrary member names, as a hostile or foreign tool might.
void make_zip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& members,
              zip_uint16_t method = ZIP_CM_DEFLATE) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // In a helper a failed QVERIFY returns from the helper only; the failure is recorded but the
    // calling test goes on.
    QVERIFY(za);
    for (const auto& [name, bytes] : members) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it as late as
        // zip_close, so the bytes in members must stay alive until then.
        zip_source_t* src = zip_source_buffer(za, bytes.constData(), bytes.size(), 0);
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW);
        // A name that is already in the archive gives a negative index, so the member names of one
        // list must differ.
        QVERIFY(idx >= 0);
        zip_set_file_compression(za, idx, method, 0);
    }
    // The file is written here; the calls before it only queue the members.
    QCOMPARE(zip_close(za), 0);
}

// The archive as Python's zipfile reads it: a reader that shares no code with ours.
Json independent_listing(const QString& zip_path) {
    const QString python = QStandardPaths::findExecutable("python3");
    // A null value means that Python is absent, and callers turn it into a skip. A script that
    // fails or takes longer than 30 seconds ends the run instead.
    if (python.isEmpty())
        return nullptr;
    QProcess p;
    p.start(python, {QStringLiteral(TAVREL_TEST_DATA_DIR "/zip_listing.py"), zip_path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("zip_listing.py failed: %s", p.readAllStandardError().constData());
    return Json::parse(p.readAllStandardOutput().toStdString());
}

// Zip archives store member times as local time in steps of two seconds, so the expected second is
// rounded down to an even one: 59 / 2 * 2 is 58, while 8 stays 8.
Json dos_tuple(const QDateTime& t) {
    QDateTime l = t.toLocalTime();
    return Json::array({l.date().year(), l.date().month(), l.date().day(), l.time().hour(),
                        l.time().minute(), l.time().second() / 2 * 2});
}

// One temporary folder per test, removed with the fixture. The paths are asked from storage on
// each call, so they follow its current mode.
struct Fixture {
    QTemporaryDir tmp;
    // Must stay below tmp: members are initialised in order of declaration, and these paths come
    // from tmp.
    Storage storage{tmp.filePath("app/base"), tmp.filePath("app/profile")};
    QString config() const { return storage.get_config_path(); }
    QString latest() const { return storage.get_latest_backup_path(); }
    QString auto_dir() const { return storage.get_auto_backup_dir(); }
    // Makes the base folder only. The folder for automatic backups stays absent until a test or
    // the tested code creates it, which several tests check.
    Fixture() { QDir().mkpath(storage.base_dir()); }
};

}  // namespace

class TestBackupFiles : public QObject {
    Q_OBJECT
  private slots:
    void full_backup_is_read_back_by_an_independent_reader() {
        Fixture fx;
        const QDateTime saved_at(QDate(2024, 5, 6), QTime(7, 8, 9));
        AppState state;
        state.data = default_data();
        QVERIFY(save_config_file(fx.storage, state, 0, saved_at).ok);  // config, latest, dated
        const QString dated = fx.auto_dir() + "/tavrel_backup_2024-05-06_07-08-09.json";
        QVERIFY(QFileInfo::exists(dated));
        const QDateTime t1(QDate(2021, 3, 4), QTime(5, 6, 8));
        const QDateTime t2(QDate(2022, 11, 30), QTime(23, 59, 59));  // odd second rounds down
        put(fx.auto_dir() + "/notes.txt", "not json", t1);
        put(fx.auto_dir() + "/empty.bin", "", t2);
        put(fx.auto_dir() + "/sub/inner.json", "{}");  // sub-folders are not packed
        {
            // ReadWrite keeps the content, where WriteOnly alone would truncate it. The block
            // closes the file before the backup reads it.
            QFile f(fx.config());
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.setFileTime(t1, QFileDevice::FileModificationTime);
        }

        const QString zip_path = fx.tmp.filePath("out/" + full_backup_suggested_name(saved_at));
        QDir().mkpath(fx.tmp.filePath("out"));
        // The suggested name, the "created" text and this time carry the seconds 09, 00 and 30, so
        // a mix-up of the three shows in the checks below.
        const QDateTime written_at(QDate(2024, 5, 6), QTime(7, 8, 30));
        IoResult r = write_full_backup(fx.storage, zip_path, "2024-05-06_07-08-00", written_at);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(zip_path.endsWith("clipboard_full_backup_2024-05-06_07-08-09.zip"));
        QCOMPARE(QDir(fx.tmp.filePath("out")).entryList(QDir::Files),
                 QStringList{QFileInfo(zip_path).fileName()});  // no temporary left behind

        Json listing = independent_listing(zip_path);
        // The checks that need no Python have already run at this point, so a skip loses only the
        // look inside the archive.
        if (listing.is_null())
            QSKIP("python3 is not available");
        QVERIFY(listing["bad_member"].is_null());  // every CRC checks out
        const Json& m = listing["members"];
        // Configuration, latest backup, three files of the automatic backup folder (dated,
        // notes.txt, empty.bin) and the meta member.
        QCOMPARE(m.size(), std::size_t(6));
        QCOMPARE(m[0]["name"], Json(ZIP_CONFIG_MEMBER));
        QCOMPARE(m[1]["name"], Json(ZIP_LATEST_MEMBER));
        QStringList auto_members;
        // The configuration, the latest backup and the meta member have fixed places at 0, 1 and
        // 5. The three between them come in no promised order, so they are sorted before
        // comparing.
        for (int i = 2; i < 5; ++i)
            auto_members << QString::fromStdString(m[i]["name"]);
        auto_members.sort();
        QCOMPARE(auto_members,
                 (QStringList{"backups/auto_backups/empty.bin", "backups/auto_backups/notes.txt",
                              "backups/auto_backups/" + QFileInfo(dated).fileName()}));
        QCOMPARE(m[5]["name"], Json(ZIP_META_MEMBER));

        // Maps a member to the file it was packed from; the meta member is missing here because
        // its content is generated.
        QMap<QString, QString> source{
            {ZIP_CONFIG_MEMBER, fx.config()},
            {ZIP_LATEST_MEMBER, fx.latest()},
            {"backups/auto_backups/notes.txt", fx.auto_dir() + "/notes.txt"},
            {"backups/auto_backups/empty.bin", fx.auto_dir() + "/empty.bin"},
            {"backups/auto_backups/" + QFileInfo(dated).fileName(), dated}};
        for (const Json& member : m) {
            const QString name = QString::fromStdString(member["name"]);
            QCOMPARE(member["method"], Json(8));  // Deflate
            QVERIFY(!member["is_dir"].get<bool>());
            // The script passes the data as Base64, since JSON text cannot carry arbitrary bytes.
            const QByteArray data =
                QByteArray::fromBase64(QByteArray::fromStdString(member["data"]));
            if (name == ZIP_META_MEMBER) {
                // Compared byte by byte, so the order of the keys, the indent of two spaces and
                // the absence of a final newline are fixed too.
                QCOMPARE(data, QByteArray("{\n  \"profile_mode\": false,\n"
                                          "  \"created\": \"2024-05-06_07-08-00\"\n}"));
                QCOMPARE(member["date_time"], dos_tuple(written_at));
            } else {
                QCOMPARE(data, contents(source[name]));
                // A packed file keeps its own modification time; only the meta member gets the
                // time of writing.
                QCOMPARE(member["date_time"], dos_tuple(QFileInfo(source[name]).lastModified()));
            }
        }
        // Checks one time against literal numbers, independent of dos_tuple. The second is 8, so
        // no rounding is involved.
        QCOMPARE(m[0]["date_time"], Json::array({2021, 3, 4, 5, 6, 8}));
    }

    void full_backup_records_profile_mode() {
        Fixture fx;
        // An empty flag file is enough to switch the mode. It is written before config() is
        // called, so the path is asked while the profile mode is already on.
        put(fx.storage.profile_flag_path(), "");
        QVERIFY(fx.storage.using_profile_mode());
        put(fx.config(), "{}");
        const QString zip_path = fx.tmp.filePath("p.zip");
        QVERIFY(write_full_backup(fx.storage, zip_path, "s").ok);
        Json listing = independent_listing(zip_path);
        if (listing.is_null())
            QSKIP("python3 is not available");
        // Neither a latest backup nor a backup folder exists here, and missing sources are left
        // out without an error.
        QCOMPARE(listing["members"].size(), std::size_t(2));  // config and meta only
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(listing["members"][1]["data"])),
                 QByteArray("{\n  \"profile_mode\": true,\n  \"created\": \"s\"\n}"));
    }

    void failed_archive_write_leaves_no_file() {
        Fixture fx;
        put(fx.config(), "{}");
        const QString missing = fx.tmp.filePath("no/such/folder/x.zip");
        IoResult r = write_full_backup(fx.storage, missing, "s");
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        // Looks at the topmost missing folder, so a partly created path would be noticed as well.
        QVERIFY(!QFileInfo::exists(fx.tmp.filePath("no")));

        // An earlier file of that name, even one that is no archive, is simply replaced.
        const QString existing = fx.tmp.filePath("old.zip");
        put(existing, "old content");
        QVERIFY(write_full_backup(fx.storage, existing, "s").ok);
        // "PK" are the first two bytes of a zip file, so the old text is gone.
        QVERIFY(contents(existing).startsWith("PK"));
    }

    void full_backup_round_trip() {
        Fixture fx;
        put(fx.config(), "{\"v\": 1}");
        put(fx.latest(), "latest v1");
        put(fx.auto_dir() + "/tavrel_backup_a.json", "a v1");
        put(fx.auto_dir() + "/other.txt", "txt v1");
        const QString zip_path = fx.tmp.filePath("full.zip");
        QVERIFY(write_full_backup(fx.storage, zip_path, "s").ok);

        // Brings about the different cases at once: files that changed, a file that was deleted
        // and a file that the archive does not know.
        put(fx.config(), "{\"v\": 2}");
        put(fx.latest(), "latest v2");
        QFile::remove(fx.auto_dir() + "/tavrel_backup_a.json");
        put(fx.auto_dir() + "/other.txt", "txt v2");
        put(fx.auto_dir() + "/kept.json", "not in archive");

        IoResult r = restore_full_backup_files(fx.storage, zip_path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(contents(fx.config()), QByteArray("{\"v\": 1}"));
        QCOMPARE(contents(fx.latest()), QByteArray("latest v1"));
        QCOMPARE(contents(fx.auto_dir() + "/tavrel_backup_a.json"), QByteArray("a v1"));
        QCOMPARE(contents(fx.auto_dir() + "/other.txt"), QByteArray("txt v1"));
        // A restore lays the archive over the folder and does not empty it first, so files unknown
        // to the archive survive.
        QCOMPARE(contents(fx.auto_dir() + "/kept.json"), QByteArray("not in archive"));
        // The meta member describes the archive and is not unpacked.
        QVERIFY(!QFileInfo::exists(fx.storage.base_dir() + "/backup_meta.json"));
    }

    void hostile_member_names_stay_inside_the_folder() {
        Fixture fx;
        put(fx.config(), "config");
        const QString zip_path = fx.tmp.filePath("evil.zip");
        // Below the backup prefix only the last segment of a name counts, with a backslash as
        // separator too: "backups/auto_backups/x/../../evil.json" becomes evil.json in the backup
        // folder. Names without that prefix (5, 6) are ignored, as is 9, which merely begins like
        // the latest backup. Last segments that are "..", "." or empty name no file and are
        // skipped.
        make_zip(zip_path, {{"backups/auto_backups/x/../../evil.json", "1"},
                            {"backups/auto_backups//abs/path/evil2.json", "2"},
                            {"backups/auto_backups/C:\\Windows\\evil3.json", "3"},
                            {"backups\\auto_backups\\..\\..\\..\\evil4.json", "4"},
                            {"/abs/backups/auto_backups/evil5.json", "5"},
                            {"../evil6.json", "6"},
                            {"backups/auto_backups/..", "7"},
                            {"backups/auto_backups/x/.", "8"},
                            {"backups/auto_backups/folder/", ""},
                            {"backups/tavrel_backup_latest.json/../../evil9.json", "9"}});
        // Lists the whole temporary folder, not just the application's part, so a file that
        // climbed a level or two would appear in the final comparison.
        const QStringList before = files_below(fx.tmp.path());

        IoResult r = restore_full_backup_files(fx.storage, zip_path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(contents(fx.auto_dir() + "/evil.json"), QByteArray("1"));
        QCOMPARE(contents(fx.auto_dir() + "/evil2.json"), QByteArray("2"));
        QCOMPARE(contents(fx.auto_dir() + "/evil3.json"), QByteArray("3"));
        QCOMPARE(contents(fx.auto_dir() + "/evil4.json"), QByteArray("4"));
        QStringList expected = before;
        const QString rel = QDir(fx.tmp.path()).relativeFilePath(fx.auto_dir());
        for (const char* n : {"evil.json", "evil2.json", "evil3.json", "evil4.json"})
            expected << rel + "/" + n;
        expected.sort();
        QCOMPARE(files_below(fx.tmp.path()), expected);  // nothing else written anywhere
        QCOMPARE(contents(fx.config()), QByteArray("config"));
    }

    // The device rows compare the part before the first dot as a whole and without regard to case:
    // "nul.tar.gz" is refused for "nul", whereas "CONSOLE.json" and "my_nul.json" only contain a
    // device name and pass.
    void windows_file_name_rules_data() {
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain backup name") << "tavrel_backup_2024-01-02_03-04-05.json" << true;
        QTest::newRow("non-ASCII") << QString::fromUtf8("notizen \xF0\x9F\x8E\xAB.json") << true;
        QTest::newRow("device-like but longer") << "CONSOLE.json" << true;
        QTest::newRow("device inside the name") << "my_nul.json" << true;
        QTest::newRow("COM0 is no port") << "COM0.json" << true;
        QTest::newRow("leading dot") << ".hidden" << true;
        QTest::newRow("colon: a data stream") << "a.json:stream" << false;
        QTest::newRow("drive-like") << "C:evil.json" << false;
        // One row for each remaining forbidden character, set in the middle of a name that is
        // otherwise fine.
        for (const char* c : {"<", ">", "\"", "|", "?", "*"})
            QTest::newRow(qPrintable(QStringLiteral("character %1").arg(c)))
                << QStringLiteral("a%1b.json").arg(c) << false;
        QTest::newRow("control character") << QStringLiteral("a\tb.json") << false;
        QTest::newRow("CON") << "CON" << false;
        QTest::newRow("con lower case") << "con" << false;
        QTest::newRow("NUL.json") << "NUL.json" << false;
        QTest::newRow("nul with two extensions") << "nul.tar.gz" << false;
        QTest::newRow("COM1") << "COM1" << false;
        QTest::newRow("lpt9.txt") << "lpt9.txt" << false;
        // The two bytes are the UTF-8 form of the superscript one, which counts as a port number
        // like the plain digit.
        QTest::newRow("COM superscript one") << QString::fromUtf8("COM\xC2\xB9.json") << false;
        // Spaces before the dot are dropped before the comparison, so "AUX " is still the device.
        QTest::newRow("AUX with space before the extension") << "AUX .json" << false;
        QTest::newRow("CONIN$") << "conin$" << false;
        QTest::newRow("PRN.") << "PRN." << false;
        QTest::newRow("trailing dot") << "a.json." << false;
        QTest::newRow("trailing space") << "a.json " << false;
        QTest::newRow("only dots") << "..." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
    }
    void windows_file_name_rules() {
        QFETCH(QString, leaf);
        QFETCH(bool, allowed);
        // An empty error text means that the name is allowed; otherwise the text doubles as the
        // message of a failing row.
        const QString why = windows_file_name_allowed(leaf).error;
        QVERIFY2(why.isEmpty() == allowed, qPrintable(why));
    }

    void windows_rules_refuse_the_whole_archive_data() {
        QTest::addColumn<QString>("member");
        QTest::newRow("device") << "backups/auto_backups/NUL.json";
        // The folder part is dropped on restoring, so the rule has to catch the last segment,
        // com1.txt.
        QTest::newRow("device in a folder") << "backups/auto_backups/x/com1.txt";
        QTest::newRow("data stream") << "backups/auto_backups/tavrel_backup_a.json:hidden";
        QTest::newRow("trailing dot") << "backups/auto_backups/tavrel_backup_a.json.";
        QTest::newRow("wildcard") << "backups/auto_backups/what?.json";
    }
    void windows_rules_refuse_the_whole_archive() {
        QFETCH(QString, member);
        Fixture fx;
        put(fx.config(), "current config");
        put(fx.auto_dir() + "/tavrel_backup_a.json", "current a");
        const QString zip_path = fx.tmp.filePath("foreign.zip");
        const QByteArray restored_config = R"({"categories": []})";
        // Two good members stand before the odd one. A restore that checked names while writing
        // would already have replaced both files when it reached the third.
        make_zip(zip_path, {{"config/tavrel_config.json", restored_config},
                            {"backups/auto_backups/tavrel_backup_a.json", "restored a"},
                            {member.toStdString(), "odd"}});
        const QStringList before = files_below(fx.tmp.path());

        // The rules are passed explicitly, so the Windows case is tested on other systems as well.
        const IoResult r =
            restore_full_backup_files(fx.storage, zip_path, {}, nullptr, FileNameRules::Windows);
        QVERIFY(!r.ok);
        // The message has to quote the member's full name from the archive and say that nothing
        // was changed.
        QVERIFY2(r.error.contains(member) && r.error.contains("nothing was restored"),
                 qPrintable(r.error));
        QCOMPARE(contents(fx.config()), QByteArray("current config"));
        QCOMPARE(contents(fx.auto_dir() + "/tavrel_backup_a.json"), QByteArray("current a"));
        QCOMPARE(files_below(fx.tmp.path()), before);

#ifndef Q_OS_WIN
        // Elsewhere such names are ordinary file names.
        const IoResult posix =
            restore_full_backup_files(fx.storage, zip_path, {}, nullptr, FileNameRules::Posix);
        QVERIFY2(posix.ok, qPrintable(posix.error));
        // The very same archive goes through under the other rules, so the name alone caused the
        // refusal above.
        QCOMPARE(contents(fx.config()), restored_config);
#endif
    }

    void archive_without_config_restores_backups_only() {
        Fixture fx;
        put(fx.config(), "current config");
        const QString zip_path = fx.tmp.filePath("partial.zip");
        // The first two members are restored. "config/other.json" is in the right folder but is
        // not the configuration, so it is passed over, and a missing configuration member is no
        // error.
        make_zip(zip_path, {{"backups/tavrel_backup_latest.json", "latest"},
                            {"backups/auto_backups/tavrel_backup_b.json", "b"},
                            {"config/other.json", "ignored"},
                            {"backup_meta.json", "{}"}});
        // Makes sure that the folder found after the restore was created by it.
        QVERIFY(!QFileInfo::exists(fx.auto_dir()));
        QVERIFY(restore_full_backup_files(fx.storage, zip_path).ok);
        QCOMPARE(contents(fx.config()), QByteArray("current config"));
        QCOMPARE(contents(fx.latest()), QByteArray("latest"));
        QCOMPARE(files_below(fx.auto_dir()), QStringList{"tavrel_backup_b.json"});
    }

    void config_member_with_backslashes_is_the_config() {
        Fixture fx;
        put(fx.config(), "old");
        const QString zip_path = fx.tmp.filePath("bs.zip");
        // The name must match after the backslash is read as a separator; otherwise the member
        // would be ignored and the old content would remain.
        make_zip(zip_path, {{"config\\tavrel_config.json", "{\"new\": 1}"}});
        QVERIFY(restore_full_backup_files(fx.storage, zip_path).ok);
        QCOMPARE(contents(fx.config()), QByteArray("{\"new\": 1}"));
        QVERIFY(QFileInfo(fx.auto_dir()).isDir());  // the folder is made even when empty
    }

    void unusable_archive_changes_nothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("damaged member after a good config") << "damaged";
    }
    void unusable_archive_changes_nothing() {
        QFETCH(QString, kind);
        // For "missing" no branch below applies, so the chosen path simply does not exist.
        Fixture fx;
        put(fx.config(), "current config");
        put(fx.latest(), "current latest");
        const QString zip_path = fx.tmp.filePath("chosen.zip");
        if (kind == "text")
            put(zip_path, "{\"categories\": []}");
        if (kind == "empty")
            put(zip_path, "");
        if (kind == "damaged") {
            // Stored members, so one changed byte is caught by the CRC check on reading.
            make_zip(zip_path,
                     {{"config/tavrel_config.json", "{\"restored\": 1}"},
                      {"backups/auto_backups/tavrel_backup_c.json", "CORRUPTME please"}},
                     ZIP_CM_STORE);
            QByteArray raw = contents(zip_path);
            // Stored data appears unchanged in the raw file, so the text can be searched for. The
            // position is above 0 because a header precedes the data. Replacing C by X keeps the
            // length, so the offsets in the archive still fit and only the checksum is wrong.
            const qsizetype at = raw.indexOf("CORRUPTME");
            QVERIFY(at > 0);
            raw[at] = 'X';
            put(zip_path, raw);
        }
        const QStringList before = files_below(fx.tmp.path());

        IoResult r = restore_full_backup_files(fx.storage, zip_path);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        // The configuration comes first in the damaged archive and is itself intact, so it stays
        // untouched only if the members are read and checked before anything is written.
        QCOMPARE(contents(fx.config()), QByteArray("current config"));
        QCOMPARE(contents(fx.latest()), QByteArray("current latest"));
        // files_below does not report empty folders, hence the separate check that the backup
        // folder was not created either.
        QVERIFY(!QFileInfo::exists(fx.auto_dir()));
        QCOMPARE(files_below(fx.tmp.path()), before);
    }

    void manual_backup_and_restore() {
        Fixture fx;
        // These bytes are not JSON and end in a four-byte UTF-8 character: a manual backup copies
        // the file as it is, without parsing it.
        put(fx.config(), "config bytes \xF0\x9F\x8E\xAB");
        const QDateTime now(QDate(2024, 1, 2), QTime(3, 4, 5));
        QCOMPARE(manual_backup_suggested_name(now),
                 QString("tavrel_backup_2024-01-02_03-04-05.json"));
        const QString target = fx.tmp.filePath("mine.json");
        // The target already exists, as when the user picks an old file to overwrite.
        put(target, "old");
        QVERIFY(write_manual_backup(fx.storage, target).ok);
        QCOMPARE(contents(target), contents(fx.config()));

        put(fx.tmp.filePath("other.json"), "{\"other\": 1}");
        QVERIFY(restore_config_copy(fx.storage, fx.tmp.filePath("other.json")).ok);
        QCOMPARE(contents(fx.config()), QByteArray("{\"other\": 1}"));

        IoResult missing = restore_config_copy(fx.storage, fx.tmp.filePath("gone.json"));
        QVERIFY(!missing.ok);
        QCOMPARE(contents(fx.config()), QByteArray("{\"other\": 1}"));

        // As with the full backup, a missing target folder is an error and not a reason to create
        // it.
        QVERIFY(!write_manual_backup(fx.storage, fx.tmp.filePath("no/dir/x.json")).ok);
    }

    void restore_refuses_the_config_file_itself_data() {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("same path") << "";
        QTest::newRow("with dot segment") << "/./";
        QTest::newRow("through a link") << "link";
    }
    void restore_refuses_the_config_file_itself() {
        QFETCH(QString, spelling);
        Fixture fx;
        put(fx.config(), "config");
        // The empty spelling keeps this path; the other two reach the same file by a path that
        // differs as text, so comparing strings would not be enough.
        QString chosen = fx.config();
        if (spelling == "/./")
            chosen = fx.storage.base_dir() + "/./" + CONFIG_FILE;
        if (spelling == "link") {
            chosen = fx.tmp.filePath("link.json");
            QVERIFY(QFile::link(fx.config(), chosen));
        }
        IoResult r = restore_config_copy(fx.storage, chosen);
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains("configuration file"));
        QCOMPARE(contents(fx.config()), QByteArray("config"));
        // Replacing the file through the link could have left a link in place of the
        // configuration.
        QVERIFY(!QFileInfo(fx.config()).isSymLink());
    }

    // A file that cannot be read as a configuration is refused before it replaces anything, so
    // a restore never ends with the built-in board saved over the user's file.
    void restore_refuses_what_cannot_be_loaded_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not JSON") << "text";
        QTest::newRow("a JSON array") << "array";
        QTest::newRow("categories that cannot be read") << "categories";
        QTest::newRow("larger than a configuration may be") << "huge";
#ifdef Q_OS_UNIX
        QTest::newRow("a pipe") << "pipe";
#endif
    }
    void restore_refuses_what_cannot_be_loaded() {
        QFETCH(QString, kind);
        Fixture fx;
        put(fx.config(), "{\"mine\": 1}");
        const QString chosen = fx.tmp.filePath("chosen.json");
        if (kind == "text")
            put(chosen, "not a configuration");
        if (kind == "array")
            put(chosen, "[1, 2]");
        // Valid JSON with an object at the top, so it passes the first two hurdles; it fails
        // because "snippets" holds a number where a list belongs.
        if (kind == "categories")
            put(chosen, "{\"categories\": [{\"name\": \"x\", \"snippets\": 5}]}");
        if (kind == "huge") {
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(MAX_CONFIG_BYTES + 1));  // sparse: costs no disk
        }
#ifdef Q_OS_UNIX
        // Opening a pipe for reading waits for a writer, and there is none here. The refusal must
        // come before the file is opened or the test would hang.
        if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
#endif
        const IoResult r = restore_config_copy(fx.storage, chosen);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(contents(fx.config()), QByteArray("{\"mine\": 1}"));
    }

    // What a restore would refuse is refused when the backup is made, with the reason.
    void full_backup_refuses_what_restore_would_refuse() {
        Fixture fx;
        put(fx.config(), "{}");
        QVERIFY(QDir().mkpath(fx.auto_dir()));
        {
            // One byte above the limit, in a scope of its own so that the file is closed before
            // the backup looks at it.
            QFile f(fx.auto_dir() + "/huge.json");
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(MAX_CONFIG_BYTES + 1));
        }
        const QString zip_path = fx.tmp.filePath("full.zip");
        const IoResult r = write_full_backup(fx.storage, zip_path, "s");
        QVERIFY(!r.ok);
        // The user has to learn which file stands in the way, so the message must contain its name
        // as well as the limit.
        QVERIFY2(r.error.contains("huge.json") && r.error.contains("limit"), qPrintable(r.error));
        QVERIFY(!QFileInfo::exists(zip_path));
    }

    // Links, pipes and devices in the backup folder are not packed (a pipe would block the
    // backup, a link would pack a file from elsewhere).
    void full_backup_packs_plain_files_only() {
#ifdef Q_OS_UNIX
        Fixture fx;
        put(fx.config(), "{}");
        put(fx.auto_dir() + "/a.json", "a");
        QCOMPARE(::mkfifo(QFile::encodeName(fx.auto_dir() + "/pipe.json").constData(), 0600), 0);
        put(fx.tmp.filePath("secret.txt"), "elsewhere");
        // The link leads to a file outside the backup folder, whose content must not end up in the
        // archive.
        QVERIFY(QFile::link(fx.tmp.filePath("secret.txt"), fx.auto_dir() + "/link.json"));
        const QString zip_path = fx.tmp.filePath("full.zip");
        const IoResult r = write_full_backup(fx.storage, zip_path, "s");
        QVERIFY2(r.ok, qPrintable(r.error));
        Json listing = independent_listing(zip_path);
        if (listing.is_null())
            QSKIP("python3 is not available");
        QStringList names;
        for (const Json& m : listing["members"])
            names << QString::fromStdString(m["name"].get<std::string>());
        // With one plain backup file the order is fixed, so the list is compared unsorted. There
        // is no latest backup in this setup and therefore no member for it.
        QCOMPARE(names, (QStringList{"config/tavrel_config.json", "backups/auto_backups/a.json",
                                     "backup_meta.json"}));
#else
        QSKIP("needs pipes and links");
#endif
    }

    // A restore that cannot finish changes the configuration file last or not at all, and the
    // step the caller runs before the first replacement can stop it.
    void full_restore_that_cannot_finish_leaves_the_configuration_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("backup folder is a file") << "folder is a file";
#ifdef Q_OS_UNIX
        // On Windows QFile::link makes a shortcut, an ordinary file.
        QTest::newRow("a backup to restore is a link") << "link";
#endif
        QTest::newRow("configuration member cannot be read") << "bad config";
        QTest::newRow("the step before replacing fails") << "before";
    }
    void full_restore_that_cannot_finish_leaves_the_configuration() {
        QFETCH(QString, kind);
        Fixture fx;
        put(fx.config(), "{\"mine\": 1}");
        put(fx.tmp.filePath("outside.json"), "outside");
        // A plain file at the folder's path makes it impossible to create the folder.
        if (kind == "folder is a file")
            put(fx.auto_dir(), "a file where the folder belongs");
        if (kind == "link") {
            QVERIFY(QDir().mkpath(fx.auto_dir()));
            // The link has the name of the member to be restored, so writing through it would
            // overwrite outside.json.
            QVERIFY(QFile::link(fx.tmp.filePath("outside.json"), fx.auto_dir() + "/b.json"));
        }
        const QString zip_path = fx.tmp.filePath("full.zip");
        // The backup stands before the configuration, which is broken JSON in the "bad config" row
        // and readable in the others.
        make_zip(zip_path, {{"backups/auto_backups/b.json", "b"},
                            {"config/tavrel_config.json",
                             kind == "bad config" ? QByteArray("[") : QByteArray("{\"new\": 1}")}});
        // replaced starts as true, so the later check passes only if the restore itself sets it to
        // false.
        bool ran_before = false, replaced = true;
        const IoResult r = restore_full_backup_files(
            fx.storage, zip_path,
            [&](const QByteArray*) -> IoResult {
                // Returning a failure from this step stops the restore before the first file is
                // replaced; its argument is not needed here.
                ran_before = true;
                return kind == "before" ? IoResult::failure("stop") : IoResult::success();
            },
            &replaced);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(!replaced);
        QCOMPARE(contents(fx.config()), QByteArray("{\"mine\": 1}"));
        QCOMPARE(contents(fx.tmp.filePath("outside.json")), QByteArray("outside"));
        // In the other rows the obstacle is found before the step is reached, so the caller's
        // preparation does not run for a restore that is already lost.
        QCOMPARE(ran_before, kind == "before");
    }
};

// A QCoreApplication is enough here, as the tests use files and processes but no widgets, so they
// also run without a display.
QTEST_GUILESS_MAIN(TestBackupFiles)
#include "test_backup_files.moc"
