// The configuration store against a real folder: what it writes when, what it keeps aside and
// what it reports.

#include <QSignalSpy>
#include <QtTest>

#include "model/config_store.h"
#include "model/document.h"
#include "support/data_helpers.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {
const QDateTime T0(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);
}

class TestConfigStore : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QDateTime now_ = T0;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Document> doc_;
    std::unique_ptr<ConfigStore> store_;
    int captures_with_geometry_ = 0;
    int captures_without_ = 0;

    QString config() const { return storage_->get_config_path(); }
    QStringList dated() const {
        return QDir(storage_->get_auto_backup_dir())
            .entryList({"tavrel_backup_*.json"}, QDir::Files, QDir::Name);
    }
    // A program start: a new document and store over the same folder.
    void start() {
        store_.reset();
        doc_ = std::make_unique<Document>();
        store_ = std::make_unique<ConfigStore>(*doc_, *storage_, [this] { return now_; });
        store_->set_before_save([this](bool with_geometry) {
            ++(with_geometry ? captures_with_geometry_ : captures_without_);
        });
        store_->load();
    }

  private slots:
    void init() {
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
        storage_ = std::make_unique<Storage>(tmp_.path(), tmp_.filePath("profile"));
        storage_->ensure_appdata_dir();
        now_ = T0;
        captures_with_geometry_ = captures_without_ = 0;
        start();
    }
    void cleanup() {
        store_.reset();
        doc_.reset();
    }

    // A change of the data is on disk when the operation returns; a change of the view waits
    // for the quiet spell, and not at all before the start-up allows it.
    void data_at_once_view_debounced() {
        QVERIFY(!QFileInfo::exists(config()));
        QVERIFY(doc_->add_category("Work"));
        QVERIFY(bytes_of(config()).contains("\"Work\""));
        QCOMPARE(captures_with_geometry_, 1);

        doc_->set_window_geometry(640, 480, 7, 8);
        QVERIFY(!store_->pending_save()->isActive());  // start-up not done yet
        store_->enable_view_saves();
        doc_->set_window_geometry(640, 480, 9, 8);
        QVERIFY(store_->pending_save()->isActive());
        QVERIFY(!bytes_of(config()).contains("\"window_x\": 9"));
        QSignalSpy fired(store_->pending_save(), &QTimer::timeout);
        QVERIFY(fired.wait());
        QVERIFY(bytes_of(config()).contains("\"window_x\": 9"));
        QCOMPARE(serialize_config(doc_->state(), doc_->selected_tab_index()), bytes_of(config()));
    }

    // The start-up save runs once the window is drawn, without asking for the window's place.
    void first_paint_save() {
        QVERIFY(!store_->view_saves_enabled());
        store_->window_drawn();
        QVERIFY(QFileInfo::exists(config()));
        QCOMPARE(captures_without_, 1);
        QCOMPARE(captures_with_geometry_, 0);
        QVERIFY(store_->view_saves_enabled());
    }

    // A save that fails says why and loses nothing: the change stays in the document and the
    // next save writes it.
    void failed_save_reported_nothing_lost() {
        QVERIFY(store_->save());
        QVERIFY(QFile::remove(config()));
        QVERIFY(QDir().mkpath(config()));  // a folder where the file belongs
        QSignalSpy reported(store_.get(), &ConfigStore::report_changed);
        QVERIFY(doc_->add_category("Unsaved yet"));
        QVERIFY(!store_->save_error().isEmpty());
        QCOMPARE(reported.size(), 1);
        QVERIFY(QDir(config()).removeRecursively());
        QVERIFY(store_->save());
        QVERIFY(store_->save_error().isEmpty());
        QCOMPARE(reported.size(), 2);
        QVERIFY(bytes_of(config()).contains("\"Unsaved yet\""));
    }

    // A file changed behind our back is kept aside before the next save replaces it, and the
    // report says where.
    void conflict_copy() {
        QVERIFY(store_->save());
        const QByteArray theirs = bytes_of(config()).replace("Snippet", "Theirs");
        {
            QFile f(config());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(theirs);
        }
        now_ = T0.addSecs(5);
        QVERIFY(doc_->add_category("Ours"));
        const QString kept =
            tmp_.filePath(QStringLiteral("tavrel_config_conflict_%1.json").arg(file_stamp(now_)));
        QCOMPARE(bytes_of(kept), theirs);
        QVERIFY(store_->save_notice().contains(QDir::toNativeSeparators(kept)));
        QVERIFY(bytes_of(config()).contains("\"Ours\""));
    }

    // A dated copy follows a change of the data, never a view-only save; after a restart the
    // newest copy is compared with what was loaded.
    void dated_copy_only_after_data_change() {
        QVERIFY(doc_->add_category("One"));
        QCOMPARE(dated().size(), 1);
        store_->enable_view_saves();
        for (int i = 1; i <= 3; ++i) {
            now_ = T0.addSecs(i);
            doc_->set_window_geometry(600 + i, 500, i, i);
            doc_->set_selected_tab_index(i % 2);
            QVERIFY(store_->save(true));
        }
        QCOMPARE(dated().size(), 1);
        now_ = T0.addSecs(10);
        doc_->set_dark_mode(!doc_->dark_mode());
        QCOMPARE(dated().size(), 2);
        // A setting set to the value it has is no change.
        now_ = T0.addSecs(11);
        doc_->set_dark_mode(doc_->dark_mode());
        QVERIFY(store_->save());
        QCOMPARE(dated().size(), 2);

        // Restart: the same data as the newest copy, only the window elsewhere: no copy.
        now_ = T0.addSecs(20);
        start();
        doc_->set_window_geometry(999, 888, 77, 66);
        QVERIFY(store_->save());
        QCOMPARE(dated().size(), 2);
        // Restart after the file was changed by hand since the newest copy: a copy.
        const QByteArray edited = bytes_of(config()).replace("\"One\"", "\"Uno\"");
        QFile f(config());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(edited);
        f.close();
        now_ = T0.addSecs(30);
        start();
        QVERIFY(store_->save());
        QCOMPARE(dated().size(), 3);
        QVERIFY(bytes_of(storage_->get_auto_backup_dir() + "/" + dated().last()).contains("Uno"));
    }
};

QTEST_GUILESS_MAIN(TestConfigStore)
#include "test_config_store.moc"
