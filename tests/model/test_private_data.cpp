// What keeps credentials private on the file side: the rights of every file and folder we
// write, the start-up tightening, the PIN verifier's limits and the wait after wrong PINs, the
// look-alike protected names, and the texts that search, duplicate check and archive rows must
// not reveal.

#include <sodium.h>
#include <sys/stat.h>

#include <QtTest>
#include <functional>
#include <map>

#include "exchange/backup_files.h"
#include "exchange/bundle.h"
#include "exchange/exchange_files.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/operations.h"
#include "model/pin.h"
#include "model/private_files.h"
#include "model/qt_text.h"
#include "model/storage_switch.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"
#include "support/verifier_count.h"

using namespace tavrel;

namespace {

// "0600", "0755": the permission bits as the system has them.
QString mode_of(const QString& path) {
    // lstat looks at the entry itself, so a symbolic link reports its own bits and not those of
    // its target. A failed call gives "missing", which matches no expected mode, so a writer that
    // produced nothing fails the comparison with a readable text.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    // The mask drops the file type and the set-id and sticky bits. The rest is padded to three
    // octal digits, so 0600 becomes "0600" and 0040 would become "0040".
    return QStringLiteral("0%1").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

// chmod is not filtered by the umask, so the file gets exactly these bits. QCOMPARE normally
// returns from this helper alone: the test is marked as failed, but its remaining lines still run.
void set_mode(const QString& path, mode_t mode) {
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// New files and folders get the usual open rights here, 0644 and 0755 under the test umask. A file
// that exists is truncated and keeps its mode. The bytes are flushed when f goes out of scope, so
// callers can read the file or change its rights right after the call.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Index 2 of the default data is the Credentials tab. The snippet gives the export tests something
// to write and the backups a secret to carry.
AppState secret_state() {
    AppState s;
    s.data = default_data();
    category_snippets_mut(s.data[2]).push_back(make_snippet("Server", "hunter2"));
    return s;
}

// A verifier with the given costs, made fast enough for a test where the costs are small.
std::string verifier(unsigned long long passes, size_t memory_bytes, bool argon2id = true) {
    // The buffer has the size libsodium demands for the verifier text with its closing zero. The 4
    // passed below is the length of "1234" without a terminator.
    char out[crypto_pwhash_STRBYTES];
    const int alg = argon2id ? crypto_pwhash_ALG_ARGON2ID13 : crypto_pwhash_ALG_ARGON2I13;
    // memory_bytes is in bytes, while the m= field of the resulting text counts KiB: 8u << 20 is
    // 8,388,608 bytes and appears as m=8192.
    const int rc = argon2id ? crypto_pwhash_argon2id_str(out, "1234", 4, passes, memory_bytes)
                            : crypto_pwhash_argon2i_str(out, "1234", 4, passes, memory_bytes);
    Q_UNUSED(alg);
    // An empty string marks a failed hash, for example when memory cannot be had. verifier_costs
    // checks for it before using the row.
    return rc == 0 ? std::string(out) : std::string();
}

}  // namespace

// Qt Test runs a slot once for every row that the slot of the same name with _data added. Tests
// that touch the disk build their own temporary folder, so they do not depend on each other's
// files; the umask is the one value the object keeps between calls.
class TestPrivateData : public QObject {
    Q_OBJECT
    mode_t old_umask_ = 0;

  private slots:
    void initTestCase() {
        // sodium_init returns 0 the first time and 1 when the library is already set up, so both
        // count as success. It has to come before the verifier rows, which already hash while they
        // are being built.
        QVERIFY(sodium_init() >= 0);
        // What most systems hand out: files 0644, folders 0755, unless we say otherwise.
        old_umask_ = ::umask(022);
    }
    // The umask belongs to the whole process, so the value saved in initTestCase is put back.
    void cleanupTestCase() { ::umask(old_umask_); }

    // ---- rights of what we write ------------------------------------------------------------

    void every_writer_makes_private_files_data() {
        // Each row name is also a key of the map in the test below. A new writer needs both,
        // because a row without its key makes writers.at throw.
        QTest::addColumn<QString>("writer");
        for (const char* w :
             {"configuration", "latest and dated copies", "kept-aside copy", "category export",
              "snippet export", "bundle export", "manual backup", "restored copy",
              "full backup ZIP", "restored ZIP members", "profile folder and parents",
              "storage switch", "replaced 0644 file", "lazy copy over 0644 file"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void every_writer_makes_private_files() {
        QFETCH(QString, writer);
        QTemporaryDir tmp;
        const QString base = tmp.filePath("base");
        // None of these three levels exists yet, so whatever creates the profile folder must also
        // create, and close off, its parents.
        const QString appdata = tmp.filePath("data/deeper/Tavrel");
        QDir().mkpath(base);
        Storage storage(base, appdata);
        const AppState state = secret_state();
        // The fixed time makes the name of the dated copy predictable: it ends in
        // 2026-03-04_05-06-07.
        const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
        const QString config = storage.get_config_path();
        // QVERIFY inside a lambda leaves only the lambda. After a failed save the calling writer
        // continues, and its later checks may fail too.
        auto save = [&] { QVERIFY(save_config_file(storage, state, 0, now).ok); };

        // Paths that must be private files, and folders that must be private folders.
        QStringList files, folders;
        // The lambdas capture by reference and just one of them runs per row. It does the writing
        // and then lists what it made; the checks after the map look at the rights.
        const std::map<QString, std::function<void()>> writers{
            {"configuration",
             [&] {
                 save();
                 files << config;
             }},
            {"latest and dated copies",
             [&] {
                 save();
                 files << storage.get_latest_backup_path()
                       << QDir(storage.get_auto_backup_dir())
                              .filePath("tavrel_backup_2026-03-04_05-06-07.json");
                 folders << storage.get_auto_backup_dir();
             }},
            {"kept-aside copy",
             [&] {
                 // The text is deliberately not valid JSON. The damaged file is opened to 0644
                 // first, so a kept copy that merely inherited the rights of its source would be
                 // caught.
                 put(config, "{ damaged");
                 set_mode(config, 0644);
                 const QString kept = preserve_unreadable_config(config, now).value;
                 QVERIFY(!kept.isEmpty());
                 files << kept;
             }},
            {"category export",
             [&] {
                 QVERIFY(write_category_file(tmp.filePath("cat.json"), state.data[2]).ok);
                 files << tmp.filePath("cat.json");
             }},
            {"snippet export",
             [&] {
                 QVERIFY(write_snippet_file(tmp.filePath("snip.json"),
                                            category_snippets(state.data[2])[0])
                             .ok);
                 files << tmp.filePath("snip.json");
             }},
            {"bundle export",
             [&] {
                 QVERIFY(write_bundle_file(tmp.filePath("bundle.json"), state.data, "normal").ok);
                 files << tmp.filePath("bundle.json");
             }},
            {"manual backup",
             [&] {
                 // write_manual_backup is handed a storage and no state, so a configuration has to
                 // be on disk first.
                 save();
                 QVERIFY(write_manual_backup(storage, tmp.filePath("manual.json")).ok);
                 files << tmp.filePath("manual.json");
             }},
            {"restored copy",
             [&] {
                 put(tmp.filePath("chosen.json"), serialize_config(state, 0));
                 // The chosen file is readable by others, as a copy from elsewhere may be. Its
                 // rights must not travel into the configuration with its contents.
                 set_mode(tmp.filePath("chosen.json"), 0644);
                 QVERIFY(restore_config_copy(storage, tmp.filePath("chosen.json")).ok);
                 files << config;
             }},
            {"full backup ZIP",
             [&] {
                 save();
                 QVERIFY(write_full_backup(storage, tmp.filePath("full.zip"), "stamp", now).ok);
                 files << tmp.filePath("full.zip");
                 // Still a ZIP that a restore reads back.
                 Storage other(tmp.filePath("other"), tmp.filePath("other-data"));
                 // The second storage starts with an empty base folder, so the configuration found
                 // there can only have come out of the ZIP. The comparison that follows is of
                 // sizes, not of bytes.
                 QDir().mkpath(tmp.filePath("other"));
                 QVERIFY(restore_full_backup_files(other, tmp.filePath("full.zip")).ok);
                 QCOMPARE(QFile(other.get_config_path()).size(), QFile(config).size());
             }},
            {"restored ZIP members",
             [&] {
                 save();
                 QVERIFY(write_full_backup(storage, tmp.filePath("full.zip"), "stamp", now).ok);
                 Storage other(tmp.filePath("other"), tmp.filePath("other-data"));
                 QDir().mkpath(tmp.filePath("other"));
                 QVERIFY(restore_full_backup_files(other, tmp.filePath("full.zip")).ok);
                 // The dated copy must reappear under its original name, which shows that the ZIP
                 // carries the backup folder as well as the configuration.
                 files << other.get_config_path() << other.get_latest_backup_path()
                       << QDir(other.get_auto_backup_dir())
                              .filePath("tavrel_backup_2026-03-04_05-06-07.json");
                 folders << other.get_auto_backup_dir();
             }},
            {"profile folder and parents",
             [&] {
                 QVERIFY(storage.ensure_appdata_dir());
                 // With umask 022 a plain mkpath would leave these at 0755. The two parents are
                 // listed because a private last folder alone would not meet the rule.
                 folders << tmp.filePath("data") << tmp.filePath("data/deeper") << appdata;
             }},
            {"storage switch",
             [&] {
                 save();
                 // No flag file exists yet, so the storage starts in portable mode and the switch
                 // has to create the flag, the profile configuration and the profile folder.
                 QVERIFY(switch_storage_mode(storage).ok);
                 files << storage.profile_flag_path() << storage.profile_config_path();
                 folders << appdata;
             }},
            {"replaced 0644 file",
             [&] {
                 put(tmp.filePath("old.json"), "old");
                 // An atomic write that copied the rights of the file it replaces would leave 0644
                 // here.
                 set_mode(tmp.filePath("old.json"), 0644);
                 QVERIFY(write_file_atomic(tmp.filePath("old.json"), "new").ok);
                 files << tmp.filePath("old.json");
             }},
            {"lazy copy over 0644 file",
             [&] {
                 put(tmp.filePath("src.json"), "src");
                 // Source and target are both 0644, the source through the umask, so neither can
                 // lend the result its 0600. The lazy flush is covered separately because less
                 // syncing must not mean looser rights.
                 put(tmp.filePath("dst.json"), "old");
                 set_mode(tmp.filePath("dst.json"), 0644);
                 QVERIFY(copy_file_atomic(tmp.filePath("src.json"), tmp.filePath("dst.json"),
                                          Flush::Lazy)
                             .ok);
                 files << tmp.filePath("dst.json");
             }},
        };
        writers.at(writer)();
        // Without this check, a writer that listed nothing would pass with both loops empty.
        QVERIFY(!files.isEmpty() || !folders.isEmpty());
        // The file name is put in front of the mode on both sides, so a failure reads "cat.json
        // 0644" against "cat.json 0600" and tells which file was wrong.
        for (const QString& f : files)
            QCOMPARE(QStringLiteral("%1 %2").arg(QFileInfo(f).fileName(), mode_of(f)),
                     QStringLiteral("%1 0600").arg(QFileInfo(f).fileName()));
        // Folders need the execute bit as well, or their owner could not enter them, hence 0700
        // and not 0600.
        for (const QString& d : folders)
            QCOMPARE(QStringLiteral("%1 %2").arg(QFileInfo(d).fileName(), mode_of(d)),
                     QStringLiteral("%1 0700").arg(QFileInfo(d).fileName()));
    }

    void existing_folder_is_left_alone() {
        QTemporaryDir tmp;
        // QTemporaryDir creates its folder as 0700. Opening it to 0755 first makes an unwanted
        // tightening visible.
        set_mode(tmp.path(), 0755);
        QVERIFY(make_private_path(tmp.path()));
        QCOMPARE(mode_of(tmp.path()), QStringLiteral("0755"));
        // Both levels are missing here and both must come out private, while the existing folder
        // above them keeps its rights.
        QVERIFY(make_private_path(tmp.filePath("a/b")));
        QCOMPARE(mode_of(tmp.filePath("a")), QStringLiteral("0700"));
        QCOMPARE(mode_of(tmp.filePath("a/b")), QStringLiteral("0700"));
    }

    void startup_tightens_storage_files_data() {
        QTest::addColumn<bool>("profile");
        QTest::newRow("portable") << false;
        QTest::newRow("profile") << true;
    }
    void startup_tightens_storage_files() {
        QFETCH(bool, profile);
        QTemporaryDir tmp;
        const QString base = tmp.filePath("base");
        QDir().mkpath(base);
        Storage storage(base, tmp.filePath("appdata"));
        // The flag has to be written before storage_dir() is asked, since its presence decides
        // which folder the storage uses.
        if (profile)
            put(storage.profile_flag_path(), "profile");
        const QString dir = storage.storage_dir();
        put(QDir(dir).filePath("tavrel_config.json"), "{}");
        put(QDir(dir).filePath("tavrel_backup_latest.json"), "{}");
        put(QDir(dir).filePath("tavrel_config_unreadable_2026-01-01_00-00-00.json"), "x");
        put(QDir(dir).filePath("notes.txt"), "not ours");
        put(QDir(storage.get_auto_backup_dir()).filePath("tavrel_backup_1.json"), "{}");
        put(QDir(storage.get_auto_backup_dir()).filePath("already.json"), "{}");
        // entryList(QDir::Files) leaves out subfolders, so the backup folder and its contents get
        // their rights separately below.
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            set_mode(QDir(dir).filePath(f), 0644);
        // 0640 lets just the group read. It must be tightened too, not only files open to
        // everyone.
        set_mode(QDir(storage.get_auto_backup_dir()).filePath("tavrel_backup_1.json"), 0640);
        // This one is private already. The expected count leaves it out, because the function
        // counts changes and not files looked at.
        set_mode(QDir(storage.get_auto_backup_dir()).filePath("already.json"), 0600);
        set_mode(storage.get_auto_backup_dir(), 0755);
        set_mode(dir, 0755);

        // Three files of the storage folder, one backup, the backup folder; in profile mode the
        // profile folder as well.
        QCOMPARE(tighten_storage_permissions(storage), profile ? 6 : 5);
        for (const char* f : {"tavrel_config.json", "tavrel_backup_latest.json",
                              "tavrel_config_unreadable_2026-01-01_00-00-00.json"})
            QCOMPARE(mode_of(QDir(dir).filePath(f)), QStringLiteral("0600"));
        QCOMPARE(mode_of(QDir(storage.get_auto_backup_dir()).filePath("tavrel_backup_1.json")),
                 QStringLiteral("0600"));
        QCOMPARE(mode_of(storage.get_auto_backup_dir()), QStringLiteral("0700"));
        QCOMPARE(mode_of(QDir(dir).filePath("notes.txt")), QStringLiteral("0644"));
        // The portable folder may be shared with other programs, so its own rights stay. The
        // profile folder belongs to the program alone and is closed.
        QCOMPARE(mode_of(dir), profile ? QStringLiteral("0700") : QStringLiteral("0755"));
        // A second run finds nothing left to change, which also shows that the first run's changes
        // took effect.
        QCOMPARE(tighten_storage_permissions(storage), 0);  // once
    }

    // In the shared portable folder only our own names are touched.
    void startup_tightens_only_our_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ours");
        QTest::newRow("configuration") << "tavrel_config.json" << true;
        QTest::newRow("any case") << "TAVREL_Config.JSON" << true;
        // Nothing at all between the prefix and the ending still counts as ours.
        QTest::newRow("shortest") << "tavrel_.json" << true;
        // QSaveFile names its temporary file by adding a dot and six letters, so an interrupted
        // write can leave such a file with the full contents. The next two rows fix the length at
        // exactly six.
        QTest::newRow("leftover of a write") << "tavrel_config.json.aB3xYz" << true;
        QTest::newRow("leftover, five letters") << "tavrel_config.json.aB3xY" << false;
        QTest::newRow("leftover, seven letters") << "tavrel_config.json.aB3xYzq" << false;
        QTest::newRow("other extension") << "tavrel_notes.txt" << false;
        QTest::newRow("other prefix") << "mytavrel_config.json" << false;
        QTest::newRow("no underscore") << "tavrel.json" << false;
        // The ending must stand at the end of the name; ".json" followed by another extension is
        // somebody else's file.
        QTest::newRow("json inside") << "tavrel_a.json.txt" << false;
    }
    void startup_tightens_only_our_names() {
        QFETCH(QString, name);
        QFETCH(bool, ours);
        QTemporaryDir tmp;
        Storage storage(tmp.path(), tmp.filePath("appdata"));
        const QString path = QDir(storage.storage_dir()).filePath(name);
        put(path, "x");
        set_mode(path, 0644);
        // The temporary folder is private from the start and no backup folder exists, so the count
        // is the one file or nothing.
        QCOMPARE(tighten_storage_permissions(storage), ours ? 1 : 0);
        QCOMPARE(mode_of(path), ours ? QStringLiteral("0600") : QStringLiteral("0644"));
    }

    // ---- PIN verifier -----------------------------------------------------------------------

    void verifier_costs_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("check");  // PinCheck of "1234"
        QTest::addColumn<bool>("rehash");
        const auto m = [](const std::string& s) { return QString::fromStdString(s); };
        const std::string today = make_pin_verifier("1234");
        QTest::newRow("today's") << m(today) << int(PinCheck::Match) << false;
        // The memory matches what the row says and just the passes are low. The PIN is still
        // accepted, but the verifier is due to be made again at today's costs.
        QTest::newRow("fewer passes") << m(verifier(1, 64u << 20)) << int(PinCheck::Match) << true;
        QTest::newRow("less memory") << m(verifier(2, 8u << 20)) << int(PinCheck::Match) << true;
        // libsodium refuses argon2i with fewer than three passes, so this row cannot go lower.
        QTest::newRow("argon2i") << m(verifier(3, 8u << 20, false)) << int(PinCheck::Match) << true;
        QTest::newRow("plain PIN of older files") << "1234" << int(PinCheck::Match) << true;
        // The m= field is in KiB: 256 MiB is 262,144, so 262,145 is the first value over the
        // limit.
        QTest::newRow("memory over 256 MiB")
            << "$argon2id$v=19$m=262145,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA"
            << int(PinCheck::Damaged) << false;
        // 4,294,967,295 KiB is the largest 32-bit value, one KiB short of 4 TiB. It must be
        // refused before anything of that size is allocated.
        QTest::newRow("memory of 4 TiB")
            << "$argon2id$v=19$m=4294967295,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNo"
            << int(PinCheck::Damaged) << false;
        // One above the highest accepted number of passes, with ordinary memory, so the passes
        // alone cause the refusal.
        QTest::newRow("more than 10 passes")
            << "$argon2id$v=19$m=65536,t=11,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA"
            << int(PinCheck::Damaged) << false;
        QTest::newRow("cost missing")
            << "$argon2id$v=19$c29tZXNhbHQ$aGFzaA" << int(PinCheck::Damaged) << false;
        // "6x" begins with a digit, so a parser that stops at the first bad character would read
        // 6. The whole field has to be a number.
        QTest::newRow("number garbage")
            << "$argon2id$v=19$m=6x,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaA" << int(PinCheck::Damaged)
            << false;
        // 8 KiB and one pass are the least Argon2 allows for one lane. The costs are acceptable,
        // so the hash is really computed and gives Mismatch, not Damaged; being below today's
        // costs, it also asks for a rehash.
        QTest::newRow("at the limits, wrong hash")
            << "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA"
            << int(PinCheck::Mismatch) << true;
    }
    void verifier_costs() {
        QFETCH(QString, stored);
        QFETCH(int, check);
        QFETCH(bool, rehash);
        const std::string s = stored.toStdString();
        QVERIFY(!s.empty());
        // The counter runs on through the whole process, so the test remembers its value and
        // compares the difference.
        const int checks = testing::verifier_checks;
        QCOMPARE(int(check_pin(s, "1234")), check);
        // A damaged verifier is refused from its text, never worked through (how long a check
        // takes is a figure of bench/bench_refusals).
        if (VERIFIER_CHECKS_COUNTED)
            QCOMPARE(testing::verifier_checks - checks,
                     is_pin_verifier(s) && check != int(PinCheck::Damaged) ? 1 : 0);
        QCOMPARE(is_damaged_verifier(s), check == int(PinCheck::Damaged));
        QCOMPARE(pin_needs_rehash(s), rehash);
        // A neighbouring PIN must fail, or a check that accepts anything would pass the Match
        // rows.
        if (check == int(PinCheck::Match))
            QCOMPARE(int(check_pin(s, "1235")), int(PinCheck::Mismatch));
    }

    // Times are in milliseconds and passed in by the caller, so nothing sleeps. The third failure
    // in a row costs 30 seconds and each further one doubles the wait, up to MAX_WAIT_MS.
    void attempts_wait_after_three_wrong_pins() {
        PinAttempts a;
        qint64 now = 1'000'000;
        a.failed(now);
        a.failed(now);
        QCOMPARE(a.wait_left(now), 0);
        a.failed(now);
        QCOMPARE(a.wait_left(now), 30'000);
        // 30,000 − 29,001 leaves 999 ms; the remainder is exact and not rounded to seconds.
        QCOMPARE(a.wait_left(now + 29'001), 999);
        QCOMPARE(a.wait_left(now + 30'000), 0);
        // Moving on to the end of the wait does not reset the count: the next failure is the
        // fourth and costs 60 seconds.
        now += 30'000;
        a.failed(now);
        QCOMPARE(a.wait_left(now), 60'000);
        now += 60'000;
        a.failed(now);
        QCOMPARE(a.wait_left(now), 120'000);
        // A clock set back does not make the wait longer than it is.
        QCOMPARE(a.wait_left(now - 1'000'000), 120'000);
        // Forty more doublings of 120,000 ms would go far beyond 32 bits. The wait must settle at
        // the cap instead of growing or wrapping round.
        for (int i = 0; i < 40; ++i)
            a.failed(now);
        QCOMPARE(a.wait_left(now), PinAttempts::MAX_WAIT_MS);
        // A right PIN clears the count together with the wait. Had just the wait been cleared, the
        // next failure would start a long one at once.
        a.succeeded();
        QCOMPARE(a.wait_left(now), 0);
        a.failed(now);
        QCOMPARE(a.wait_left(now), 0);  // three free ones again
    }

    void wiping_clears_the_buffer() {
        std::string s = "a PIN long enough to live on the heap, not inside the string";
        // Pointer and length are taken before the wipe, since s is empty afterwards. They stay
        // usable only while wipe_secret clears the string in place and keeps its allocation.
        const char* p = s.data();
        const std::size_t n = s.size();
        wipe_secret(s);
        QVERIFY(s.empty());
        QCOMPARE(std::string(p, n), std::string(n, '\0'));  // still our buffer: capacity kept
        QString q = QStringLiteral("1234");
        // QString copies share one buffer until one of them is changed. The wipe therefore has to
        // detach or let go of it; zeroing the shared characters would destroy the other copy too.
        QString shared = q;  // the copy a prompt keeps is not ours to wipe
        wipe_secret(q);
        QVERIFY(q.isEmpty());
        QCOMPARE(shared, QStringLiteral("1234"));
    }

    // ---- look-alike protected names ---------------------------------------------------------

    void lookalike_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        const QString cred = qs(CREDENTIALS_NAME);
        QTest::newRow("zero-width space inside") << QStringLiteral("🔐 Cred\u200Bentials") << cred;
        QTest::newRow("zero-width space at the end")
            << QStringLiteral("🔐 Credentials\u200B") << cred;
        QTest::newRow("bidi isolate around") << QStringLiteral("\u2066🔐 Credentials\u2069") << cred;
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200F🔐 Credentials") << cred;
        // The bare word in lower case is also taken for the protected name, even behind an
        // invisible character, and is stored in the full form.
        QTest::newRow("byte-order mark, word form") << QStringLiteral("\uFEFFcredentials") << cred;
        QTest::newRow("joiner in the space") << QStringLiteral("🔐\u200D Credentials") << cred;
        QTest::newRow("soft hyphen, tickets")
            << QStringLiteral("Tick\u00ADets") << qs(TICKETS_NAME);
        QTest::newRow("emails with word joiner")
            << QStringLiteral("✉️ Em\u2060ails") << qs(EMAILS_NAME);
        // Not format characters: still ordinary names, kept as typed.
        QTest::newRow("envelope without selector")
            << QStringLiteral("\u2709 Emails") << QStringLiteral("\u2709 Emails");
        // Format characters are dropped to recognise a protected name, not to clean up ordinary
        // ones. Joiners are part of correct spelling in some scripts, so this name must come back
        // unchanged.
        QTest::newRow("ordinary name keeps its joiner")
            << QStringLiteral("My\u200DStuff") << QStringLiteral("My\u200DStuff");
    }
    void lookalike_names() {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QCOMPARE(QString::fromStdString(normalize_category_name(Json(name.toStdString()))), stored);
    }

    void bundle_cannot_add_a_second_credentials_tab() {
        Json data = default_data();
        // The default data already holds a Credentials tab. The bundle brings one that looks the
        // same on screen but differs by a trailing zero-width space.
        const Json bundle = bundle_json(
            Json::array({make_category("🔐 Credentials\u200B", ACTION_AUTOPASTE, SORT_MANUAL,
                                       Json::array({make_snippet("fake", "x")}))}),
            "normal");
        std::string size = "normal";
        auto outcome = import_bundle_into(ParsedBundle{bundle}, "add", data, size);
        QCOMPARE(int(outcome.status), int(BundleImportStatus::Imported));
        int credentials = 0;
        for (const Json& c : data) {
            const std::string n = category_name(c);
            // No stored name may keep an invisible character here, or a tab could look like a
            // protected one without being treated as such.
            QVERIFY2(strip_format_characters(n) == n, n.c_str());
            // The bool adds 0 or 1, so the sum counts the protected tabs and a second one would
            // make it 2.
            credentials += is_credentials_category(n);
        }
        QCOMPARE(credentials, 1);
    }

    // ---- texts that must not be told --------------------------------------------------------

    void search_scope() {
        const Json s = make_snippet("Server", "hunter2");
        QVERIFY(snippet_matches_search(s, "hunter", SearchScope::LabelAndText));
        // The query occurs in the text and not in the label. A hit under LabelOnly would tell the
        // user something about a hidden text.
        QVERIFY(!snippet_matches_search(s, "hunter", SearchScope::LabelOnly));
        QVERIFY(snippet_matches_search(s, "serv", SearchScope::LabelOnly));
        // An empty query matches an ordinary snippet but, as the next check shows, not one made
        // with the last argument set to true.
        QVERIFY(snippet_matches_search(s, "", SearchScope::LabelOnly));
        QVERIFY(!snippet_matches_search(make_snippet("Server", "x", false, nullptr, true), "",
                                        SearchScope::LabelOnly));
    }

    void duplicate_check_without_texts() {
        const Json cat = make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                       Json::array({make_snippet("Server", "hunter2")}));
        QCOMPARE(find_possible_duplicate(cat, -1, "Other", "hunter2"), std::optional<int>(0));
        // The same call with the last argument false must stay silent: reporting a match would
        // confirm that the typed text is already stored.
        QCOMPARE(find_possible_duplicate(cat, -1, "Other", "hunter2", false), std::nullopt);
        // Labels are still compared, without regard to case, so "server" finds "Server" at index 0
        // even though the texts differ.
        QCOMPARE(find_possible_duplicate(cat, -1, "server", "x", false), std::optional<int>(0));
    }

    void archive_rows_never_show_credentials_texts_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("text_shown");
        QTest::newRow("tickets") << qs(TICKETS_NAME) << true;
        QTest::newRow("credentials") << qs(CREDENTIALS_NAME) << false;
        // The raw name goes straight into the archive entry without passing through an import, so
        // the row builder has to recognise the look-alike itself.
        QTest::newRow("credentials look-alike") << QStringLiteral("🔐 Credentials\u200B") << false;
    }
    void archive_rows_never_show_credentials_texts() {
        QFETCH(QString, category);
        QFETCH(bool, text_shown);
        // A damaged entry: its snippet is a bare text.
        const Json entry = {{"category", category.toStdString()}, {"snippet", "hunter2"}};
        const QString row = QString::fromStdString(archived_snippet_row(entry));
        QVERIFY2(row.contains("(damaged entry"), qPrintable(row));
        // The row must still say that the entry is damaged, but the usual help of quoting the
        // stray text is withheld for credentials.
        QCOMPARE(row.contains("hunter2"), text_shown);
    }

    void holds_credentials_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("holds");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("credentials snippet") << "data" << true;
        QTest::newRow("archived credentials snippet") << "archived snippet" << true;
        QTest::newRow("archived credentials category") << "archived category" << true;
        // A Credentials category without snippets holds no secret. The "nothing" row says the same
        // of the empty tab in the default data.
        QTest::newRow("empty archived credentials category") << "empty archived category" << false;
    }
    void holds_credentials() {
        QFETCH(QString, where);
        QFETCH(bool, holds);
        AppState s;
        s.data = default_data();
        const Json secret = make_snippet("Server", "hunter2");
        const std::string cred(CREDENTIALS_NAME);
        // At most one of these conditions applies per row; the empty name of the "nothing" row
        // leaves the default state untouched.
        if (where == "data")
            category_snippets_mut(s.data[2]).push_back(secret);
        if (where == "archived snippet")
            s.archived_snippets.push_back({{"category", cred}, {"snippet", secret}});
        if (where == "archived category")
            s.archived_categories.push_back(
                make_category(cred, ACTION_COPYONLY, SORT_MANUAL, Json::array({secret})));
        if (where == "empty archived category")
            s.archived_categories.push_back(make_category(cred, ACTION_COPYONLY, SORT_MANUAL));
        // The namespace has to be spelled out: inside the class the plain name finds this test
        // slot, which takes no arguments and hides the function.
        QCOMPARE(tavrel::holds_credentials(s.data, s.archived_snippets, s.archived_categories),
                 holds);
    }
};

QTEST_GUILESS_MAIN(TestPrivateData)
#include "test_private_data.moc"
