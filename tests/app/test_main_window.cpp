/*
 * Checks the main window through simulated clicks, keys, moves and wheel steps, and compares the
 * resulting board rows, status line, document and saved file with what is expected. Apart from the
 * window-only and tooltip-text tests, a test starts the whole application from a fresh AppFixture,
 * sometimes with a config file written first, because start-up reads that file. Widgets are then
 * found by object name, and boards are read as plain strings through board_rows. Saving is
 * followed by two means: the fixture's clock_calls number, which rises with a save, and the JSON
 * read back from disk. Delayed saves need wait_for_pending_save before either is looked at.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "app_fixture.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "support/state_edit.h"
#include "views/board.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// "kind:text" of every row of a board, in display order.
QStringList board_rows(TavrelApp& app, int ci) {
    // A row without text still gives its kind and the colon, which is why expected lists contain
    // entries such as "add-archive:".
    QStringList out;
    BoardModel* m = board_model(app, ci);
    // Indexed by the integer value of the row kind, so the order here must match the enum: value 4
    // gives "snippet". A kind added to the enum needs its name at the same place, or the lookup
    // gives a wrong name or reads past the end.
    static const char* kinds[] = {"banner", "banner-buttons", "header",
                                  "empty",  "snippet",        "add-archive"};
    for (int r = 0; r < m->rowCount(); ++r)
        out << QStringLiteral("%1:%2").arg(kinds[static_cast<int>(m->row(r).kind)], m->row(r).text);
    return out;
}

// The snippets are taken by value and moved on, so callers can hand over a temporary array without
// a further copy.
Json category(const std::string& name, const std::string& mode, const std::string& sort,
              Json snippets) {
    return make_category(name, mode, sort, std::move(snippets));
}

}  // namespace

// QtTest runs the private slots one by one as separate tests, and a slot ending in _data feeds the
// slot of the same name. A failing QVERIFY or QCOMPARE returns from its slot at once, so anything
// that must be undone has to be undone before the check.
class TestMainWindow : public QObject {
    Q_OBJECT
  private slots:
    // The window works without the application: it shows what it is handed and tells by its
    // signals what the user did, as indices and commands, never a snippet's text.
    void window_alone_tells_what_the_user_did() {
        MainWindow w(false);
        w.build("normal");
        BoardSource source;
        // The category index is ignored, so both tabs get the same rows.
        source.rows = [](int) {
            // The snippet carries index 3 although it is the first row. The check on the signal's
            // second argument therefore tells the snippet index apart from the row position, which
            // would be 0.
            return std::vector<BoardRow>{{RowKind::Snippet, 3, QStringLiteral("one")},
                                         {RowKind::AddArchive, -1, {}}};
        };
        w.set_board_source(source);
        w.rebuild_tabs({"Alpha", "Beta"});
        // The list holds one colour pair for each of the two tabs made above.
        w.render_boards(
            {{QColor("#eeeeee"), QColor("#000000")}, {QColor("#eeeeee"), QColor("#000000")}},
            button_geometry_for("normal"));
        w.resize(500, 500);
        w.show();
        // The click further down is aimed at a rectangle taken from the view, so the window is
        // sized, shown and waited for first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The search for the board begins at the page of tab 0, so the board of the second tab
        // cannot be picked by mistake.
        auto* view = w.findChild<QTabWidget*>(QStringLiteral("tabs"))
                         ->widget(0)
                         ->findChild<BoardView*>(QStringLiteral("board"));
        QVERIFY(view);
        // A mouse click is told as a click (it may wait for a second press); a key as an
        // activation.
        QSignalSpy activated(&w, &MainWindow::snippet_clicked);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(3).center());
        QCOMPARE(activated.count(), 1);
        // The first argument is the category index, here tab 0, and the second is the snippet
        // index.
        QCOMPARE(activated.at(0).at(0).toInt(), 0);
        QCOMPARE(activated.at(0).at(1).toInt(), 3);

        std::vector<Command> commands;
        connect(&w, &MainWindow::command, this, [&](Command c) { commands.push_back(c); });
        w.render_more_menu({});
        // The entry is found by its visible text. If no entry matches, nothing is triggered and
        // the comparison of commands below fails for want of OpenArchiveManager.
        for (QAction* a : w.findChild<QMenu*>(QStringLiteral("more_menu"))->actions())
            if (a->text() == QStringLiteral("Archive Manager"))
                a->trigger();
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("restore_button")),
                          Qt::LeftButton);
        // Comparing whole vectors checks order and number too: a command sent twice, or an extra
        // one, fails as well.
        QCOMPARE(commands, (std::vector<Command>{Command::OpenArchiveManager, Command::Restore}));
    }

    void first_start_gives_built_in_state_and_saves_once_started() {
        AppFixture f;
        // Passing false leaves start-up unfinished, so the state before the first save can be
        // looked at; finish_startup then completes it.
        TavrelApp& app = f.start(false);
        QVERIFY(!QFile::exists(f.config_path()));  // nothing written during construction
        QCOMPARE(app.window()->windowTitle(), QStringLiteral("Tavrel - by Orlund"));
        f.finish_startup();
        // The clock count serves as the count of saves: one here means that start-up wrote exactly
        // once.
        QCOMPARE(f.clock_calls, 1);
        QVERIFY(QFile::exists(f.config_path()));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(0), qs(TICKETS_NAME));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(1), qs(EMAILS_NAME));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(2), qs(CREDENTIALS_NAME));
        // The built-in size, unless the controls row needs a wider window.
        QCOMPARE(app.window()->size(), QSize(std::max(720, app.window()->minimumWidth()), 780));
        QCOMPARE(app.window()->pos(), QPoint(100, 100));
        QVERIFY(app.document().dark_mode());
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        Json saved = f.saved();
        // The file is expected to hold the built-in 720 even when the controls row makes the
        // window wider. With a minimum width of 760, for example, the window would be 760 wide and
        // the stored value still 720.
        QCOMPARE(saved["window_width"].get<int>(), 720);
        QCOMPARE(saved["categories"].size(), 3u);
        QVERIFY(QFile::exists(QDir(f.base()).filePath("tavrel_backup_latest.json")));
        QVERIFY(QDir(f.appdata()).exists());
    }

    void ctrl_digit_selects_tab_closes_lock_and_saves_later() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->activateWindow();
        // The lock is opened first so that the tab change has something to close.
        app.credentials().set_open(true);
        // Start-up may already have counted a save, so later checks compare with this number
        // instead of a fixed one.
        int saves = f.clock_calls;
        // The key goes to the search field, which shows that the shortcut also works while typing
        // there. The digit counts from one, so Ctrl+3 gives index 2.
        QTest::keyClick(widget<QLineEdit>(app, "search_entry"), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(app.get_current_tab_index(), 2);
        QVERIFY(!app.credentials().is_open());
        QCOMPARE(f.clock_calls, saves);  // debounced, not yet
        QVERIFY(app.config_store().pending_save()->isActive());
        QCOMPARE(app.config_store().pending_save()->interval(), SAVE_DEBOUNCE_MS);
        f.wait_for_pending_save();
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(f.saved()["selected_tab_index"].get<int>(), 2);
        // isVisibleTo asks whether the button would show if the window did, so the answer does not
        // depend on the window itself being on screen. The button belongs to the credentials tab
        // and is gone again on tab 0 below.
        QVERIFY(widget<QPushButton>(app, "set_credentials_pin_button")->isVisibleTo(app.window()));

        // Ctrl+4 with three tabs does nothing.
        QTest::keyClick(widget<QLineEdit>(app, "search_entry"), Qt::Key_4, Qt::ControlModifier);
        // Queued events are delivered before the check, so an unwanted tab change could not slip
        // by merely because it had not happened yet.
        QCoreApplication::processEvents();
        QCOMPARE(app.get_current_tab_index(), 2);
        QTest::keyClick(widget<QLineEdit>(app, "search_entry"), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(app.get_current_tab_index(), 0);
        QVERIFY(!widget<QPushButton>(app, "set_credentials_pin_button")->isVisibleTo(app.window()));
    }

    void configure_burst_saves_once_and_never_before_startup() {
        AppFixture f;
        TavrelApp& app = f.start(false);
        for (int i = 0; i < 5; ++i)
            app.on_configure();  // before start-up: nothing
        f.finish_startup();
        QCOMPARE(f.clock_calls, 1);  // only the start-up save
        // The calls made before start-up must not leave a timer behind that would save later.
        QVERIFY(!app.config_store().pending_save()->isActive());
        // A burst of moves, each one restarting the wait: the moves are delivered without
        // letting timers run, so the wait cannot run out among them.
        for (int i = 0; i < 20; ++i) {
            app.window()->move(120 + i, 130 + i);
            QCoreApplication::sendPostedEvents();
            QCOMPARE(f.clock_calls, 1);
        }
        QVERIFY(app.config_store().pending_save()->isActive());
        f.wait_for_pending_save();
        QCOMPARE(f.clock_calls, 2);
        // The last of the twenty moves has i = 19, so x is 120 + 19 = 139: the single save holds
        // the final position, not the one that started the wait.
        QCOMPARE(f.saved()["window_x"].get<int>(), 139);
    }

    void refresh_tabs_clamps_and_empty_data_selects_nothing() {
        AppFixture f;
        TavrelApp& app = f.start();
        // With three tabs the valid indices are 0 to 2, so 99 is brought down to 2.
        app.refresh_tabs(99);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 2);
        edit_state(app, [&](AppState& s) { s.data = Json::array(); });
        app.refresh_tabs(0);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 0);
        // With no categories there is no current one, so users of get_current_category have to
        // expect a null pointer.
        QVERIFY(app.get_current_category() == nullptr);
    }

    void board_rows_match_data_data() {
        // The column names and types must match the QFETCH lines in board_rows_match, which look
        // the values up by name.
        QTest::addColumn<QByteArray>("categories");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected");
        // Categories travel as JSON text in a QByteArray, a type QtTest columns handle as it is,
        // and are parsed again in the test.
        auto cats = [](Json list) { return QByteArray::fromStdString(list.dump()); };
        // Each snippet covers one point: "Plain" stands before the favourite so that sorting
        // visibly moves it, "Star  " has trailing spaces to be trimmed, and "Own" has its own copy
        // mode, so its icon differs from the category's.
        Json work = category("Work", "autopaste", "favorites",
                             Json::array({make_snippet("Plain"), make_snippet("Star  ", "", true),
                                          make_snippet("Own", "", false, "copyonly")}));
        QTest::newRow("favourites sort: header, star, own icon, trimmed caption")
            << cats(Json::array({work})) << QString() << 0
            << QStringList{"header:Favorites", "snippet:⌨️ ★ Star", "snippet:⌨️ Plain",
                           "snippet:📋 Own", "add-archive:"};
        // This is a copy, so work keeps its favourites sort for the case built from it further
        // down.
        Json manual = work;
        manual["sort_mode"] = "manual";
        QTest::newRow("manual sort: star, no header")
            << cats(Json::array({manual})) << QString() << 0
            << QStringList{"snippet:⌨️ Plain", "snippet:⌨️ ★ Star", "snippet:📋 Own",
                           "add-archive:"};
        Json no_sort = work;
        // A missing key is not the same as a stored "favorites": the favourite still moves to the
        // front, but the header row is left out.
        no_sort.erase("sort_mode");
        QTest::newRow("no stored sort: favourites order without header")
            << cats(Json::array({no_sort})) << QString() << 0
            << QStringList{"snippet:⌨️ ★ Star", "snippet:⌨️ Plain", "snippet:📋 Own",
                           "add-archive:"};
        Json empty = category("Empty", "autopaste", "manual", Json::array());
        QTest::newRow("empty category")
            << cats(Json::array({empty})) << QString() << 0
            << QStringList{"empty:No snippets in this category.", "add-archive:"};
        // The category is the same empty one as before; the search text alone changes the message.
        // So the wording follows whether a search is active, not whether there are snippets to
        // search.
        QTest::newRow("search matching nothing, empty category too")
            << cats(Json::array({empty})) << QStringLiteral("zzz") << 0
            << QStringList{"empty:No snippets match your search.", "add-archive:"};
        // The null means no mode of its own and the final true marks the snippet as archived. A
        // category holding only such snippets reads like an empty one.
        Json hidden = category("Hidden", "autopaste", "manual",
                               Json::array({make_snippet("A", "", false, nullptr, true)}));
        QTest::newRow("only archived snippets")
            << cats(Json::array({hidden})) << QString() << 0
            << QStringList{"empty:No snippets in this category.", "add-archive:"};
        // The credentials category gets two extra rows in front, a banner and a row for its
        // buttons. The latter has no text of its own, so only its kind shows in the list.
        Json creds = category(std::string(CREDENTIALS_NAME), "copyonly", "manual",
                              Json::array({make_snippet("Pw", "secret")}));
        QTest::newRow("credentials banner without PIN")
            << cats(Json::array({creds})) << QString() << 0
            << QStringList{"banner:🔐 Credentials - Preview hidden for safety",
                           "banner-buttons:", "snippet:📋 Pw", "add-archive:"};
    }

    void board_rows_match_data() {
        QFETCH(QByteArray, categories);
        QFETCH(QString, search);
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        AppFixture f;
        TavrelApp& app = f.start();
        edit_state(app, [&](AppState& s) { s.data = Json::parse(categories.toStdString()); });
        app.set_search_text(search.toStdString());
        // Data and search text are both set before this call, so the boards are rebuilt with both
        // in place.
        app.refresh_tabs(0);
        QCOMPARE(board_rows(app, index), expected);
    }

    void credentials_banner_follows_the_lock() {
        AppFixture f;
        f.write_config(R"({"credentials_pin": "1234"})");
        TavrelApp& app = f.start();
        // The file sets only a PIN, so the built-in categories stand and credentials is the third
        // of them.
        const int ci = 2;
        QCOMPARE(board_rows(app, ci).first(),
                 QStringLiteral("banner:🔐 Locked - Click Unlock or click a snippet and enter PIN"));
        BoardView* view = board(app, ci);
        // Row 1 is the button row below the banner; its buttons are real widgets placed in the
        // view, so they are reached through indexWidget.
        auto buttons =
            view->indexWidget(board_model(app, ci)->index(1))->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Unlock"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("Set PIN"));
        app.credentials().set_open(true);
        app.refresh(ci);
        QCOMPARE(board_rows(app, ci).first(),
                 QStringLiteral("banner:🔐 Credentials - Preview hidden for safety"));
        // The buttons are looked up again because the refresh may have replaced the row's widget,
        // which would leave the old pointers dangling.
        buttons = view->indexWidget(board_model(app, ci)->index(1))->findChildren<QPushButton*>();
        QCOMPARE(buttons[0]->text(), QStringLiteral("Lock"));
    }

    void tooltip_texts() {
        Json cat = category("Work", "autopaste", "manual", Json::array());
        Json s = make_snippet("L", "Hello\nthere");
        QCOMPARE(snippet_tooltip_text(cat, s, "autopaste"),
                 QStringLiteral("Hello\nthere\n\nLeft click: Paste\nRight click: menu"));
        // The category still says "autopaste"; the mode handed in as the third argument decides
        // between Paste and Copy.
        QCOMPARE(snippet_tooltip_text(cat, s, "copyonly"),
                 QStringLiteral("Hello\nthere\n\nLeft click: Copy\nRight click: menu"));
        Json creds = category(std::string(CREDENTIALS_NAME), "copyonly", "manual", Json::array());
        // The same snippet as above, but in the credentials category its text must not appear in
        // the tooltip.
        QCOMPARE(snippet_tooltip_text(creds, s, "copyonly"),
                 QStringLiteral("Credentials preview hidden.\n\nUse right-click → Reveal for 5 "
                                "Seconds if needed."));
    }

    void tooltip_shows_after_hover_and_hides_on_press() {
        AppFixture f;
        TavrelApp& app = f.start();
        BoardView* view = board(app, 0);
        QRect r = view->snippet_button_rect(0);
        QTest::mouseMove(view->viewport(), r.center());
        // The tip appears only after a wait, so this polls for it and goes on as soon as it
        // exists; 1500 ms is the upper limit, not a fixed delay.
        QTRY_VERIFY_WITH_TIMEOUT(view->tooltip()->tip() != nullptr, 1500);
        QLabel* tip = view->tooltip()->tip();
        QCOMPARE(tip->text(),
                 QStringLiteral("Text for snippet 1\n\nLeft click: Paste\nRight click: menu"));
        // The tip starts 16 pixels right of the button's left edge, as -4 + 20 = 16: a button at x
        // = 10 gives 26 in the viewport, then turned into screen coordinates. The y value of 0 is
        // a filler, since only x is compared.
        QPoint expected = view->viewport()->mapToGlobal(QPoint(r.left() - 4 + 20, 0));
        QCOMPARE(tip->pos().x(), expected.x());
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, r.center());
        QVERIFY(view->tooltip()->tip() == nullptr);
        // The press is completed before the next hover, so that hover starts with no button held
        // down.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, r.center());
        // A press within the 500 ms wait cancels the showing.
        QTest::mouseMove(view->viewport(), view->snippet_button_rect(1).center());
        // Proves that the wait was running; without this the check after the press would pass even
        // if hovering had started nothing.
        QVERIFY(view->tooltip()->show_pending());
        QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(1).center());
        QVERIFY(!view->tooltip()->show_pending());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                            view->snippet_button_rect(1).center());
        // The release must not start the wait afresh while the pointer still rests on the button.
        QVERIFY(!view->tooltip()->show_pending());
        QVERIFY(view->tooltip()->tip() == nullptr);
    }

    void clicking_a_row_runs_the_snippet() {
        AppFixture f;
        TavrelApp& app = f.start();
        BoardView* view = board(app, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->snippet_button_rect(3).center());
        // No target window is known here, so the run ends in this hint. Its appearance shows that
        // the click got as far as running the snippet.
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
    }

    void wheel_scrolls_a_tenth_per_notch() {
        AppFixture f;
        // Two hundred snippets make the board taller than its viewport, so there is something to
        // scroll.
        Json many = Json::array();
        for (int i = 0; i < 200; ++i)
            many.push_back(make_snippet("S" + std::to_string(i)));
        f.write_config(QByteArray::fromStdString(
            Json{{"categories", Json::array({category("Big", "autopaste", "manual", many)})}}
                .dump()));
        TavrelApp& app = f.start();
        app.jump_to_tab(2);  // after the built-in Tickets and Emails
        BoardView* view = board(app, 2);
        // The scroll range is set by the layout, which may need the event loop, so the test waits
        // for it before using the wheel.
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        // Integer division drops the remainder: a viewport 405 high gives steps of 40. The
        // expected positions are multiples of this rounded step.
        const int tenth = view->viewport()->height() / 10;
        view->scroll_by_wheel(-120);
        QCOMPARE(view->verticalScrollBar()->value(), tenth);
        // A notch is 120 and negative values go down, so -360 is three notches: one tenth plus
        // three makes four.
        view->scroll_by_wheel(-360);
        QCOMPARE(view->verticalScrollBar()->value(), 4 * tenth);
        // Half a notch moves nothing, so the position stays at four tenths until the full notch
        // below brings it to three.
        view->scroll_by_wheel(60);
        QCOMPARE(view->verticalScrollBar()->value(), 4 * tenth);
        view->scroll_by_wheel(120);
        QCOMPARE(view->verticalScrollBar()->value(), 3 * tenth);
    }

    void dropdown_pick_saves_and_reports_even_when_unchanged() {
        AppFixture f;
        TavrelApp& app = f.start();
        int saves = f.clock_calls;
        QComboBox* mode = widget<QComboBox>(app, "mode_dropdown");
        QCOMPARE(mode->currentText(), QStringLiteral("Auto Paste"));
        mode->showPopup();
        QTest::keyClick(mode->view(), Qt::Key_Return);  // picks the entry already shown
        // The count rises without waiting for the pending save, so a pick is written at once
        // instead of through the delay used for tab changes and moves. It must also react to the
        // pick itself, as the chosen index did not change.
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Category mode updated"));

        mode->showPopup();
        QTest::keyClick(mode->view(), Qt::Key_Down);
        QTest::keyClick(mode->view(), Qt::Key_Return);
        QCOMPARE(app.document().data()[0]["mode"], "copyonly");
        // The board must already show the new mode: rows without a mode of their own take the
        // category's icon.
        QVERIFY(board_rows(app, 0).first().startsWith(QStringLiteral("snippet:📋 ")));

        QComboBox* sort = widget<QComboBox>(app, "sort_dropdown");
        sort->showPopup();
        QTest::keyClick(sort->view(), Qt::Key_End);
        QTest::keyClick(sort->view(), Qt::Key_Return);
        QCOMPARE(app.document().data()[0]["sort_mode"], "alpha");
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Sort option updated"));
        // Labels sort as text, not as numbers, so "Snippet 10" follows "Snippet 1" directly and
        // comes before "Snippet 2". The copy icon stems from the mode picked above.
        QCOMPARE(board_rows(app, 0).at(1), QStringLiteral("snippet:📋 Snippet 10"));

        QComboBox* size = widget<QComboBox>(app, "size_dropdown");
        size->showPopup();
        QTest::keyClick(size->view(), Qt::Key_End);
        QTest::keyClick(size->view(), Qt::Key_Return);
        QCOMPARE(app.document().button_size(), "large");
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Button size updated"));
        // Board 1 is not the tab in front, so this shows that the new size reaches the other
        // boards too.
        QCOMPARE(board_model(app, 1)->geometry().wrap, 320);
        QCOMPARE(f.saved()["button_size"], "large");
    }

    void theme_toggle_saves_without_status_and_survives_restart() {
        AppFixture f;
        {
            TavrelApp& app = f.start();
            QTest::mouseClick(widget<QPushButton>(app, "theme_button"), Qt::LeftButton);
            QVERIFY(!app.document().dark_mode());
            QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
            QCOMPARE(widget<QLabel>(app, "title_label")->palette().color(QPalette::WindowText),
                     QColor("#274690"));
        }
        // The application is destroyed before the second start, so the theme can only come back
        // from the file. The block above ends the life of the old reference before the object
        // goes.
        f.app.reset();
        TavrelApp& again = f.start();
        QVERIFY(!again.document().dark_mode());
    }

    void more_menu_lists_entries_and_states() {
        AppFixture f;
        // The number 1 instead of true is deliberate input: it must be read as on, as the menu
        // text below shows.
        f.write_config(R"({"always_on_top": false, "start_minimized": 1})");
        TavrelApp& app = f.start();
        QStringList texts = menu_texts(widget<QMenu>(app, "more_menu"));
        QVERIFY(!texts.contains(QStringLiteral("Hide to Tray")));
        // Only the last nine entries are compared, with "---" for separators, so this check does
        // not depend on how many entries stand before them.
        QCOMPARE(texts.mid(texts.size() - 9),
                 (QStringList{"Use Profile Mode", "---", "Start Minimized: On",
                              "Unlock Credentials at Startup: Off", "---", "Always On Top: Off",
                              "Lock Window Size: Off", "---", "Palette Hotkey\u2026"}));
        QCOMPARE(texts.first(), QStringLiteral("Duplicate Category"));
        QCOMPARE(widget<QLabel>(app, "storage_mode_label")->text(), QStringLiteral("Portable"));
        QVERIFY(!app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void close_without_tray_saves_and_exits() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->move(150, 160);
        app.on_configure();  // a pending save that exit must cancel
        int saves = f.clock_calls;
        app.window()->close();
        // Exactly one more save: closing writes by itself and does not add the pending one on top.
        QCOMPARE(f.clock_calls, saves + 1);
        QVERIFY(!app.window()->isVisible());
        // The move made just before closing is in the file although its delayed save never ran.
        QCOMPARE(f.saved()["window_x"].get<int>(), 150);
        // The pending save was cancelled: nothing can follow.
        QVERIFY(!app.config_store().pending_save()->isActive());
        QCOMPARE(f.clock_calls, saves + 1);
    }

    void failed_save_is_shown_until_a_save_succeeds() {
        AppFixture f;
        TavrelApp& app = f.start();
        // A folder where the file should be: the save cannot replace it.
        QVERIFY(QFile::remove(f.config_path()));
        QVERIFY(QDir().mkdir(f.config_path()));
        app.set_status(QStringLiteral("Category mode updated"));
        QVERIFY(!app.config_store().save());
        QVERIFY(widget<QLabel>(app, "status_label")
                    ->text()
                    .startsWith(QStringLiteral("Category mode updated")));
        QVERIFY(widget<QLabel>(app, "status_label")->text().contains(QStringLiteral("NOT saved")));
        // A new status text replaces only the message; the note about the failed save stays
        // attached until a save succeeds.
        app.set_status(QStringLiteral("Sort option updated"));
        QVERIFY(widget<QLabel>(app, "status_label")->text().contains(QStringLiteral("NOT saved")));
        // rmdir removes only an empty folder, so this also shows that the failed save left nothing
        // inside it.
        QVERIFY(QDir().rmdir(f.config_path()));
        QVERIFY(app.config_store().save());
        // The comparison is exact: the note is gone and the last message remains without it.
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Sort option updated"));
    }

#ifdef Q_OS_UNIX
    // A full disk (a file size limit binds like one): the save fails, the file and its latest
    // copy stay byte for byte, the status line says so; once there is room the next save goes
    // through and takes nothing for a change made by another program.
    void full_disk_is_shown_and_loses_nothing() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QString latest = QDir(f.base()).filePath("tavrel_backup_latest.json");
        const QByteArray before = file_bytes(f.config_path());
        const QByteArray latest_before = file_bytes(latest);
        // The file has to be well above the 512-byte limit set below, or the save might fit and
        // not fail.
        QVERIFY(before.size() > 1024);
        // The change stays in memory only, so the file on disk still has the old theme and a save
        // that got through would alter its bytes.
        edit_state_unsaved(app, [&](AppState& s) { s.dark_mode = !s.dark_mode; });
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write returns an error instead, which the save can report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard limit is kept, so the process may raise the
        // soft one again afterwards.
        small.rlim_cur = 512;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        app.set_status(QStringLiteral("Theme changed"));
        // The result is stored and checked only after the limit and the handler are restored. A
        // failed check here would leave the slot with both still in force, and later tests could
        // not write their files.
        const bool ok = app.config_store().save();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
        QVERIFY(!ok);
        QCOMPARE(file_bytes(f.config_path()), before);
        QCOMPARE(file_bytes(latest), latest_before);
        QVERIFY2(widget<QLabel>(app, "status_label")
                     ->text()
                     .startsWith(QStringLiteral("Theme changed — Configuration NOT saved: ")),
                 qPrintable(widget<QLabel>(app, "status_label")->text()));
        // The unsaved theme change was kept through the failure, so this second save writes it and
        // clears the note from the status line.
        QVERIFY(app.config_store().save());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Theme changed"));
        QCOMPARE(f.saved()["dark_mode"].get<bool>(), app.document().dark_mode());
        QCOMPARE(QDir(f.base()).entryList({"tavrel_config_conflict_*"}), QStringList{});
    }
#endif

    void unreadable_config_is_kept_before_the_first_save() {
        AppFixture f;
        f.write_config("{ not json");
        TavrelApp& app = f.start();
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
        // The name has a variable part, so the copy is found by pattern. Start-up has already
        // saved by now, so the original text survives only in this copy.
        QStringList kept = QDir(f.base()).entryList({"tavrel_config_unreadable_*.json"});
        QCOMPARE(kept.size(), 1);
        QFile k(QDir(f.base()).filePath(kept.first()));
        QVERIFY(k.open(QIODevice::ReadOnly));
        // The broken content must be kept byte for byte, not repaired or rewritten as JSON.
        QCOMPARE(k.readAll(), QByteArray("{ not json"));
        QVERIFY(widget<QLabel>(app, "status_label")
                    ->text()
                    .contains(QStringLiteral("could not be read")));
    }
};

// Supplies main, which creates the application object and runs the slots. The moc file is included
// below because a class with Q_OBJECT declared in a source file needs its generated code in the
// same unit.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
