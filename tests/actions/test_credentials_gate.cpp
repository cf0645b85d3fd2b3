// The credentials gate on its own: scripted dialogs, a steady clock stepped by hand, timers
// held until the test fires them, and the settings in plain variables.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

#include "actions/actions_rules.h"
#include "actions/credentials_gate.h"
#include "model/pin.h"
#include "model/vocabulary.h"
#include "support/scripted_dialogs.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const std::string CREDS(CREDENTIALS_NAME);
// Turned into nullopt by Gate::answer(), so a cancelled prompt stays distinct from an empty entry.
const QString CANCEL = QStringLiteral("<cancel>");
// Names costs far over the limits: never worked through.
const std::string DAMAGED =
    "$argon2id$v=19$m=4194304,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA";

// A CredentialsGate with everything it depends on replaced by members the test can read and set.
// Members are built in the order they are declared, so dialogs, pin, held and owner exist before
// the gate that uses them and outlive it. The callbacks capture this, so the object must stay
// where it was created.
struct Gate {
    ScriptedDialogs dialogs;
    std::string pin;
    bool unlock_on_start = false;
    // Moves only when a test adds to it, so waiting times come out exact to the millisecond.
    qint64 steady_ms = 5'000'000;
    // One timer the gate asked for. The QPointer turns null when the owner is destroyed, which is
    // how fire_held() knows that the timer went with it.
    struct Held {
        int ms;
        QPointer<QObject> owner;
        std::function<void()> fire;
    };
    std::vector<Held> held;
    QWidget owner;
    // The settings are four callbacks: read and write the PIN, then read and write the start-up
    // option. The gate keeps its results in the plain members above, where the tests look at them
    // directly.
    CredentialsGate gate{
        CredentialsSettings{[this] { return pin; }, [this](std::string v) { pin = std::move(v); },
                            [this] { return unlock_on_start; },
                            [this](bool on) { unlock_on_start = on; }},
        &dialogs,
        [this](int ms, QObject* o, std::function<void()> f) {
            // Nothing runs by itself: the callback is stored until a test calls fire_held() or
            // fires it by hand.
            held.push_back({ms, o, std::move(f)});
        },
        [this] { return steady_ms; }};
    // What the gate said: status texts, "lock" for a lock change, "stored:<n>|<status>".
    QStringList said;

    // The PIN is in place before the gate is constructed, whatever the gate may read at that
    // point.
    explicit Gate(const std::string& stored_pin = {}) : pin(stored_pin) {
        gate.set_owner(&owner);
        QObject::connect(&gate, &CredentialsGate::status, [this](const QString& s) { said << s; });
        QObject::connect(&gate, &CredentialsGate::lock_changed, [this] { said << "lock"; });
        QObject::connect(&gate, &CredentialsGate::stored,
                         [this](CredentialsGate::Stored what, const QString& s) {
                             // The number is the enum value. The tests expect 0 for a plain PIN
                             // renewed as a verifier, 1 for a changed PIN and 2 for the start-up
                             // option.
                             said << QStringLiteral("stored:%1|%2").arg(int(what)).arg(s);
                         });
    }
    // Entries are used up in order, one for each text prompt; message boxes take none.
    void answer(const QStringList& entries) {
        for (const QString& e : entries)
            dialogs.text_answers.push_back(e == CANCEL ? std::nullopt : std::optional<QString>(e));
    }
    // "kind|title|text" of every dialog; a prompt that is not masked or not owned is marked.
    QStringList calls(QWidget* expected_owner = nullptr) const {
        // Without an argument the dialogs must belong to the Gate's own widget. Pass another
        // widget when the call under test was given an owner of its own.
        QStringList out;
        for (const DialogCall& c : dialogs.calls) {
            out << QStringList({c.kind, c.title, c.text}).join('|');
            if (c.kind == "text" && !c.masked)
                out.last() += " (NOT MASKED)";
            if (c.owner != (expected_owner ? expected_owner : &owner))
                out.last() += " (WRONG OWNER)";
        }
        return out;
    }
    // Fires the timers of exactly this length and returns how many really ran. Those whose owner
    // is gone are dropped without being counted.
    int fire_held(int ms) {
        int n = 0;
        // Due timers are moved to a list of their own first. A callback may ask for a new timer,
        // and that would add to held while it was being walked through.
        std::vector<Held> due;
        for (auto it = held.begin(); it != held.end();)
            if (it->ms == ms) {
                due.push_back(std::move(*it));
                // erase() returns the element after the removed one, so the iterator must not be
                // advanced in this branch.
                it = held.erase(it);
            } else {
                ++it;
            }
        for (Held& h : due)
            if (h.owner) {
                h.fire();
                ++n;
            }
        return n;
    }
};

