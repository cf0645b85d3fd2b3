#include <QtTest>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "exchange/backup_files.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/storage.h"
#include "support/data_helpers.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void set_mtime(const QString& path, const QDateTime& t) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}

QString stamp_name(const QDateTime& t) {
    return QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(t));
}

const QDateTime T0(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);

}  // namespace

class TestAutoBackup : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    AppState state_;

    Storage storage() const { return Storage(tmp_.path(), tmp_.filePath("profile")); }
    QStringList folder(const QString& filter = "*") const {
        return QDir(storage().get_auto_backup_dir())
            .entryList({filter}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A save whose data differs from every earlier one (and says so, as the document does).
    void save(const QDateTime& now) {
        state_.archived_snippets = Json::array({now.toMSecsSinceEpoch()});
        seen_.dated_copy.data_changed = true;
        QVERIFY(save_config_file(storage(), state_, 0, now, known()).ok);
    }
    // A save that only moves the window and shows another tab.
    void view_save(const QDateTime& now, int n) {
        state_.window_x = 100 + n;
        state_.window_height = 600 + n;
        QVERIFY(save_config_file(storage(), state_, n % 3, now, known()).ok);
    }
    // The program passes what it knows of its files from save to save; some tests do too.
    FileFingerprint seen_;
    bool remember_ = false;
    FileFingerprint* known() { return remember_ ? &seen_ : nullptr; }

  private slots:
    void init() {
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        state_ = AppState{};
        state_.data = default_data();
        seen_ = FileFingerprint{};
        remember_ = false;
    }

    void stamps() {
        QCOMPARE(file_stamp(T0), QStringLiteral("2024-03-05_07-08-09"));
        QCOMPARE(display_stamp(T0), QStringLiteral("2024-03-05 07:08:09"));
    }

    void twenty_saves_keep_the_fifteen_newest() {
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            save(T0.addSecs(i));
            if (i >= 5)
                expected << stamp_name(T0.addSecs(i));
        }
        QCOMPARE(folder(), expected);
        const QByteArray config = bytes_of(storage().get_config_path());
        QCOMPARE(bytes_of(storage().get_latest_backup_path()), config);
        QCOMPARE(bytes_of(storage().get_auto_backup_dir() + "/" + expected.last()), config);
    }

    void two_saves_in_one_second_leave_one() {
        save(T0);
        state_.dark_mode = false;
        save(T0.addMSecs(400));
        QCOMPARE(folder(), QStringList{stamp_name(T0)});
        QCOMPARE(bytes_of(storage().get_auto_backup_dir() + "/" + stamp_name(T0)),
                 serialize_config(state_, 0));
    }

    // Our own copies are ordered by the stamp in their names, whatever their modification times
    // say (a restore or a copy gives them new ones); other ".json" files by modification time.
    void retention_orders_our_copies_by_their_stamps() {
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < 14; ++i) {
            const QString p = dir + "/" + stamp_name(T0.addSecs(i));
            put(p, "old");
            set_mtime(p, T0.addDays(30).addSecs(-i));  // newest stamp, oldest time
        }
        put(dir + "/mine.json", "mine");
        set_mtime(dir + "/mine.json", T0.addSecs(5).addMSecs(500));
        save(T0.addDays(1));
        save(T0.addDays(1).addSecs(1));
        QCOMPARE(folder().size(), 15);
        QVERIFY(!folder().contains(stamp_name(T0)));  // the oldest stamps went
        QVERIFY(!folder().contains(stamp_name(T0.addSecs(1))));
        QVERIFY(folder().contains(stamp_name(T0.addSecs(2))));
        QVERIFY(folder().contains("mine.json"));
        save(T0.addDays(1).addSecs(2));
        save(T0.addDays(1).addSecs(3));
        save(T0.addDays(1).addSecs(4));
        save(T0.addDays(1).addSecs(5));
        QVERIFY(!folder().contains(stamp_name(T0.addSecs(5))));
        QVERIFY(folder().contains("mine.json"));  // its time lies between stamps 5 and 6
        save(T0.addDays(1).addSecs(6));
        QVERIFY(!folder().contains("mine.json"));
        QVERIFY(folder().contains(stamp_name(T0.addSecs(6))));
    }

    // Saves that only move the window or switch tabs leave the dated copies alone, so the copies
    // from before a real change are not pushed out by them.
    void view_only_saves_keep_the_data_copies_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("newest copy read back") << false;
        QTest::newRow("newest copy remembered") << true;
    }
    void view_only_saves_keep_the_data_copies() {
        QFETCH(bool, remember);
        remember_ = remember;
        for (int i = 0; i < 15; ++i)
            save(T0.addSecs(i));
        const QStringList before = folder();
        QCOMPARE(before.size(), 15);
        for (int n = 0; n < 20; ++n)
            view_save(T0.addSecs(100 + n), n);
        QCOMPARE(folder(), before);
        // The latest copy still follows every save.
        QCOMPARE(bytes_of(storage().get_latest_backup_path()),
                 bytes_of(storage().get_config_path()));
        // A real change makes a copy again.
        state_.dark_mode = !state_.dark_mode;
        seen_.dated_copy.data_changed = true;
        QVERIFY(save_config_file(storage(), state_, 0, T0.addSecs(200), known()).ok);
        QVERIFY(folder().contains(stamp_name(T0.addSecs(200))));
        QVERIFY(!folder().contains(stamp_name(T0)));
    }

    // What a save remembers of the newest dated copy stands for it only while the file is
    // unchanged: a copy edited or replaced since is read again, and a save whose data differs
    // from it gets a copy of its own, however the edit went.
    void newest_copy_changed_on_disk_is_read_again_data() {
        QTest::addColumn<QByteArray>("edit");  // "size": another length; "same": same length
        QTest::newRow("other size") << QByteArray("size");
        QTest::newRow("same size") << QByteArray("same");
        // Written again within the time step of the file system: size and time as we left them.
        QTest::newRow("same size and time") << QByteArray("same time");
        QTest::newRow("restored view-only twin") << QByteArray("twin");
    }
    void newest_copy_changed_on_disk_is_read_again() {
        QFETCH(QByteArray, edit);
        remember_ = true;
        save(T0);
        const QString copy = storage().get_auto_backup_dir() + "/" + stamp_name(T0);
        QByteArray text = bytes_of(copy);
        if (edit == "size") {
            text += " ";
        } else if (edit == "same" || edit == "same time") {
            const qsizetype at = text.indexOf("Snippet 1");
            QVERIFY(at > 0);
            text[at] = 'X';
        } else {
            // The copy now holds the current data with other view keys: no new copy needed.
            text = QString::fromUtf8(text)
                       .replace(QRegularExpression("\"window_y\": -?\\d+"), "\"window_y\": 4321")
                       .toUtf8();
            QVERIFY(text.contains("4321"));
        }
        const std::filesystem::path copy_path(copy.toStdU16String());
        const auto our_time = std::filesystem::last_write_time(copy_path);
        put(copy, text);
        if (edit == "same time")
            std::filesystem::last_write_time(copy_path, our_time);
        view_save(T0.addSecs(10), 1);
        QCOMPARE(folder().contains(stamp_name(T0.addSecs(10))), edit != "twin");
        // And what is remembered now is right again.
        view_save(T0.addSecs(20), 2);
        QVERIFY(!folder().contains(stamp_name(T0.addSecs(20))));
    }

    // Whether a dated copy holds the data of the state: only the window's place and size and the
    // selected tab may differ; any other byte of the copy counts.
    void same_data_data() {
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<bool>("same");
        QTest::newRow("as written") << QByteArray() << true;
        QTest::newRow("window moved") << QByteArray("\"window_x\": 100|\"window_x\": -7") << true;
        QTest::newRow("other tab and size")
            << QByteArray(
                   "\"selected_tab_index\": 0|\"selected_tab_index\": 2;"
                   "\"window_width\": 720|\"window_width\": 1200")
            << true;
        QTest::newRow("data changed") << QByteArray("Snippet 1|Snippet 9") << false;
        QTest::newRow("setting changed")
            << QByteArray("\"dark_mode\": true|\"dark_mode\": false") << false;
        QTest::newRow("view key missing") << QByteArray("    \"window_x\": 100,\n|") << false;
        QTest::newRow("a space more") << QByteArray("}$|} ") << false;
        QTest::newRow("look-alike in a text changed")
            << QByteArray("LOOK|\\n    \\\"window_x\\\": 1") << false;
        QTest::newRow("not a configuration") << QByteArray("*|[]") << false;
    }
    void same_data() {
        QFETCH(QByteArray, edit);
        QFETCH(bool, same);
        AppState state;
        state.data = default_data();
        state.data[0]["snippets"].push_back(make_snippet("Snippet 1", "LOOK"));
        QByteArray copy = serialize_config(state, 0);
        for (const QByteArray& step : edit.split(';')) {
            if (step.isEmpty())
                continue;
            const QList<QByteArray> fromto = step.split('|');
            if (fromto[0] == "*") {
                copy = fromto[1];
            } else if (fromto[0] == "}$") {
                copy += " ";
            } else {
                QVERIFY2(copy.contains(fromto[0]), fromto[0].constData());
                copy.replace(fromto[0], fromto[1]);
            }
        }
        const QString path = tmp_.filePath("copy.json");
        put(path, copy);
        size_t hash = 0;
        QCOMPARE(holds_same_data(path, state, &hash), same);
        QCOMPARE(hash, hash_bytes(copy));
    }
    // Every byte counts, wherever it stands (in the blocks, the words after them or the last
    // few bytes), and so does the length.
    void hash_sees_every_byte() {
        QByteArray text;
        for (int i = 0; i < 100; ++i)
            text += char('a' + i % 26);
        QSet<size_t> by_length;
        for (int n = 0; n <= text.size(); ++n) {
            const QByteArray part = text.first(n);
            by_length.insert(hash_bytes(part));
            for (int i = 0; i < n; ++i) {
                QByteArray changed = part;
                changed[i] = char(changed[i] ^ 0x20);
                QVERIFY2(hash_bytes(changed) != hash_bytes(part),
                         qPrintable(QString("length %1, byte %2").arg(n).arg(i)));
            }
        }
        QCOMPARE(by_length.size(), text.size() + 1);
        // In pieces, cut anywhere: the same hash.
        for (int a = 0; a <= text.size(); ++a)
            for (int b = a; b <= text.size(); b += 7) {
                ByteHasher h;
                h.add(QByteArrayView(text).first(a));
                h.add(QByteArrayView(text).sliced(a, b - a));
                h.add(QByteArrayView(text).sliced(b));
                QCOMPARE(h.result(), hash_bytes(text));
            }
        QVERIFY(hash_bytes(text, 1) != hash_bytes(text, 2));
    }

    // A clock set back gives new copies older stamps than the ones already there; each one still
    // survives the retention of its own save.
    void clock_set_back_keeps_each_new_copy() {
        for (int i = 0; i < 15; ++i)
            save(T0.addSecs(i));
        const QDateTime back = T0.addDays(-2);
        for (int i = 0; i < 5; ++i) {
            save(back.addSecs(i));
            QVERIFY2(folder().contains(stamp_name(back.addSecs(i))),
                     qPrintable(folder().join(' ')));
            QCOMPARE(folder().size(), 15);
            QCOMPARE(bytes_of(storage().get_auto_backup_dir() + "/" + stamp_name(back.addSecs(i))),
                     bytes_of(storage().get_config_path()));
        }
    }

    // Times ahead of the clock (the clock or the time zone went back, or an archive from a
    // computer whose clock was ahead was restored) never push out the copies made from now on.
    // files: "name|modification time in seconds from T0"; five saves follow at T0 + 0..4 s.
    void times_ahead_of_the_clock_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<int>("left");
        const auto own = [](const QDateTime& stamp, qint64 mtime, const QString& suffix = {}) {
            return QStringLiteral("tavrel_backup_%1%2.json|%3")
                .arg(file_stamp(stamp), suffix)
                .arg(mtime);
        };
        constexpr qint64 H14 = 14 * 3600;
        {
            // Stamps and times alike ahead: they go first, the oldest time first.
            QStringList files, gone;
            for (int i = 0; i < 15; ++i) {
                files << own(T0.addSecs(H14 + i), H14 + i);
                if (i < 5)
                    gone << files.last().section('|', 0, 0);
            }
            QTest::newRow("clock went back 14 h") << files << gone << 15;
        }
        {
            // Stamps ahead, times right: ranked by their times, above the day-old copies.
            QStringList files, gone;
            for (int i = 0; i < 15; ++i) {
                files << own(T0.addSecs(H14 + i), -1200 + i);
                if (i < 5)
                    gone << files.last().section('|', 0, 0);
            }
            for (int i = 0; i < 5; ++i) {
                files << own(T0.addDays(-1).addSecs(i), -86400 + i);
                gone << files.last().section('|', 0, 0);
            }
            QTest::newRow("time zone went back 14 h") << files << gone << 15;
        }
        {
            // Other programs' files whose times lie ahead.
            QStringList files, gone;
            for (int i = 0; i < 15; ++i) {
                files << QStringLiteral("notes_%1.json|%2").arg(i).arg(H14 + i);
                if (i < 5)
                    gone << files.last().section('|', 0, 0);
            }
            QTest::newRow("user files timed ahead") << files << gone << 15;
        }
        {
            // Within a minute a stamp still counts as it is.
            QStringList files, gone;
            for (int i = 0; i < 15; ++i)
                files << own(T0.addSecs(30 + i), 30 + i);
            gone << files.first().section('|', 0, 0);
            for (int k = 0; k < 4; ++k)
                gone << stamp_name(T0.addSecs(k));
            QTest::newRow("stamps less than a minute ahead") << files << gone << 15;
        }
        {
            // A restored archive of copies stamped a day ahead, restored a moment ago, and the
            // states before four restores: the newest three of those stay beside the 15.
            QStringList files, gone;
            for (int i = 0; i < 4; ++i)
                files << own(T0.addSecs(-3600 + i), -3600 + i, "_before_restore");
            gone << files.first().section('|', 0, 0);
            for (int i = 0; i < 15; ++i) {
                files << own(T0.addDays(1).addSecs(i), -1);
                if (i < 5)
                    gone << files.last().section('|', 0, 0);
            }
            QTest::newRow("restored copies stamped ahead") << files << gone << 18;
        }
    }
    void times_ahead_of_the_clock() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, gone);
        QFETCH(int, left);
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        for (const QString& f : files) {
            const QString path = dir + "/" + f.section('|', 0, 0);
            put(path, "earlier " + path.toUtf8());
            set_mtime(path, T0.addSecs(f.section('|', 1).toLongLong()));
        }
        QStringList made;
        for (int k = 0; k < 5; ++k) {
            save(T0.addSecs(k));
            made << stamp_name(T0.addSecs(k));
        }
        const QStringList now = folder();
        // The copies of this run stay; the expected ones went, and only those.
        for (const QString& n : made)
            if (!gone.contains(n))
                QVERIFY2(now.contains(n), qPrintable(n + " missing: " + now.join(' ')));
        for (const QString& n : gone)
            QVERIFY2(!now.contains(n), qPrintable(n + " still there: " + now.join(' ')));
        QCOMPARE(now.size(), left);
        QCOMPARE(now.size(), files.size() + made.size() - gone.size());
    }

    // Copies restored from an archive with stamps ahead of the clock count from the restore,
    // and the state before the restore survives the next save.
    void restored_copies_stamped_ahead_count_from_the_restore() {
        QTemporaryDir other;
        const Storage source(other.path(), other.filePath("profile"));
        for (int i = 0; i < 15; ++i) {
            state_.archived_snippets = Json::array({i});
            QVERIFY(save_config_file(source, state_, 0, T0.addDays(1).addSecs(i)).ok);
        }
        const QString zip = other.filePath("full.zip");
        QVERIFY(write_full_backup(source, zip, "stamp").ok);
        for (int i = 0; i < 3; ++i)
            save(T0.addSecs(-3600 + i));
        const QDateTime restored_at = T0;
        QString kept;
        const IoResult r = restore_full_backup_files(
            storage(), zip,
            [&](const QByteArray*) {
                return keep_config_before_restore(storage(), restored_at, &kept);
            },
            nullptr, NATIVE_FILE_NAME_RULES, restored_at);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!kept.isEmpty());
        for (int i = 0; i < 15; ++i) {
            const QString p =
                storage().get_auto_backup_dir() + "/" + stamp_name(T0.addDays(1).addSecs(i));
            QCOMPARE(QFileInfo(p).lastModified().toSecsSinceEpoch(),
                     restored_at.toSecsSinceEpoch());
        }
        save(T0.addSecs(1));
        QVERIFY2(folder().contains(QFileInfo(kept).fileName()), qPrintable(folder().join(' ')));
        QVERIFY(folder().contains(stamp_name(T0.addSecs(1))));
    }

    // Only temporary files that carry the mark of our writes are swept; a user's own file that
    // happens to look like one is not.
    void sweep_takes_only_our_leftovers() {
        const Storage s = storage();
        const QString dir = s.get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        const QStringList users{"tavrel_config.json.backup",
                                "tavrel_config.json.old123",
                                "tavrel_backup_latest.json.before",
                                ".tavrel-tmp-Ab3dE9",
                                "x.tavrel-tmp-Ab3dE",
                                "x.tavrel-tmp-Ab3dE9x",
                                "x.tavrel-tmp-Ab3d-9",
                                "x.tavrel-tmp-Ab3dE9.x1Y2z",
                                "x.tavrel-tmp-Ab3dE9_x1Y2z3",
                                "x.tavrel-tmp-Ab3dE\u00e9"};
        for (const QString& name : users) {
            put(tmp_.filePath(name), "mine");
            set_mtime(tmp_.filePath(name), old);
        }
        // Leftovers of killed saves in each place, and one still being written.
        const QStringList ours{tmp_.filePath("tavrel_config.json.tavrel-tmp-Ab3dE9"),
                               tmp_.filePath("tavrel_config.json.tavrel-tmp-Ab3dE9.x1Y2z3"),
                               dir + "/tavrel_backup_2024-03-05_07-08-09.json.tavrel-tmp-QQ12ab"};
        for (const QString& p : ours) {
            put(p, "{\n    \"dark_mode\": tr");
            set_mtime(p, old);
        }
        const QString fresh = tmp_.filePath("tavrel_backup_latest.json.tavrel-tmp-zz99ZZ");
        put(fresh, "being written");
        QCOMPARE(remove_stale_temp_files(s, QDateTime::currentDateTime()), ours.size());
        for (const QString& p : ours)
            QVERIFY2(!QFileInfo::exists(p), qPrintable(p));
        for (const QString& name : users)
            QCOMPARE(bytes_of(tmp_.filePath(name)), QByteArray("mine"));
        QVERIFY(QFileInfo::exists(fresh));
    }

    // Backups are plain files of the backup folder: a pipe, a device or a link is neither listed
    // nor read nor deleted, and a backup folder that is a link is not used at all, so retention
    // can never delete files elsewhere.
    void links_pipes_and_linked_folders_are_left_alone() {
#ifdef Q_OS_UNIX
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < 15; ++i)
            save(T0.addSecs(i));
        const QString pipe = dir + "/pipe.json";
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString outside = tmp_.filePath("outside.json");
        put(outside, "elsewhere");
        set_mtime(outside, T0.addDays(-100));
        QVERIFY(QFile::link(outside, dir + "/link.json"));
        for (int i = 0; i < 3; ++i)
            save(T0.addSecs(100 + i));
        QVERIFY(QFileInfo::exists(pipe));
        QVERIFY(QFileInfo(dir + "/link.json").isSymLink());
        QCOMPARE(bytes_of(outside), QByteArray("elsewhere"));
        QCOMPARE(folder("tavrel_backup_*").size(), 15);
        // Listed: the dated copies and the latest copy, not the pipe or the link.
        QStringList listed;
        for (const BackupItem& item : get_backup_items(storage()))
            listed << item.title;
        QCOMPARE(listed.size(), 16);
        QVERIFY2(listed.contains("Latest Backup"), qPrintable(listed.join(", ")));
        QVERIFY2(!listed.contains("pipe.json") && !listed.contains("link.json"),
                 qPrintable(listed.join(", ")));

        // The whole folder a link to another place: nothing there is written or deleted.
        QDir(dir).removeRecursively();
        const QString elsewhere = tmp_.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        for (int i = 0; i < 20; ++i)
            put(elsewhere + QStringLiteral("/file%1.json").arg(i), "x");
        QVERIFY(QFile::link(elsewhere, dir));
        save(T0.addSecs(300));
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files).size(), 20);
        QCOMPARE(bytes_of(storage().get_latest_backup_path()),
                 bytes_of(storage().get_config_path()));
        QCOMPARE(get_backup_items(storage()).size(), std::size_t(1));  // the latest copy only
