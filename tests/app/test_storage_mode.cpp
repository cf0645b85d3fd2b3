#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "app/main_window.h"
#include "app_fixture.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QAction* menu_action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

class TestStorageMode : public QObject {
    Q_OBJECT
private slots:
    void switching_moves_the_configuration_and_back() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString flag = QDir(f.base()).filePath("use_profile_mode.flag");
        const QString profile_config = QDir(f.appdata()).filePath("tavrel_config.json");
        QAction* to_profile = menu_action(app.more_menu, "Use Profile Mode");
        QVERIFY(to_profile);
        to_profile->trigger();
        QCOMPARE(file_bytes(flag), QByteArray("profile"));
        QCOMPARE(file_bytes(profile_config), file_bytes(f.config_path()));
        QCOMPARE(app.status_label->text(),
                 QStringLiteral("Switched to profile mode. Restart app to fully apply."));
        QCOMPARE(app.storage_mode_label->text(), QStringLiteral("Profile"));
        // The next save goes to the new place.
        app.data[0]["name"] = "Renamed";
        QVERIFY(app.save_config());
        QVERIFY(file_bytes(profile_config).contains("Renamed"));
        QVERIFY(!file_bytes(f.config_path()).contains("Renamed"));

        QAction* to_portable = menu_action(app.more_menu, "Use Portable Mode");
        QVERIFY(to_portable);
        to_portable->trigger();
        QVERIFY(!QFile::exists(flag));
        QVERIFY(file_bytes(f.config_path()).contains("Renamed"));
        QCOMPARE(app.status_label->text(),
                 QStringLiteral("Switched to portable mode. Restart app to fully apply."));
        QCOMPARE(app.storage_mode_label->text(), QStringLiteral("Portable"));
        QVERIFY(menu_action(app.more_menu, "Use Profile Mode"));
    }

    void a_failed_switch_shows_the_reason_and_changes_nothing_else() {
        AppFixture f;
        // Something that cannot be deleted as a file sits where the flag goes: profile mode.
        QVERIFY(QDir().mkpath(QDir(f.base()).filePath("use_profile_mode.flag/inner")));
        TavrelApp& app = f.start();
        QCOMPARE(app.storage_mode_label->text(), QStringLiteral("Profile"));
        app.set_status(QStringLiteral("before"));
        menu_action(app.more_menu, "Use Portable Mode")->trigger();
        QVERIFY(f.dialogs.last());
        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("error"));
        QCOMPARE(f.dialogs.last()->title, QStringLiteral("Storage Mode Error"));
        QVERIFY(!f.dialogs.last()->text.isEmpty());
        QCOMPARE(f.dialogs.last()->owner, app.root);
        QCOMPARE(app.status_label->text(), QStringLiteral("before"));
    }
};

QTEST_MAIN(TestStorageMode)
#include "test_storage_mode.moc"