const QString UNLOCK = QStringLiteral("text|Unlock Credentials|Enter Credentials PIN:");
const QString WRONG = QStringLiteral("error|Incorrect PIN|The PIN you entered is incorrect.");

// The clipboard may hold no data or no text after it was cleared. Both come back as an empty
// string, which the tests compare with QString().
QString clipboard_text() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    return m && m->hasText() ? m->text() : QString();
}

}  // namespace

// Every test creates its own Gate, so attempts, waits and settings start afresh. Only the
// clipboard is shared.
class TestCredentialsGate : public QObject {
    Q_OBJECT
  private slots:
    void unlock_data() {
        QTest::addColumn<bool>("pin_set");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QStringList>("said");
        // The order of the messages is part of the expectation: without a PIN the lock change
        // comes before the status text, with a PIN it comes after.
        QTest::newRow("no PIN: open without a prompt")
            << false << "" << true << QStringList() << QStringList{"lock", "Credentials unlocked"};
        QTest::newRow("right PIN") << true << "1234" << true << QStringList{UNLOCK}
                                   << QStringList{"Credentials unlocked", "lock"};
        QTest::newRow("wrong PIN") << true << "9999" << false << QStringList{UNLOCK, WRONG}
                                   << QStringList{"Incorrect Credentials PIN"};
        QTest::newRow("cancelled") << true << CANCEL << false << QStringList{UNLOCK}
                                   << QStringList{"Credentials unlock cancelled"};
    }
    void unlock() {
        QFETCH(bool, pin_set);
        QFETCH(QString, entry);
        QFETCH(bool, opens);
        QFETCH(QStringList, dialogs);
        QFETCH(QStringList, said);
        Gate g(pin_set ? make_pin_verifier("1234") : "");
        g.answer({entry});
        QVERIFY(!g.gate.is_open());
        // The lock is closed in every row, yet texts are hidden only if a PIN is set.
        QCOMPARE(g.gate.texts_hidden(CREDS), pin_set);
        g.gate.toggle_lock();
        QCOMPARE(g.gate.is_open(), opens);
        QCOMPARE(g.calls(), dialogs);
        QCOMPARE(g.said, said);
        // Open, nothing is hidden or guarded; closed again by the same button.
        if (opens) {
            QVERIFY(!g.gate.texts_hidden(CREDS));
            // Passes on the open lock alone, without using another answer.
            QVERIFY(g.gate.ensure_access(CREDS));
            g.said.clear();
            g.gate.toggle_lock();
            QVERIFY(!g.gate.is_open());
            QCOMPARE(g.said, (QStringList{"lock", "Credentials locked"}));
        }
    }

