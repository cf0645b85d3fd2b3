// The Archive Manager driven as a user does: open it from the "More" menu, pick a tab and a row,
// click its buttons; check the main window, the file and the questions.

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

// GCC 12 reports a false "may be used uninitialized" for the optional<QString> answer queue
// of the scripted dialogs when it inlines them here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "app/app_fixture.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "views/archive_manager.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Drives the Archive Manager with real clicks and keys and checks the outcome in its lists, in the
// main window and in the saved file. Each test writes a configuration, starts the application
// through its own AppFixture, opens the manager from the menu and then acts through the small
// helpers here. The fixture's scripted dialogs record each question and supply the queued answers,
// and its clock count serves as a count of saves. The tests therefore set up answers and note the
// count before a click, then compare afterwards.
QStringList rows(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The form of an archived snippet: the name of the category it came from next to the snippet
// itself. Restoring looks its target up by that name.
Json entry(const std::string& category, const Json& snippet) {
    return Json{{"category", category}, {"snippet", snippet}};
}

// The order matters, since tests address these categories by tab index: tickets 0, emails 1,
// credentials 2.
Json built_ins() {
    return Json::array(
        {make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL),
         make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_MANUAL),
         make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL)});
}

// Keys in extra are merged last, so they add settings such as the selected tab and would replace
// one of the three lists if they had the same name.
QByteArray config(Json categories, Json archived_snippets, Json archived_categories,
                  Json extra = Json::object()) {
    Json cfg = {{"categories", std::move(categories)},
                {"archived_snippets", std::move(archived_snippets)},
                {"archived_categories", std::move(archived_categories)}};
    cfg.update(extra);
    return QByteArray::fromStdString(cfg.dump());
}

// Goes through the menu action so that the entry's text and its connection are tested too. The
// returned pointer is good only while the manager is open, so tests that close it ask
// archive_manager() again.
ArchiveManager* open_from_menu(TavrelApp& app) {
    for (QAction* a : widget<QMenu>(app, "more_menu")->actions())
        if (a->text() == QStringLiteral("Archive Manager"))
            a->trigger();
    QCoreApplication::processEvents();
    return app.category_commands().archive_manager().data();
}

// Clicks the tab itself instead of setting the index. A failed check in this helper leaves only
// the helper: the test is marked as failed but its remaining steps still run.
void show_tab(ArchiveManager* m, int tab) {
    QTabBar* bar = m->findChild<QTabWidget*>("archive_tabs")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->currentIndex(), tab);
}

void select_row(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    QVERIFY(item);
    // visualItemRect() of a row scrolled out of view lies outside the viewport, and a click there
    // would miss the row.
    list->scrollToItem(item);
    // Item views take mouse events on their viewport, and the item's rectangle is in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->row(list->selectedItems().first()), row);
}

