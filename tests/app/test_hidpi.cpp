// Window geometry under Qt's scaling: the stored numbers are device pixels (registered with
// QT_SCALE_FACTOR=2), Qt's widgets work in logical ones.
#include <QMenu>
#include <QScreen>
#include <QtTest>

#include "app_fixture.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

QByteArray config(int w, int h, int x, int y, const char* extra = "") {
    return QStringLiteral(R"({"categories": [], "window_width": %1, "window_height": %2,
                              "window_x": %3, "window_y": %4%5})")
        .arg(w)
        .arg(h)
        .arg(x)
        .arg(y)
        .arg(QString::fromUtf8(extra))
        .toUtf8();
}

QList<int> stored_geometry(const Json& saved) {
    return {saved["window_width"].get<int>(), saved["window_height"].get<int>(),
            saved["window_x"].get<int>(), saved["window_y"].get<int>()};
}

}  // namespace

class TestHidpi : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2")); }

    // A logical value survives the trip through device pixels at every scale, so a window
    // nobody moves keeps its numbers; a device value comes back within a device pixel.
    void pixel_conversion_round_trips_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("origin");
        for (qreal dpr : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0})
            for (int origin : {0, -1920, 1366})
                QTest::addRow("%g about %d", dpr, origin) << dpr << origin;
    }
    void pixel_conversion_round_trips() {
        QFETCH(qreal, dpr);
        QFETCH(int, origin);
        for (int v = -3000; v <= 5000; ++v) {
            const int logical = WindowPlacement::to_logical_px(v, dpr, origin);
            QVERIFY2(
                std::abs(WindowPlacement::to_device_px(logical, dpr, origin) - v) <= dpr / 2 + 0.5,
                qPrintable(QString::number(v)));
            QCOMPARE(WindowPlacement::to_logical_px(WindowPlacement::to_device_px(v, dpr, origin),
                                                    dpr, origin),
                     v);
        }
        QCOMPARE(WindowPlacement::to_device_px(origin, dpr, origin),
                 origin);  // a screen's corner stays
    }

    void stored_numbers_are_device_pixels() {
        AppFixture f;
        // Sizes above the narrowest the controls row allows with any font, inside the
        // 960 x 540 of the screen at 200 %.
        f.write_config(config(1800, 900, 20, 100));
        TavrelApp& app = f.start();
        QCOMPARE(app.window()->devicePixelRatio(), 2.0);
        QCOMPARE(app.window()->size(), QSize(900, 450));
        QCOMPARE(app.window()->pos(), QPoint(10, 50));
        QCOMPARE(stored_geometry(f.saved()), (QList<int>{1800, 900, 20, 100}));

        // Moved and resized by the user: stored in device pixels again.
        app.window()->move(31, 61);
        app.window()->resize(880, 440);
        QVERIFY(app.config_store().save());
        QCOMPARE(stored_geometry(f.saved()), (QList<int>{1760, 880, 62, 122}));
    }

    // The built-in window is the same size on every scale: a first start, and a file that
    // cannot be read, open it at 720 x 780 before scaling.
    void first_start_opens_the_builtin_size() {
        for (const bool unreadable : {false, true}) {
            AppFixture f;
            if (unreadable)
                f.write_config("{ not json");
            TavrelApp& app = f.start();
            // The built-in width, unless the controls row needs a wider window.
            const int width = std::max(DEFAULT_WIDTH, app.window()->minimumWidth());
            QCOMPARE(app.window()->size(), QSize(width, DEFAULT_HEIGHT));
            QCOMPARE(app.window()->pos(), QPoint(DEFAULT_X, DEFAULT_Y));
            // What is stored stays the built-in size: the window was not resized by the user.
            QCOMPARE(stored_geometry(f.saved()), (QList<int>{2 * DEFAULT_WIDTH, 2 * DEFAULT_HEIGHT,
                                                             2 * DEFAULT_X, 2 * DEFAULT_Y}));
        }
    }

    // An odd device number has no logical pixel at 200 %: a window nobody moved keeps it.
    void numbers_without_a_logical_pixel_do_not_drift() {
        AppFixture f;
        f.write_config(config(1801, 901, 21, 101));
        for (int start = 0; start < 3; ++start) {
            TavrelApp& app = f.start();
            QVERIFY(app.config_store().save());
            QCOMPARE(stored_geometry(f.saved()), (QList<int>{1801, 901, 21, 101}));
            f.app.reset();
        }
    }

    void size_lock_keeps_the_device_size() {
        AppFixture f;
        f.write_config(config(1600, 900, 200, 100, R"(, "lock_window_size": true)"));
        TavrelApp& app = f.start();
        QCOMPARE(app.window()->minimumSize(), QSize(800, 450));
        QCOMPARE(app.window()->maximumSize(), QSize(800, 450));
        app.move_to_corner("top_left", true);
        QCOMPARE(app.window()->size(), QSize(800, 450));
        QCOMPARE(stored_geometry(f.saved()), (QList<int>{1600, 900, 0, 0}));
    }

    // The corner is worked out in logical pixels, the gap below a bottom corner included, and
    // stored in device pixels.
    void corner_pin_stores_device_pixels() {
        AppFixture f;
        TavrelApp& app = f.start();
        const QRect s = app.window()->screen()->geometry();
        app.window()->setMinimumSize(100, 100);
        app.window()->resize(150, 100);
        app.move_to_corner("bottom_right", true);
        const QPoint logical(s.width() - 150, s.height() - 100 - 50);
        // On the screen the frame is kept whole too; the corner's place is what is stored.
        QCOMPARE(app.window()->pos(),
                 QPoint(s.width() - app.window()->frameGeometry().width(), logical.y()));
        QCOMPARE(stored_geometry(f.saved()),
                 (QList<int>{300, 200, 2 * logical.x(), 2 * logical.y()}));
    }
};

QTEST_MAIN(TestHidpi)
#include "test_hidpi.moc"
