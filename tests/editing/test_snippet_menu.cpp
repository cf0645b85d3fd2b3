/*
 * Opens the menu of a snippet in a started app, triggers its entries and checks what follows in
 * the document, the saved configuration, the clipboard and the status line. A test that needs its
 * own data writes a configuration into an AppFixture before calling start(), then finds categories
 * by name and snippets by position. The tests of the "Archive last snippet" button click the board
 * instead and queue the answer to its question beforehand. The fixture's count of clock calls
 * serves as the measure of saves, so an unchanged count means that nothing was written.
 */
#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QtTest>

#include "editing_fixture.h"
#include "model/pin.h"
#include "support/state_edit.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Start of the expected list in entries_follow_the_snippet; the row's middle entries and the fixed
// tail are appended to it.
const QStringList COMMON_HEAD = {"Edit", "Duplicate", "Copy to Clipboard"};

// "Copy" (copy-only, manual): Plain (no own mode), Typed (own auto-paste), Star (favourite).
// "Work" (auto-paste, manual): A, Notes, B.
QByteArray menu_config(Json extra = Json::object()) {
    // Tests address these snippets by position (0 Plain, 1 Typed, 2 Star), so a new snippet
    // belongs at the end or the indices in the rows and calls below shift.
    Json copy = make_category("Copy", ACTION_COPYONLY, SORT_MANUAL,
                              Json::array({make_snippet("Plain", "plain text"),
                                           make_snippet("Typed", "typed text", false, "autopaste"),
                                           make_snippet("Star", "star text", true)}));
    Json work = make_category(
        "Work", ACTION_AUTOPASTE, SORT_MANUAL,
        Json::array({make_snippet("A", "a"), make_snippet("Notes", "n"), make_snippet("B", "b")}));
    // Holds a single snippet, which the last test relies on when it expects two after a move into
    // this category.
    Json creds = make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                               Json::array({make_snippet("Server", "hunter2")}));
    // The lock test passes credentials_pin in extra; with the default empty object no PIN is
    // configured.
    return config_with(Json::array({copy, work, creds}), std::move(extra));
}

// Keeps the order in which category_snippets yields the snippets, so comparing the result checks
// positions as well as membership.
QStringList labels(const Json& category) {
    QStringList out;
    for (const Json& s : category_snippets(category))
        out << qs(snippet_label(s));
    return out;
}

}  // namespace

