/*
 * Sends mouse events to the snippet boards and the tab bar of a running app and checks what a drag
 * does to the stored order, the display, the status text, the clipboard and the saved file. Each
 * test fills the app through start_with, reads its points from the live widgets, then plays press,
 * moves and release. The rule behind the expected orders is that the dragged item is taken out
 * first and then inserted at the index the target had before. The fixture's clock_calls serves as
 * the count of saves, so it is read just before a drag and compared right after it.
 */
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "app_fixture.h"
#include "model/pin.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "support/state_edit.h"
#include "views/board.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// The single-letter labels let an order be written as a plain string such as "BCAD". Only C can be
// made a favourite, for the test that needs a button on the favourites bar.
Json abcd(bool c_favourite = false) {
    return Json::array({make_snippet("A", "text A"), make_snippet("B", "text B"),
                        make_snippet("C", "text C", c_favourite), make_snippet("D", "text D")});
}

// The steps depend on their order: the data goes in first, the tabs are rebuilt from it, and the
// event loop runs so that the widgets are laid out before a test asks them for coordinates.
TavrelApp& start_with(AppFixture& f, Json data, int tab = 0) {
    TavrelApp& app = f.start();
    // The lambda moves the data out of the parameter, so it can run only once and data must not be
    // read after it.
    edit_state(app, [&](AppState& s) { s.data = std::move(data); });
    app.refresh_tabs(tab);
    QCoreApplication::processEvents();
    // The tab change of the rebuild saves later; keep that save out of the counts.
    app.config_store().pending_save()->stop();
    // Set last, so that a test which finds "Ready" at its end knows that nothing in between wrote
    // a status.
    app.set_status("Ready");
    return app;
}

// Joins the labels in the order of the stored array, whatever the board shows. Comparing this with
// shown_order tells a change of storage from a change of display.
QString storage_order(const Json& category) {
    QString out;
    for (const Json& s : category_snippets(category))
        out += qs(snippet_label(s));
    return out;
}

// Category names can be longer than one letter, so they are joined with commas, as in "B,C,A,D".
QString category_order(const Json& data) {
    QStringList out;
    for (const Json& c : data)
        out << qs(category_name(c));
    return out.join(',');
}

// Labels of the snippet rows of a board, in display order.
QString shown_order(TavrelApp& app, int ci) {
    QString out;
    BoardModel* m = board_model(app, ci);
    // A row's snip_idx counts in the stored array, not in the rows, so labels are looked up here.
    // With storage C, A, D, B sorted A to Z, the first row has snip_idx 1.
    const Json& snippets = category_snippets(app.document().data()[ci]);
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->row(r).kind == RowKind::Snippet)
            out += qs(snippet_label(snippets[m->row(r).snip_idx]));
    return out;
}

// Gives the index of the first snippet with this label, or -1 when there is none. With duplicate
// labels the later ones cannot be reached, so test data should keep its labels distinct.
int storage_index(const Json& category, const QString& label) {
    const Json& snippets = category_snippets(category);
    for (int i = 0; i < static_cast<int>(snippets.size()); ++i)
        if (qs(snippet_label(snippets[i])) == label)
            return i;
    return -1;
}

// The board finds a button by its storage index, so the label is translated first. The result is
// in viewport coordinates, which is why the tests send their events to the viewport and not to the
// board. The label must exist, as a -1 would be passed on.
QPoint button_center(TavrelApp& app, int ci, const QString& label) {
    return board(app, ci)
        ->snippet_button_rect(storage_index(app.document().data()[ci], label))
        .center();
}

// Returns null when the window has no such label. findChild also finds hidden widgets, so a null
// after the release means that the ghost is gone and not merely hidden.
QLabel* ghost(TavrelApp& app) {
    return app.window()->findChild<QLabel*>(QStringLiteral("drag_ghost"));
}

// Press, two moves with the button held, release: the events go to the pressed widget, as with
// the implicit pointer grab.
void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // The extra 12 pixels down get a short drag past the threshold. For a drop 20 pixels to the
    // right of the press, this first move is 10 right and 12 down, which is more than 8.
    QTest::mouseMove(w, (from + to) / 2 + QPoint(0, 12));
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();
}

