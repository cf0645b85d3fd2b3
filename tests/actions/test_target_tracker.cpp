// The target window on its own: a recording backend answers what is in front.

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "actions/target_tracker.h"
#include "support/recording_backend.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

constexpr RecordingBackend::Handle FOREIGN = 0x7000'0001;
constexpr RecordingBackend::Handle OURS = 0x6000'0001;

RecordingBackend::Handle handle(QWidget& w) {
    return static_cast<RecordingBackend::Handle>(w.winId());
}

}  // namespace

class TestTargetTracker : public QObject {
    Q_OBJECT
  private slots:
    void our_own_windows_never_become_the_target() {
        RecordingBackend backend;
        TargetTracker tracker(backend);
        tracker.set_own_window(OURS);
        backend.own.insert(OURS + 1);  // e.g. a native file chooser of this process
        QWidget box;                   // a Qt window the platform does not know about
        box.show();

        for (RecordingBackend::Handle h : {OURS, OURS + 1, handle(box)}) {
            backend.foreground = h;
            tracker.track();
            QCOMPARE(tracker.target(), 0u);
        }
        backend.foreground = FOREIGN;
        tracker.track();
        QCOMPARE(tracker.target(), FOREIGN);
        // Turning to our own windows, or to none, keeps the remembered target.
        for (RecordingBackend::Handle h :
             {OURS, OURS + 1, handle(box), RecordingBackend::Handle{0}}) {
            backend.foreground = h;
            tracker.track();
            QCOMPARE(tracker.target(), FOREIGN);
        }
        // Another copy of the program is another program here; the paste refuses it later.
        backend.program_copies.insert(FOREIGN + 1);
        backend.foreground = FOREIGN + 1;
        tracker.track();
        QCOMPARE(tracker.target(), FOREIGN + 1);

        tracker.forget();
        QCOMPARE(tracker.target(), 0u);
        QVERIFY(tracker.is_program_window(handle(box)));
        QVERIFY(!tracker.is_program_window(FOREIGN));
    }

    void our_windows_are_marked_for_other_copies() {
        RecordingBackend backend;
        QWidget before;
        before.show();
        TargetTracker tracker(backend);
        tracker.set_own_window(OURS);
        QWidget after;  // made later: marked once its native window exists
        after.show();
        for (RecordingBackend::Handle h : {handle(before), OURS, handle(after)})
            QVERIFY2(std::count(backend.marked.begin(), backend.marked.end(), h) == 1,
                     qPrintable(QString::number(h, 16)));
    }

    void poll_rearms_itself_also_after_a_failure() {
        RecordingBackend backend;
        TargetTracker tracker(backend);
        backend.foreground_throws = true;
        tracker.track();
        QVERIFY(tracker.poll_timer()->isActive());
        QCOMPARE(tracker.poll_timer()->interval(), TARGET_POLL_MS);
        backend.foreground_throws = false;
        backend.foreground = FOREIGN;
        tracker.track();
        QCOMPARE(tracker.target(), FOREIGN);
        QVERIFY(tracker.poll_timer()->isActive());
        QCOMPARE(tracker.poll_timer()->interval(), TARGET_POLL_MS);
        tracker.stop();
        QVERIFY(!tracker.poll_timer()->isActive());
    }

    void notices_replace_the_fast_poll() {
        RecordingBackend backend;
        backend.offers_foreground_notices = true;
        {
            // Our window in front, as when the user clicks the board.
            QWidget ours;
            ours.show();
            ours.activateWindow();
            QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
            TargetTracker tracker(backend);
            tracker.track();
            QVERIFY(bool(backend.foreground_notify));
            // Nothing to double-check while ours is in front: an idle board does not wake.
            QVERIFY(!tracker.poll_timer()->isActive());
            // A notice is looked at right away.
            backend.foreground = FOREIGN;
            backend.foreground_notify();
            QCOMPARE(tracker.target(), FOREIGN);
            QVERIFY(!tracker.poll_timer()->isActive());
            // Another program in front ends our active state: a look at once, then only the
            // slow double-check of what no notice told.
            const int before = backend.foreground_calls;
            backend.foreground = FOREIGN + 1;
            emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            QCOMPARE(backend.foreground_calls, before + 1);
            QCOMPARE(tracker.target(), FOREIGN + 1);
            QVERIFY(tracker.poll_timer()->isActive());
            QCOMPARE(tracker.poll_timer()->interval(), TARGET_WATCH_MS);
        }
        // Gone, it has ended the notices: the backend may go away now.
        QVERIFY(!backend.foreground_notify);
    }
};

QTEST_MAIN(TestTargetTracker)
#include "test_target_tracker.moc"