// The check for visibility catches a button on the tab that is not showing, so show_tab() has to
// come before clicks on the category buttons.
void click(QPushButton* b) {
    QVERIFY(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

class TestArchiveManager : public QObject {
    Q_OBJECT
  private slots:
    void window_shows_both_lists_and_closes_only_by_its_control() {
        AppFixture f;
        // This category is used only in the archive and holds one snippet, so its row shows the
        // count 1 next to the 0 of the empty one.
        Json work = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                                  Json::array({make_snippet("Notes", "n")}));
        Json empty = make_category("Empty", ACTION_COPYONLY, SORT_MANUAL);
        f.write_config(
            config(built_ins(),
                   Json::array({entry("Work", make_snippet("Notes", "n")),
                                entry(std::string(TICKETS_NAME), make_snippet("Hi", "h"))}),
                   Json::array({work, empty})));
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        QVERIFY(m);
        QVERIFY(m->isVisible());
        QCOMPARE(m->windowTitle(), QStringLiteral("Archive Manager"));
        QCOMPARE(m->size(), QSize(760, 500));
        // The manager has the main window as its parent but is still a window of its own, and it
        // blocks the rest of the application while open.
        QCOMPARE(m->parentWidget(), static_cast<QWidget*>(app.window()));
        QVERIFY(m->isWindow());
        QCOMPARE(m->windowModality(), Qt::ApplicationModal);
        QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->count(), 2);
        QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->tabText(0),
                 QStringLiteral("Archived Snippets"));
        QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->tabText(1),
                 QStringLiteral("Archived Categories"));
        // A row joins category and label with a bar and two spaces on each side. The order is that
        // of the file, not an alphabetical one.
        QCOMPARE(rows(m->findChild<QListWidget*>("snip_list")),
                 (QStringList{"Work  |  Notes", qs(TICKETS_NAME) + "  |  Hi"}));
        // The count is followed by the same word for one snippet as for none.
        QCOMPARE(rows(m->findChild<QListWidget*>("cat_list")),
                 (QStringList{"Work  |  1 snippets", "Empty  |  0 snippets"}));
        QCOMPARE(m->findChild<QListWidget*>("snip_list")->selectionMode(),
                 QAbstractItemView::SingleSelection);
        QCOMPARE(m->findChild<QListWidget*>("cat_list")->selectionMode(),
                 QAbstractItemView::SingleSelection);
        // The notebook wears the main window's tab style.
        QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->tabBar()->styleSheet(),
                 app.window()->tab_bar()->styleSheet());
        // Two empty style sheets would also be equal, so the comparison above needs this check.
        QVERIFY(!m->findChild<QTabWidget*>("archive_tabs")->tabBar()->styleSheet().isEmpty());

        // Buttons: "Delete Permanently" to the left of "Restore" under each list.
        QVERIFY(m->findChild<QPushButton*>("snip_delete_btn")->geometry().right() <
                m->findChild<QPushButton*>("snip_restore_btn")->geometry().left());
        QCOMPARE(m->findChild<QPushButton*>("snip_restore_btn")->text(), QStringLiteral("Restore"));
        QCOMPARE(m->findChild<QPushButton*>("snip_delete_btn")->text(),
                 QStringLiteral("Delete Permanently"));

        // Enter does not close it (nor press a button); Escape does, from the list as well.
        QTest::keyClick(m, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(app.category_commands().archive_manager());
        QVERIFY(m->isVisible());
        QVERIFY(f.dialogs.calls.empty());
        // Sent to the list and not to the window: the key has to get past the focused list to
        // close the manager.
        QTest::keyClick(m->findChild<QListWidget*>("snip_list"), Qt::Key_Escape);
        // Retried, because the manager may go away only after further events have run.
        QTRY_VERIFY(!app.category_commands().archive_manager());
        QVERIFY(f.dialogs.calls.empty());
    }

    void empty_lists_show_no_rows() {
        AppFixture f;
        // No configuration is written first, so this is the state of a first start, with nothing
        // archived.
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        QCOMPARE(m->findChild<QListWidget*>("snip_list")->count(), 0);
        QCOMPARE(m->findChild<QListWidget*>("cat_list")->count(), 0);
        // Nothing selected: every button does nothing.
        const int saves = f.clock_calls;
        click(m->findChild<QPushButton*>("snip_restore_btn"));
        click(m->findChild<QPushButton*>("snip_delete_btn"));
        show_tab(m, 1);
        click(m->findChild<QPushButton*>("cat_restore_btn"));
        click(m->findChild<QPushButton*>("cat_delete_btn"));
        QVERIFY(f.dialogs.calls.empty());
        // An unchanged clock count means that none of the four clicks saved the file.
        QCOMPARE(f.clock_calls, saves);
    }

    void buttons_without_a_selection_do_nothing() {
        AppFixture f;
        f.write_config(config(built_ins(), Json::array({entry("Work", make_snippet("A", "a"))}),
                              Json::array({make_category("Old", ACTION_AUTOPASTE, SORT_MANUAL)})));
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        const int saves = f.clock_calls;
        // Answers of yes are queued on purpose. If a button asked in spite of the missing
        // selection, the deletion would go through and show in the row counts below.
        f.dialogs.yes_no_answers = {true, true};
        click(m->findChild<QPushButton*>("snip_restore_btn"));
        click(m->findChild<QPushButton*>("snip_delete_btn"));
        show_tab(m, 1);
        click(m->findChild<QPushButton*>("cat_restore_btn"));
        click(m->findChild<QPushButton*>("cat_delete_btn"));
        QVERIFY(f.dialogs.calls.empty());
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(m->findChild<QListWidget*>("snip_list")->count(), 1);
        QCOMPARE(m->findChild<QListWidget*>("cat_list")->count(), 1);
    }

    void restoring_a_snippet_selects_its_category_data() {
        QTest::addColumn<QString>("entry_category");  // "-" for an entry without one
        QTest::addColumn<int>("target");
        // The targets are indexes into the categories of the test: Home 0, tickets 1, emails 2,
        // Work 3, credentials 4.
        QTest::newRow("category still exists") << "Work" << 3;
        // No category has this name, so the snippet goes to the first one, whatever that is.
        QTest::newRow("category renamed since") << "Job" << 0;
        // An entry without a category goes to the tickets category at index 1, not to the first
        // one. A missing name and an unknown name are thus different cases.
        QTest::newRow("entry names no category") << "-" << 1;
        // The comparison is case-sensitive: "work" does not find "Work" at 3 and falls back to
        // index 0.
        QTest::newRow("exact names only") << "work" << 0;
    }
    void restoring_a_snippet_selects_its_category() {
        QFETCH(QString, entry_category);
        QFETCH(int, target);
        AppFixture f;
        Json cats = Json::array(
            {make_category("Home", ACTION_AUTOPASTE, SORT_MANUAL,
                           Json::array({make_snippet("H", "h")})),
             make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL),
             make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_MANUAL),
             make_category("Work", ACTION_AUTOPASTE, SORT_ALPHA,
                           Json::array({make_snippet("Z", "z")})),
             make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL)});
        Json snippet = make_snippet("Back", "text", true, "copyonly");
        // A key the program does not know. It has to come back from the archive with the snippet,
        // as the comparison with the saved file shows.
        snippet["extra"] = "kept";
        Json e = entry_category == "-" ? Json{{"snippet", snippet}}
                                       : entry(entry_category.toStdString(), snippet);
        Json other = entry("Home", make_snippet("Other", "o"));
        // Tab 2 is selected at the start because no row of the table has it as target, so the tab
        // has to change in each case.
        f.write_config(
            config(cats, Json::array({other, e}), Json::array(), {{"selected_tab_index", 2}}));
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        const int saves = f.clock_calls;
        app.set_status(QStringLiteral("earlier"));
        // Row 1 is the entry under test. The other one stays in front of it to show that only the
        // selected entry leaves the archive.
        select_row(m->findChild<QListWidget*>("snip_list"), 1);
        click(m->findChild<QPushButton*>("snip_restore_btn"));

        QVERIFY(f.dialogs.calls.empty());  // restoring asks nothing
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), target);
        // Restoring leaves the status line alone, so the earlier text is still there.
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("earlier"));
        QCOMPARE(rows(m->findChild<QListWidget*>("snip_list")), QStringList{"Home  |  Other"});
        // The rebuilt list selects nothing. A second click on a button would not act on the row
        // that moved up.
        QVERIFY(m->findChild<QListWidget*>("snip_list")->selectedItems().isEmpty());
        Json saved = f.saved();
        QCOMPARE(saved["archived_snippets"], Json::array({other}));
        // The snippet is appended to the stored list even where the category sorts alphabetically:
        // in Work, "Back" is saved after "Z".
        QCOMPARE(saved["categories"][target]["snippets"].back(), snippet);
        QVERIFY(m->isVisible());
    }

    void restoring_into_credentials_asks_no_pin() {
        AppFixture f;
        Json secret = make_snippet("Server", "hunter2");
        f.write_config(config(built_ins(),
                              Json::array({entry(std::string(CREDENTIALS_NAME), secret)}),
                              Json::array(), {{"credentials_pin", "1234"}}));
        TavrelApp& app = f.start();
        // Makes sure the case is a real one: a PIN is set and the credentials are locked, so a
        // question would be possible.
        QVERIFY(!app.document().credentials_pin().empty());
        QVERIFY(!app.credentials().is_open());
        ArchiveManager* m = open_from_menu(app);
        select_row(m->findChild<QListWidget*>("snip_list"), 0);
        click(m->findChild<QPushButton*>("snip_restore_btn"));
        QVERIFY(f.dialogs.calls.empty());
        // The credentials tab is selected although the credentials were not opened, and no dialog
        // came up on the way.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 2);
        QCOMPARE(app.document().data()[2]["snippets"], Json::array({secret}));
        QCOMPARE(m->findChild<QListWidget*>("snip_list")->count(), 0);
    }

    void restored_category_may_share_its_name() {
        AppFixture f;
        Json archived = make_category("Work", ACTION_COPYONLY, SORT_ALPHA,
                                      Json::array({make_snippet("Old", "o", true)}));
        // An unknown key again, this time on a category. The whole record is later compared with
        // the saved one.
        archived["own_key"] = 7;
        Json cats = built_ins();
        // Puts an active "Work" at index 1, which makes credentials index 3, the tab selected at
        // the start.
        cats.insert(cats.begin() + 1, make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL));
        f.write_config(
            config(cats, Json::array(),
                   Json::array({make_category("Keep", ACTION_AUTOPASTE, SORT_MANUAL), archived}),
                   {{"selected_tab_index", 3}}));
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        // Taken while credentials is the selected tab, to be compared with the style after the
        // restore.
        const QString credentials_style =
            m->findChild<QTabWidget*>("archive_tabs")->tabBar()->styleSheet();
        show_tab(m, 1);
        select_row(m->findChild<QListWidget*>("cat_list"), 1);
        // Counted after the tab and the row were chosen, so only the restore itself can add to it.
        const int saves = f.clock_calls;
        click(m->findChild<QPushButton*>("cat_restore_btn"));
        QVERIFY(f.dialogs.calls.empty());
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(tab_texts(app), (QStringList{qs(TICKETS_NAME), "Work", qs(EMAILS_NAME),
                                              qs(CREDENTIALS_NAME), "Work"}));
        // The category is added at the end, after the four existing ones, and its tab is selected.
        // The other "Work" at index 1 is neither merged with it nor renamed.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 4);
        QCOMPARE(rows(m->findChild<QListWidget*>("cat_list")), QStringList{"Keep  |  0 snippets"});
        Json saved = f.saved();
        QCOMPARE(saved["categories"][4], archived);
        QCOMPARE(saved["archived_categories"].size(), 1u);
        // The manager stays on its tab and open.
        QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->currentIndex(), 1);
        QVERIFY(m->isVisible());
        // Its notebook took the accent of the newly selected tab.
        QCOMPARE(m->findChild<QTabWidget*>("archive_tabs")->tabBar()->styleSheet(),
                 app.window()->tab_bar()->styleSheet());
        // Equal styles alone would also be found if neither window had been restyled, so the style
        // must differ from the earlier one as well.
        QVERIFY(m->findChild<QTabWidget*>("archive_tabs")->tabBar()->styleSheet() !=
                credentials_style);
    }

    void delete_permanently_asks_first_data() {
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("yes");
        QTest::newRow("snippet, yes") << false << true;
        QTest::newRow("snippet, no") << false << false;
        QTest::newRow("category, yes") << true << true;
        QTest::newRow("category, no") << true << false;
    }
    void delete_permanently_asks_first() {
        QFETCH(bool, category);
        QFETCH(bool, yes);
        AppFixture f;
        // Two entries of each kind, so that after a deletion the remaining one shows that the
        // right row was removed.
        Json snips = Json::array({entry("A", make_snippet("1")), entry("B", make_snippet("2"))});
        Json cats = Json::array({make_category("C1", ACTION_AUTOPASTE, SORT_MANUAL),
                                 make_category("C2", ACTION_AUTOPASTE, SORT_MANUAL)});
        f.write_config(config(built_ins(), snips, cats));
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        if (category)
            show_tab(m, 1);
        QListWidget* list = category ? m->findChild<QListWidget*>("cat_list")
                                     : m->findChild<QListWidget*>("snip_list");
        select_row(list, 0);
        const int saves = f.clock_calls;
        const Json data_before = app.document().data();
        // Queued before the click, because the question is asked and answered while the click is
        // being handled.
        f.dialogs.yes_no_answers.push_back(yes);
        click(category ? m->findChild<QPushButton*>("cat_delete_btn")
                       : m->findChild<QPushButton*>("snip_delete_btn"));

        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        const DialogCall& q = f.dialogs.calls[0];
        QCOMPARE(q.kind, QStringLiteral("yes_no"));
        QCOMPARE(q.title, QStringLiteral("Delete Permanently"));
        QCOMPARE(q.text, category ? QStringLiteral("Delete this archived category permanently?")
                                  : QStringLiteral("Delete this archived snippet permanently?"));
        // The question belongs to the manager and not to the main window, which the manager
        // blocks.
        QCOMPARE(q.owner, static_cast<QWidget*>(m));
        // Deleting from the archive must leave the active categories as they were, whichever
        // answer was given.
        QCOMPARE(app.document().data(), data_before);
        const Json& source = category ? cats : snips;
        const char* key = category ? "archived_categories" : "archived_snippets";
        if (yes) {
            QCOMPARE(f.clock_calls, saves + 1);
            QCOMPARE(list->count(), 1);
            // Row 0 was selected, so exactly the second entry is left, both in the list and in the
            // file.
            QCOMPARE(f.saved()[key], Json::array({source[1]}));
        } else {
            // After a no, nothing is saved and both entries are still in the file.
            QCOMPARE(f.clock_calls, saves);
            QCOMPARE(list->count(), 2);
            QCOMPARE(f.saved()[key], source);
        }
    }

    void malformed_entries_are_shown_and_restored_safely() {
        AppFixture f;
        // What a hand-edited file may hold.
        f.write_config(R"({
            "categories": [{"name": "Work", "mode": "autopaste", "sort_mode": "manual", "snippets": []}],
            "archived_snippets": [42, {"category": "Work"}, {"category": 5, "snippet": "just text"},
                                  {"category": "Work", "snippet": {"label": 9, "text": ["x"]}}],
            "archived_categories": ["junk", {"name": 5, "snippets": "x"}, {"snippets": [1, {"label": "ok"}]}]
        })");
        TavrelApp& app = f.start();
        ArchiveManager* m = open_from_menu(app);
        // Every entry gets a row, even the number 42 and the text "junk". None is dropped, so the
        // user can still restore or delete it.
        QCOMPARE(m->findChild<QListWidget*>("snip_list")->count(), 4);
        QCOMPARE(m->findChild<QListWidget*>("cat_list")->count(), 3);
        for (const QListWidget* list :
             {m->findChild<QListWidget*>("snip_list"), m->findChild<QListWidget*>("cat_list")})
            for (const QString& row : rows(list)) {
                QVERIFY2(row.contains(QStringLiteral("  |  ")), qPrintable(row));
                QVERIFY2(row.contains(QStringLiteral("(damaged entry")), qPrintable(row));
            }

        // Measured after loading and not taken from the file, because the loader may add built-in
        // categories to the single one written here.
        const int data_count = static_cast<int>(app.document().data().size());
        // Each restore removes its row, so row 0 is always the next entry and the loop ends when
        // the list is empty.
        while (m->findChild<QListWidget*>("snip_list")->count() > 0) {
            select_row(m->findChild<QListWidget*>("snip_list"), 0);
            click(m->findChild<QPushButton*>("snip_restore_btn"));
        }
        show_tab(m, 1);
        while (m->findChild<QListWidget*>("cat_list")->count() > 0) {
            select_row(m->findChild<QListWidget*>("cat_list"), 0);
            click(m->findChild<QPushButton*>("cat_restore_btn"));
        }
        QVERIFY(f.dialogs.calls.empty());
        // Each of the three archived categories became a category with its own tab, including the
        // one that was just a text.
        QCOMPARE(static_cast<int>(app.document().data().size()), data_count + 3);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), data_count + 3);
        // Everything restored is a record the rest of the program handles: names and labels are
        // text, snippet lists are lists of records.
        for (const Json& cat : app.document().data()) {
            QVERIFY(cat.is_object());
            QVERIFY(cat["name"].is_string());
            QVERIFY(cat["snippets"].is_array());
            for (const Json& s : cat["snippets"]) {
                QVERIFY(s.is_object());
                QVERIFY(s["label"].is_string());
                QVERIFY(s["text"].is_string());
            }
        }
        int restored_snippets = 0;
        for (const Json& cat : app.document().data())
            restored_snippets += static_cast<int>(cat["snippets"].size());
        // At least the four restored snippets must be there. The restored categories may bring
        // some of their own, such as the one labelled "ok", so the number is a lower limit.
        QVERIFY(restored_snippets >= 4);
        Json saved = f.saved();
        QVERIFY(saved["archived_snippets"].empty());
        QVERIFY(saved["archived_categories"].empty());

        // The rebuilt records survive a restart.
        m->close();
        // The manager has to be gone before the application that owns its parent window is
        // destroyed.
        QTRY_VERIFY(!app.category_commands().archive_manager());
        const Json before = app.document().data();
        // Destroys the first application before the second one reads the same file. The reference
        // app is invalid from here on, which is why the data was copied into before.
        f.app.reset();
        TavrelApp& again = f.start();
        // Both sides are expanded in the same way, so the comparison is about the content of the
        // records and not the form in which their snippets are held.
        QCOMPARE(with_snippets_expanded(again.document().data()), with_snippets_expanded(before));
    }
};

QTEST_MAIN(TestArchiveManager)
#include "test_archive_manager.moc"
