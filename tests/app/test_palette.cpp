// The snippet palette and its commands, offscreen: which snippets it lists and in what order,
// the keys in it, runs by name, and the hotkey setting of the More menu.

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "app/palette_commands.h"
#include "app_fixture.h"
#include "model/pin.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/vocabulary.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QByteArray board_config(const std::string& pin = {}) {
    Json root = {
        {"credentials_pin", pin},
        {"categories",
         Json::array(
             {{{"name", "Work"},
               {"mode", "autopaste"},
               {"sort_mode", "manual"},
               {"snippets", Json::array({{{"label", "Apple"}, {"text", "alpha text"}},
                                         {{"label", "Berry"}, {"text", "beta"}, {"favorite", true}},
                                         {{"label", "Cherry"}, {"text", "gamma ALPHA"}},
                                         {{"label", "Apple"}, {"text", "second apple"}}})}},
              {{"name", "A/B"},
               {"mode", "autopaste"},
               {"sort_mode", "manual"},
               {"snippets", Json::array({{{"label", "c"}, {"text", "slashed"}}})}},
              {{"name", std::string(CREDENTIALS_NAME)},
               {"mode", "copyonly"},
               {"sort_mode", "manual"},
               {"snippets", Json::array({{{"label", "Bank"}, {"text", "secret alpha"}}})}}})}};
    return QByteArray::fromStdString(root.dump());
}

// Where a category of the file ended up (the built-in ones are added before it).
int index_of(const TavrelApp& app, const std::string& name) {
    const Json& data = app.document().data();
    for (int i = 0; i < static_cast<int>(data.size()); ++i)
        if (category_name(data[static_cast<size_t>(i)]) == name)
            return i;
    return -1;
}

QStringList labels(const std::vector<PaletteRow>& rows) {
    QStringList out;
    for (const PaletteRow& r : rows)
        out << QStringLiteral("%1/%2").arg(r.category, r.label);
    return out;
}

}  // namespace

class TestPalette : public QObject {
    Q_OBJECT

  private slots:
    // Favourites first, then what ran most recently, then board order; the same match as the
    // search box, and credentials by label only while locked.
    void rows_and_their_order() {
        AppFixture f;
        f.write_config(board_config());
        TavrelApp& app = f.start();
        PaletteCommands palette(app, platform::make_hotkey_grabber("offscreen"));
        const QString cred = QString::fromStdString(std::string(CREDENTIALS_NAME));
        QCOMPARE(labels(palette.matching_rows({})),
                 (QStringList{"Work/Berry", "Work/Apple", "Work/Cherry", "Work/Apple", "A/B/c",
                              cred + "/Bank"}));
        QCOMPARE(labels(palette.matching_rows(QStringLiteral("  ALPHA "))),
                 (QStringList{"Work/Apple", "Work/Cherry", cred + "/Bank"}));
        // A run (here it types nowhere: no target) makes the snippet recent.
        palette.run_named(QStringLiteral("Work/Cherry"), [](bool, const QString&) {});
        palette.run_named(QStringLiteral("A/B/c"), [](bool, const QString&) {});
        QCOMPARE(labels(palette.matching_rows({})).mid(0, 4),
                 (QStringList{"Work/Berry", "A/B/c", "Work/Cherry", "Work/Apple"}));
    }

    void locked_credentials_match_by_label_only() {
        AppFixture f;
        f.write_config(board_config(make_pin_verifier("2468")));
        TavrelApp& app = f.start();
        PaletteCommands palette(app, platform::make_hotkey_grabber("offscreen"));
        QCOMPARE(labels(palette.matching_rows(QStringLiteral("secret"))), QStringList());
        QCOMPARE(palette.matching_rows(QStringLiteral("bank")).size(), std::size_t(1));
    }

