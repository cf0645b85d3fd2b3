// The summon key on a real X server: the passive grab fires for the real key events of XTest in
// every state of the lock keys, one held by another client is reported as taken, and a grab
// let go is free for others again. Runs under its own Xvfb.

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <memory>

#include "app/palette_commands.h"
#include "platform/hotkey.h"

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tavrel;
using namespace tavrel::platform;

namespace {

// Finds which of the eight modifier bits a key drives, by looking up its keycode in the server's
// modifier map, a table of 8 rows with max_keypermod slots each. Unused slots hold 0, so without
// the test on code a keysym that is on no key would match them. A key in row 4 (Mod2) gives 1 << 4
// = 0x10; one in no row gives 0.
unsigned int modifier_mask(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XModifierKeymap* map = XGetModifierMapping(d);
    unsigned int mask = 0;
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (code && map->modifiermap[m * map->max_keypermod + k] == code)
                mask = 1u << m;
    XFreeModifiermap(map);
    return mask;
}

// Keys go down in list order and up in reverse, so the modifiers must come first: they are then
// already held when the last key is pressed.
void press(Display* d, const std::vector<KeySym>& keys) {
    for (KeySym k : keys)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
    // Fake events wait in Xlib's output buffer; the sync sends them and returns once the server
    // has handled them.
    XSync(d, False);
}

// Presses counted by the grabber within ms.
int presses_within(HotkeyGrabber& g, int& count, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        g.dispatch();
        if (count > 0)
            return count;
        QThread::msleep(5);
    }
    return count;
}

}  // namespace

class TestX11Hotkey : public QObject {
    Q_OBJECT
    Display* d_ = nullptr;

  private slots:
    void initTestCase() {
        d_ = XOpenDisplay(nullptr);
        if (!d_)
            QSKIP("no X display");
    }
    void cleanupTestCase() {
        if (d_) {
            // Locks live in the server and would outlast this connection.
            XkbLockModifiers(d_, XkbUseCoreKbd, 0xFF, 0);
            XCloseDisplay(d_);
        }
    }