    // Plain "credentials" and the name with a blank at its end must both pass, so the comparison
    // is neither loose about case nor trimmed. No answers are queued at this point.
    void only_the_credentials_category_is_guarded() {
        Gate g(make_pin_verifier("1234"));
        for (const std::string& name :
             {std::string(TICKETS_NAME), std::string("credentials"), std::string("Credentials ")}) {
            QVERIFY2(g.gate.ensure_access(name), name.c_str());
            QVERIFY(!g.gate.texts_hidden(name));
        }
        QVERIFY(g.calls().isEmpty());
        // A whole-configuration export asks only when a credential would go into the file.
        QVERIFY(g.gate.ensure_whole_config_access(false));
        QVERIFY(g.calls().isEmpty());
        // The export uses the ordinary unlock prompt, and a right PIN opens the lock, which gives
        // the first close() below something to do.
        g.answer({"1234"});
        QVERIFY(g.gate.ensure_whole_config_access(true));
        QCOMPARE(g.calls(), QStringList{UNLOCK});
        // close() redraws only when it closed something.
        g.said.clear();
        g.gate.close();
        g.gate.close();
        QCOMPARE(g.said, QStringList{"lock"});
    }

    // Three wrong entries start a wait of 30 seconds. The test steps to one second before its end,
    // then exactly onto the end, and checks every way in.
    void wrong_pins_wait_on_the_steady_clock() {
        Gate g(make_pin_verifier("1234"));
        g.answer({"1", "2", "3"});
        for (int i = 0; i < 3; ++i)
            QVERIFY(!g.gate.prompt_unlock());
        // The third wrong entry says how long the next one waits.
        QCOMPARE(g.dialogs.calls.back().text,
                 QStringLiteral("The PIN you entered is incorrect.\n\nToo many incorrect PINs: "
                                "the next attempt is possible in 30 seconds."));
        // Copied into a qint64 because QCOMPARE takes references and wants both sides to be of the
        // same type.
        const qint64 first_wait = PinAttempts::FIRST_WAIT_MS;
        // The clock has not moved since the third entry, so the whole wait is still ahead.
        QCOMPARE(g.gate.wait_left(), first_wait);

        // Meanwhile no prompt at all, whichever way in, and a right PIN is not even asked for.
        g.dialogs.calls.clear();
        g.said.clear();
        // The right PIN is queued now but has to stay unused until the wait is over.
        g.answer({"1234"});
        // Leaves 1000 ms of the wait, which also checks the singular "1 second" in the texts.
        g.steady_ms += first_wait - 1000;
        QVERIFY(!g.gate.ensure_access(CREDS));
        QCOMPARE(g.calls(), QStringList{"warning|Unlock Credentials|Too many incorrect PINs. "
                                        "Try again in 1 second."});
        QCOMPARE(g.said, QStringList{"Too many incorrect PINs: try again in 1 second"});
        g.said.clear();
        // An empty PIN coming in would remove the current one, so this needs the PIN too and has
        // to be refused during the wait.
        QVERIFY(!g.gate.confirm_pin_replacement(""));
        QCOMPARE(g.said.last(), QStringLiteral("Nothing restored: too many incorrect PINs, try "
                                               "again in 1 second"));
        g.gate.change_pin();
        QCOMPARE(g.dialogs.text_answers.size(), size_t(1));  // never asked

        // Once the wait is over, the next entry is asked for; a right one starts afresh.
        g.steady_ms += 1000;
        QCOMPARE(g.gate.wait_left(), qint64(0));
        g.dialogs.calls.clear();
        // Uses the "1234" that has been waiting in the queue since the refusals.
        QVERIFY(g.gate.prompt_unlock());
        QCOMPARE(g.calls(), QStringList{UNLOCK});
        // Closes the lock again so that the next wrong entry is made against a closed lock.
        g.gate.set_open(false);
        g.answer({"5"});
        QVERIFY(!g.gate.prompt_unlock());
        // One wrong entry after a right one starts no wait, which shows that the success cleared
        // the earlier count.
        QCOMPARE(g.gate.wait_left(), qint64(0));
    }

