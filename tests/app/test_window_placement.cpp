// The window's placement on its own: a plain widget and the stored settings it places by.

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QtTest>

#include "model/document.h"
#include "views/screen_fit.h"
#include "views/snippet_editor.h"
#include "views/window_placement.h"

using namespace tavrel;

// Checks how window geometry stored in device pixels becomes a place on screen in logical pixels,
// and how it is written back. The first two tests are tables over plain arithmetic: the unit
// conversion, then the fitting of a stored rectangle into a list of screens. Others tie a
// Document, which holds the settings, to a WindowPlacement that applies them to a real widget and
// captures them from it. Two more cover dialogs fitted by an event filter and the snippet editor
// at its smallest size. Shown windows are checked only after they are exposed, because the window
// system places them asynchronously.
Q_DECLARE_METATYPE(QList<ScreenArea>)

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
        // Results are rounded to whole pixels: 101 * 1.5 = 151.5 gives 152, and 101 / 1.5 = 67.33
        // gives 67. On the way back 152 / 1.5 = 101.33 gives 101, so rounding does not break the
        // round trip.
        QTest::newRow("150 %, rounded") << 101 << 1.5 << 0 << 152 << 67;
        // Only the distance from the screen's corner is scaled. 2020 lies 100 past 1920, so it
        // becomes 1920 + 200 = 2120 in device pixels and 1920 + 50 = 1970 in logical ones.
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

    // Where a stored geometry (device pixels) lands: screen sizes x scales x stored places.
    // The screen has a 30 px panel at the bottom; the frame adds 4 px around and a 24 px title.
    void stored_geometry_is_fitted_into_its_screen_data() {
        // QTest can carry this column only because QList<ScreenArea> is declared as a metatype at
        // the top.
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");  // logical frame position and client size
        // Builds a single screen at the origin from its device size, so w and h are divided by dpr
        // first: 1280x720 at 1.5 becomes 853x480. The panel's 30 px are logical and come off
        // afterwards, which leaves 450 px of usable height.
        auto row = [](const char* name, int w, int h, qreal dpr, QRect stored, QSize minimum,
                      QRect expected) {
            const QRect logical(0, 0, qRound(w / dpr), qRound(h / dpr));
            const ScreenArea screen{logical, logical.adjusted(0, 0, 0, -30), dpr};
            QTest::newRow(name) << QList<ScreenArea>{screen} << stored << minimum << expected;
        };
        row("1280x720 at 100 %, fits", 1280, 720, 1.0, QRect(151, 77, 601, 377), QSize(300, 200),
            QRect(151, 77, 601, 377));
        // The whole frame has to fit, not just the client area. A 500x300 client has a 508x328
        // frame, so the furthest corner is 1280 - 508 = 772 and 690 - 328 = 362.
        row("1280x720 at 100 %, off the right and bottom edges", 1280, 720, 1.0,
            QRect(1080, 570, 500, 300), QSize(300, 200), QRect(772, 362, 500, 300));
        // The client is cut to the usable area less the frame: 1280 - 8 = 1272 wide and 690 - 28 =
        // 662 high.
        row("1280x720 at 100 %, larger than the screen", 1280, 720, 1.0, QRect(0, 0, 1680, 1120),
            QSize(300, 200), QRect(0, 0, 1272, 662));
        row("1280x720 at 100 %, negative origin", 1280, 720, 1.0, QRect(-300, -200, 500, 300),
            QSize(300, 200), QRect(0, 0, 500, 300));
        row("1280x720 at 100 %, on a screen that is gone", 1280, 720, 1.0,
            QRect(1780, 100, 500, 300), QSize(300, 200), QRect(772, 100, 500, 300));
        // The minimum changes nothing here, since the fitted width of 1272 is still above 700.
        row("1280x720 at 100 %, minimum wider than the screen", 1280, 720, 1.0,
            QRect(0, 0, 1680, 1120), QSize(700, 200), QRect(0, 0, 1272, 662));
        row("1280x720 at 150 %, fits", 1280, 720, 1.5, QRect(151, 77, 601, 377), QSize(300, 200),
            QRect(101, 51, 401, 251));
        // The stored numbers are scaled before they are fitted. 750x450 becomes 500x300 and the
        // corner (1080, 570) becomes (720, 380), which is then pulled back to 853 - 508 = 345 and
        // 450 - 328 = 122.
        row("1280x720 at 150 %, off the right and bottom edges", 1280, 720, 1.5,
            QRect(1080, 570, 750, 450), QSize(300, 200), QRect(345, 122, 500, 300));
        row("1280x720 at 150 %, larger than the screen", 1280, 720, 1.5, QRect(0, 0, 1680, 1120),
            QSize(300, 200), QRect(0, 0, 845, 422));
        row("1280x720 at 150 %, negative origin", 1280, 720, 1.5, QRect(-300, -200, 750, 450),
            QSize(300, 200), QRect(0, 0, 500, 300));
        row("1280x720 at 150 %, on a screen that is gone", 1280, 720, 1.5,
            QRect(1780, 100, 750, 450), QSize(300, 200), QRect(345, 67, 500, 300));
        row("1280x720 at 150 %, minimum wider than the screen", 1280, 720, 1.5,
            QRect(0, 0, 1680, 1120), QSize(700, 200), QRect(0, 0, 845, 422));
        // Halves round up: 151 / 2 = 75.5 gives 76 and 377 / 2 = 188.5 gives 189.
        row("1280x720 at 200 %, fits", 1280, 720, 2.0, QRect(151, 77, 601, 377), QSize(300, 200),
            QRect(76, 39, 301, 189));
        row("1280x720 at 200 %, off the right and bottom edges", 1280, 720, 2.0,
            QRect(1080, 570, 1000, 600), QSize(300, 200), QRect(132, 2, 500, 300));
        row("1280x720 at 200 %, larger than the screen", 1280, 720, 2.0, QRect(0, 0, 1680, 1120),
            QSize(300, 200), QRect(0, 0, 632, 302));
        row("1280x720 at 200 %, negative origin", 1280, 720, 2.0, QRect(-300, -200, 1000, 600),
            QSize(300, 200), QRect(0, 0, 500, 300));
        // Both coordinates move here. The stored y of 100 is 50 in logical pixels, but a 328 px
        // frame in 330 px of usable height cannot start lower than 2.
        row("1280x720 at 200 %, on a screen that is gone", 1280, 720, 2.0,
            QRect(1780, 100, 1000, 600), QSize(300, 200), QRect(132, 2, 500, 300));
        // The one row where the minimum wins. Only 640 - 8 = 632 px are free for the client, less
        // than the minimum of 700, so the width stays 700 and the window runs past the right edge
        // from x = 0. The height is still cut to 302.
        row("1280x720 at 200 %, minimum wider than the screen", 1280, 720, 2.0,
            QRect(0, 0, 1680, 1120), QSize(700, 200), QRect(0, 0, 700, 302));
        row("1920x1080 at 100 %, fits", 1920, 1080, 1.0, QRect(151, 77, 601, 377), QSize(300, 200),
            QRect(151, 77, 601, 377));
        row("1920x1080 at 100 %, off the right and bottom edges", 1920, 1080, 1.0,
            QRect(1720, 930, 500, 300), QSize(300, 200), QRect(1412, 722, 500, 300));
        row("1920x1080 at 100 %, larger than the screen", 1920, 1080, 1.0, QRect(0, 0, 2320, 1480),
            QSize(300, 200), QRect(0, 0, 1912, 1022));
        row("1920x1080 at 100 %, negative origin", 1920, 1080, 1.0, QRect(-300, -200, 500, 300),
            QSize(300, 200), QRect(0, 0, 500, 300));
        row("1920x1080 at 100 %, on a screen that is gone", 1920, 1080, 1.0,
            QRect(2420, 100, 500, 300), QSize(300, 200), QRect(1412, 100, 500, 300));
        row("1920x1080 at 100 %, minimum wider than the screen", 1920, 1080, 1.0,
            QRect(0, 0, 2320, 1480), QSize(700, 200), QRect(0, 0, 1912, 1022));
        row("1920x1080 at 150 %, fits", 1920, 1080, 1.5, QRect(151, 77, 601, 377), QSize(300, 200),
            QRect(101, 51, 401, 251));
        // 1920x1080 at 150 % is 1280x720 in logical pixels, so the fitted places match those of
        // the 1280x720 rows at 100 %.
        row("1920x1080 at 150 %, off the right and bottom edges", 1920, 1080, 1.5,
            QRect(1720, 930, 750, 450), QSize(300, 200), QRect(772, 362, 500, 300));
        row("1920x1080 at 150 %, larger than the screen", 1920, 1080, 1.5, QRect(0, 0, 2320, 1480),
            QSize(300, 200), QRect(0, 0, 1272, 662));
        row("1920x1080 at 150 %, negative origin", 1920, 1080, 1.5, QRect(-300, -200, 750, 450),
            QSize(300, 200), QRect(0, 0, 500, 300));
        row("1920x1080 at 150 %, on a screen that is gone", 1920, 1080, 1.5,
            QRect(2420, 100, 750, 450), QSize(300, 200), QRect(772, 67, 500, 300));
        row("1920x1080 at 150 %, minimum wider than the screen", 1920, 1080, 1.5,
            QRect(0, 0, 2320, 1480), QSize(700, 200), QRect(0, 0, 1272, 662));
        row("1920x1080 at 200 %, fits", 1920, 1080, 2.0, QRect(151, 77, 601, 377), QSize(300, 200),
            QRect(76, 39, 301, 189));
        row("1920x1080 at 200 %, off the right and bottom edges", 1920, 1080, 2.0,
            QRect(1720, 930, 1000, 600), QSize(300, 200), QRect(452, 182, 500, 300));
        row("1920x1080 at 200 %, larger than the screen", 1920, 1080, 2.0, QRect(0, 0, 2320, 1480),
            QSize(300, 200), QRect(0, 0, 952, 482));
        row("1920x1080 at 200 %, negative origin", 1920, 1080, 2.0, QRect(-300, -200, 1000, 600),
            QSize(300, 200), QRect(0, 0, 500, 300));
        // Unlike the same case on the smaller screen, y keeps its 50: the usable height is 540 -
        // 30 = 510, so the frame could start as low as 182. Only x is pulled back, to 960 - 508 =
        // 452.
        row("1920x1080 at 200 %, on a screen that is gone", 1920, 1080, 2.0,
            QRect(2420, 100, 1000, 600), QSize(300, 200), QRect(452, 50, 500, 300));
        row("1920x1080 at 200 %, minimum wider than the screen", 1920, 1080, 2.0,
            QRect(0, 0, 2320, 1480), QSize(700, 200), QRect(0, 0, 952, 482));

        // Two screens: the second (1280x720 at 200 %) right of the primary one (1920x1080).
        const ScreenArea primary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050), 1.0};
        // The rectangles are logical while the corner is the same in both units, so this screen
        // covers 1920 to 2560 in logical pixels but 1920 to 3200 in stored ones.
        const ScreenArea second{QRect(1920, 0, 640, 360), QRect(1920, 0, 640, 330), 2.0};
        // The scale comes from the screen the stored place lies on: x is 1920 + 100 / 2 = 1970, y
        // is 50, and 800x400 shrinks to 400x200.
        QTest::newRow("on the second screen, fits")
            << QList<ScreenArea>{primary, second} << QRect(2020, 100, 800, 400) << QSize(300, 200)
            << QRect(1970, 50, 400, 200);
        // 3300 is past the second screen's end at 3200, so no screen holds it. The primary screen
        // takes the window, although the second one is nearer: the size stays 800x400 at its scale
        // of 1, and x becomes 1920 - 808 = 1112.
        QTest::newRow("on a third screen that is gone")
            << QList<ScreenArea>{primary, second} << QRect(3300, 100, 800, 400) << QSize(300, 200)
            << QRect(1112, 100, 800, 400);
    }
    void stored_geometry_is_fitted_into_its_screen() {
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(QRect, stored);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        // The margins are left, top, right and bottom, so the title counts only at the top.
        // Together they take 8 px of width and 28 px of height.
        QCOMPARE(place_stored_geometry(stored, screens, QMargins(4, 24, 4, 4), minimum), expected);
    }

    // A real window: a stored place that fits is used as it is; one larger than the screen is
    // fitted, and the fitted place is stored only once the user moves the window.
    void a_window_larger_than_its_screen_is_fitted() {
        QWidget window;
        window.setMinimumSize(200, 150);
        Document state;
        WindowPlacement placement(state, &window);
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
        const auto device = [dpr](int v) { return WindowPlacement::to_device_px(v, dpr); };

        // The arguments are width, height, x, y, the reverse of QRect's order. The place lies 10
        // px inside the usable area.
        state.set_window_geometry(device(300), device(200), device(avail.x() + 10),
                                  device(avail.y() + 10));
        placement.apply_geometry_string();
        // pos() of a top-level window includes its frame while size() does not, which is the same
        // mix of frame position and client size that logical_geometry() returns.
        QCOMPARE(QRect(window.pos(), window.size()), placement.logical_geometry());

        // Too large by 300 and 200 logical pixels and also shifted from the corner, so both the
        // size and the position have to be corrected.
        const QRect too_big(device(avail.x() + 50), device(avail.y() + 40),
                            device(avail.width() + 300), device(avail.height() + 200));
        state.set_window_geometry(too_big.width(), too_big.height(), too_big.x(), too_big.y());
        placement.apply_geometry_string();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // As at start-up: placed before it is shown, and again once it has its frame.
        placement.apply_geometry_string();
        // Retried, because the window system may report the new frame some time after the call.
        QTRY_VERIFY(avail.contains(window.frameGeometry()));
        QCOMPARE(window.frameGeometry().topLeft(), avail.topLeft());

        // Saved as it was: the stored numbers still fit the screen they came from.
        placement.capture_current_geometry();
        // Capturing right after fitting must not replace the stored numbers with the fitted ones.
        // Otherwise one start on a small screen would lose the size the user chose for a large
        // one.
        QCOMPARE(
            QRect(state.window_x(), state.window_y(), state.window_width(), state.window_height()),
            too_big);
        window.move(window.pos() + QPoint(5, 5));
        // Waits until the move has arrived. Capturing earlier could still see the old position and
        // take the window for unmoved.
        QTRY_COMPARE(placement.window_frame_position(), avail.topLeft() + QPoint(5, 5));
        placement.capture_current_geometry();
        QCOMPARE(QPoint(state.window_x(), state.window_y()),
                 QPoint(device(avail.x() + 5), device(avail.y() + 5)));
    }

    // Dialogs are fitted into the screen as they are shown; one that places itself is not.
    void dialogs_are_fitted_as_they_are_shown() {
        ScreenFitter fitter;
        // Installed on the application, the filter sees the events of both dialogs below without
        // either knowing about it.
        qApp->installEventFilter(&fitter);
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QDialog big;
        big.setMinimumSize(200, 150);
        big.resize(avail.width() + 400, avail.height() + 300);
        big.move(avail.topLeft() + QPoint(40, 40));
        big.show();
        QVERIFY(QTest::qWaitForWindowExposed(&big));
        QTRY_VERIFY(avail.contains(big.frameGeometry()));

        QDialog own;
        // Set before show(), since the fitting happens as the dialog is shown.
        own.setProperty(ScreenFitter::OWN_PLACEMENT, true);
        own.resize(avail.width() + 400, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        // The next check is that nothing happens, which cannot be waited for. Pending events are
        // run first so that a fitting still in the queue would show up in the width.
        QCoreApplication::processEvents();
        QCOMPARE(own.width(), avail.width() + 400);
        qApp->removeEventFilter(&fitter);
    }

    // The editor at its smallest: Save and Cancel stay in view, the form scrolls.
    void editor_scrolls_and_keeps_its_buttons() {
        for (bool dark : {false, true}) {
            SnippetEditor ed(nullptr, dark, true);
            ed.show();
            QVERIFY(QTest::qWaitForWindowExposed(&ed));
            ed.resize(ed.minimumSize());
            QCoreApplication::processEvents();
            // The resize may take effect late, and the button checks mean something only at the
            // minimum size.
            QTRY_COMPARE(ed.size(), ed.minimumSize());
            for (const char* name : {"save_btn", "cancel_btn", "save_new_btn"}) {
                auto* b = ed.findChild<QPushButton*>(name);
                QVERIFY(b->isVisible());
                // The button's rectangle is translated into the editor's coordinates, because
                // isVisible() is also true for a widget that is clipped or lies outside its
                // window.
                QVERIFY(ed.rect().contains(QRect(b->mapTo(&ed, QPoint(0, 0)), b->size())));
            }
            auto* scroll = ed.findChild<QScrollArea*>("editor_scroll");
            QVERIFY(scroll);
            // A maximum above 0 means the form is taller than its viewport, so at this size it can
            // really be scrolled.
            QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        }
    }

    void size_lock_and_on_top_follow_the_settings() {
        Document state;
        QWidget window;
        WindowPlacement placement(state, &window);
        window.resize(600, 500);

        state.set_lock_window_size(true);
        placement.apply_size_lock();
        // Locking sets the minimum and the maximum to the current size, so the window must have
        // its size before the lock is applied.
        QCOMPARE(window.minimumSize(), QSize(600, 500));
        QCOMPARE(window.maximumSize(), QSize(600, 500));
        state.set_lock_window_size(false);
        placement.apply_size_lock();
        // Unlocking has to restore both limits. QWIDGETSIZE_MAX is Qt's value for no maximum.
        QCOMPARE(window.minimumSize(), QSize(MIN_WIDTH, MIN_HEIGHT));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

        state.set_always_on_top(true);
        placement.apply_topmost();
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Off the top for a moment (while typing) and back, on the same native window.
        const WId id = window.winId();
        // The argument overrides the setting without changing it: always_on_top stays true in the
        // document, and the call without an argument below brings the hint back from there.
        placement.apply_topmost(false);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        placement.apply_topmost();
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Changing flags through QWidget::setWindowFlags() hides the window and may recreate it.
        // The same id and the visible window show that the switch avoids both.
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
        // The widget was resized to 300x300 while hidden, yet the stored width is still 640.
        QCOMPARE(state.window_width(), 640);

        placement.apply_geometry_string();
        QCOMPARE(window.size(), QSize(640, 480));
        QCOMPARE(window.minimumSize(), QSize(640, 480));  // the size lock holds it
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Minimised or maximised: not where the user put the window.
        window.setWindowState(Qt::WindowMaximized);
        // The maximised state alone has to stop the capture. The stored place remains the one to
        // return to.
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
        // The full screen geometry, not the available one: the pin goes to the physical corner
        // even where a panel takes up space.
        const QRect screen = window.screen()->geometry();
        // The stored position is in device pixels, yet it can be compared directly because a
        // screen's corner is the same in both units. The size below has no such property and
        // matches at a scale of 100 %.
        QCOMPARE(QPoint(state.window_x(), state.window_y()), screen.topLeft());
        QCOMPARE(QSize(state.window_width(), state.window_height()), QSize(500, 400));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
