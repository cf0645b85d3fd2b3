// A copied credential on a real X server, read back by another program (xclip): there after the
// copy, gone once the clearing timer has fired, and left alone when the user copied something
// else in between; gone too when a clipboard manager took it over. The reveal window hands its
// text neither to the primary selection nor to the clipboard.

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtTest>

#include "app_fixture.h"
#include "model/vocabulary.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// What another program gets from the clipboard; the event loop keeps running meanwhile, since
// it is this process that answers while it owns the clipboard.
QString xclip_read(const char* selection = "clipboard") {
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-o", "-selection", QString::fromLatin1(selection)});
    if (!p.waitForStarted(5000))
        return QStringLiteral("<xclip did not start>");
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 10000)
        QTest::qWait(10);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("<xclip hung>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

void xclip_write(const QString& text) {
    QProcess p;
    // -loops 1: serves exactly one request and exits, so no helper outlives the test.
    p.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard", "-loops", "1"});
    QVERIFY(p.waitForStarted(5000));
    p.write(text.toUtf8());
    p.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::clipboard()->ownsClipboard(), 5000);
    // The one request it serves is this read.
    QCOMPARE(xclip_read(), text);
    p.waitForFinished(5000);
}

// Another program that takes the clipboard over with a text and serves it until it loses it, as
// a clipboard manager does when the owner's copy goes away.
struct ClipboardTaker {
    QProcess p;
    explicit ClipboardTaker(const QString& text) {
        p.start(QStringLiteral("xclip"), {"-quiet", "-i", "-selection", "clipboard"});
        if (!p.waitForStarted(5000))
            return;
        p.write(text.toUtf8());
        p.closeWriteChannel();
    }
    ~ClipboardTaker() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

struct PendingTimer {
    int ms;
    std::function<void()> fire;
};

}  // namespace

class TestClipboardX11 : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            QSKIP("needs xclip");
    }

    void another_program_sees_the_credential_only_until_it_is_cleared() {
        AppFixture f;
        std::vector<PendingTimer> timers;
        f.one_shot = [&](int ms, QObject*, std::function<void()> fire) {
            timers.push_back({ms, std::move(fire)});
        };
        TavrelApp& app = f.start();
        const std::string cred(CREDENTIALS_NAME);

        app.run_snippet_action(cred, std::string(ACTION_COPYONLY), "hunter2 \u00e9");
        QCOMPARE(xclip_read(), QStringLiteral("hunter2 \u00e9"));
        QCOMPARE(timers.size(), size_t(1));
        timers[0].fire();
        QCOMPARE(xclip_read(), QString());

        // Copied elsewhere in between: the other program's text stays.
        app.run_snippet_action(cred, std::string(ACTION_COPYONLY), "s3cret");
        QCOMPARE(xclip_read(), QStringLiteral("s3cret"));
        xclip_write(QStringLiteral("the user's own"));
        timers[1].fire();
        QVERIFY(!QApplication::clipboard()->ownsClipboard());

        // And at exit.
        app.run_snippet_action(cred, std::string(ACTION_COPYONLY), "at exit");
        QCOMPARE(xclip_read(), QStringLiteral("at exit"));
        app.exit_app();
        QCOMPARE(xclip_read(), QString());
    }

    // A clipboard manager takes the text over when our copy goes; then it is its copy that
    // holds the credential. Whoever owns it, the same text is cleared at the 30 s mark and at
    // exit; another text is not.
    void clipboard_manager_copy_of_the_credential_is_cleared_data() {
        QTest::addColumn<QString>("when");  // "timer", "exit", "exit after the timer"
        QTest::addColumn<bool>("same_text");
        for (const char* when : {"timer", "exit", "exit after the timer"}) {
            QTest::addRow("%s, same text", when) << when << true;
            QTest::addRow("%s, other text", when) << when << false;
        }
    }
    void clipboard_manager_copy_of_the_credential_is_cleared() {
        QFETCH(QString, when);
        QFETCH(bool, same_text);
        AppFixture f;
        std::vector<PendingTimer> timers;
        f.one_shot = [&](int ms, QObject*, std::function<void()> fire) {
            timers.push_back({ms, std::move(fire)});
        };
        TavrelApp& app = f.start();
        const QString secret = QStringLiteral("hunter2 \u00e9\nline two");
        app.run_snippet_action(std::string(CREDENTIALS_NAME), std::string(ACTION_COPYONLY),
                               secret.toStdString());
        QCOMPARE(xclip_read(), secret);
        QCOMPARE(timers.size(), size_t(1));
        if (when == "exit after the timer") {
            timers[0].fire();
            QCOMPARE(xclip_read(), QString());
        }
        // The manager puts the text (back) on the clipboard as its own.
        const QString taken = same_text ? secret : QStringLiteral("hunter2 \u00e9");
        ClipboardTaker manager(taken);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::clipboard()->ownsClipboard(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(xclip_read(), taken, 5000);

        if (when == "timer")
            timers[0].fire();
        else
            app.exit_app();
        if (same_text) {
            QCOMPARE(xclip_read(), QString());
            // The manager lost the clipboard, and with it its copy.
            QTRY_COMPARE_WITH_TIMEOUT(manager.p.state(), QProcess::NotRunning, 5000);
        } else {
            QCOMPARE(xclip_read(), taken);
            QCOMPARE(manager.p.state(), QProcess::Running);
        }
    }

    // The reveal window shows the text and hands it to nobody: selecting it by mouse or keyboard
    // puts nothing into the primary selection, and Ctrl+C puts nothing on the clipboard (a copy
    // there would carry no secret markers and never be cleared).
    void reveal_window_hands_out_nothing() {
        AppFixture f;
        TavrelApp& app = f.start();
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->setText(QStringLiteral("clipboard before"));
        clipboard->setText(QStringLiteral("primary before"), QClipboard::Selection);
        QCOMPARE(xclip_read("primary"), QStringLiteral("primary before"));

        app.credentials().reveal("hunter2 is the secret");
        QPointer<QWidget> window;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("credentials_reveal"))
                window = w;
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* box = window->findChild<QPlainTextEdit*>();
        QVERIFY(box);
        QCOMPARE(box->toPlainText(), QStringLiteral("hunter2 is the secret"));

        QWidget* area = box->viewport();
        // Just before the end of the first word.
        const QRect first = box->cursorRect(box->document()->find(QStringLiteral("hunter2")));
        // Dragged across first: a press inside a selection would start dragging the text out.
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(2, first.center().y()));
        QTest::mouseMove(area, QPoint(area->width() - 2, first.center().y()));
        QTest::mouseRelease(area, Qt::LeftButton, {},
                            QPoint(area->width() - 2, first.center().y()));
        QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(first.left() - 8, first.center().y()));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(xclip_read("primary"), QStringLiteral("primary before"));
        QCOMPARE(xclip_read(), QStringLiteral("clipboard before"));
        QVERIFY(!box->textCursor().hasSelection());
        // Nor a menu with "Copy" and "Select All".
        QCOMPARE(box->contextMenuPolicy(), Qt::NoContextMenu);
        if (window)
            window->close();
    }
};

QTEST_MAIN(TestClipboardX11)
#include "test_clipboard_x11.moc"