    void parses_combinations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("key");
        QTest::newRow("default") << "Ctrl+Alt+Space" << true << "Space";
        QTest::newRow("letter lower") << "Ctrl+Shift+k" << true << "K";
        QTest::newRow("function key") << "Meta+F12" << true << "F12";
        QTest::newRow("digit") << "Alt+1" << true << "1";
        QTest::newRow("no modifier") << "Space" << false << "";
        QTest::newRow("shift only") << "Shift+A" << false << "";
        QTest::newRow("two keys") << "Ctrl+A+B" << false << "";
        QTest::newRow("twice ctrl") << "Ctrl+Ctrl+A" << false << "";
        QTest::newRow("unknown key") << "Ctrl+Alt+Banana" << false << "";
        QTest::newRow("F25") << "Ctrl+F25" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("trailing plus") << "Ctrl+" << false << "";
    }
    // Validity is compared first; the key column of a refused row is never looked at.
    void parses_combinations() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, key);
        const auto parsed = parse_hotkey(text.toStdString());
        QCOMPARE(parsed.has_value(), valid);
        if (parsed)
            QCOMPARE(QString::fromStdString(parsed->key), key);
    }

    // X matches the modifier state exactly: the grab must fire with any lock key on.
    void fires_in_every_lock_state_data() {
        QTest::addColumn<QList<int>>("locks");
        QTest::newRow("no lock") << QList<int>{};
        QTest::newRow("Num Lock") << QList<int>{XK_Num_Lock};
        QTest::newRow("Caps Lock") << QList<int>{XK_Caps_Lock};
        QTest::newRow("Num and Caps Lock") << QList<int>{XK_Num_Lock, XK_Caps_Lock};
    }
    void fires_in_every_lock_state() {
        QFETCH(QList<int>, locks);
        auto grabber = make_hotkey_grabber("xcb");
        int count = 0;
        grabber->on_press = [&count](std::uint64_t time) {
            // A failed check leaves just the lambda, so a press with time 0 isn't counted and the
            // test sees 0 presses.
            QVERIFY(time != 0);
            ++count;
        };
        QCOMPARE(grabber->grab(*parse_hotkey("Ctrl+Alt+Space")), HotkeyGrabber::Grab::Ok);
        unsigned int mask = 0;
        // Caps Lock has the fixed LockMask (0x02), while Num Lock sits on whichever modifier the
        // server's map gives it. With Num Lock on Mod2, both together make 0x12.
        for (int sym : locks)
            mask |= sym == XK_Caps_Lock ? LockMask : modifier_mask(d_, sym);
        // Affecting all eight bits (0xFF) sets the locks to exactly mask and clears what an
        // earlier row left on.
        XkbLockModifiers(d_, XkbUseCoreKbd, 0xFF, mask);
        XSync(d_, False);
        XkbStateRec state{};
        XkbGetState(d_, XkbUseCoreKbd, &state);
        QCOMPARE(static_cast<unsigned int>(state.locked_mods), mask);
        press(d_, {XK_Control_L, XK_Alt_L, XK_space});
        const int seen = presses_within(*grabber, count, 2000);
        // Unlocked before the comparison, since a failing QCOMPARE returns at once and would leave
        // the locks on for later tests.
        XkbLockModifiers(d_, XkbUseCoreKbd, 0xFF, 0);
        XSync(d_, False);
        QCOMPARE(seen, 1);
        // Another key with the same modifiers is no summon.
        count = 0;
        press(d_, {XK_Control_L, XK_Alt_L, XK_x});
        QCOMPARE(presses_within(*grabber, count, 300), 0);
    }

    void a_key_another_client_holds_is_taken() {
        QProcess helper;
        helper.start(QStringLiteral(X11_HELPER),
                     {QStringLiteral("grabkey"), QStringLiteral("space")});
        QVERIFY(helper.waitForStarted(5000));
        QVERIFY(helper.waitForReadyRead(5000));
        // This line from the helper says its grab is in place; trying before it arrives would be a
        // race.
        QCOMPARE(helper.readLine().trimmed(), QByteArray("grabbed"));
        auto grabber = make_hotkey_grabber("xcb");
        const auto grab = grabber->grab(*parse_hotkey("Ctrl+Alt+Space"));
        QCOMPARE(grab, HotkeyGrabber::Grab::Taken);
        QCOMPARE(hotkey_problem(grab, QStringLiteral("Ctrl+Alt+Space")),
                 QStringLiteral("Ctrl+Alt+Space is taken by another program; pick another in "
                                "More \u2192 Palette Hotkey\u2026"));
        // Nothing of the failed grab stays behind: another combination is still free.
        QCOMPARE(grabber->grab(*parse_hotkey("Ctrl+Alt+F9")), HotkeyGrabber::Grab::Ok);
        // End of input is the helper's cue to exit.
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(5000));
    }

    // X refuses a passive grab over another client's, not over one's own, so the two grabbers must
    // act as separate clients within this process.
    void a_released_key_is_free_again() {
        auto first = make_hotkey_grabber("xcb");
        auto second = make_hotkey_grabber("xcb");
        const Hotkey key = *parse_hotkey("Ctrl+Alt+Space");
        QCOMPARE(first->grab(key), HotkeyGrabber::Grab::Ok);
        QCOMPARE(second->grab(key), HotkeyGrabber::Grab::Taken);
        first.reset();  // at exit
        // The same object that was refused above tries again, so a failed grab must leave it
        // usable.
        QCOMPARE(second->grab(key), HotkeyGrabber::Grab::Ok);
    }

    // An unsupported system still gets a grabber object; the refusal comes from grab().
    void wayland_and_other_systems_say_unsupported() {
        auto grabber = make_hotkey_grabber("wayland");
        QCOMPARE(grabber->grab(*parse_hotkey("Ctrl+Alt+Space")), HotkeyGrabber::Grab::Unsupported);
        QVERIFY(hotkey_problem(HotkeyGrabber::Grab::Unsupported, {}).contains("tavrel --palette"));
    }
};

QTEST_GUILESS_MAIN(TestX11Hotkey)
#include "test_x11_hotkey.moc"
