// A full disk loses nothing: every write path of the program, run in a helper process whose
// files cannot grow past a few hundred bytes, reports the failure and leaves every file as it
// was, with no temporary file, conflict copy or backup left behind. Then the same on a real
// small file system, where one can be mounted.

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "exchange/backup_files.h"
#include "exchange/exchange_files.h"
#include "full_disk_state.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/storage.h"
#include "support/data_helpers.h"

using namespace tavrel;
using namespace tavrel::robust;
using namespace tavrel::testing;

namespace {

// Every file under root with its content, folders as "<dir>".
std::map<QString, QByteArray> snapshot(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        files[rel] = it.fileInfo().isDir() ? QByteArray("<dir>") : bytes_of(path);
    }
    return files;
}

QString describe_difference(const std::map<QString, QByteArray>& before,
                            const std::map<QString, QByteArray>& after) {
    QStringList out;
    for (const auto& [name, bytes] : after) {
        const auto it = before.find(name);
        if (it == before.end())
            out << QStringLiteral("new %1 (%2 bytes)").arg(name).arg(bytes.size());
        else if (it->second != bytes)
            out << QStringLiteral("changed %1 (%2 -> %3 bytes)")
                       .arg(name)
                       .arg(it->second.size())
                       .arg(bytes.size());
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name))
            out << QStringLiteral("gone %1").arg(name);
    return out.join(QStringLiteral("; "));
}

void put(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(write_file_atomic(path, bytes).ok);
}

// The storage folder after a few good saves of version 0, and the files the other operations
// read or replace.
void lay_out(const QString& root, const QString& op) {
    const Storage storage(root + "/app", root + "/profile");
    QVERIFY(QDir().mkpath(root + "/app"));
    const AppState before = full_disk_state(0);
    QVERIFY(save_config_file(storage, before, 0, FULL_DISK_T0).ok);
    put(export_target(root), "an earlier export the user keeps");
    put(full_backup_target(root), "an earlier archive the user keeps");
    put(restore_source(root), serialize_config(full_disk_state(1), 0));
    {
        // An archive of version 1 with a few dated copies, made elsewhere.
        const QString other = root + "/elsewhere";
        const Storage source(other + "/app", other + "/profile");
        QVERIFY(QDir().mkpath(other + "/app"));
        for (int i = 0; i < 3; ++i) {
            AppState s = full_disk_state(1);
            s.window_x = i;
            s.data[0]["snippets"][0]["text"] = "copy " + std::to_string(i);
            QVERIFY(save_config_file(source, s, 0, FULL_DISK_T0.addSecs(10 * i)).ok);
        }
        QVERIFY(write_full_backup(source, full_backup_source(root), "stamp").ok);
        QVERIFY(QDir(other).removeRecursively());
    }
    if (op == "auto_backup")  // the file is newer than its copies
        put(storage.get_config_path(), serialize_config(full_disk_state(1), 0));
    if (op == "keep_unreadable")
        put(storage.get_config_path(), QByteArray(2500, '{'));
}

}  // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

  private slots:
    void every_write_fails_whole_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("limit");
        // The limit lies below every file the operation writes, and far below the write buffer,
        // so the content reaches the disk only when the file is flushed.
        for (const char* op : {"save", "auto_backup", "export_category", "export_snippet",
                               "export_bundle", "manual_backup", "full_backup", "restore",
                               "restore_full", "before_restore", "keep_unreadable"})
            QTest::newRow(op) << op << 512;
        QTest::newRow("switch_to_profile") << "switch_to_profile" << 4;  // the flag is 7 bytes
    }
    void every_write_fails_whole() {
        QFETCH(QString, op);
        QFETCH(int, limit);
        QTemporaryDir tmp;
        const QString root = tmp.path();
        lay_out(root, op);
        if (QTest::currentTestFailed())
            return;
        const auto before = snapshot(root);

        QProcess child;
        child.start(QStringLiteral(TAVREL_FULL_DISK_WRITER), {op, root, QString::number(limit)});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out + QString::fromLocal8Bit(child.readAllStandardError())));
        if (op == "auto_backup")
            QCOMPARE(out, QStringLiteral("done"));  // it reports nothing, by design
        else
            QVERIFY2(out.startsWith(QStringLiteral("failed: ")), qPrintable(out));

        const auto after = snapshot(root);
        QVERIFY2(after == before, qPrintable(describe_difference(before, after)));
    }

    // After a save that failed, the next one must not take its own earlier attempt for a change
    // made by another program.
    void save_after_a_failed_save_finds_no_conflict() {
        QTemporaryDir tmp;
        const QString root = tmp.path();
        lay_out(root, QStringLiteral("save"));
        QProcess child;
        child.start(QStringLiteral(TAVREL_FULL_DISK_WRITER), {"save_twice", root, "512"});
        QVERIFY(child.waitForFinished(60000));
        const QStringList lines =
            QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("failed: "), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("ok"));
        QCOMPARE(lines[2].trimmed(), QStringLiteral("conflict:"));
        const Storage storage(root + "/app", root + "/profile");
        QCOMPARE(bytes_of(storage.get_config_path()), serialize_config(full_disk_state(1), 0));
        QCOMPARE(QDir(root + "/app").entryList({"tavrel_config_conflict_*"}, QDir::Files),
                 QStringList{});
    }

    // A real file system that runs out of room: a small tmpfs, filled to the last block.
    void real_full_file_system() {
#ifndef Q_OS_LINUX
        QSKIP("mounting a small file system is done on Linux only");
#else
        QTemporaryDir tmp;
        const QString root = tmp.path();
        const QByteArray mount_point = QFile::encodeName(root);
        if (::mount("tmpfs", mount_point.constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); it takes root "
                                            "or CAP_SYS_ADMIN")
                                 .arg(QString::fromLocal8Bit(strerror(errno)))));
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{mount_point};

        const Storage storage(root + "/app", root + "/profile");
        QVERIFY(QDir().mkpath(root + "/app"));
        AppState state = full_disk_state(0);
        FileFingerprint seen;
        load_config_file(storage.get_config_path(), state, &seen);
        state = full_disk_state(0);
        QVERIFY(save_config_file(storage, state, 0, FULL_DISK_T0, &seen).ok);
        put(export_target(root), "an earlier export the user keeps");

        // Fill every free block.
        {
            QFile filler(root + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) {
            }
            while (filler.write(block.constData(), 1) == 1) {
            }
        }
        const auto before = snapshot(root);

        const AppState next = full_disk_state(1);
        const IoResult saved = save_config_file(storage, next, 0, FULL_DISK_T0.addSecs(60), &seen);
        QVERIFY(!saved.ok);
        QVERIFY2(saved.error.contains(QStringLiteral("No space left")), qPrintable(saved.error));
        QVERIFY(!write_category_file(export_target(root), next.data[0]).ok);
        QVERIFY(!write_manual_backup(storage, export_target(root)).ok);
        const auto after = snapshot(root);
        QVERIFY2(after == before, qPrintable(describe_difference(before, after)));

        // Room again: the next save goes through and finds no conflict.
        QVERIFY(QFile::remove(root + "/filler"));
        QString conflict;
        QVERIFY(save_config_file(storage, next, 0, FULL_DISK_T0.addSecs(61), &seen, &conflict).ok);
        QVERIFY2(conflict.isEmpty(), qPrintable(conflict));
        QCOMPARE(bytes_of(storage.get_config_path()), serialize_config(next, 0));
        QCOMPARE(bytes_of(storage.get_latest_backup_path()), serialize_config(next, 0));
#endif
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "test_full_disk.moc"
