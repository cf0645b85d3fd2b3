// One typing run on its own: a recording backend, the tracker that names the target, and
// scripted dialogs. What was typed, into which window, and what the run said.

#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <algorithm>

#include "actions/actions_rules.h"
#include "actions/auto_paster.h"
#include "actions/target_tracker.h"
#include "model/text_rules.h"
#include "support/recording_backend.h"
#include "support/scripted_dialogs.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

constexpr RecordingBackend::Handle TARGET = 0x7000'0001;
const QString NOTHING_TYPED =
    QStringLiteral("Nothing typed: the target window is gone or could not be brought to the front");

struct Run {
    RecordingBackend backend;
    ScriptedDialogs dialogs;
    QWidget owner;
    // Whether a modifier is down as our window sees it; released at that many looks (0: never).
    bool modifiers_down = false;
    int release_at_look = 0;
    int modifier_looks = 0;
    TargetTracker tracker{backend};
    AutoPaster paster{backend, tracker, [this] {
                          if (++modifier_looks == release_at_look)
                              modifiers_down = false;
                          return modifiers_down;
                      }};
    // "started", "ended" and the outcome, in order.
    QStringList said;

    explicit Run(std::optional<std::string> title = "Notes") {
        if (title)
            backend.titles[TARGET] = *title;
        backend.foreground = TARGET;
        tracker.track();
        backend.foreground = 0;
        QObject::connect(&paster, &AutoPaster::typing_started, [this] { said << "started"; });
        QObject::connect(&paster, &AutoPaster::typing_ended, [this] { said << "ended"; });
        QObject::connect(&paster, &AutoPaster::finished, [this](const QString& s) {
            said << s;
            poll_active_at_end = tracker.poll_timer()->isActive();
            poll_interval_at_end = tracker.poll_timer()->interval();
        });
    }
    // The tracker's poll as the run ended.
    bool poll_active_at_end = false;
    int poll_interval_at_end = -1;
    std::u32string typed() const {
        std::u32string all;
        for (const auto& t : backend.typed)
            all += t.text;
        return all;
    }
    // Runs and waits for the run's end: the keys go out from the event loop.
    void run(const std::string& text) {
        const qsizetype before = said.size();
        paster.run(text, dialogs, &owner);
        QTRY_VERIFY_WITH_TIMEOUT(said.size() > before && !said.last().startsWith("started") &&
                                     said.last() != QStringLiteral("ended"),
                                 10000);
    }
};

}  // namespace

