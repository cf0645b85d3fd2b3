// The window's placement on its own: a plain widget and the stored settings it places by.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include "model/document.h"
#include "views/window_placement.h"

using namespace tavrel;

class TestWindowPlacement : public QObject {
    Q_OBJECT
  private slots:
    void device_and_logical_pixels_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("origin");   // the screen's top-left corner, the same in both units
        QTest::addColumn<int>("device");   // value taken as logical
        QTest::addColumn<int>("logical");  // value taken as device pixels
        QTest::newRow("unscaled") << 437 << 1.0 << 0 << 437 << 437;
        QTest::newRow("200 %") << 100 << 2.0 << 0 << 200 << 50;
        QTest::newRow("150 %, rounded") << 101 << 1.5 << 0 << 152 << 67;
        QTest::newRow("second screen at 200 %") << 2020 << 2.0 << 1920 << 2120 << 1970;
        QTest::newRow("a screen's corner stays") << 1920 << 1.5 << 1920 << 1920 << 1920;
        QTest::newRow("left of the origin") << -100 << 2.0 << 0 << -200 << -50;
    }
    void device_and_logical_pixels() {
        QFETCH(int, value);
        QFETCH(qreal, dpr);
        QFETCH(int, origin);
        QFETCH(int, device);
        QFETCH(int, logical);
        QCOMPARE(WindowPlacement::to_device_px(value, dpr, origin), device);
        QCOMPARE(WindowPlacement::to_logical_px(value, dpr, origin), logical);
        // A logical number survives the way there and back.
        QCOMPARE(WindowPlacement::to_logical_px(device, dpr, origin), value);
    }

    void size_lock_and_on_top_follow_the_settings() {
        Document state;
        QWidget window;
        WindowPlacement placement(state, &window);
        window.resize(600, 500);

        state.set_lock_window_size(true);
        placement.apply_size_lock();
        QCOMPARE(window.minimumSize(), QSize(600, 500));
        QCOMPARE(window.maximumSize(), QSize(600, 500));
        state.set_lock_window_size(false);
        placement.apply_size_lock();
        QCOMPARE(window.minimumSize(), QSize(MIN_WIDTH, MIN_HEIGHT));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

        state.set_always_on_top(true);
        placement.apply_topmost();
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Off the top for a moment (while typing) and back, on the same native window.
        const WId id = window.winId();
        placement.apply_topmost(false);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        placement.apply_topmost();
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.winId(), id);
        QVERIFY(window.isVisible());
    }

    void stored_geometry_is_applied_and_captured() {
        Document state;
        state.set_window_geometry(640, 480, 120, 80);
        state.set_lock_window_size(true);
        QWidget window;
        WindowPlacement placement(state, &window);
        QCOMPARE(placement.logical_geometry(), QRect(120, 80, 640, 480));

        // Hidden: nothing is captured, so a hidden window keeps its stored place.
        window.resize(300, 300);
        placement.capture_current_geometry();
        QCOMPARE(state.window_width(), 640);

        placement.apply_geometry_string();
        QCOMPARE(window.size(), QSize(640, 480));
        QCOMPARE(window.minimumSize(), QSize(640, 480));  // the size lock holds it
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Minimised or maximised: not where the user put the window.
        window.setWindowState(Qt::WindowMaximized);
        placement.capture_current_geometry();
        QCOMPARE(
            QRect(state.window_x(), state.window_y(), state.window_width(), state.window_height()),
            QRect(120, 80, 640, 480));
    }

    // The corner's arithmetic has its table in test_placement_tray (corner_position); here the
    // pin is stored and the window placed by it.
    void pinned_to_a_corner_of_its_screen() {
        Document state;
        QWidget window;
        window.resize(500, 400);
        WindowPlacement placement(state, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(placement.move_to_corner(Json("top_left")));
        QCOMPARE(state.pin_corner(), Json("top_left"));
        const QRect screen = window.screen()->geometry();
        QCOMPARE(QPoint(state.window_x(), state.window_y()), screen.topLeft());
        QCOMPARE(QSize(state.window_width(), state.window_height()), QSize(500, 400));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
