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
    int done = 0, with_save = 0, max_stray = 0;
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
        QVERIFY2(cfg, qPrintable(round + "configuration file missing"));
        const long long now = saved_index(*cfg);
        QVERIFY2(now >= 0, qPrintable(round + "configuration file is no saved state"));
        QVERIFY2(now >= last, qPrintable(round + "configuration file went back to an older state"));
        with_save += now > last;

        if (auto copy = read_file(latest)) {
            const long long l = saved_index(*copy);
            QVERIFY2(
                l == now || l == now - 1,
                qPrintable(round +
                           QStringLiteral("latest backup holds %1 next to %2").arg(l).arg(now)));
        } else {
            QVERIFY2(now == 0, qPrintable(round + "latest backup missing"));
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
            const long long k = saved_index(*read_file(QDir(backups).filePath(name)));
            QVERIFY2(k >= 0 && k <= now,
                     qPrintable(round + name + " is no complete earlier state"));
            QCOMPARE(name,
                     QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(robust::time_at(k))));
        }
        // A kill between the dated copy and the clean-up leaves one more than are kept.
        QVERIFY2(dated <= AUTO_BACKUP_KEEP + 1, qPrintable(round + "retention did not run"));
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
    // Temporary files a kill leaves behind must not pile up without bound.
    QVERIFY2(max_stray <= 3, qPrintable(QStringLiteral("%1 stray files at once").arg(max_stray)));
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
