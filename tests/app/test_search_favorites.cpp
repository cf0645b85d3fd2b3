/*
 * Runs the app on made-up categories and checks the search box, the favourites bar and the
 * Alt+digit hotkeys from the outside. Each test builds its snippets as JSON, hands them to
 * start_with, sends keys or clicks, and then reads the board models, the bar, the status label or
 * the clipboard. Searching goes through a debounce timer, so a test waits until search_job is idle
 * before it looks at the boards. Data changed through edit_state after the start is followed by a
 * refresh when the test wants to see it on screen.
 */
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include "app_fixture.h"
#include "model/pin.h"
#include "model/vocabulary.h"
#include "support/state_edit.h"
#include "views/board.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Not a favourite unless asked for, so tests that leave fav out expect a bar that says "None".
Json snip(const std::string& label, const std::string& text, bool fav = false) {
    return make_snippet(label, text, fav);
}

// Captions of the snippet rows of a board, in display order.
QStringList shown_labels(TavrelApp& app, int ci) {
    QStringList out;
    BoardModel* m = board_model(app, ci);
    // Other kinds of row, such as the message shown when nothing matches, are left out. An empty
    // result therefore means no snippet row, not an empty model.
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->row(r).kind == RowKind::Snippet)
            out << m->row(r).text;
    return out;
}

// Texts of the favourites bar, left to right.
QStringList bar_texts(TavrelApp& app) {
    QStringList out;
    QLayout* l = widget<QFrame>(app, "favorites_bar")->layout();
    for (int i = 0; i < l->count(); ++i) {
        // Layout items without a widget, such as stretches, give null here; both casts then give
        // null and the item is skipped. The heading counts as a text too, so eight favourites give
        // nine entries.
        QWidget* w = l->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        if (auto* button = qobject_cast<QPushButton*>(w))
            out << button->text();
    }
    return out;
}

QPushButton* bar_button(TavrelApp& app, int n) {
    // n counts from 1, as in the captions. The result is null when the bar has no such button.
    return widget<QFrame>(app, "favorites_bar")
        ->findChild<QPushButton*>(QStringLiteral("favorite_button_%1").arg(n));
}

// Starts the app on the given categories, shown and settled.
TavrelApp& start_with(AppFixture& f, Json data) {
    TavrelApp& app = f.start();
    // The state is replaced directly, without the window's knowledge, so the tabs are refreshed
    // right after it.
    edit_state(app, [&](AppState& s) { s.data = std::move(data); });
    app.refresh_tabs(0);
    QCoreApplication::processEvents();
    // The events are processed once more so that the activation arrives before a test sends its
    // first key.
    app.window()->activateWindow();
    QCoreApplication::processEvents();
    return app;
}

void press_alt(TavrelApp& app, int digit) {
    // The digit keys have consecutive codes, so digit 3 gives Qt::Key_3. The key goes to the
    // search box, which shows that the hotkeys work from there too.
    QTest::keyClick(widget<QLineEdit>(app, "search_entry"), static_cast<Qt::Key>(Qt::Key_0 + digit),
                    Qt::AltModifier);
    QCoreApplication::processEvents();
}

}  // namespace