    // Up/Down move, Enter runs the selected row and closes the palette first, Escape closes.
    void keys_in_the_palette() {
        AppFixture f;
        f.write_config(board_config());
        TavrelApp& app = f.start();
        PaletteCommands commands(app, platform::make_hotkey_grabber("offscreen"));
        PaletteWindow* palette = commands.palette();
        QCOMPARE(palette->windowTitle(), QStringLiteral("Run Snippet - Tavrel"));
        QSignalSpy runs(palette, &PaletteWindow::run_requested);
        bool shown_at_run = true;
        connect(palette, &PaletteWindow::run_requested, this,
                [&] { shown_at_run = palette->isVisible(); });
        commands.summon();
        QVERIFY(palette->isVisible());
        auto* search = palette->findChild<QLineEdit*>(QStringLiteral("palette_search"));
        QTest::keyClicks(search, QStringLiteral("apple"));
        QCOMPARE(palette->rows().size(), std::size_t(2));
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Down);  // stays on the last row
        QTest::keyClick(search, Qt::Key_Up);
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(runs.count(), 1);
        QCOMPARE(runs.at(0).at(0).toInt(), index_of(app, "Work"));
        QCOMPARE(runs.at(0).at(1).toInt(), 3);  // the second "Apple"
        QVERIFY(!shown_at_run);
        QVERIFY(!palette->isVisible());

        commands.summon();
        QCOMPARE(search->text(), QString());  // a fresh query each time
        QCOMPARE(palette->rows().size(), std::size_t(6));
        QTest::keyClick(palette, Qt::Key_Escape);
        QVERIFY(!palette->isVisible());
        QCOMPARE(runs.count(), 1);
    }

    void runs_by_name() {
        AppFixture f;
        f.write_config(board_config());
        TavrelApp& app = f.start();
        PaletteCommands palette(app, platform::make_hotkey_grabber("offscreen"));
        QCOMPARE(palette.find_named(QStringLiteral("Work/Apple")),
                 std::pair(index_of(app, "Work"), 0));  // the first of two
        QCOMPARE(palette.find_named(QStringLiteral("A/B/c")), std::pair(index_of(app, "A/B"), 0));
        QCOMPARE(palette.find_named(QStringLiteral("Work/apple")), std::pair(-1, -1));
        QCOMPARE(palette.find_named(QStringLiteral("Work")), std::pair(-1, -1));
        QCOMPARE(palette.find_named(QStringLiteral("Work/*")), std::pair(-1, -1));
        std::optional<std::pair<bool, QString>> answer;
        palette.run_named(QStringLiteral("Work/Nothing"), [&](bool ran, const QString& why) {
            answer = {ran, why};
        });
        QVERIFY(answer);
        QCOMPARE(*answer, std::pair(false, QStringLiteral("No such snippet: Work/Nothing")));
        // A run that reaches no window says why, as the status line does.
        answer.reset();
        palette.run_named(QStringLiteral("Work/Berry"), [&](bool ran, const QString& why) {
            answer = {ran, why};
        });
        QVERIFY(answer);
        QCOMPARE(answer->first, false);
        QCOMPARE(answer->second, app.status_text());
    }

    // More → Palette Hotkey…: a combination is stored (and written), one that cannot be a
    // hotkey is refused, an empty one switches it off.
    void the_hotkey_setting() {
        AppFixture f;
        f.write_config(board_config());
        TavrelApp& app = f.start();
        PaletteCommands palette(app, platform::make_hotkey_grabber("offscreen"));
        QCOMPARE(app.document().palette_hotkey(), std::string(DEFAULT_PALETTE_HOTKEY));
        f.dialogs.text_answers = {QStringLiteral("Meta+F5")};
        trigger_more(app, QStringLiteral("Palette Hotkey\u2026"));
        QCOMPARE(app.document().palette_hotkey(), std::string("Meta+F5"));
        f.wait_for_pending_save();
        QCOMPARE(f.saved()["palette_hotkey"], Json("Meta+F5"));
        // On this platform there is no global hotkey: the status says what to do instead.
        QVERIFY(app.status_text().contains(QStringLiteral("tavrel --palette")));

        f.dialogs.text_answers = {QStringLiteral("Space")};
        trigger_more(app, QStringLiteral("Palette Hotkey\u2026"));
        QCOMPARE(app.document().palette_hotkey(), std::string("Meta+F5"));
        QCOMPARE(app.status_text(),
                 QStringLiteral("Space cannot be used as the palette hotkey; pick another in "
                                "More \u2192 Palette Hotkey\u2026"));

        f.dialogs.text_answers = {QString()};
        trigger_more(app, QStringLiteral("Palette Hotkey\u2026"));
        QCOMPARE(app.document().palette_hotkey(), std::string());
        QCOMPARE(app.status_text(), QStringLiteral("Palette hotkey switched off"));
    }
};

QTEST_MAIN(TestPalette)
#include "test_palette.moc"
