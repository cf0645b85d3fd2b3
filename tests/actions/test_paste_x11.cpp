// The whole way from a click on a board row to keys arriving in a window of another process,
// on a real X server with a window manager: the real board, the real paste and the X11 backend.

#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include "app/board.h"
#include "app_fixture.h"
#include "model/vocabulary.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QString HELLO = QString::fromUtf8("Hello, wörld ✓ 🎫\nline2\tend");
// About a hundred characters, most of them on no key of the US keymap.
const QString MIXED = QString::fromUtf8(
    "Grüße aus Köln – ça va? Ελληνικά λέξεις, русский текст, 日本語のテキスト, emoji 🎉🚀✨ and ñ, ø, ß, ł, č.");

}  // namespace

class TestPasteX11 : public QObject {
    Q_OBJECT
    QProcess wm_;
    QProcess target_;
    QTemporaryDir dir_;
    QString title_;

    QString read_back(const QString& expected) {
        QString text;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 8000) {
            target_.write("dump\n");
            for (int i = 0; i < 100 && !target_.canReadLine(); ++i) QTest::qWait(50);
            target_.readLine();
            QFile f(dir_.filePath("typed.txt"));
            if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
            if (text == expected) break;
            QTest::qWait(100);
        }
        return text;
    }

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "run on X11 (xvfb-run)");
        wm_.start("openbox", {"--sm-disable"});
        QVERIFY(wm_.waitForStarted(5000));
        QTest::qWait(500);
        title_ = QStringLiteral("Paste target %1").arg(QCoreApplication::applicationPid());
        target_.setProgram(TYPING_TARGET);
        target_.setArguments({title_, dir_.filePath("typed.txt")});
        target_.start();
        QVERIFY(target_.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(target_.canReadLine(), 10000);
        QCOMPARE(target_.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanupTestCase() {
        target_.write("quit\n");
        if (!target_.waitForFinished(5000)) target_.kill();
        wm_.terminate();
        if (!wm_.waitForFinished(5000)) wm_.kill();
    }

    void click_types_into_the_window_worked_in_before() {
        auto backend = platform::make_backend("xcb");
        QCOMPARE(backend->name(), std::string("x11"));
        AppFixture f;
        Json work = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                                  Json::array({make_snippet("Hello", HELLO.toStdString()),
                                               make_snippet("Mixed", MIXED.toStdString())}));
        Json secrets = make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                     Json::array({make_snippet("Pw", "s3cr3t ✓")}));
        f.write_config(QByteArray::fromStdString(
            Json{{"always_on_top", false}, {"categories", Json::array({work, secrets})}}.dump()));
        TavrelApp& app = f.start(true, false, backend.get());
        // Built-in Tickets and Emails come first; Work is the third tab.
        const int work_tab = 2;
        app.jump_to_tab(work_tab);

        // The target takes the focus again; the poll remembers it.
        const platform::WindowHandle target = backend->find_window_by_title(title_.toStdString());
        QVERIFY(target);
        QVERIFY(backend->restore_and_focus(target));
        QTRY_COMPARE_WITH_TIMEOUT(app.last_hwnd, target, 3000);

        BoardView* view = app.scroll_canvases[work_tab];
        QTRY_VERIFY(!view->snippet_button_rect(0).isEmpty());
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->snippet_button_rect(0).center());
        const qint64 run_ms = clock.elapsed();
        QCOMPARE(app.status_label->text(), QStringLiteral("Pasted into %1").arg(title_));
        QCOMPARE(read_back(HELLO), HELLO);
        qInfo("click to last key, %lld characters: %lld ms", static_cast<long long>(HELLO.toUcs4().size()),
              static_cast<long long>(run_ms));

        target_.write("clear\n");
        QTRY_VERIFY_WITH_TIMEOUT(target_.canReadLine(), 5000);
        target_.readLine();
        QVERIFY(backend->restore_and_focus(target));
        QTRY_COMPARE_WITH_TIMEOUT(app.last_hwnd, target, 3000);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->snippet_button_rect(1).center());
        QCOMPARE(read_back(MIXED), MIXED);

        // Copy only: another process reads the clipboard back.
        app.jump_to_tab(3);
        BoardView* creds = app.scroll_canvases[3];
        QTRY_VERIFY(!creds->snippet_button_rect(0).isEmpty());
        QTest::mouseClick(creds->viewport(), Qt::LeftButton, {}, creds->snippet_button_rect(0).center());
        QCOMPARE(app.status_label->text(), QStringLiteral("Copied to clipboard (cleared in 30 s)"));
        QProcess xclip;
        xclip.start("xclip", {"-o", "-selection", "clipboard"});
        QVERIFY(xclip.waitForStarted(5000));
        // Our event loop must keep running to answer the clipboard request.
        QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 5000);
        QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()), QString::fromUtf8("s3cr3t ✓"));
    }
};

QTEST_MAIN(TestPasteX11)
#include "test_paste_x11.moc"