// A point given in another widget's coordinates, as seen by `w`.
QPoint seen_from(QWidget* w, QWidget* other, QPoint p) {
    // Goes through global coordinates, so the two widgets need no common parent. The result may
    // lie outside w, even with negative values, which is how a drop on another widget is
    // expressed.
    return w->mapFromGlobal(other->mapToGlobal(p));
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row and starts with a new AppFixture every time.
class TestDragDrop : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every test and every data row. A click on a snippet copies its text, so finding
    // "sentinel" afterwards shows that no click got through.
    void init() { QApplication::clipboard()->setText(QStringLiteral("sentinel")); }

    // Worked through for A onto C: taking A (index 0) out of ABCD leaves BCD, and inserting at C's
    // old index 2 gives BCAD. For D onto B, ABC remains and index 1 gives ADBC. So a forward drop
    // lands behind its target and a backward drop in front of it.
    void snippet_drop_takes_out_then_inserts_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward lands after the target") << "A"
                                                        << "C"
                                                        << ""
                                                        << "BCAD";
        QTest::newRow("back lands before the target") << "D"
                                                      << "B"
                                                      << ""
                                                      << "ADBC";
        QTest::newRow("onto the next one") << "B"
                                           << "C"
                                           << ""
                                           << "ACBD";
        QTest::newRow("last onto first") << "D"
                                         << "A"
                                         << ""
                                         << "DABC";
        QTest::newRow("search hides the ones between") << "D"
                                                       << "A"
                                                       << "keep"
                                                       << "DABC";
    }
    void snippet_drop_takes_out_then_inserts() {
        QFETCH(QString, from);
        QFETCH(QString, onto);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        AppFixture f;
        Json snippets = abcd();
        // Only A and D contain "keep", so the search row shows just these two while B and C stay
        // in storage between them. The second category gets its own unchanged list, to show that a
        // drop leaves other categories alone.
        snippets[0]["text"] = "keep A";
        snippets[3]["text"] = "keep D";
        TavrelApp& app =
            start_with(f, Json::array({make_category("Work", "copyonly", "manual", snippets),
                                       make_category("Other", "copyonly", "manual", abcd())}));
        if (!search.isEmpty()) {
            widget<QLineEdit>(app, "search_entry")->setText(search);
            // The search runs from a timer after the text changes. The rows have to be filtered
            // before the button positions are read, or the drag would use those of the unfiltered
            // board.
            QTRY_VERIFY_WITH_TIMEOUT(!app.window()->search_job()->isActive(), 500);
            QCOMPARE(shown_order(app, 0), QStringLiteral("AD"));
        }
        BoardView* view = board(app, 0);
        const int saves = f.clock_calls;
        drag(view->viewport(), button_center(app, 0, from), button_center(app, 0, onto));
        // With the search active, D dropped on A moves from storage index 3 to 0 and gives DABC.
        // The hidden B and C keep their order behind A.
        QCOMPARE(storage_order(app.document().data()[0]), expected);
        QCOMPARE(storage_order(app.document().data()[1]), QStringLiteral("ABCD"));
        QCOMPARE(storage_order(f.saved()["categories"][0]), expected);
        // Exactly one more save: the drop writes once, and neither the press nor the moves write
        // anything in manual sort.
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet reordered"));
        if (search.isEmpty())
            QCOMPARE(shown_order(app, 0), expected);
        QCOMPARE(app.get_current_tab_index(), 0);
        QVERIFY(!ghost(app));
        // All three parts of the drag state must be cleared, since a leftover index or category
        // could be taken for the start of the next drag.
        QVERIFY(!app.window()->snippet_drag().dragging && !app.window()->snippet_drag().cat &&
                !app.window()->snippet_drag().index);
        // A drag is not a click.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
    }

    // The distance is judged for each axis by itself. The row with 8 pixels both ways is about 11
    // pixels from the press in a straight line and still counts as a click.
    void eight_pixels_click_nine_pixels_drag_data() {
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("drags");
        QTest::newRow("8 right") << QPoint(8, 0) << false;
        QTest::newRow("8 up") << QPoint(0, -8) << false;
        QTest::newRow("8 both") << QPoint(-8, 8) << false;
        QTest::newRow("9 right") << QPoint(9, 0) << true;
        QTest::newRow("9 left") << QPoint(-9, 0) << true;
        QTest::newRow("9 down") << QPoint(0, 9) << true;
    }
    void eight_pixels_click_nine_pixels_drag() {
        QFETCH(QPoint, move);
        QFETCH(bool, drags);
        AppFixture f;
        TavrelApp& app =
            start_with(f, Json::array({make_category("Work", "copyonly", "manual", abcd())}));
        QWidget* vp = board(app, 0)->viewport();
        const QPoint start = button_center(app, 0, "B");
        QTest::mousePress(vp, Qt::LeftButton, {}, start);
        QTest::mouseMove(vp, start + move);
        // The state is checked before the release, because the drag has to begin during the move
        // that crosses the limit.
        QCOMPARE(app.window()->snippet_drag().dragging, drags);
        QCOMPARE(ghost(app) != nullptr, drags);
        if (drags) {
            QLabel* g = ghost(app);
            QCOMPARE(g->text(), QStringLiteral("B"));
            QCOMPARE(g->parentWidget(), static_cast<QWidget*>(app.window()));
            // The ghost is a child of the window, so the pointer position is converted from
            // viewport to window coordinates. It sits 6 pixels right of and below the pointer;
            // after a further move of (3, 4) the offset from the old point is (9, 10).
            QCOMPARE(g->pos(),
                     app.window()->mapFromGlobal(vp->mapToGlobal(start + move)) + QPoint(6, 6));
            QCOMPARE(g->palette().color(QPalette::Window), QColor("#add8e6"));
            QVERIFY(g->isVisible());
            // The ghost follows the pointer.
            QTest::mouseMove(vp, start + move + QPoint(3, 4));
            QCOMPARE(g->pos(),
                     app.window()->mapFromGlobal(vp->mapToGlobal(start + move)) + QPoint(9, 10));
        }
        // The release has to be at the last pointer position, which in the drag case includes the
        // extra (3, 4).
        QTest::mouseRelease(vp, Qt::LeftButton, {},
                            start + move + (drags ? QPoint(3, 4) : QPoint()));
        QCoreApplication::processEvents();
        QVERIFY(!ghost(app));
        // Nothing moves either way; only the click runs the snippet.
        QCOMPARE(storage_order(app.document().data()[0]), QStringLiteral("ABCD"));
        QCOMPARE(QApplication::clipboard()->text(),
                 drags ? QStringLiteral("sentinel") : QStringLiteral("text B"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 drags ? QStringLiteral("Ready")
                       : QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
    }

    // Orders follow storage, not the display. With C, A, D, B stored, A onto D takes A out of
    // index 1, leaving CDB, and inserts it at D's old index 2, giving CDAB. A onto B inserts at
    // index 3 and gives CDBA.
    void drag_in_another_sort_switches_to_manual_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<QString>("shown_before");
        QTest::addColumn<QString>("expected");
        // Storage order C, A, D, B; B is a favourite.
        QTest::newRow("A to Z, dropped on itself") << "alpha"
                                                   << "A"
                                                   << "ABCD"
                                                   << "CADB";
        QTest::newRow("A to Z, A onto D") << "alpha"
                                          << "D"
                                          << "ABCD"
                                          << "CDAB";
        QTest::newRow("favourites first, A onto B") << "favorites"
                                                    << "B"
                                                    << "BCAD"
                                                    << "CDBA";
    }
    void drag_in_another_sort_switches_to_manual() {
        QFETCH(QString, sort);
        QFETCH(QString, onto);
        QFETCH(QString, shown_before);
        QFETCH(QString, expected);
        AppFixture f;
        Json snippets = Json::array({make_snippet("C", "c"), make_snippet("A", "a"),
                                     make_snippet("D", "d"), make_snippet("B", "b", true)});
        TavrelApp& app = start_with(
            f, Json::array({make_category("Work", "copyonly", sort.toStdString(), snippets)}));
        QCOMPARE(shown_order(app, 0), shown_before);
        QWidget* vp = board(app, 0)->viewport();
        // Both points are read before the press. They stay right during the drag because the board
        // is not sorted again when the mode switches.
        const QPoint from = button_center(app, 0, "A");
        const QPoint to = button_center(app, 0, onto);
        const int saves = f.clock_calls;
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // Moving 20 pixels down starts the drag, and that alone switches the sort mode and saves
        // it. The mode therefore stays manual even when the snippet is then dropped on itself, as
        // the first row checks.
        QTest::mouseMove(vp, from + QPoint(0, 20));
        QCOMPARE(app.document().data()[0]["sort_mode"], Json("manual"));
        QCOMPARE(f.saved()["categories"][0]["sort_mode"], Json("manual"));
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(widget<QComboBox>(app, "sort_dropdown")->currentText(), QStringLiteral("Manual"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Sort switched to Manual so you can drag to reorder"));
        // The board keeps its old order until the drop.
        QCOMPARE(shown_order(app, 0), shown_before);
        QTest::mouseMove(vp, to);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
        QCOMPARE(storage_order(app.document().data()[0]), expected);
        QCOMPARE(app.document().data()[0]["sort_mode"], Json("manual"));
        QCOMPARE(storage_order(f.saved()["categories"][0]), expected);
        QCOMPARE(f.saved()["categories"][0]["sort_mode"], Json("manual"));
        // Dropped on itself the storage order stays as it was, and only the storage and the mode
        // are checked for that row.
        if (onto != "A")
            QCOMPARE(shown_order(app, 0), expected);
    }

    void drops_that_change_nothing_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("itself") << "itself";
        QTest::newRow("favourites bar button") << "favorites";
        QTest::newRow("Add button") << "Add";
        QTest::newRow("Archive button") << "Archive";
        QTest::newRow("board below the rows") << "below";
        QTest::newRow("search box") << "search";
        QTest::newRow("outside the window") << "outside";
    }
    void drops_that_change_nothing() {
        QFETCH(QString, where);
        AppFixture f;
        // C is a favourite here so that the favourites bar has a button to drop on.
        TavrelApp& app =
            start_with(f, Json::array({make_category("Work", "copyonly", "manual", abcd(true))}));
        BoardView* view = board(app, 0);
        QWidget* vp = view->viewport();
        QPoint to;
        if (where == "itself") {
            // 20 pixels beside the centre is enough to count as a drag, while the release still
            // falls on A's own button.
            to = button_center(app, 0, "A") + QPoint(20, 0);
        } else if (where == "favorites") {
            auto* b = widget<QFrame>(app, "favorites_bar")
                          ->findChild<QPushButton*>(QStringLiteral("favorite_button_1"));
            QVERIFY(b);
            to = seen_from(vp, b, b->rect().center());
        } else if (where == "Add" || where == "Archive") {
            QPushButton* target = nullptr;
            // These two buttons live inside the viewport among the snippet rows and are found by
            // their text. The QVERIFY after the loop stops the test if none matches.
            for (auto* b : vp->findChildren<QPushButton*>())
                if (b->text() == where)
                    target = b;
            QVERIFY(target);
            to = seen_from(vp, target, target->rect().center());
        } else if (where == "below") {
            to = QPoint(vp->width() / 2, vp->height() - 5);
            // Makes sure that the point really is below the last row. With more rows or a smaller
            // window it could hit a button, and the case would test something else.
            QVERIFY(!view->indexAt(to).isValid());
        } else if (where == "search") {
            to = seen_from(vp, widget<QLineEdit>(app, "search_entry"),
                           widget<QLineEdit>(app, "search_entry")->rect().center());
        } else {
            to = seen_from(vp, app.window(), QPoint(app.window()->width() + 200, 30));
        }
        const int saves = f.clock_calls;
        // The events still go to the viewport where the press was, even if the target point lies
        // over another widget or outside the window.
        drag(vp, button_center(app, 0, "A"), to);
        QCOMPARE(storage_order(app.document().data()[0]), QStringLiteral("ABCD"));
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        QVERIFY(!ghost(app));
        QVERIFY(!app.window()->snippet_drag().dragging);
    }

    // Same rule as for snippets: A onto C takes A out, leaving B, C, D, and inserts at index 2,
    // giving B,C,A,D. C onto D leaves A, B, D and inserts at index 3, giving A,B,D,C.
    void tab_drop_takes_out_then_inserts_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QString>("expected");
        QTest::newRow("A onto C") << 0 << 2 << "B,C,A,D";
        QTest::newRow("D onto B") << 3 << 1 << "A,D,B,C";
        QTest::newRow("C onto D") << 2 << 3 << "A,B,D,C";
    }
    void tab_drop_takes_out_then_inserts() {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(QString, expected);
        AppFixture f;
        Json data = Json::array();
        for (const char* n : {"A", "B", "C", "D"})
            data.push_back(make_category(n, "copyonly", "manual", abcd()));
        // Marks the dragged category by its content. All four have the same snippets otherwise, so
        // a board left showing the wrong category could not be told apart.
        data[from]["snippets"][0]["label"] = "moved";
        TavrelApp& app = start_with(f, data, 1);
        QTabBar* bar = app.window()->tab_bar();
        const QString dragged = qs(category_name(app.document().data()[from]));
        const int saves = f.clock_calls;
        drag(bar, bar->tabRect(from).center(), bar->tabRect(onto).center());
        QCOMPARE(category_order(app.document().data()), expected);
        // Saved at once, not by the debounced save of the tab change that the press made.
        QCOMPARE(category_order(f.saved()["categories"]), expected);
        // A lower bound and not an exact count, because the press can also change the current tab,
        // and that brings a debounced save of its own.
        QVERIFY(f.clock_calls >= saves + 1);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category reordered"));
        // The new index is derived from the expected order: for D onto B, "A,D,B,C" puts D at 1.
        // The moved tab must be the current one there.
        const int now_at = static_cast<int>(expected.split(',').indexOf(dragged));
        QCOMPARE(app.get_current_tab_index(), now_at);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(now_at), dragged);
        // The boards follow their categories.
        QCOMPARE(board_model(app, now_at)->cat_idx(), now_at);
        QCOMPARE(board_model(app, now_at)->row(0).text, QStringLiteral("📋 moved"));
        QVERIFY(!ghost(app));
        QVERIFY(!app.window()->tab_drag().start_index && !app.window()->tab_drag().dragging);
        // Polled for up to a second, since the selected tab may reach the file later than the new
        // order does.
        QTRY_COMPARE_WITH_TIMEOUT(f.saved()["selected_tab_index"].get<int>(), now_at, 1000);
    }

    void tab_drags_that_change_nothing_and_credentials_needs_no_pin() {
        AppFixture f;
        TavrelApp& app = start_with(f, default_data());
        edit_state(app, [&](AppState& s) { s.credentials_pin = make_pin_verifier("2468"); });
        QTabBar* bar = app.window()->tab_bar();
        const QString before = category_order(app.document().data());
        // Without this wait the save could fall into the middle of the test and disturb the count.
        f.wait_for_pending_save();  // the tab change's debounced save
        int saves = f.clock_calls;

        // 8 pixels: no drag, no ghost; 9 pixels: a ghost named after the category.
        const QPoint p = bar->tabRect(1).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, p);
        QTest::mouseMove(bar, p + QPoint(8, 0));
        QVERIFY(!ghost(app));
        // The distance is measured from the press and not from the last move: this step is only 1
        // pixel further but 9 from p.
        QTest::mouseMove(bar, p + QPoint(9, 0));
        QVERIFY(ghost(app));
        QCOMPARE(ghost(app)->text(), qs(EMAILS_NAME));
        // Released onto itself.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, p + QPoint(9, 0));
        QVERIFY(!ghost(app));
        // Released below the tab row.
        drag(bar, bar->tabRect(0).center(),
             QPoint(bar->tabRect(2).center().x(), bar->height() + 40));
        // The release point had the x of the third tab but was 40 pixels below the bar, so the
        // height matters for a drop as well.
        QCOMPARE(category_order(app.document().data()), before);
        f.wait_for_pending_save();
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        // Read again, because the drags above pressed on tabs and the resulting save has now been
        // written.
        saves = f.clock_calls;

        // A press beside the tabs starts nothing.
        // The bar is as wide as its tabs; widened, it has room beside them (as a bar with
        // room to spare has).
        const QPoint beside(bar->tabRect(2).right() + 6, bar->height() / 2);
        bar->resize(beside.x() + 40, bar->height());
        QVERIFY(bar->rect().contains(beside));
        QCOMPARE(bar->tabAt(beside), -1);
        drag(bar, beside, bar->tabRect(0).center());
        QCOMPARE(category_order(app.document().data()), before);
        QCOMPARE(f.clock_calls, saves);
        QVERIFY(!ghost(app));

        // Credentials to the front: allowed, no PIN asked.
        drag(bar, bar->tabRect(2).center(), bar->tabRect(0).center());
        // Credentials moves from index 2 to 0 and the other two keep their order behind it.
        QCOMPARE(category_order(app.document().data()),
                 QStringList({qs(CREDENTIALS_NAME), qs(TICKETS_NAME), qs(EMAILS_NAME)}).join(','));
        QCOMPARE(app.get_current_tab_index(), 0);
        // Holds for the whole test: with a PIN set, neither pressing the Credentials tab nor
        // moving it opened a dialog.
        QVERIFY(f.dialogs.calls.empty());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the generated .moc has to be included below it.
// Without that include the class has no meta-object code and the test does not link.
QTEST_MAIN(TestDragDrop)
#include "test_drag_drop.moc"