class TestSnippetMenu : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before the test of the same name and then runs that test once per row. A
    // row names a snippet by category and index and gives just the parts of the menu that vary.
    void entries_follow_the_snippet_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("snip_idx");
        QTest::addColumn<QStringList>(
            "middle");  // between "Copy to Clipboard" and the first separator
        QTest::addColumn<QString>("favorite");
        QTest::newRow("default mode of a copy-only category")
            << "Copy" << 0 << QStringList{"Paste Now", "Export This Snippet"} << "Favorite";
        // Same category as the row above, so "Run Snippet" in place of "Paste Now" shows that a
        // snippet's own mode wins over the category's.
        QTest::newRow("own auto-paste in a copy-only category")
            << "Copy" << 1 << QStringList{"Run Snippet", "Export This Snippet"} << "Favorite";
        QTest::newRow("favourite")
            << "Copy" << 2 << QStringList{"Paste Now", "Export This Snippet"} << "Unfavorite";
        // Snippet A has no own mode; here the entry follows from the category's auto-paste action.
        QTest::newRow("auto-paste category")
            << "Work" << 0 << QStringList{"Run Snippet", "Export This Snippet"} << "Favorite";
        QTest::newRow("credentials can be revealed")
            << qs(CREDENTIALS_NAME) << 0
            << QStringList{"Paste Now", "Reveal for 5 Seconds", "Export This Snippet"}
            << "Favorite";
    }

    void entries_follow_the_snippet() {
        QFETCH(QString, category);
        QFETCH(int, snip_idx);
        QFETCH(QStringList, middle);
        QFETCH(QString, favorite);
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, category.toStdString());
        QMenu* menu = open_snippet_menu(app, ci, snip_idx);
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QVERIFY(!menu->isTearOffEnabled());
        // For "Copy", index 0, this gives Edit, Duplicate, Copy to Clipboard, Paste Now, Export
        // This Snippet, ---, Favorite, ---, Move To Category, ---, Archive. The comparison is
        // exact, so an additional entry or a doubled separator fails too.
        QStringList expected = COMMON_HEAD + middle;
        expected << "---" << favorite << "---"
                 << "Move To Category"
                 << "---"
                 << "Archive";
        QCOMPARE(menu_texts(menu), expected);

        // Every other category, in tab order, protected ones included.
        QStringList others;
        // Compares a tab number with a category index, which holds as long as the tabs stand in
        // the same order as the categories in the document.
        for (int i = 0; i < widget<QTabWidget>(app, "tabs")->count(); ++i)
            if (i != ci)
                others << widget<QTabWidget>(app, "tabs")->tabText(i);
        QCOMPARE(menu_texts(menu_action(menu, "Move To Category")->menu()), others);
        menu->close();
    }

    // With nowhere to move to, the cascade disappears together with one separator: a single "---"
    // remains between "Favorite" and "Archive".
    void single_category_has_no_move_cascade() {
        AppFixture f;
        TavrelApp& app = f.start();
        // Builds a new array from a copy of the first category; the tabs are then rebuilt
        // explicitly so that the menu opens on a one-category board.
        edit_state(app, [&](AppState& s) { s.data = Json::array({s.data[0]}); });
        app.refresh_tabs(0);
        QCOMPARE(menu_texts(open_snippet_menu(app, 0, 0)),
                 (QStringList{"Edit", "Duplicate", "Copy to Clipboard", "Run Snippet",
                              "Export This Snippet", "---", "Favorite", "---", "Archive"}));
    }

    // Both categories are called "Twin", so a destination looked up by name would find the source
    // itself. The snippet has to arrive at index first + 1, which only works if the entry carries
    // the index.
    void namesake_category_is_offered_by_index() {
        AppFixture f;
        Json a = make_category("Twin", ACTION_AUTOPASTE, SORT_MANUAL,
                               Json::array({make_snippet("x", "1")}));
        Json b = make_category("Twin", ACTION_AUTOPASTE, SORT_MANUAL, Json::array());
        f.write_config(config_with(Json::array({a, b})));
        TavrelApp& app = f.start();
        const int first = category_index(app, "Twin");
        QMenu* move = menu_action(open_snippet_menu(app, first, 0), "Move To Category")->menu();
        // One entry, not two: the source is left out although the other category shares its name.
        // This also makes the lookup by text below unambiguous.
        QCOMPARE(menu_texts(move).count(QStringLiteral("Twin")), 1);
        menu_action(move, "Twin")->trigger();
        QCOMPARE(app.document().data()[first + 1]["snippets"].size(), 1u);
        QCOMPARE(app.get_current_tab_index(), first + 1);
    }

    void copy_and_run_entries_use_the_effective_mode() {
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Copy");
        // A marker that differs from the snippet texts, so any copy becomes visible.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // Copy-only by the category: "Paste Now" copies, it does not type.
        menu_action(open_snippet_menu(app, ci, 0), "Paste Now")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("plain text"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));

        // Own auto-paste: "Run Snippet" goes to the typing path (no target window here).
        QApplication::clipboard()->setText(QStringLiteral("before"));
        menu_action(open_snippet_menu(app, ci, 1), "Run Snippet")->trigger();
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
        // The marker is still there, so the typing path did not copy the text on its way.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        // "Copy to Clipboard" copies whatever the mode.
        menu_action(open_snippet_menu(app, ci, 1), "Copy to Clipboard")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("typed text"));
        // The one call had already happened before the three entries were triggered; each save
        // would add to it.
        QCOMPARE(f.clock_calls, 1);  // nothing of this saves
    }

    void edit_entry_opens_the_editor() {
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        // The script must exist before the trigger, because ran() is checked directly after it. A
        // QCOMPARE that fails inside the lambda leaves only the lambda, before Cancel is clicked,
        // so left_open() is checked as well.
        EditorScript script(app, [](SnippetEditor& ed) {
            QCOMPARE(ed.windowTitle(), QStringLiteral("Edit Snippet"));
            QCOMPARE(ed.findChild<QLineEdit*>("label_entry")->text(), QStringLiteral("Notes"));
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        menu_action(open_snippet_menu(app, ci, 1), "Edit")->trigger();
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
    }

    void duplicate_goes_right_after_the_source() {
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        menu_action(open_snippet_menu(app, ci, 1), "Duplicate")->trigger();
        QCOMPARE(labels(app.document().data()[ci]), (QStringList{"A", "Notes", "Notes Copy", "B"}));
        // Marks the first copy with another text, as both copies will carry the same label. The
        // second duplicate of index 1 is inserted at 2 again and pushes the marked one to 3, which
        // the text checks below confirm.
        edit_state(app, [&](AppState& s) {
            change_snippet(s.data[ci]["snippets"][2], [](Json& o) { o["text"] = "first copy"; });
        });
        menu_action(open_snippet_menu(app, ci, 1), "Duplicate")->trigger();
        QCOMPARE(labels(app.document().data()[ci]),
                 (QStringList{"A", "Notes", "Notes Copy", "Notes Copy", "B"}));
        QCOMPARE(snippet_of(app, ci, 2)["text"], "n");
        QCOMPARE(snippet_of(app, ci, 3)["text"], "first copy");
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet duplicated"));
        QCOMPARE(labels(f.saved()["categories"][ci]), labels(app.document().data()[ci]));
        QCOMPARE(app.get_current_tab_index(), ci);

        // A favourite's copy is a favourite too, with the same own mode.
        const int cc = category_index(app, "Copy");
        // Calls the command directly, without the menu. Star is at 2, so its copy must be at 3;
        // comparing the whole object also shows that no own mode was added.
        app.snippet_commands().duplicate(cc, 2);
        QCOMPARE(snippet_of(app, cc, 3), make_snippet("Star Copy", "star text", true));
    }

    void favorite_entry_flips_the_flag() {
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        menu_action(open_snippet_menu(app, ci, 0), "Favorite")->trigger();
        QCOMPARE(snippet_of(app, ci, 0)["favorite"], true);
        QCOMPARE(f.saved()["categories"][ci]["snippets"][0]["favorite"], true);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Favorite updated"));
        // The menu is opened afresh because its text depends on the flag: after the first trigger
        // the entry is found as "Unfavorite".
        menu_action(open_snippet_menu(app, ci, 0), "Unfavorite")->trigger();
        QCOMPARE(snippet_of(app, ci, 0)["favorite"], false);
    }

    void move_appends_to_the_destination_and_selects_it() {
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int src = category_index(app, "Copy");
        const int dst = category_index(app, "Work");
        // Index 1 is Typed, the snippet with an own mode, so the move also shows whether that mode
        // survives under a category with a different action.
        QMenu* menu = open_snippet_menu(app, src, 1);
        menu_action(menu_action(menu, "Move To Category")->menu(), "Work")->trigger();
        QCOMPARE(labels(app.document().data()[src]), (QStringList{"Plain", "Star"}));
        QCOMPARE(labels(app.document().data()[dst]), (QStringList{"A", "Notes", "B", "Typed"}));
        // Its own mode goes with it.
        QCOMPARE(snippet_of(app, dst, 3), make_snippet("Typed", "typed text", false, "autopaste"));
        QCOMPARE(app.get_current_tab_index(), dst);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet moved"));
        QCOMPARE(labels(f.saved()["categories"][dst]), labels(app.document().data()[dst]));

        // Onto its own category: nothing at all.
        const int saves = f.clock_calls;
        app.snippet_commands().move_to_category(dst, 0, dst);
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(labels(app.document().data()[dst]), (QStringList{"A", "Notes", "B", "Typed"}));
    }

    void archive_entry_keeps_the_category_name() {
        AppFixture f;
        f.write_config(menu_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Copy");
        menu_action(open_snippet_menu(app, ci, 2), "Archive")->trigger();
        QCOMPARE(labels(app.document().data()[ci]), (QStringList{"Plain", "Typed"}));
        const Json expected =
            Json{{"category", "Copy"}, {"snippet", make_snippet("Star", "star text", true)}};
        // The entry in memory is expanded to full snippet objects before the comparison, while the
        // saved one is compared as written. In both lists the newest entry is the last.
        QCOMPARE(with_snippets_expanded(app.document().archived_snippets().back()), expected);
        QCOMPARE(f.saved()["archived_snippets"].back(), expected);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet archived"));
    }

    void board_archive_takes_the_last_in_storage_order_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("answer");
        // Ant is last in storage, but A to Z shows Zebra last, favourites first puts Ant on top,
        // and the search leaves Zebra alone on the board. Taking the last visible snippet would
        // therefore archive the wrong one in these three rows.
        QTest::newRow("A to Z") << "alpha"
                                << "" << true;
        QTest::newRow("favourites first") << "favorites"
                                          << "" << true;
        QTest::newRow("search hides the last") << "manual"
                                               << "zebra" << true;
        QTest::newRow("answer no") << "alpha"
                                   << "" << false;
    }

    void board_archive_takes_the_last_in_storage_order() {
        QFETCH(QString, sort);
        QFETCH(QString, search);
        QFETCH(bool, answer);
        AppFixture f;
        // The order given here is the storage order; the sort setting must affect the display
        // alone.
        Json cat = make_category("Zoo", ACTION_AUTOPASTE, sort.toStdString(),
                                 Json::array({make_snippet("Zebra", "z"), make_snippet("Mole", "m"),
                                              make_snippet("Ant", "a", true)}));
        f.write_config(config_with(Json::array({cat})));
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Zoo");
        app.jump_to_tab(ci);
        app.set_search_text(search.toStdString());
        app.refresh(ci);
        // Must be queued before the click, since the question is asked and answered while the
        // click is handled.
        f.dialogs.yes_no_answers = {answer};
        QTest::mouseClick(board_button(app, ci, QStringLiteral("Archive last snippet")),
                          Qt::LeftButton);
        QCOMPARE(f.dialogs.calls.size(), 1u);
        QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("Archive Snippet"));
        QCOMPARE(f.dialogs.calls[0].text, QStringLiteral("Archive the last snippet?"));
        QVERIFY(f.dialogs.calls[0].owner == app.window());
        // After "no" the list must be whole, and the checks below describe an archive that did not
        // take place.
        if (!answer) {
            QCOMPARE(labels(app.document().data()[ci]), (QStringList{"Zebra", "Mole", "Ant"}));
            return;
        }
        QCOMPARE(labels(app.document().data()[ci]), (QStringList{"Zebra", "Mole"}));
        QCOMPARE(snippet_label(app.document().archived_snippets().back()["snippet"]), "Ant");
        QCOMPARE(app.document().archived_snippets().back()["category"], "Zoo");
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Last snippet archived"));
        QCOMPARE(labels(f.saved()["categories"][ci]), (QStringList{"Zebra", "Mole"}));
    }

    void board_archive_on_empty_category_asks_nothing() {
        AppFixture f;
        f.write_config(
            config_with(Json::array({make_category("Void", ACTION_AUTOPASTE, SORT_MANUAL)})));
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Void");
        app.jump_to_tab(ci);
        // Taken after the tab change, so that only the click is measured.
        const int saves = f.clock_calls;
        QTest::mouseClick(board_button(app, ci, QStringLiteral("Archive last snippet")),
                          Qt::LeftButton);
        QVERIFY(f.dialogs.calls.empty());
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
    }

    void locked_credentials_guard_copy_reveal_and_move_out() {
        AppFixture f;
        f.write_config(menu_config(Json{{"credentials_pin", make_pin_verifier("1234")}}));
        TavrelApp& app = f.start();
        // A closed lock asks for the PIN (cancelled here) and lets nothing through.
        QVERIFY2(!app.credentials().ensure_access(std::string(CREDENTIALS_NAME)),
                 "the closed credentials lock let an access through without the PIN");
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
        const int ci = category_index(app, CREDENTIALS_NAME);
        const int work = category_index(app, "Work");
        // A copy of the whole document, so any change made by a refused entry shows up in the
        // comparison below.
        const Json before = app.document().data();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        for (const char* entry : {"Copy to Clipboard", "Reveal for 5 Seconds"}) {
            // Emptied before each entry, so exactly one title afterwards means that the trigger
            // asked for the PIN once and that opening the menu asked for nothing.
            f.dialogs.calls.clear();
            menu_action(open_snippet_menu(app, ci, 0), entry)->trigger();
            QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
        }
        f.dialogs.calls.clear();
        QMenu* menu = open_snippet_menu(app, ci, 0);
        menu_action(menu_action(menu, "Move To Category")->menu(), "Work")->trigger();
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(app.document().data(), before);

        // Moving into Credentials is not guarded.
        f.dialogs.calls.clear();
        // Snippet A goes from Work to Credentials while the lock is still closed; with Server
        // already there the size becomes 2.
        menu = open_snippet_menu(app, work, 0);
        menu_action(menu_action(menu, "Move To Category")->menu(), qs(CREDENTIALS_NAME))->trigger();
        QVERIFY(f.dialogs.calls.empty());
        QCOMPARE(app.document().data()[ci]["snippets"].size(), 2u);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need. The .moc include
// has to follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSnippetMenu)
#include "test_snippet_menu.moc"
