/*
 * Drives the main window by keyboard alone and checks where focus goes and what a key press sets
 * off. Each test starts its own application through a fixture, brings the window to the front,
 * waits for a widget to take focus and then sends it synthetic keys. Results are read back from
 * the focus widget, the board's current index, the status label or the clipboard. The last test
 * sends no keys and inspects the buttons' captions instead.
 */
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "app_fixture.h"
#include "views/board.h"
#include "views/main_window.h"

#include "model/vocabulary.h"

using namespace tavrel;
using namespace tavrel::testing;

// Every slot builds its own AppFixture, so the slots can be read and changed separately. The
// clipboard belongs to the whole application, which is why a test that checks it first puts a
// known text there.
class TestKeyboard : public QObject {
    Q_OBJECT
  private slots:
    void tab_reaches_every_control() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->activateWindow();
        // A widget only has keyboard focus while its window is the active one. activateWindow()
        // merely asks the window system, so the window is also made active within Qt before the
        // focus check.
        QApplication::setActiveWindow(app.window());
        widget<QLineEdit>(app, "search_entry")->setFocus();
        QTRY_VERIFY(widget<QLineEdit>(app, "search_entry")->hasFocus());
        const QList<QWidget*> wanted = {widget<QLineEdit>(app, "search_entry"),
                                        widget<QPushButton>(app, "clear_search_button"),
                                        widget<QPushButton>(app, "theme_button"),
                                        widget<QPushButton>(app, "rename_category_button"),
                                        widget<QPushButton>(app, "pin_button"),
                                        widget<QPushButton>(app, "add_category_button"),
                                        widget<QPushButton>(app, "remove_category_button"),
                                        widget<QPushButton>(app, "more_button"),
                                        widget<QComboBox>(app, "mode_dropdown"),
                                        widget<QComboBox>(app, "sort_dropdown"),
                                        widget<QComboBox>(app, "size_dropdown"),
                                        app.window()->tab_bar(),
                                        board(app, 0),
                                        widget<QPushButton>(app, "backup_manager_button"),
                                        widget<QPushButton>(app, "backup_button"),
                                        widget<QPushButton>(app, "restore_button")};
        // A set, so the test asks only that each control is reached, in whatever order, and
        // passing one twice does no harm.
        QSet<QWidget*> seen;
        // The search box already has focus, so the first pass records it before any Tab is sent.
        // The limit of 60 ends the loop when a control cannot be reached; stops that are not in
        // the list use up passes too.
        for (int i = 0; i < 60 && seen.size() < wanted.size(); ++i) {
            QWidget* w = QApplication::focusWidget();
            if (wanted.contains(w))
                seen.insert(w);
            QTest::keyClick(w, Qt::Key_Tab);
        }
        // Checked one by one so that a failure names the control that was missed.
        for (QWidget* w : wanted)
            QVERIFY2(seen.contains(w),
                     qPrintable(w->objectName() + " " + w->metaObject()->className()));
    }

    void arrows_enter_and_menu_key_on_the_board() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->activateWindow();
        QApplication::setActiveWindow(app.window());
        BoardView* view = board(app, 0);
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // Focus lands on the first row; Down steps to the next snippet.
        QTest::keyClick(view, Qt::Key_Down);
        // SnipIdxRole counts from 0, so 1 is the second snippet, the one whose accessible text
        // ends in "Snippet 2".
        QCOMPARE(view->currentIndex().data(SnipIdxRole).toInt(), 1);
        QCOMPARE(view->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QString::fromUtf8("⌨️ Snippet 2"));
        QTest::keyClick(view, Qt::Key_Return);  // the same path as a click
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
        // Return and Space leave the same message. Without this reset the check after Space would
        // pass even if the key did nothing.
        app.set_status(QStringLiteral("Ready"));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Up);  // stays on the first snippet row
        QCOMPARE(view->currentIndex().data(SnipIdxRole).toInt(), 0);
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(app.snippet_commands().menu() && app.snippet_commands().menu()->isVisible());
        // Closed before the next key, so that the wait after the Menu key cannot be met by the
        // menu Shift+F10 opened.
        app.snippet_commands().menu()->close();
        QTest::keyClick(view, Qt::Key_Menu);
        QTRY_VERIFY(app.snippet_commands().menu() && app.snippet_commands().menu()->isVisible());
        app.snippet_commands().menu()->close();
    }

    // The search box: Enter runs the first snippet the board in front shows, as a key does (at
    // once, even with a long double-click wait), Down goes to it, Escape empties the box.
    void search_box_enter_down_and_escape() {
        AppFixture f;
        // With a wait of a minute, a run held back for a possible second click could not reach the
        // clipboard before the immediate comparisons below.
        f.double_click_ms = [] { return 60'000; };
        Json copy = make_category(
            "Copy", ACTION_COPYONLY, SORT_MANUAL,
            Json::array({make_snippet("Alpha", "alpha text"), make_snippet("Beta", "beta text"),
                         make_snippet("Gamma", "gamma text")}));
        f.write_config(QByteArray::fromStdString(
            Json{{"always_on_top", false}, {"categories", Json::array({copy})}}.dump()));
        TavrelApp& app = f.start();
        int ci = 0;
        // The tab is found by name, so the test does not depend on where the category ends up in
        // the loaded document.
        while (category_name(app.document().data()[ci]) != "Copy")
            ++ci;
        app.jump_to_tab(ci);
        app.window()->activateWindow();
        QApplication::setActiveWindow(app.window());
        auto* search = widget<QLineEdit>(app, "search_entry");
        auto* status = widget<QLabel>(app, "status_label");
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QApplication::clipboard()->setText(QStringLiteral("before"));

        // Typed and Enter at once, before the search's own delay has run out.
        QTest::keyClicks(search, QStringLiteral("beta"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta text"));
        QCOMPARE(status->text(), QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
        // Compared without a retry: Enter has to apply the typed text itself, not leave it to the
        // delay.
        QCOMPARE(app.search_text(), std::string("beta"));

        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(search->text().isEmpty());
        // The box is empty at once, but the applied search may follow later, hence the waiting
        // form.
        QTRY_VERIFY(app.search_text().empty());
        QVERIFY(search->hasFocus());

        QTest::keyClicks(search, QStringLiteral("gam"));
        QTest::keyClick(search, Qt::Key_Down);
        BoardView* view = board(app, ci);
        QTRY_VERIFY(view->hasFocus());
        // The index is the place in the category, not among the rows shown: "gam" matches Gamma
        // alone, yet its index is still 2.
        QCOMPARE(view->currentIndex().data(SnipIdxRole).toInt(), 2);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("gamma text"));

        // Nothing shown: nothing runs, and the status line says so.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        search->setFocus();
        // keyClicks() adds to what the box holds, so it is emptied first to make the next words
        // the whole search.
        QTest::keyClick(search, Qt::Key_Escape);
        QTest::keyClicks(search, QStringLiteral("no such words"));
        // The keypad's Enter has a key code of its own, apart from the Return used above.
        QTest::keyClick(search, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(status->text(), QStringLiteral("No snippet on this board to run"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // Tab from the search box reaches the board in front before the bottom buttons.
    void tab_goes_from_search_to_board_to_bottom_buttons() {
        AppFixture f;
        TavrelApp& app = f.start();
        // The second tab is used so that a Tab order tied to the first board would fail.
        app.jump_to_tab(1);
        app.window()->activateWindow();
        QApplication::setActiveWindow(app.window());
        auto* search = widget<QLineEdit>(app, "search_entry");
        search->setFocus();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClick(search, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), board(app, 1));
        // A single Tab must leave the board, so its rows cannot be Tab stops of their own.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(app, "backup_manager_button"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(app, "backup_button"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(app, "restore_button"));
        // And back again.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Three steps back from the restore button: backup, backup manager, board.
        QCOMPARE(QApplication::focusWidget(), board(app, 1));
    }

    // In a Qt button's text a single & makes the next character an Alt shortcut, while && shows a
    // plain ampersand: "&1" fails here, "A && B" passes. A button without a caption needs an
    // accessible name, or a screen reader has nothing to announce.
    void captions_carry_no_mnemonics_that_clash_with_alt_digits() {
        AppFixture f;
        TavrelApp& app = f.start();
        for (QAbstractButton* b : app.window()->findChildren<QAbstractButton*>()) {
            QVERIFY2(!b->text().contains('&') || b->text().contains("&&"), qPrintable(b->text()));
            QVERIFY(!b->accessibleName().isEmpty() || !b->text().isEmpty());
        }
    }
};

// Creates the QApplication that widgets, focus and clipboard need, then runs the private slots. As
// the class is declared in a .cpp, its moc output has to be included after it.
QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
