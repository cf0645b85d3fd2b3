#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "app_fixture.h"
#include "views/board.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

class TestKeyboard : public QObject {
    Q_OBJECT
  private slots:
    void tab_reaches_every_control() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->activateWindow();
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
        QSet<QWidget*> seen;
        for (int i = 0; i < 60 && seen.size() < wanted.size(); ++i) {
            QWidget* w = QApplication::focusWidget();
            if (wanted.contains(w))
                seen.insert(w);
            QTest::keyClick(w, Qt::Key_Tab);
        }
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
        QCOMPARE(view->currentIndex().data(SnipIdxRole).toInt(), 1);
        QCOMPARE(view->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QString::fromUtf8("⌨️ Snippet 2"));
        QTest::keyClick(view, Qt::Key_Return);  // the same path as a click
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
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
        app.snippet_commands().menu()->close();
        QTest::keyClick(view, Qt::Key_Menu);
        QTRY_VERIFY(app.snippet_commands().menu() && app.snippet_commands().menu()->isVisible());
        app.snippet_commands().menu()->close();
    }

    void captions_carry_no_mnemonics_that_clash_with_alt_digits() {
        AppFixture f;
        TavrelApp& app = f.start();
        for (QAbstractButton* b : app.window()->findChildren<QAbstractButton*>()) {
            QVERIFY2(!b->text().contains('&') || b->text().contains("&&"), qPrintable(b->text()));
            QVERIFY(!b->accessibleName().isEmpty() || !b->text().isEmpty());
        }
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
