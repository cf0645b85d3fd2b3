// Kills a process that keeps saving, at random moments, and checks what is left on disk: the
// configuration file is always one complete saved state, never older than before the kill; the
// latest backup is absent, that state or the one before it; every dated backup is complete;
// and temporary files do not pile up.

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <map>

#include "crash_state.h"
#include "model/auto_backup.h"
#include "model/file_io.h"
#include "model/storage.h"

using namespace tavrel;

namespace {

// Files an interrupted write left behind: anything beside the two files of the storage folder,
// and anything in the backup folder that is not a ".json" file.
int stray_count(const QString& dir, const QString& backups) {
    int n = 0;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        n += name != QLatin1String(tavrel::CONFIG_FILE) &&
             name != QLatin1String(tavrel::LATEST_BACKUP_FILE);
    for (const QString& name : QDir(backups).entryList(QDir::Files | QDir::Hidden))
        n += !name.endsWith(QLatin1String(".json"));
    return n;
}

int env_int(const char* name, int fallback) {
    bool ok = false;
    int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// Index of the state the bytes hold, or -1 when they are no complete saved state.
long long saved_index(const QByteArray& bytes) {
    AppState s;
    if (load_config_bytes(bytes, s).status != LoadStatus::Loaded)
        return -1;
    const long long index = s.window_x;
    return robust::bytes_at(index) == bytes ? index : -1;
}

}  // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
  private slots:
    void kills_during_saves();
};

void TestCrashSafety::kills_during_saves() {
    const int rounds = env_int("TAVREL_CRASH_ROUNDS", 200);
    const int budget_ms = env_int("TAVREL_CRASH_SECONDS", 45) * 1000;
    const quint32 seed =
        env_int("TAVREL_CRASH_SEED", static_cast<int>(QRandomGenerator::global()->generate() >> 1));
    QRandomGenerator random(seed);
    qInfo("seed %u (TAVREL_CRASH_SEED repeats a run)", seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Storage storage(dir.path(), dir.filePath(QStringLiteral("profile")));
    const QString config = storage.get_config_path();
    const QString latest = storage.get_latest_backup_path();
    const QString backups = storage.get_auto_backup_dir();

    long long last = -1;  // index the configuration file held after the previous kill
    int done = 0, with_save = 0, max_stray = 0, prev_dated = 0;
    long long prev_latest = -1;  // what the latest copy held after the previous kill
    std::map<QString, int> stray_seen;
    QElapsedTimer clock;
    clock.start();
    for (; done < rounds && clock.elapsed() < budget_ms; ++done) {
        QProcess saver;
        saver.start(QStringLiteral(TAVREL_CRASH_SAVER), {dir.path(), QString::number(last + 1)});
        QVERIFY2(saver.waitForStarted(10000), qPrintable(saver.errorString()));
        QVERIFY(saver.waitForReadyRead(10000));
        QThread::usleep(random.bounded(60000));
        saver.kill();
        QVERIFY(saver.waitForFinished(10000));
        QVERIFY2(saver.exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("saver stopped by itself: %1")
                                .arg(QString::fromLocal8Bit(saver.readAllStandardError()))));

        const QString round = QStringLiteral("seed %1, round %2: ").arg(seed).arg(done);
        auto cfg = read_file(config);
        if (last < 0 && !cfg)
            continue;  // killed before the very first save finished
        QVERIFY2(cfg.ok, qPrintable(round + "configuration file missing"));
        const long long now = saved_index(cfg.value);
        QVERIFY2(now >= 0, qPrintable(round + "configuration file is no saved state"));
        QVERIFY2(now >= last, qPrintable(round + "configuration file went back to an older state"));
        with_save += now > last;

        // The latest copy follows the configuration file within one save; a kill between the
        // two leaves the previous copy, also across rounds that each finish a single write.
        const bool single_write = now - last <= 1;
        if (auto copy = read_file(latest)) {
            const long long l = saved_index(copy.value);
            QVERIFY2(
                l == now || l == now - 1 || (single_write && l == prev_latest),
                qPrintable(round +
                           QStringLiteral("latest backup holds %1 next to %2").arg(l).arg(now)));
            prev_latest = l;
        } else {
            QVERIFY2(now == 0 || (single_write && prev_latest < 0),
                     qPrintable(round + "latest backup missing"));
        }

        int dated = 0, stray = 0;
        const QStringList names = QDir(backups).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            if (!name.endsWith(QLatin1String(".json"))) {
                ++stray;
                ++stray_seen[QStringLiteral("auto_backups/") +
                             name.section(QLatin1Char('.'), 0, 0)];
                continue;
            }
            ++dated;
            const long long k = saved_index(read_file(QDir(backups).filePath(name)).value);
            QVERIFY2(k >= 0 && k <= now,
                     qPrintable(round + name + " is no complete earlier state"));
            QCOMPARE(name,
                     QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(robust::time_at(k))));
        }
        // A kill between the dated copy and the clean-up leaves one more than are kept; rounds
        // that each finish only one save before that point can pile up one more each, until a
        // round finishes two saves (the first one's clean-up then ran).
        int limit = AUTO_BACKUP_KEEP + 1;
        if (now - last == 1)
            limit = std::max(limit, prev_dated + 1);
        if (now == last)
            limit = std::max(limit, prev_dated);
        QVERIFY2(dated <= limit, qPrintable(round + "retention did not run"));
        prev_dated = dated;
        const QStringList top = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : top)
            if (name != QLatin1String(CONFIG_FILE) && name != QLatin1String(LATEST_BACKUP_FILE)) {
                ++stray;
                ++stray_seen[name.section(QLatin1Char('.'), 0, 1)];
            }
        max_stray = std::max(max_stray, stray);
        last = now;
    }
    qInfo(
        "%d kills in %lld ms, %d of them after new saves; last state %lld; most stray files "
        "at once: %d",
        done, static_cast<long long>(clock.elapsed()), with_save, last, max_stray);
    for (const auto& [name, count] : stray_seen)
        qInfo("  stray %s* seen after %d kills", qPrintable(name), count);
    QVERIFY2(with_save > 0, "no save finished in any round");
    // A kill while a temporary file is being written leaves it behind (a few kills in a hundred
    // land there), and the next start sweeps old ones away; one per save would be a leak.
#ifdef Q_OS_WIN
    // Windows has no unnamed files: every write in progress has its marked name, and a kill can
    // land in any of them (under Wine, writes are most of a round). Still at most one per kill.
    const int stray_limit = std::max(10, done);
#else
    const int stray_limit = std::max(10, done / 20);
#endif
    QVERIFY2(max_stray <= stray_limit,
             qPrintable(
                 QStringLiteral("%1 stray files at once after %2 kills").arg(max_stray).arg(done)));
    const int left = stray_count(dir.path(), backups);
    const int swept = remove_stale_temp_files(Storage(dir.path(), dir.path() + "/profile"),
                                              QDateTime::currentDateTime().addSecs(3600));
    QCOMPARE(swept, left);
    QCOMPARE(stray_count(dir.path(), backups), 0);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