// Each test has its own fixture, but the clipboard belongs to the whole application and keeps its
// text between tests. Tests that check it first write "sentinel", so an old copy can't pass for a
// new one.
class TestSearchFavorites : public QObject {
    Q_OBJECT
  private slots:
    void typing_renders_once_after_the_last_key() {
        AppFixture f;
        TavrelApp& app =
            start_with(f, Json::array({make_category(
                              "Work", "copyonly", "manual",
                              {snip("Alpha", "one"), snip("Beta", "two"), snip("Gamma", "abc")})}));
        // Both spies are made after start_with, so the resets of the start itself are not counted.
        QSignalSpy resets(board_model(app, 0), &QAbstractItemModel::modelReset);
        QSignalSpy searches(app.window()->search_job(), &QTimer::timeout);
        for (char c : std::string("abC")) {
            // No event loop between the keys, so the wait cannot run out among them.
            QTest::keyClick(widget<QLineEdit>(app, "search_entry"), c);
            QVERIFY(app.window()->search_job()->isActive());
            QCOMPARE(app.window()->search_job()->interval(), SEARCH_DEBOUNCE_MS);
            QCOMPARE(resets.count(), 0);
            QVERIFY(app.search_text().empty());  // still the previous search
        }
        // The limit is far longer than the debounce so that a slow machine doesn't fail the test;
        // the count of exactly one is what matters.
        QTRY_COMPARE_WITH_TIMEOUT(searches.count(), 1, 5000);
        QCOMPARE(resets.count(), 1);
        // Typed as "abC" but stored in lower case. Only Gamma matches, through its text "abc", not
        // its label.
        QCOMPARE(app.search_text(), std::string("abc"));
        // Nothing else on its way: no second rendering can follow.
        QVERIFY(!app.window()->search_job()->isActive());
        QCOMPARE(shown_labels(app, 0), QStringList{QStringLiteral("📋 Gamma")});
    }

