// The program's own boxes and prompts: texts quote window titles, names and errors from outside,
// so they are shown as plain text whatever they look like.

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "actions/dialogs.h"
#include "views/qt_dialogs.h"

using namespace tavrel;

namespace {

// Qt's automatic text detection would take this string for rich text. QLabel and QMessageBox
// return the source string from text() either way, so the tests also compare the label's text
// format: that is what tells shown tags from a big red word.
const QString MARKUP = QStringLiteral("<font size=6 color=red>Big</font> & <b>bold</b>");

// Runs `open` and, once its modal window is up, `answer` on it.
void with_modal(const std::function<void()>& open, const std::function<void(QWidget*)>& answer) {
    // open() blocks in the modal window's own event loop, so nothing after it can answer the
    // window. The timer runs inside that loop and looks every 20 ms for a modal window to hand to
    // answer.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before answer runs, because answer may process events itself (a QTRY macro
            // does). A further timeout would then call it a second time on the same window.
            watcher.stop();
            answer(w);
        }
    });
    watcher.start();
    // If open() returns without showing a modal window, answer is not called. The tests therefore
    // start their result variables at values that fail the later checks.
    open();
}

}  // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
  private slots:
    void boxes_show_plain_text_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"info", "warning", "error", "yes_no"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

    void boxes_show_plain_text() {
        QFETCH(QString, kind);
        QtDialogs dialogs;
        QWidget owner;
        owner.show();
        QString text;
        std::optional<Qt::TextFormat> format;
        // Starts as false, so the yes_no row passes only if the click on Yes really comes back as
        // true.
        bool answer = false;
        with_modal(
            [&] {
                if (kind == "info")
                    dialogs.info(&owner, MARKUP, MARKUP);
                else if (kind == "warning")
                    dialogs.warning(&owner, MARKUP, MARKUP);
                else if (kind == "error")
                    dialogs.error(&owner, MARKUP, MARKUP);
                else
                    answer = dialogs.ask_yes_no(&owner, MARKUP, MARKUP);
            },
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A mismatch can't just return: the box would stay open and open() would not come
                // back. It is closed instead, text stays empty, and the comparison with MARKUP
                // after with_modal reports the failure.
                if (!box || box->parentWidget() != &owner || box->windowTitle() != MARKUP) {
                    w->close();  // fails below
                    return;
                }
                text = box->text();
                // Qt gives the label that draws a message box's text this object name. The format
                // is read from the label itself, so it is the one used on screen.
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                    format = label->textFormat();
                // Only the question has a Yes button; the three plain boxes return null here and
                // are accepted instead.
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            });
        QCOMPARE(text, MARKUP);
        // The optional stays empty when the label was not found, and an empty optional is not
        // equal to PlainText, so a missing label fails as well.
        QCOMPARE(format, std::optional<Qt::TextFormat>(Qt::PlainText));
        if (kind == "yes_no")
            QVERIFY(answer);
    }

    void question_closed_or_escaped_is_no() {
        QtDialogs dialogs;
        QWidget owner;
        owner.show();
        // Starts as true, so the test can't pass unless ask_yes_no returned false.
        bool answer = true;
        with_modal([&] { answer = dialogs.ask_yes_no(&owner, QStringLiteral("Q"), MARKUP); },
                   [&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QVERIFY(!answer);
    }

    // A choice shows its two named buttons and plain text; only its yes button says yes:
    // Enter (the other button is the default), Escape and closing say no.
    void choice_is_yes_only_by_its_button_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes button") << "yes" << true;
        QTest::newRow("no button") << "no" << false;
        QTest::newRow("enter") << "enter" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void choice_is_yes_only_by_its_button() {
        QFETCH(QString, action);
        QFETCH(bool, answer);
        QtDialogs dialogs;
        QWidget owner;
        owner.show();
        QStringList buttons;
        std::optional<Qt::TextFormat> format;
        // Starts as the opposite of the expected answer, so an answer that was never set fails in
        // each row.
        bool got = !answer;
        with_modal(
            [&] {
                got = dialogs.ask_choice(&owner, QStringLiteral("Q"), MARKUP,
                                         QStringLiteral("Start anyway"), QStringLiteral("Close"));
            },
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box) {
                    w->close();  // fails below
                    return;
                }
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                    format = label->textFormat();
                // The buttons are told apart by caption. Whatever is not "Start anyway" counts as
                // no; the comparison of the captions after the box has closed makes sure there was
                // exactly one other, "Close".
                QAbstractButton* yes = nullptr;
                QAbstractButton* no = nullptr;
                for (QAbstractButton* b : box->buttons()) {
                    buttons << b->text();
                    (b->text() == "Start anyway" ? yes : no) = b;
                }
                // If the wanted button is missing, the last branch presses Escape. That lets the
                // box close and the test fail on the captions rather than wait without end.
                if (action == "yes" && yes)
                    yes->click();
                else if (action == "no" && no)
                    no->click();
                else
                    QTest::keyClick(w, action == "enter" ? Qt::Key_Return : Qt::Key_Escape);
            });
        // Sorted so that the comparison doesn't depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Close", "Start anyway"}));
        QCOMPARE(format, std::optional<Qt::TextFormat>(Qt::PlainText));
        QCOMPARE(got, answer);
    }

    void prompt_shows_plain_text() {
        QtDialogs dialogs;
        QWidget owner;
        owner.show();
        QString label_text;
        std::optional<Qt::TextFormat> format;
        std::optional<QString> got;
        with_modal(
            [&] { got = dialogs.ask_text(&owner, QStringLiteral("Rename"), MARKUP, {}, false); },
            [&](QWidget* w) {
                auto* dlg = qobject_cast<QInputDialog*>(w);
                if (!dlg) {
                    w->close();  // fails below
                    return;
                }
                if (auto* label = dlg->findChild<QLabel*>()) {
                    label_text = label->text();
                    format = label->textFormat();
                }
                // The value is set on the dialog in place of typing. Accepting must then return
                // exactly "typed"; a cancelled or unseen prompt leaves got empty.
                dlg->setTextValue(QStringLiteral("typed"));
                dlg->accept();
            });
        QCOMPARE(got, std::optional<QString>(QStringLiteral("typed")));
        QCOMPARE(label_text, MARKUP);
        QCOMPARE(format, std::optional<Qt::TextFormat>(Qt::PlainText));
    }

    // Prompts and message boxes: no minimise or maximise button, and wide enough for the
    // whole title.
    void prompts_have_room_for_their_title_and_no_min_max() {
        QtDialogs dialogs;
        QWidget owner;
        owner.show();
        const QString title = QStringLiteral("Import Bundle Error while reading a long file name");
        // A failing QVERIFY returns from this lambda only, not from the test. The callers
        // therefore go on to close the window, and the failure stays recorded.
        const auto check = [&](QWidget* w) {
            QVERIFY(!w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
            QVERIFY(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
            // The width is polled because the window may still be getting its final size when the
            // watcher finds it. The title's text width plus 100 pixels leaves room for the rest of
            // the title bar; on failure the message gives the actual width and the class.
            QTRY_VERIFY2(
                w->width() >= w->fontMetrics().horizontalAdvance(title) + 100,
                qPrintable(QString::number(w->width()) + " " + w->metaObject()->className()));
        };
        // Without these flags a window that never opened would skip its check and the test would
        // still pass.
        bool asked = false, boxed = false, chose = false;
        with_modal([&] { dialogs.ask_text(&owner, title, QStringLiteral("Name"), {}, false); },
                   [&](QWidget* w) {
                       check(w);
                       asked = true;
                       w->close();
                   });
        with_modal([&] { dialogs.error(&owner, title, QStringLiteral("x")); },
                   [&](QWidget* w) {
                       check(w);
                       boxed = true;
                       w->close();
                   });
        with_modal(
            [&] {
                dialogs.ask_choice(&owner, title, QStringLiteral("x"), QStringLiteral("Yes"),
                                   QStringLiteral("No"));
            },
            [&](QWidget* w) {
                check(w);
                chose = true;
                w->close();
            });
        QVERIFY(asked && boxed && chose);
    }
};

// QTEST_MAIN creates a QApplication, which widgets need, and runs the private slots as tests.
QTEST_MAIN(TestQtDialogs)
#include "test_qt_dialogs.moc"