#else
        QSKIP("needs pipes and links");
#endif
    }

    void equal_times_count_the_later_stamp_as_newer() {
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QDateTime same = QDateTime::currentDateTimeUtc().addDays(-1);
        for (int i = 0; i < 15; ++i) {
            const QString p = dir + "/" + stamp_name(T0.addSecs(i));
            put(p, "old");
            set_mtime(p, same);
        }
        save(T0.addDays(1));
        QCOMPARE(folder().size(), 15);
        QVERIFY(!folder().contains(stamp_name(T0)));
        QVERIFY(folder().contains(stamp_name(T0.addSecs(1))));
    }

    // Names that only look like our dated copies count as the user's files (ordered by their
    // modification time); a real one with a suffix counts by its stamp.
    void near_miss_names_are_the_users() {
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QStringList near{
            "tavrel_backup_2000-01-01_00-00-00x.json", "tavrel_backup_2000-01-01_00-00-00_.json",
            "tavrel_backup_2000-01-01 00-00-00.json", "tavrel_backup_2000-13-01_00-00-00.json",
            "tavrel_backup_2000-01-01_00-00-00_a-b.json"};
        // Timed just before the saves: by their names they would be the oldest.
        for (const QString& name : near) {
            put(dir + "/" + name, "mine");
            set_mtime(dir + "/" + name, T0.addSecs(-60));
        }
        const QString own = "tavrel_backup_2000-01-01_00-00-00_copy_2.json";
        put(dir + "/" + own, "ours");
        set_mtime(dir + "/" + own, T0.addSecs(-60));
        for (int i = 0; i < 10; ++i)
            save(T0.addSecs(i));
        QCOMPARE(folder().size(), 15);
        QVERIFY(!folder().contains(own));
        for (const QString& name : near)
            QVERIFY2(folder().contains(name), qPrintable(name));
    }

    void users_own_files() {
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QDateTime long_ago = T0.addDays(-30);
        put(dir + "/mine.JSON", "mine");
        set_mtime(dir + "/mine.JSON", long_ago);
        put(dir + "/notes.txt", "notes");
        set_mtime(dir + "/notes.txt", long_ago.addDays(-1));
        put(dir + "/old.json.bak", "bak");
        set_mtime(dir + "/old.json.bak", long_ago.addDays(-1));
        for (int i = 0; i < 14; ++i)
            save(T0.addSecs(i));
        QVERIFY(folder().contains("mine.JSON"));  // counts as one of the 15
        save(T0.addSecs(14));
        QVERIFY(!folder().contains("mine.JSON"));
        QCOMPARE(folder("*.json").size(), 15);
        QVERIFY(folder().contains("notes.txt"));
        QVERIFY(folder().contains("old.json.bak"));
    }

    void nothing_without_a_config_file() {
        auto_backup_config(storage(), T0);
        QCOMPARE(QDir(tmp_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{});
        QVERIFY(get_backup_items(storage()).empty());
    }

    void backup_items_newest_first() {
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QString latest = storage().get_latest_backup_path();
        put(latest, "l");
        put(dir + "/a.json", "a");
        put(dir + "/b.json", "b");
        put(dir + "/c.Json", "c");
        put(dir + "/d.txt", "d");
        set_mtime(latest, T0);
        set_mtime(dir + "/a.json", T0);
        set_mtime(dir + "/b.json", T0.addSecs(10));
        set_mtime(dir + "/c.Json", T0.addSecs(-5));
        QStringList titles;
        for (const BackupItem& item : get_backup_items(storage()))
            titles << item.title;
        QCOMPARE(titles, (QStringList{"b.json", "Latest Backup", "a.json", "c.Json"}));
        const BackupItem first = get_backup_items(storage()).front();
        QCOMPARE(first.path, QFileInfo(dir + "/b.json").absoluteFilePath());
        QCOMPARE(first.mtime, T0.addSecs(10).toSecsSinceEpoch());
    }

    void backup_row_text() {
        const BackupItem item{"Latest Backup", "/x/tavrel_backup_latest.json",
                              T0.toSecsSinceEpoch()};
        // The test runs with TZ=UTC; the stamp is local time.
        QCOMPARE(tavrel::backup_row_text(item),
                 QStringLiteral(
                     "Latest Backup   |   2024-03-05 07:08:09   |   /x/tavrel_backup_latest.json"));
    }
};

QTEST_APPLESS_MAIN(TestAutoBackup)
#include "test_auto_backup.moc"