    void search_filters_every_board_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("work");
        QTest::addColumn<QStringList>("home");
        const QStringList all_work{"📋 Invoice reply", "📋 Ünïcode", "📋 Plain"};
        const QStringList all_home{"📋 Garden"};
        QTest::newRow("only spaces is no search") << "    " << all_work << all_home;
        // Trimming has to know Unicode spaces: the no-break space and the tab in front and the
        // space behind all go, and "garden" is left.
        QTest::newRow("no-break space and tab trimmed")
            << "\u00a0\tGARDEN " << QStringList{} << all_home;
        QTest::newRow("case ignored, inside a word")
            << "VOIC" << QStringList{"📋 Invoice reply"} << QStringList{};
        QTest::newRow("matches the text too")
            << "secret" << QStringList{"📋 Plain"} << QStringList{};
        // Needs Unicode lower-casing; changing only A to Z would leave Ü and Ï as they are and
        // find nothing.
        QTest::newRow("non-ASCII lower-cased")
            << "ÜNÏ" << QStringList{"📋 Ünïcode"} << QStringList{};
    }
    void search_filters_every_board() {
        QFETCH(QString, typed);
        QFETCH(QStringList, work);
        QFETCH(QStringList, home);
        AppFixture f;
        TavrelApp& app = start_with(
            f,
            Json::array({make_category("Work", "copyonly", "manual",
                                       {snip("Invoice reply", "thanks"), snip("Ünïcode", "x"),
                                        snip("Plain", "a secret word")}),
                         make_category("Home", "copyonly", "manual", {snip("Garden", "water")})}));
        // setText emits textChanged but not textEdited, so the search has to react to changes made
        // by code as well as to typing.
        widget<QLineEdit>(app, "search_entry")->setText(typed);
        // Gives up after 500 ms, so a debounce raised to that length or more would fail here and
        // after "Clear".
        QTRY_VERIFY_WITH_TIMEOUT(!app.window()->search_job()->isActive(), 500);
        QCOMPARE(shown_labels(app, 0), work);
        QCOMPARE(shown_labels(app, 1), home);
        // The message takes the first row of the board. It is checked apart because shown_labels
        // leaves it out.
        if (work.isEmpty()) {
            BoardModel* m = board_model(app, 0);
            QCOMPARE(m->row(0).text, QStringLiteral("No snippets match your search."));
        }
        // The favourites bar ignores the search.
        QCOMPARE(bar_texts(app), (QStringList{"★ Favorites:", "None"}));

        // "Clear" empties the box and shows everything again after the debounce.
        QTest::mouseClick(widget<QPushButton>(app, "clear_search_button"), Qt::LeftButton);
        // The box is empty at once, while the boards follow only when the restarted timer has run
        // out.
        QCOMPARE(widget<QLineEdit>(app, "search_entry")->text(), QString());
        QVERIFY(app.window()->search_job()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!app.window()->search_job()->isActive(), 500);
        QVERIFY(app.search_text().empty());
        QCOMPARE(shown_labels(app, 0).size(), 3);
        QCOMPARE(shown_labels(app, 1).size(), 1);
    }

    void bar_shows_eight_of_nine_and_hotkeys_run_the_first_five() {
        AppFixture f;
        // Storage order differs from label order; the bar sorts by lower-cased label.
        Json snippets = Json::array();
        // Nine favourites, one more than the bar holds. Sorted without regard to case they run a,
        // b, C, D, e, f, G, H, i, so "i" is the one dropped. A plain byte order would put C, D, G
        // and H first.
        for (const char* l : {"i", "G", "e", "C", "a", "H", "f", "D", "b"})
            snippets.push_back(snip(l, std::string("text ") + l, true));
        snippets.push_back(snip("Not a favourite", "x"));
        // Also a favourite, and "archived" would sort second, after "a"; its absence from the bar
        // shows that archived snippets are left out before the eight are chosen.
        Json archived = snip("Archived", "x", true);
        archived["archived"] = true;
        snippets.push_back(archived);
        TavrelApp& app =
            start_with(f, Json::array({make_category("Work", "copyonly", "manual", snippets)}));
        QCOMPARE(bar_texts(app), (QStringList{"★ Favorites:", "1. a", "2. b", "3. C", "4. D",
                                              "5. e", "6. f", "7. G", "8. H"}));
        QVERIFY(!bar_button(app, 9));

        // The search does not change the bar.
        widget<QLineEdit>(app, "search_entry")->setText("zzz");
        QTRY_VERIFY_WITH_TIMEOUT(!app.window()->search_job()->isActive(), 500);
        QCOMPARE(bar_texts(app).size(), 9);

        for (int n = 1; n <= 5; ++n) {
            // Written again in each round, so a hotkey that does nothing can't pass on the text of
            // the round before.
            QApplication::clipboard()->setText("sentinel");
            press_alt(app, n);
            // For n = 3 the index is 2, which gives 'C' and so "text C": the hotkey follows the
            // bar's order, not the storage order, where "e" is third.
            QCOMPARE(QApplication::clipboard()->text(),
                     QStringLiteral("text %1").arg(QChar("abCDe"[n - 1])));
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
        }
        // The status still holds the last copy message, so it is reset to make a further copy
        // visible.
        app.set_status("Ready");
        QApplication::clipboard()->setText("sentinel");
        // Positions 6 to 8 are on the bar but have no hotkey; position 9 has neither.
        for (int n = 6; n <= 9; ++n)
            press_alt(app, n);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        QVERIFY(f.dialogs.calls.empty());

        // A bar button runs its own snippet, also positions beyond the hotkeys.
        QTest::mouseClick(bar_button(app, 8), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("text H"));
    }

    void hotkey_beyond_the_list_and_stale_indices_do_nothing() {
        AppFixture f;
        TavrelApp& app = start_with(
            f, Json::array({make_category("Work", "copyonly", "manual",
                                          {snip("One", "1", true), snip("", "2", true)})}));
        // A record without a label shows "Unnamed"; "" sorts first.
        edit_state(app, [&](AppState& s) { s.data[0]["snippets"][1].erase("label"); });
        app.refresh(0);
        // The sort key is the empty label, not the caption shown for it. Sorted by caption, "One"
        // would come before "Unnamed".
        QCOMPARE(bar_texts(app), (QStringList{"★ Favorites:", "1. Unnamed", "2. One"}));
        app.set_status("Ready");
        QApplication::clipboard()->setText("sentinel");
        // Alt+3 is one of the five hotkeys, but only two favourites exist.
        press_alt(app, 3);
        // The data has one category with two snippets, so these calls cover an index past the
        // categories, one past the snippets and a negative one.
        app.run_favorite_by_indices(5, 0);
        app.run_favorite_by_indices(0, 7);
        app.run_favorite_by_indices(-1, 0);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));

        // A button built before the data changed is harmless.
        QPushButton* second = bar_button(app, 2);
        // No refresh follows yet, so the button is still on the bar while the snippet it stands
        // for is gone. The pointer is not used again after the refresh below, which rebuilds the
        // bar.
        edit_state(app, [&](AppState& s) { s.data[0]["snippets"] = Json::array(); });
        QTest::mouseClick(second, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("sentinel"));
        app.refresh(0);
        QCOMPARE(bar_texts(app), (QStringList{"★ Favorites:", "None"}));
    }

    void auto_paste_favourite_takes_the_board_path() {
        AppFixture f;
        TavrelApp& app = start_with(f, Json::array({make_category("Work", "autopaste", "manual",
                                                                  {snip("Hello", "hi", true)})}));
        // With "autopaste" the favourite must not simply copy: the status has to show the message
        // of the typing action instead.
        press_alt(app, 1);
        // The null platform has no target window; the message is the action's own.
        QCOMPARE(
            widget<QLabel>(app, "status_label")->text(),
            QStringLiteral("Click into the window you want to type into, then click the snippet"));
    }

    void credentials_favourite_from_another_tab_passes_the_guard() {
        AppFixture f;
        Json data = default_data();
        category_snippets_mut(data[2]).push_back(snip("Server login", "s3cr3t", true));
        TavrelApp& app = start_with(f, data);
        // The favourite is in the third category while the first tab is shown, so the run can't
        // rely on the current tab.
        QCOMPARE(app.get_current_tab_index(), 0);
        edit_state(app, [&](AppState& s) { s.credentials_pin = make_pin_verifier("2468"); });
        // The lock is closed by hand after the PIN is set, so the next run has to ask for it.
        app.credentials().set_open(false);
        f.dialogs.text_answers.push_back(QStringLiteral("2468"));
        QApplication::clipboard()->setText("sentinel");
        press_alt(app, 1);
        // The run reached the copy of the Credentials snippet (copy only by default)...
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s3cr3t"));
        // The text differs from the ordinary copy message: a copy from Credentials also announces
        // that the clipboard will be cleared.
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Copied to clipboard (cleared in 30 s)"));
        // ...through the guard: one PIN prompt, masked, over the main window.
        const auto one_unlock_prompt = [&] {
            // The size is checked first because a failure returns here, before calls[0] is read
            // from an empty list.
            QCOMPARE(f.dialogs.calls.size(), size_t(1));
            const DialogCall& c = f.dialogs.calls[0];
            QCOMPARE(c.kind, QStringLiteral("text"));
            QCOMPARE(c.title, QStringLiteral("Unlock Credentials"));
            QVERIFY(c.masked);
            QCOMPARE(c.owner, static_cast<QWidget*>(app.window()));
        };
        one_unlock_prompt();
        // A failed check inside the lambda leaves only the lambda, so the test has to ask for the
        // result and stop by itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(app.credentials().is_open());
        // Unlocking for a favourite must not move the user to the Credentials tab.
        QCOMPARE(app.get_current_tab_index(), 0);

        // From the bar as well, once the lock is closed again.
        app.credentials().set_open(false);
        // The recorded calls are cleared because one_unlock_prompt expects exactly one, and a new
        // PIN answer is queued for the second prompt.
        f.dialogs.calls.clear();
        f.dialogs.text_answers.push_back(QStringLiteral("2468"));
        QApplication::clipboard()->setText("sentinel");
        QVERIFY(bar_button(app, 1));
        QTest::mouseClick(bar_button(app, 1), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("s3cr3t"));
        one_unlock_prompt();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(app.get_current_tab_index(), 0);
    }
};

// The tests use real widgets and the clipboard, so they need the QApplication that QTEST_MAIN
// creates.
QTEST_MAIN(TestSearchFavorites)
#include "test_search_favorites.moc"
