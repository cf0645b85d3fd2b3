#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "app/board.h"
#include "app/main_window.h"
#include "app_fixture.h"

using namespace tavrel;
using namespace tavrel::testing;

class TestKeyboard : public QObject {
    Q_OBJECT
  private slots:
    void tab_reaches_every_control() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.ui().root->activateWindow();
        QApplication::setActiveWindow(app.ui().root);
        app.ui().search_entry->setFocus();
        QTRY_VERIFY(app.ui().search_entry->hasFocus());
        const QList<QWidget*> wanted = {app.ui().search_entry,
                                        app.ui().clear_search_btn,
                                        app.ui().theme_btn,
                                        app.ui().rename_cat_btn,
                                        app.ui().pin_btn,
                                        app.ui().add_cat_btn,
                                        app.ui().remove_cat_btn,
                                        app.ui().more_btn,
                                        app.ui().mode_dropdown,
                                        app.ui().sort_dropdown,
                                        app.ui().size_dropdown,
                                        app.ui().tabs->tabBar(),
                                        app.ui().scroll_canvases[0],
                                        app.ui().backup_manager_btn,
                                        app.ui().backup_btn,
                                        app.ui().restore_btn};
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
        app.ui().root->activateWindow();
        QApplication::setActiveWindow(app.ui().root);
        BoardView* view = app.ui().scroll_canvases[0];
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // Focus lands on the first row; Down steps to the next snippet.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().data(SnipIdxRole).toInt(), 1);
        QCOMPARE(view->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QString::fromUtf8("⌨️ Snippet 2"));
        QTest::keyClick(view, Qt::Key_Return);  // the same path as a click
        QCOMPARE(app.ui().status_label->text(), QStringLiteral("No target window found"));
        app.set_status(QStringLiteral("Ready"));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(app.ui().status_label->text(), QStringLiteral("No target window found"));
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
        for (QAbstractButton* b : app.ui().root->findChildren<QAbstractButton*>()) {
            QVERIFY2(!b->text().contains('&') || b->text().contains("&&"), qPrintable(b->text()));
            QVERIFY(!b->accessibleName().isEmpty() || !b->text().isEmpty());
        }
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