class TestAutoPaster : public QObject {
    Q_OBJECT
  private slots:
    void refusals_before_any_key_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("forgets");  // the target is dropped
        QTest::newRow("typing unavailable") << "unavailable"
                                            << "no virtual keyboard" << false;
        QTest::newRow("no target")
            << "no target"
            << "Click into the window you want to type into, then click the snippet" << false;
        QTest::newRow("title unreadable (gone)") << "gone" << NOTHING_TYPED << true;
        QTest::newRow("our own window") << "own" << NOTHING_TYPED << true;
        QTest::newRow("another copy")
            << "copy"
            << "Nothing typed: the target is another Tavrel window" << false;
        QTest::newRow("terminal by title") << "title"
                                           << "Paste blocked for safety" << false;
        QTest::newRow("terminal by class") << "class"
                                           << "Paste blocked for safety" << false;
        QTest::newRow("higher rights")
            << "rights" << QString::fromUtf8(platform::ELEVATED_TARGET_MESSAGE) << false;
        QTest::newRow("long text declined") << "long"
                                            << "Paste cancelled" << false;
    }
    void refusals_before_any_key() {
        QFETCH(QString, setup);
        QFETCH(QString, status);
        QFETCH(bool, forgets);
        Run r(setup == "gone" ? std::nullopt : std::optional<std::string>("Notes"));
        std::string text = "hello";
        if (setup == "unavailable")
            r.backend.unavailable_reason = "no virtual keyboard";
        if (setup == "no target")
            r.tracker.forget();
        if (setup == "own")
            r.backend.own.insert(TARGET);  // became ours after it was taken (a reused id)
        if (setup == "copy")
            r.backend.program_copies.insert(TARGET);
        if (setup == "title")
            r.backend.titles[TARGET] = "Windows PowerShell";
        if (setup == "class")
            r.backend.classes[TARGET] = {"xterm"};
        if (setup == "rights")
            r.backend.higher_rights.insert(TARGET);
        if (setup == "long")
            text = std::string(PASTE_CONFIRM_THRESHOLD + 1, 'x');
        const bool had_target = r.tracker.target() != 0;
        r.run(text);
        QCOMPARE(r.said, QStringList{status});
        QVERIFY(r.backend.typed.empty());
        QVERIFY(r.backend.restored.empty());
        QCOMPARE(r.tracker.target() == 0, forgets || !had_target);
        if (setup == "title" || setup == "class")
            QCOMPARE(r.dialogs.titles(), QStringList{"Paste Blocked"});
        if (setup == "long")
            QCOMPARE(r.dialogs.calls[0].text, QStringLiteral("Paste %1 characters into:\n\nNotes?")
                                                  .arg(PASTE_CONFIRM_THRESHOLD + 1));
    }

    void typed_exactly_into_the_target() {
        Run r;
        // At the threshold no question is asked; past it, a yes lets it through.
        for (const std::size_t n : {PASTE_CONFIRM_THRESHOLD, PASTE_CONFIRM_THRESHOLD + 1}) {
            r.said.clear();
            r.backend.typed.clear();
            r.dialogs.yes_no_answers = {true};
            const std::string text = "é\tx\n" + std::string(n - 4, 'a');
            r.run(text);
            QCOMPARE(r.said, (QStringList{"started", "ended", "Pasted into Notes"}));
            QCOMPARE(r.backend.typed.size(), size_t(1));
            QCOMPARE(r.backend.typed[0].target, TARGET);
            QCOMPARE(r.backend.typed[0].focused, TARGET);
            // Paced: never two keys closer than the interval.
            for (std::size_t k = 1; k < r.backend.key_times.size(); ++k)
                QVERIFY(r.backend.key_times[k] - r.backend.key_times[k - 1] >=
                        TYPING_INTERVAL - std::chrono::microseconds(500));
            r.backend.key_times.clear();
            QCOMPARE(r.typed().size(), n);
            QCOMPARE(r.typed().substr(0, 4), std::u32string(U"é\tx\n"));
            QCOMPARE(r.dialogs.calls.size(), n > PASTE_CONFIRM_THRESHOLD ? size_t(1) : size_t(0));
            r.dialogs.calls.clear();
        }
        QCOMPARE(r.backend.restored, (std::vector<RecordingBackend::Handle>{TARGET, TARGET}));
    }

    void run_stopped_by_the_focus_data() {
        QTest::addColumn<int>("moves_after");  // -1: another window had the focus from the start
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("forgets");
        QTest::newRow("after three keys")
            << 3 << "Typing stopped: the focus moved to another window after 3 of 5 characters"
            << "abc" << false;
        QTest::newRow("before the first key") << 0 << NOTHING_TYPED << "" << true;
        QTest::newRow("never came forward") << -1 << NOTHING_TYPED << "" << true;
    }
    void run_stopped_by_the_focus() {
        QFETCH(int, moves_after);
        QFETCH(QString, status);
        QFETCH(QString, typed);
        QFETCH(bool, forgets);
        Run r;
        if (moves_after < 0)
            r.backend.restore_fails = true;
        else
            r.backend.focus_moves_after = std::size_t(moves_after);
        r.run("abcde");
        // Our window goes back on top whatever happened once it had left it.
        QCOMPARE(r.said, (QStringList{"started", "ended", status}));
        QCOMPARE(QString::fromStdU32String(r.typed()), typed);
        QCOMPARE(r.tracker.target() == 0, forgets);
        // The tracker looks again right away.
        QVERIFY(r.poll_active_at_end);
        QCOMPARE(r.poll_interval_at_end, 0);
    }

    void backend_failures_are_reported_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("status");
        QTest::newRow("typing error") << "error"
                                      << "Paste error: lost display";
        QTest::newRow("modifiers held in the backend")
            << "held"
            << "Release Alt/Ctrl/Shift/Super, then run the snippet again";
    }
    void backend_failures_are_reported() {
        QFETCH(QString, failure);
        QFETCH(QString, status);
        Run r;
        if (failure == "error")
            r.backend.typing_error = "lost display";
        else
            r.backend.modifiers_held = true;
        r.run("abc");
        QCOMPARE(r.said, (QStringList{"started", "ended", status}));
    }

    void held_modifiers_are_waited_for_where_the_backend_cannot_see_them() {
        Run r;
        r.backend.sees_modifiers = false;
        // Released after a few looks: typed as usual.
        r.modifiers_down = true;
        r.release_at_look = 3;
        r.run("abc");
        QCOMPARE(r.said, (QStringList{"started", "ended", "Pasted into Notes"}));
        QCOMPARE(r.modifier_looks, 3);
        QCOMPARE(r.typed(), std::u32string(U"abc"));

        // Still held after the bounded wait: refused before the target is brought forward.
        r.said.clear();
        r.backend.typed.clear();
        r.backend.restored.clear();
        r.modifiers_down = true;
        r.release_at_look = 0;
        r.run("abc");
        QCOMPARE(r.said, QStringList{"Release Alt/Ctrl/Shift/Super, then run the snippet again"});
        QVERIFY(r.backend.restored.empty());
        QVERIFY(r.backend.typed.empty());

        // A backend that sees them itself is not second-guessed.
        r.said.clear();
        r.backend.sees_modifiers = true;
        const int looks = r.modifier_looks;
        r.run("abc");
        QCOMPARE(r.said.last(), QStringLiteral("Pasted into Notes"));
        QCOMPARE(r.modifier_looks, looks);
    }

    // The keys go out from the event loop: the status line hears how far the run got, timers
    // fire between the keys, a second run is refused, and a stop sends no key more.
    void progress_is_told_in_typed_characters() {
        Run r;
        QStringList progress;
        QObject::connect(&r.paster, &AutoPaster::progress,
                         [&](const QString& s) { progress << s; });
        // "\r\n" is one key, the emoji one character: 6 as the user counts them.
        r.run("ab\r\ncd\xF0\x9F\x98\x80");
        QCOMPARE(r.said.last(), QStringLiteral("Pasted into Notes"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(),
                 QString::fromUtf8("Typing 0 of 6 \xE2\x80\x94 move the pointer into a screen "
                                   "corner to stop"));
        QCOMPARE(AutoPaster::progress_status(3, 6),
                 QString::fromUtf8("Typing 3 of 6 \xE2\x80\x94 move the pointer into a screen "
                                   "corner to stop"));
    }

    void timers_fire_and_a_second_run_is_refused_while_one_types() {
        Run r;
        const std::string text(60, 'a');  // 60 keys, 5 ms apart: about 0.3 s
        QTimer tick;
        std::vector<std::size_t> keys_at_tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            keys_at_tick.push_back(r.backend.typed.empty() ? 0 : r.backend.typed[0].text.size());
        });
        tick.start(10);
        r.paster.run(text, r.dialogs, &r.owner);
        QVERIFY(r.paster.is_running());
        // Asked for again at once, and again once keys are going out.
        r.paster.run("zzz", r.dialogs, &r.owner);
        QTRY_VERIFY(!r.backend.typed.empty() && r.backend.typed[0].text.size() >= 10);
        r.paster.run("zzz", r.dialogs, &r.owner);
        QCOMPARE(r.said, (QStringList{"started", AutoPaster::still_typing_status(),
                                      AutoPaster::still_typing_status()}));
        QTRY_COMPARE_WITH_TIMEOUT(r.said.last(), QStringLiteral("Pasted into Notes"), 10000);
        QVERIFY(!r.paster.is_running());
        QCOMPARE(r.backend.typed.size(), size_t(1));
        QCOMPARE(r.typed(), to_u32(text));
        QCOMPARE(r.backend.restored.size(), size_t(1));
        // The timer fired between keys.
        QVERIFY(std::any_of(keys_at_tick.begin(), keys_at_tick.end(),
                            [&](std::size_t n) { return n > 0 && n < text.size(); }));
        // Once over, the next run goes through.
        r.run("zzz");
        QCOMPARE(r.said.last(), QStringLiteral("Pasted into Notes"));
        QCOMPARE(r.backend.typed.size(), size_t(2));
    }

    void a_stop_ends_the_run_at_once() {
        Run r;
        r.paster.run(std::string(200, 'a'), r.dialogs, &r.owner);
        QTRY_VERIFY(!r.backend.typed.empty() && r.backend.typed[0].text.size() >= 5);
        QCOMPARE(r.backend.sessions_open, 1);
        r.paster.stop();
        const std::size_t sent = r.backend.typed[0].text.size();
        QVERIFY(sent < 200);
        QCOMPARE(r.backend.sessions_open, 0);  // what it borrowed is given back
        QCOMPARE(r.said, (QStringList{"started", "ended",
                                      QStringLiteral("Typing stopped: Tavrel is closing after %1 "
                                                     "of 200 characters")
                                          .arg(sent)}));
        QTest::qWait(50);
        QCOMPARE(r.backend.typed[0].text.size(), sent);
        QVERIFY(!r.paster.is_running());
        // In the pause before the first key: nothing typed at all.
        r.said.clear();
        r.backend.typed.clear();
        r.paster.run("abc", r.dialogs, &r.owner);
        r.paster.stop();
        QCOMPARE(r.said, (QStringList{"started", "ended", "Nothing typed: Tavrel is closing"}));
        QTest::qWait(120);
        QVERIFY(r.backend.typed.empty());
        r.paster.stop();  // nothing under way: nothing said
        QCOMPARE(r.said.size(), 3);
    }
};

QTEST_MAIN(TestAutoPaster)
#include "test_auto_paster.moc"
