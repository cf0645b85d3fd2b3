// Full backups where the ZIP library cannot be loaded: CTest runs this program with a damaged
// copy of the library first on the loader's path. Both directions fail with the reason, and
// nothing is written or replaced.

#include <QtTest>

#include "exchange/backup_files.h"
#include "model/storage.h"
#include "support/data_helpers.h"

using namespace tavrel;
using tavrel::testing::bytes_of;

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

class TestZipUnavailable : public QObject {
    Q_OBJECT
  private slots:
    void full_backups_fail_with_the_reason_and_change_nothing() {
        QTemporaryDir tmp;
        Storage storage{tmp.filePath("app/base"), tmp.filePath("app/profile")};
        put(storage.get_config_path(), R"({"categories": []})");
        const QString zip_path = tmp.filePath("full.zip");

        const IoResult written = write_full_backup(storage, zip_path, "s");
        QVERIFY(!written.ok);
        QVERIFY2(written.error.contains("could not be loaded"), qPrintable(written.error));
        QVERIFY(!QFileInfo::exists(zip_path));

        // An archive with no members: any working library opens it.
        put(zip_path, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        bool replaced = true;
        const IoResult restored = restore_full_backup_files(storage, zip_path, {}, &replaced);
        QVERIFY(!restored.ok);
        QVERIFY2(restored.error.contains("could not be loaded"), qPrintable(restored.error));
        QVERIFY(!replaced);
        QCOMPARE(bytes_of(storage.get_config_path()), QByteArray(R"({"categories": []})"));
    }
};

QTEST_APPLESS_MAIN(TestZipUnavailable)
#include "test_zip_unavailable.moc"
