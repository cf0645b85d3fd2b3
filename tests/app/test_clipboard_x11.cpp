// A copied credential on a real X server, read back by another program (xclip): there after the
// copy, gone once the clearing timer has fired, and left alone when the user copied something
// else in between.

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QtTest>

#include "app_fixture.h"
#include "model/vocabulary.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// What another program gets from the clipboard; the event loop keeps running meanwhile, since
// it is this process that answers while it owns the clipboard.
QString xclip_read() {
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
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
};

QTEST_MAIN(TestClipboardX11)
#include "test_clipboard_x11.moc"