    // A stored verifier that cannot be checked keeps the credentials closed instead of letting
    // everyone in. Since no entry could be right, the user gets a message and no prompt.
    void damaged_verifier_is_never_asked_for() {
        Gate g(DAMAGED);
        QVERIFY(g.gate.pin_damaged());
        g.answer({"1234"});
        QVERIFY(!g.gate.ensure_access(CREDS));
        QCOMPARE(g.dialogs.calls.size(), size_t(1));
        QCOMPARE(g.dialogs.calls[0].title, QStringLiteral("PIN Cannot Be Checked"));
        QCOMPARE(g.said,
                 QStringList{"Credentials PIN cannot be checked: the stored PIN is damaged"});
        g.said.clear();
        QVERIFY(!g.gate.confirm_pin_replacement(""));
        QCOMPARE(g.said.last(), QStringLiteral("Nothing restored: the stored Credentials PIN is "
                                               "damaged and cannot be checked"));
        // The queued answer is still there, so neither the access nor the restore asked for a PIN.
        QCOMPARE(g.dialogs.text_answers.size(), size_t(1));
        // The damaged value stays as it is and is not replaced or removed along the way.
        QCOMPARE(g.pin, DAMAGED);
    }

    // The last dialog is enough to tell how far each row got: the confirmation for a new PIN, the
    // prompt for the new PIN when it was left blank or cancelled, or an error box.
    void change_pin_data() {
        QTest::addColumn<bool>("pin_set");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("result");  // the PIN that matches afterwards, "-" unchanged
        QTest::addColumn<QString>("last_dialog");
        // The new PIN is trimmed to "42" and then matches the confirmation. The "confirmation not
        // trimmed" row has the blank on the other side and fails.
        QTest::newRow("first PIN") << false << QStringList{" 42 ", "42"} << "42"
                                   << "text|Confirm Credentials PIN|Re-enter new Credentials PIN:";
        QTest::newRow("changed") << true << QStringList{"1234", "77", "77"} << "77"
                                 << "text|Confirm Credentials PIN|Re-enter new Credentials PIN:";
        // A single blank is trimmed to nothing and so removes the PIN, without asking for a
        // confirmation.
        QTest::newRow("removed") << true << QStringList{"1234", " "} << ""
                                 << "text|Set Credentials PIN|Enter new Credentials PIN.\nLeave "
                                    "blank to remove it.";
        QTest::newRow("wrong current PIN") << true << QStringList{"9999"} << "-"
                                           << "error|Incorrect PIN|Current PIN is incorrect.";
        QTest::newRow("mismatch") << true << QStringList{"1234", "77", "78"} << "-"
                                  << "error|PIN Mismatch|The PINs did not match.";
        QTest::newRow("confirmation not trimmed") << false << QStringList{"42", " 42"} << "-"
                                                  << "error|PIN Mismatch|The PINs did not match.";
        QTest::newRow("cancelled") << true << QStringList{"1234", CANCEL} << "-"
                                   << "text|Set Credentials PIN|Enter new Credentials PIN.\nLeave "
                                      "blank to remove it.";
    }
    void change_pin() {
        QFETCH(bool, pin_set);
        QFETCH(QStringList, entries);
        QFETCH(QString, result);
        QFETCH(QString, last_dialog);
        // Kept in a variable so that an unchanged PIN can be compared with exactly the text that
        // was stored.
        const std::string before = pin_set ? make_pin_verifier("1234") : "";
        Gate g(before);
        g.gate.set_open(true);  // the current PIN is asked for even while open
        g.answer(entries);
        g.gate.change_pin();
        QCOMPARE(g.calls().last(), last_dialog);
        QVERIFY(g.dialogs.text_answers.empty());
        if (result == "-") {
            QCOMPARE(g.pin, before);
            // Joined first because contains() on a list looks for whole entries, while here any
            // message with "stored" in it must be caught.
            QVERIFY(!g.said.join(' ').contains("stored"));
            return;
        }
        // The list was not cleared after set_open(true), so this also shows that neither that call
        // nor the closing after the change sends a lock change of its own.
        QCOMPARE(g.said, QStringList{"stored:1|Credentials PIN updated"});
        QVERIFY(!g.gate.is_open());
        if (result.isEmpty()) {
            QVERIFY(g.pin.empty());
        } else {
            QVERIFY(is_pin_verifier(g.pin));  // never the PIN itself
            QVERIFY(pin_matches(g.pin, result.toStdString()));
        }
    }

