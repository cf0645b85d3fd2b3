/*
 * Checks where the application puts its window when it is pinned to a screen corner, and how the
 * window hides to the system tray and comes back. One test calls the corner calculation directly;
 * the others start the application through a fixture, act on its menus or methods, and then read
 * the window, the status label or the saved configuration. The fixture's clock_calls counter
 * stands in for the number of saves, so tests note it before an action and compare it afterwards.
 * What start-up depends on, such as a stored configuration or held timers, has to be set up before
 * start() is called.
 */
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtTest>

#include "app_fixture.h"
#include "views/main_window.h"
#include "views/window_placement.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Matches by prefix because some entries carry their state in the text, such as a label followed
// by ": On". The first match in menu order wins and separators are passed over. The result is null
// when nothing matches, and callers that trigger it at once rely on the entry being there.
QAction* find_action(QMenu* menu, const QString& prefix) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->text().startsWith(prefix))
            return a;
    return nullptr;
}

// Takes the whole screen, not the part left free by panels, so the expected positions below are
// counted from the screen's real edges. The window must exist, so call it after start().
QRect screen_of(TavrelApp& app) {
    return app.window()->screen()->geometry();
}

// The extra text is put in just before the closing brace, so it must begin with a comma, as in `,
// "start_minimized": true`. The place 30, 40 is one no corner gives, which lets a test recognise
// that the stored position was kept.
QByteArray config_with(const char* extra) {
    return QByteArray(R"({"categories": [], "window_width": 500, "window_height": 450,
                        "window_x": 30, "window_y": 40)") +
           extra + "}";
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot it is named after. The names given to addColumn must match those in QFETCH, in type as
// well.
class TestPlacementTray : public QObject {
    Q_OBJECT
  private slots:
    void corner_position_data() {
        QTest::addColumn<QString>("corner");  // JSON text of the stored value
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("expected");
        const QRect hd(0, 0, 1920, 1080);
        const QSize w(720, 780);
        // The right edge gives x = 1920 - 720 = 1200. At the bottom 50 pixels stay free below the
        // window, so y = 1080 - 780 - 50 = 250. Top corners have no such gap.
        QTest::newRow("bottom right") << R"("bottom_right")" << hd << w << QPoint(1200, 250);
        QTest::newRow("top right") << R"("top_right")" << hd << w << QPoint(1200, 0);
        QTest::newRow("top left") << R"("top_left")" << hd << w << QPoint(0, 0);
        QTest::newRow("bottom left") << R"("bottom_left")" << hd << w << QPoint(0, 250);
        // A name that is not one of the four corners still pins, and falls back to the bottom
        // right.
        QTest::newRow("unknown name") << R"("middle")" << hd << w << QPoint(1200, 250);
        // The stored value need not be a string: the number 1 also counts as a pin and lands at
        // the bottom right.
        QTest::newRow("truthy number") << "1" << hd << w << QPoint(1200, 250);
        // Here y would be 900 - 900 - 50 = -50, which is raised to 0 so that the top of the window
        // stays reachable.
        QTest::newRow("as tall as the screen, bottom left")
            << R"("bottom_left")" << QRect(0, 0, 1600, 900) << QSize(720, 900) << QPoint(0, 0);
        // Only y is limited in this row; x is still 1600 - 720 = 880.
        QTest::newRow("as tall as the screen, bottom right")
            << R"("bottom_right")" << QRect(0, 0, 1600, 900) << QSize(720, 900) << QPoint(880, 0);
        // Both directions run over: 640 - 720 = -80 and 480 - 780 - 50 = -350. Each is raised to
        // 0, so the top left part of the window is what remains visible.
        QTest::newRow("taller and wider than the screen")
            << R"("bottom_right")" << QRect(0, 0, 640, 480) << QSize(720, 780) << QPoint(0, 0);
        // The screen's own origin is added to the result: 1920 + 1920 - 720 = 3120.
        QTest::newRow("second screen to the right")
            << R"("bottom_right")" << QRect(1920, 0, 1920, 1080) << w << QPoint(3120, 250);
        // A screen above the main one has negative coordinates. The lower limit must therefore be
        // the screen's own top, -1080; a plain limit of 0 would push the window onto the other
        // screen.
        QTest::newRow("second screen above, top left")
            << R"("top_left")" << QRect(0, -1080, 1920, 1080) << w << QPoint(0, -1080);
    }
    void corner_position() {
        QFETCH(QString, corner);
        QFETCH(QRect, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, expected);
        // The column holds JSON text, so a corner name needs its inner quotes to become a string,
        // while a bare 1 becomes a number.
        Json c = Json::parse(corner.toStdString());
        QCOMPARE(WindowPlacement::corner_position(c, screen, window), expected);
    }

    void pin_menu_places_saves_and_reports_data() {
        // The entry is the start of the menu text and the corner is the name expected in the file.
        // The two flags tell the test which screen edges to measure from.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("corner");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("top left") << "Top Left"
                                  << "top_left" << false << false;
        QTest::newRow("top right") << "Top Right"
                                   << "top_right" << true << false;
        QTest::newRow("bottom left") << "Bottom Left"
                                     << "bottom_left" << false << true;
        QTest::newRow("bottom right") << "Bottom Right"
                                      << "bottom_right" << true << true;
    }
    void pin_menu_places_saves_and_reports() {
        QFETCH(QString, entry);
        QFETCH(QString, corner);
        QFETCH(bool, right);
        QFETCH(bool, bottom);
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->resize(460, 420);
        // Read after start(), because start-up ends with a save of its own that must not be
        // counted here.
        const int saves = f.clock_calls;

        find_action(widget<QMenu>(app, "pin_menu"), entry)->trigger();

        // No narrower than the controls row needs, which may be wider than asked.
        const int width = app.window()->width();
        QVERIFY(width >= 460);
        // A window at a right corner is kept whole on the screen, its frame too.
        const int frame_width = app.window()->frameGeometry().width();
        const QRect s = screen_of(app);
        // On a 1920 by 1080 screen with a frame 460 wide, the bottom right corner gives x = 1920 -
        // 460 = 1460 and y = 1080 - 420 - 50 = 610. The width is the frame's, but the height is
        // that of the window without its frame. Nothing is limited to 0 here, so the screen must
        // be at least 470 high.
        const QPoint expected(s.x() + (right ? s.width() - frame_width : 0),
                              s.y() + (bottom ? s.height() - 420 - 50 : 0));
        QCOMPARE(app.window()->pos(), expected);
        QCOMPARE(app.window()->size(), QSize(width, 420));
        // Placing the window and storing the corner together make a single save.
        QCOMPARE(f.clock_calls, saves + 1);
        // The status shows the stored name with spaces, so bottom_right reads "Pinned to bottom
        // right". The name is copied first because replace() changes the string it is called on.
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Pinned to %1").arg(QString(corner).replace('_', ' ')));
        Json saved = f.saved();
        QCOMPARE(QString::fromStdString(saved["pin_corner"].get<std::string>()), corner);
        // The corner's place is what is stored; the frame's room is made only on the screen.
        QCOMPARE(saved["window_x"].get<int>(), s.x() + (right ? s.width() - width : 0));
        QCOMPARE(saved["window_y"].get<int>(), expected.y());
        QCOMPARE(saved["window_width"].get<int>(), width);
        QCOMPARE(saved["window_height"].get<int>(), 420);
    }

    // The stored column is pasted into the configuration as it stands, so each row carries valid
    // JSON, with quotes for a name and none for true.
    void startup_pin_places_without_saving_or_reporting_data() {
        QTest::addColumn<QByteArray>("stored");  // JSON text of pin_corner in the file
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("top right") << QByteArray(R"("top_right")") << true << false;
        QTest::newRow("bottom left") << QByteArray(R"("bottom_left")") << false << true;
        // Unknown but truthy: placed like bottom right and kept as it is.
        QTest::newRow("unknown name") << QByteArray(R"("centre")") << true << true;
        QTest::newRow("true") << QByteArray("true") << true << true;
    }
    void startup_pin_places_without_saving_or_reporting() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, right);
        QFETCH(bool, bottom);
        AppFixture f;
        // The configuration must be in place before start(), which reads the pin from it.
        f.write_config(config_with((", \"pin_corner\": " + stored).constData()));
        TavrelApp& app = f.start();
        const QRect s = screen_of(app);
        const int width = app.window()->width();  // 500, or what the controls row needs
        QVERIFY(width >= 500);
        const int frame_width = app.window()->frameGeometry().width();  // kept on the screen
        // The same sums as for the menu, with the stored height of 450. They are limited to 0
        // here, so the test also holds on a screen smaller than the window.
        const QPoint expected(s.x() + (right ? std::max(0, s.width() - frame_width) : 0),
                              s.y() + (bottom ? std::max(0, s.height() - 450 - 50) : 0));
        QCOMPARE(app.window()->pos(), expected);
        QCOMPARE(app.window()->size(), QSize(width, 450));
        QCOMPARE(f.clock_calls, 1);  // only the save that ends start-up
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        Json saved = f.saved();
        // Compared as JSON values, so true must stay a boolean and "centre" must stay "centre";
        // replacing either with the corner actually used would fail.
        QCOMPARE(saved["pin_corner"], Json::parse(stored.toStdString()));
        // The stored x leaves the frame out. With a width of 500 on a screen 1920 wide it is 1420,
        // even if the frame makes the visible window start further left.
        QCOMPARE(saved["window_x"].get<int>(),
                 s.x() + (right ? std::max(0, s.width() - width) : 0));

        // A later unsaved pin (as after a restore) neither saves nor reports either.
        app.set_status(QStringLiteral("Backup restored"));
        // The false argument is what keeps this move from saving and reporting. The status text
        // set just before would be overwritten by a report, so its survival proves there was none.
        app.move_to_corner("top_left", false);
        QCOMPARE(app.window()->pos(), s.topLeft());
        QCOMPARE(f.clock_calls, 1);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Backup restored"));
    }

    void a_window_taller_than_the_screen_stays_on_it() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QRect s = screen_of(app);
        // With this height the bottom corner would give y = -100 - 50 = -150 from the screen's
        // top, so the lower limit has to step in.
        app.window()->resize(460, s.height() + 100);
        // Passing true saves the move, which is what lets the file be checked below.
        app.move_to_corner("bottom_left", true);
        QCOMPARE(app.window()->pos(), QPoint(s.x(), s.y()));
        QCOMPARE(f.saved()["window_y"].get<int>(), s.y());
    }

    void clear_pin_leaves_the_window_and_the_next_start_keeps_it() {
        AppFixture f;
        {
            // The block ends this reference before the second start, so the code after it cannot
            // use the first application by mistake.
            TavrelApp& app = f.start();
            find_action(widget<QMenu>(app, "pin_menu"), "Bottom Right")->trigger();
            // Moves the window off its corner first. Otherwise a Clear Pin that wrongly placed the
            // window again could not be told from one that leaves it alone.
            app.window()->move(30, 40);
            const int saves = f.clock_calls;
            find_action(widget<QMenu>(app, "pin_menu"), "Clear Pin")->trigger();
            QCOMPARE(app.window()->pos(), QPoint(30, 40));
            QVERIFY(app.document().pin_corner().is_null());
            QCOMPARE(f.clock_calls, saves + 1);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Corner pin cleared"));
            QVERIFY(f.saved()["pin_corner"].is_null());
            app.exit_app();
        }
        // With the pin stored as null, the second start falls back to the saved position. A pin
        // still in force would have sent the window to the bottom right.
        TavrelApp& again = f.start();
        QCOMPARE(again.window()->pos(), QPoint(30, 40));
    }

    void locked_size_keeps_its_size_and_can_still_be_pinned() {
        AppFixture f;
        TavrelApp& app = f.start();
        app.window()->resize(500, 450);
        // 500, or what the controls row needs.
        const QSize size = app.window()->size();
        QVERIFY(size.width() >= 500);
        find_action(widget<QMenu>(app, "more_menu"), "Lock Window Size")->trigger();
        // The lock works by making the smallest and largest allowed size both equal to the current
        // size.
        QCOMPARE(app.window()->minimumSize(), size);
        QCOMPARE(app.window()->maximumSize(), size);
        app.move_to_corner("top_right", true);
        QCOMPARE(app.window()->size(), size);
        // QRect::right() is the last column inside the screen, one less than the edge. For a
        // screen 1920 wide starting at 0 it is 1919, so the 1 is added back before the frame's
        // width is taken off.
        QCOMPARE(app.window()->pos(),
                 QPoint(screen_of(app).right() + 1 - app.window()->frameGeometry().width(),
                        screen_of(app).y()));
        // The same entry toggles, so a second trigger unlocks.
        find_action(widget<QMenu>(app, "more_menu"), "Lock Window Size")->trigger();
        // The smallest width is the larger of 460 and what the window noted in its property. A
        // property of 520 would give 520; one that is not set reads as 0 and leaves 460.
        QCOMPARE(app.window()->minimumSize(),
                 QSize(std::max(460, app.window()->property(MIN_WIDTH_PROPERTY).toInt()), 420));
        QCOMPARE(app.window()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(app.window()->size(), size);
    }

    void toggles_flip_relabel_save_and_report_data() {
        // The key is the name of the stored boolean, and the label is the menu text without its ":
        // On" or ": Off".
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("status");
        QTest::newRow("always on top") << "Always On Top"
                                       << "always_on_top"
                                       << "Always-on-top updated";
        QTest::newRow("lock size") << "Lock Window Size"
                                   << "lock_window_size"
                                   << "Window size lock updated";
        QTest::newRow("start minimized") << "Start Minimized"
                                         << "start_minimized"
                                         << "Start minimized updated";
    }
    void toggles_flip_relabel_save_and_report() {
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, status);
        AppFixture f;
        TavrelApp& app = f.start();
        const std::string k = key.toStdString();
        // No configuration was written beforehand, so this is the default that the save at the end
        // of start-up put into the file.
        const bool before = f.saved()[k].get<bool>();
        // Two rounds flip the setting and flip it back, so both directions are tested whatever the
        // default is.
        for (bool now : {!before, before}) {
            const int saves = f.clock_calls;
            // The colon and space match either state's text. The entry is looked up afresh in each
            // round because its text has changed since the last one.
            find_action(widget<QMenu>(app, "more_menu"), label + ": ")->trigger();
            QCOMPARE(f.clock_calls, saves + 1);
            QCOMPARE(f.saved()[k].get<bool>(), now);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
            QVERIFY(find_action(widget<QMenu>(app, "more_menu"), label + (now ? ": On" : ": Off")));
            if (k == "always_on_top")
                QCOMPARE(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), now);
            if (k == "lock_window_size")
                QCOMPARE(app.window()->minimumSize() == app.window()->maximumSize(), now);
            QVERIFY(app.window()->isVisible());  // flag changes must not leave the window hidden
        }
    }

    void tray_image_is_drawn_to_the_pixel_data() {
        // The points come mostly in pairs, one on each side of an edge. Both ends count as inside:
        // the square covers 8 to 56 in both directions, and the first bar covers 18 to 46 across
        // and 18 to 24 down, which is 29 by 7 pixels.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("color");
        const QColor clear(0, 0, 0, 0), blue(70, 120, 200, 255), white(255, 255, 255, 255);
        QTest::newRow("image corner") << QPoint(0, 0) << clear;
        QTest::newRow("image far corner") << QPoint(63, 63) << clear;
        QTest::newRow("square's rounded corner") << QPoint(8, 8) << clear;
        QTest::newRow("square's far rounded corner") << QPoint(56, 56) << clear;
        QTest::newRow("square left edge") << QPoint(8, 32) << blue;
        QTest::newRow("square right edge") << QPoint(56, 32) << blue;
        QTest::newRow("right of square") << QPoint(57, 32) << clear;
        QTest::newRow("square top edge") << QPoint(32, 8) << blue;
        QTest::newRow("square bottom edge") << QPoint(32, 56) << blue;
        QTest::newRow("below square") << QPoint(32, 57) << clear;
        // Together with the clear point at 8, 8 this brackets the rounded corner: the curve must
        // pass between the two.
        QTest::newRow("square inside the curve") << QPoint(11, 11) << blue;
        QTest::newRow("bar 1 top left") << QPoint(18, 18) << white;
        QTest::newRow("bar 1 bottom right") << QPoint(46, 24) << white;
        QTest::newRow("left of bar 1") << QPoint(17, 18) << blue;
        QTest::newRow("above bar 1") << QPoint(18, 17) << blue;
        QTest::newRow("right of bar 1") << QPoint(47, 24) << blue;
        QTest::newRow("below bar 1") << QPoint(46, 25) << blue;
        QTest::newRow("bar 2 top left") << QPoint(18, 28) << white;
        QTest::newRow("bar 2 bottom right") << QPoint(46, 34) << white;
        QTest::newRow("above bar 2") << QPoint(18, 27) << blue;
        QTest::newRow("right of bar 2") << QPoint(47, 34) << blue;
        QTest::newRow("bar 3 top left") << QPoint(18, 38) << white;
        // The third bar is shorter than the others and ends at 38, not 46.
        QTest::newRow("bar 3 bottom right") << QPoint(38, 44) << white;
        QTest::newRow("right of bar 3") << QPoint(39, 44) << blue;
        QTest::newRow("below bar 3") << QPoint(38, 45) << blue;
        QTest::newRow("above bar 3") << QPoint(38, 37) << blue;
    }
    void tray_image_is_drawn_to_the_pixel() {
        QFETCH(QPoint, at);
        QFETCH(QColor, color);
        AppFixture f;
        // The second argument of start() tells whether a system tray is available.
        TavrelApp& app = f.start(true, true);
        QImage img = app.window()->tray()->image();
        QCOMPARE(img.size(), QSize(64, 64));
        QVERIFY(img.hasAlphaChannel());
        // Compares the packed 8-bit channels, alpha included, so a transparent pixel differs from
        // a black one.
        QCOMPARE(img.pixelColor(at).rgba(), color.rgba());
    }

    void no_tray_means_no_image_no_icon_and_a_normal_start() {
        AppFixture f;
        // Timers must be held before start(), so that a hide scheduled during start-up would be
        // recorded.
        f.hold_timers();
        f.write_config(config_with(R"(, "start_minimized": true)"));
        TavrelApp& app = f.start(true, false);
        QVERIFY(app.window()->tray()->image().isNull());
        QCOMPARE(f.held_delays(), QList<int>());  // no hiding on its way
        QVERIFY(app.window()->isVisible());
        // Without a tray this must do nothing, since a hidden window would have no icon to bring
        // it back.
        app.hide_to_tray();
        app.window()->tray()->ensure_icon();
        QVERIFY(app.window()->isVisible());
        QVERIFY(!app.window()->tray()->icon());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        QVERIFY(!find_action(widget<QMenu>(app, "more_menu"), "Hide to Tray"));
    }

    void start_minimized_with_tray_hides_after_showing() {
        AppFixture f;
        f.hold_timers();
        f.write_config(config_with(R"(, "start_minimized": true)"));
        // With false as the first argument start-up is left open, and finish_startup() ends it on
        // the next line.
        TavrelApp& app = f.start(false, true);
        f.finish_startup();
        QVERIFY(app.window()->isVisible());  // shown first, hidden 100 ms later
        QCOMPARE(f.held_delays(), QList<int>{100});
        // Runs the held timer by hand, so the test does not have to wait for it.
        f.fire_held(100);
        QVERIFY(!app.window()->isVisible());
        QVERIFY(app.window()->tray()->icon());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Hidden to tray"));
        QCOMPARE(f.saved()["window_x"].get<int>(), 30);  // the hidden window keeps its place
    }

    void hiding_twice_makes_one_icon_and_show_restores() {
        AppFixture f;
        TavrelApp& app = f.start(true, true);
        QVERIFY(!app.window()->tray()->icon());  // no icon before the first hide
        find_action(widget<QMenu>(app, "more_menu"), "Hide to Tray")->trigger();
        // The pointer is kept so that later checks can tell the same icon from a new one that
        // merely looks alike.
        QSystemTrayIcon* icon = app.window()->tray()->icon();
        QVERIFY(icon);
        app.hide_to_tray();
        QCOMPARE(app.window()->tray()->icon(), icon);
        QCOMPARE(app.window()->findChildren<QSystemTrayIcon*>().size(), 1);
        QVERIFY(!app.window()->isVisible());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Hidden to tray"));
        QCOMPARE(icon->objectName(), QStringLiteral("tavrel"));
        QCOMPARE(icon->toolTip(), QStringLiteral("Tavrel"));
        // Both images need the same format for the comparison, and a pixmap may turn into an image
        // of another one.
        QCOMPARE(icon->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_RGBA8888),
                 app.window()->tray()->image());
        QCOMPARE(menu_texts(icon->contextMenu()), (QStringList{"Show", "Exit"}));

        find_action(icon->contextMenu(), "Show")->trigger();
        QVERIFY(!app.window()->isVisible());  // posted, not run inside the menu
        // Keeps processing events until the posted call has shown the window.
        QTRY_VERIFY(app.window()->isVisible());
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Restored from tray"));
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(app.window()->tray()->icon(), icon);  // the icon stays while the window is shown

        // The window is already visible for the second Show, so visibility proves nothing. Setting
        // the status back first makes the new report the sign that the entry worked.
        app.set_status(QStringLiteral("Ready"));
        find_action(icon->contextMenu(), "Show")->trigger();
        QTRY_COMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Restored from tray"));
        QVERIFY(app.window()->isVisible());
    }

    void close_with_tray_hides_instead_of_exiting() {
        AppFixture f;
        TavrelApp& app = f.start(true, true);
        // Closing into the tray must not save, unlike the Exit entry, so the count is expected to
        // stay the same.
        const int saves = f.clock_calls;
        app.window()->close();
        QVERIFY(!app.window()->isVisible());
        QVERIFY(app.window()->tray()->icon());
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Hidden to tray"));
    }

    void tray_exit_saves_and_ends_the_event_loop() {
        AppFixture f;
        TavrelApp& app = f.start(true, true);
        app.window()->move(70, 80);
        app.hide_to_tray();
        // Read after hiding, so that only the save made by Exit is counted.
        const int saves = f.clock_calls;
        bool quit_by_timeout = false;
        // If Exit failed to end the event loop, exec() would not return. After five seconds this
        // timer quits instead and leaves a mark, which turns a hang into a failed check.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [&] {
            quit_by_timeout = true;
            QCoreApplication::quit();
        });
        guard.start(5000);
        // The entry is triggered from inside the running loop, because a quit requested before
        // exec() has no effect.
        QTimer::singleShot(0, &app, [&] {
            find_action(app.window()->tray()->icon()->contextMenu(), "Exit")->trigger();
        });
        QCoreApplication::exec();
        QVERIFY(!quit_by_timeout);
        QCOMPARE(f.clock_calls, saves + 1);
        QVERIFY(!app.window()->tray()->icon());
        // The place set before hiding is what gets saved, although the window is hidden at exit.
        QCOMPARE(f.saved()["window_x"].get<int>(), 70);
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc file has to be included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPlacementTray)
#include "test_placement_tray.moc"
