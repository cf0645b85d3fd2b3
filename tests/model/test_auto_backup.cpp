#include <QtTest>

#include "model/auto_backup.h"
#include "model/config.h"
#include "model/storage.h"

using namespace tavrel;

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

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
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
    void save(const QDateTime& now) {
        state_.window_x = int(now.toSecsSinceEpoch() % 100000);  // each save differs
        QVERIFY(save_config_file(storage(), state_, 0, now).ok);
    }

  private slots:
    void init() {
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        state_ = AppState{};
        state_.data = default_data();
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

    void retention_goes_by_modification_time() {
        // Names that sort late but were written long ago are the oldest.
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QDateTime long_ago = QDateTime::currentDateTimeUtc().addDays(-30);
        for (int i = 0; i < 15; ++i) {
            const QString p = dir + "/" + stamp_name(T0.addYears(50).addSecs(i));
            put(p, "old");
            set_mtime(p, long_ago.addSecs(i));
        }
        save(T0);
        QCOMPARE(folder().size(), 15);
        QVERIFY(folder().contains(stamp_name(T0)));
        QVERIFY(!folder().contains(stamp_name(T0.addYears(50))));  // the oldest mtime went
        QVERIFY(folder().contains(stamp_name(T0.addYears(50).addSecs(1))));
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

    void users_own_files() {
        const QString dir = storage().get_auto_backup_dir();
        QVERIFY(QDir().mkpath(dir));
        const QDateTime long_ago = QDateTime::currentDateTimeUtc().addDays(-30);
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