    void plain_pin_is_renewed_once_it_matches() {
        // An older file's plain PIN: renewed and saved after a right unlock, renewed but left
        // to the restore's own file when a restore asked for it.
        for (const bool restore : {false, true}) {
            // The PIN itself is stored here and not a verifier, and the right entry has to match
            // it all the same.
            Gate g("1234");
            g.answer({"1234"});
            QVERIFY(restore ? g.gate.confirm_pin_replacement("") : g.gate.prompt_unlock());
            QVERIFY(is_pin_verifier(g.pin));
            QVERIFY(pin_matches(g.pin, "1234"));
            // This looks for a whole entry, so the renewal must be announced with an empty status
            // text. During a restore there is no announcement at all.
            QCOMPARE(g.said.contains("stored:0|"), !restore);
        }
    }

    // The question depends on whether the stored PIN would change: no PIN now or the identical
    // verifier needs none, while another verifier or a removal needs the current PIN.
    void restore_asks_for_the_pin_it_would_replace_data() {
        QTest::addColumn<QString>("current");   // "" none, "pin" a verifier of 1234
        QTest::addColumn<QString>("incoming");  // "" none, "same", "other"
        QTest::addColumn<QString>("entry");     // "" not asked
        QTest::addColumn<bool>("allowed");
        QTest::newRow("no PIN now") << ""
                                    << "other"
                                    << "" << true;
        QTest::newRow("same verifier") << "pin"
                                       << "same"
                                       << "" << true;
        QTest::newRow("replaced, right PIN") << "pin"
                                             << "other"
                                             << "1234" << true;
        QTest::newRow("removed, right PIN") << "pin"
                                            << ""
                                            << "1234" << true;
        QTest::newRow("replaced, wrong PIN") << "pin"
                                             << "other"
                                             << "9" << false;
        QTest::newRow("removed, cancelled") << "pin"
                                            << "" << CANCEL << false;
    }
    void restore_asks_for_the_pin_it_would_replace() {
        QFETCH(QString, current);
        QFETCH(QString, incoming);
        QFETCH(QString, entry);
        QFETCH(bool, allowed);
        Gate g(current.isEmpty() ? "" : make_pin_verifier("1234"));
        // "same" takes the stored text itself, so both sides are identical. "other" is a verifier
        // of a different PIN, and an empty text stands for a backup without one.
        const std::string in = incoming == "same"    ? g.pin
                               : incoming == "other" ? make_pin_verifier("5678")
                                                     : "";
        QWidget manager;  // e.g. the Backup Manager owns the prompt
        // Rows that must not ask queue an empty entry, which simply stays unused.
        g.answer({entry});
        // An open lock does not spare the user the question, just as when changing the PIN.
        g.gate.set_open(true);
        QCOMPARE(g.gate.confirm_pin_replacement(in, &manager), allowed);
        if (entry.isEmpty()) {
            QVERIFY(g.dialogs.calls.empty());
            return;
        }
        // Passing the manager marks any dialog that was opened on the Gate's default owner
        // instead.
        const QStringList asked = g.calls(&manager);
        // The wording depends on the backup: one without a PIN "removes" it, one with another PIN
        // "replaces" it.
        QCOMPARE(asked.first(),
                 QStringLiteral("text|Current PIN|This backup %1 the Credentials PIN.\nEnter "
                                "current Credentials PIN to restore it:")
                     .arg(incoming.isEmpty() ? "removes" : "replaces"));
        // Wrong entry and cancelling end in different messages, but both must say first that
        // nothing was restored.
        if (!allowed)
            QVERIFY(g.said.last().startsWith("Nothing restored: "));
    }

