// One typing run on its own: a recording backend, the tracker that names the target, and
// scripted dialogs. What was typed, into which window, and what the run said.

#include <QWidget>
#include <QtTest>

#include "actions/actions_rules.h"
#include "actions/auto_paster.h"
#include "actions/target_tracker.h"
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
        QObject::connect(&paster, &AutoPaster::finished, [this](const QString& s) { said << s; });
    }
    std::u32string typed() const {
        std::u32string all;
        for (const auto& t : backend.typed)
            all += t.text;
        return all;
    }
    void run(const std::string& text) { paster.run(text, dialogs, &owner); }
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
            QCOMPARE(r.backend.typed[0].interval, TYPING_INTERVAL);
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
        QVERIFY(r.tracker.poll_timer()->isActive());
        QCOMPARE(r.tracker.poll_timer()->interval(), 0);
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
};

QTEST_MAIN(TestAutoPaster)
#include "test_auto_paster.moc"