    void unlock_on_start_is_a_stored_setting() {
        Gate g;
        g.gate.toggle_unlock_on_start();
        QVERIFY(g.unlock_on_start);
        g.gate.toggle_unlock_on_start();
        QVERIFY(!g.unlock_on_start);
        // Two equal entries, one for each toggle, so switching the option off is stored just like
        // switching it on.
        QCOMPARE(g.said, QStringList(2, "stored:2|Credentials startup unlock setting updated"));
    }

    void secret_copy_is_marked_and_cleared_only_while_ours() {
        Gate g;
        QClipboard* clipboard = QApplication::clipboard();
        g.gate.copy_secret("hunter2");
        QCOMPARE(clipboard_text(), QStringLiteral("hunter2"));
        const QMimeData* mime = clipboard->mimeData();
        // Clipboard formats Windows knows for keeping a text out of clipboard monitors, the
        // history and the cloud. Each must be present with four bytes of data.
        for (const char* format : {"ExcludeClipboardContentFromMonitorProcessing",
                                   "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"})
            QCOMPARE(mime->data(format), QByteArray(4, '\0'));
        // The hint by which clipboard managers on Linux desktops recognise a password and leave it
        // out of their history.
        QCOMPARE(mime->data("x-kde-passwordManagerHint"), QByteArray("secret"));
        QCOMPARE(g.held.size(), size_t(1));
        QCOMPARE(g.held[0].ms, CLIPBOARD_CLEAR_MS);
        // A result of 1 shows that the timer's owner was still alive, so the clearing really ran.
        QCOMPARE(g.fire_held(CLIPBOARD_CLEAR_MS), 1);
        QCOMPARE(clipboard_text(), QString());

        // Replaced by the user before the time is up: left alone.
        g.gate.copy_secret("hunter2");
        clipboard->setText("something else");
        g.fire_held(CLIPBOARD_CLEAR_MS);
        QCOMPARE(clipboard_text(), QStringLiteral("something else"));

        // The same text taken over by another owner (a clipboard manager): still ours.
        g.gate.copy_secret("hunter2");
        // Setting the text again replaces the data object the gate had put there, so only a
        // comparison of the text can still recognise it.
        clipboard->setText("hunter2");
        g.fire_held(CLIPBOARD_CLEAR_MS);
        QCOMPARE(clipboard_text(), QString());

        // A later copy has a timer of its own: the earlier timer leaves it there.
        g.gate.copy_secret("first");
        g.gate.copy_secret("second");
        // Both timers have the same length, so fire_held() would run them together. Taking a copy
        // and firing it by hand runs the earlier one alone and leaves held[1] in its place.
        Gate::Held first = g.held[0];
        first.fire();
        QCOMPARE(clipboard_text(), QStringLiteral("second"));
        g.held[1].fire();
        QCOMPARE(clipboard_text(), QString());
    }

    // The window itself owns the timer that closes it, so a window closed early takes its timer
    // along.
    void reveal_window_closes_itself() {
        Gate g;
        g.gate.reveal("hunter2 is the password");
        QCOMPARE(g.held.size(), size_t(1));
        // Held through a QPointer so that the deletion can be observed at the end without touching
        // a dead object.
        QPointer<QObject> window = g.held[0].owner;
        auto* widget = qobject_cast<QWidget*>(window.data());
        // The pointer is checked first, as the cast gives null if the owner is not a widget.
        QVERIFY(widget && widget->isVisible());
        QCOMPARE(widget->parentWidget(), &g.owner);
        QCOMPARE(widget->findChild<QPlainTextEdit*>()->toPlainText(),
                 QStringLiteral("hunter2 is the password"));
        QVERIFY(g.dialogs.calls.empty());  // nothing of the text kept in the records
        QCOMPARE(g.fire_held(REVEAL_LIFETIME_MS), 1);
        // Closing only schedules the deletion. The pending event has to be delivered by hand,
        // since no event loop runs in the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }
};

// Provides main() and the QApplication that the clipboard and the widgets in Gate need. The
// include after it brings in the moc code for the class defined above.
QTEST_MAIN(TestCredentialsGate)
#include "test_credentials_gate.moc"
