/*
 * Drives the snippet editor inside a running application and checks the form, the document in
 * memory and the saved file after each way of leaving the editor. A test prepares a configuration,
 * starts the application through AppFixture, and hands an EditorScript the steps to carry out on
 * the editor. The script has to exist before the click that opens the editor, since its body works
 * on the editor while it is open. A failed check inside the body leaves only that lambda, so tests
 * ask ran(), and mostly left_open(), afterwards. Questions to the user go through f.dialogs, which
 * replays queued answers and records each call.
 */
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include "editing_fixture.h"
#include "model/pin.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// "Work" (manual, auto-paste): Alpha/one, Beta/two, Gamma/three (archived), Empty/"".
// "Other": Delta/four.
QByteArray work_config() {
    // The last argument of the Gamma line marks it as archived, so "Work" holds four stored
    // snippets of which three are in use. Tests that count stored snippets expect 4, not 3.
    Json work =
        make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                      Json::array({make_snippet("Alpha", "one"), make_snippet("Beta", "two"),
                                   make_snippet("Gamma", "three", false, nullptr, true),
                                   make_snippet("Empty", "")}));
    Json other = make_category("Other", ACTION_AUTOPASTE, SORT_MANUAL,
                               Json::array({make_snippet("Delta", "four")}));
    // Tests with this configuration look "Work" up by name, so they do not depend on the order of
    // the categories given here.
    return config_with(Json::array({work, other}));
}

// Sends the keys to the popup list as a user would. Home gives a known start whatever is selected,
// even nothing, so steps_down counts from the first entry: 0 is the category default, 1 auto
// paste, 2 copy only.
void pick_action(QComboBox* combo, int steps_down) {
    combo->setFocus();
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Home);
    for (int i = 0; i < steps_down; ++i)
        QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
}

// Empties the field with a key press and types the new text, so the form sees real user input.
// With an empty text nothing is typed and the field stays empty.
void replace_text(QLineEdit* entry, const QString& text) {
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

// Types each line with key presses and makes the line breaks with Return. "changed\n" splits into
// "changed" and an empty line, so it is typed as the word followed by one Return. An empty text
// splits into one empty line and just clears the box.
void replace_text(QPlainTextEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes between lines and not after the last one: n lines need n - 1 breaks.
        if (i > 0)
            QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, lines[i]);
    }
}

}  // namespace

class TestSnippetEditor : public QObject {
    Q_OBJECT
  private slots:
    void add_opens_on_saved_placeholder_and_save_writes_the_form() {
        AppFixture f;
        TavrelApp& app = f.start();
        // The main window normally stays on top. The script finds the flag cleared while the
        // editor is open, and the check after the script expects it back.
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const int ci = 0;  // Tickets: ten sample snippets
        EditorScript script(app, [&](SnippetEditor& ed) {
            QCOMPARE(ed.windowTitle(), QStringLiteral("Add Snippet"));
            QCOMPARE(ed.size(), QSize(760, 620));
            // 420 x 260, or wider where the font makes the button bar wider.
            QCOMPARE(ed.minimumHeight(), 260);
            QCOMPARE(ed.minimumWidth(), std::max(420, ed.layout()->minimumSize().width()));
            QVERIFY(ed.isModal());
            QVERIFY(ed.parentWidget() == app.window());
            QVERIFY(!app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QVERIFY(ed.findChild<QPushButton*>("save_new_btn")->isEnabled());
            QCOMPARE(ed.findChild<QLineEdit*>("label_entry")->text(), QStringLiteral("Snippet 11"));
            QCOMPARE(ed.focusWidget(), ed.findChild<QLineEdit*>("label_entry"));
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->currentText(),
                     QStringLiteral("Use Category Default"));
            // The placeholder is on disk before anything is typed.
            Json on_disk = f.saved()["categories"][ci]["snippets"];
            // Ten samples plus the placeholder make 11. The new one sits at index 10, and its
            // label takes the number 11, one more than the snippets present before.
            QCOMPARE(on_disk.size(), 11u);
            QCOMPARE(on_disk[10]["label"], "Snippet 11");

            // The blanks around the label must be gone after saving, while the leading blanks and
            // trailing line breaks of the text must stay. "  Greeting  " becomes "Greeting", but
            // the text is kept as "  Hello\n\n".
            replace_text(ed.findChild<QLineEdit*>("label_entry"), QStringLiteral("  Greeting  "));
            // Clicks near the left edge, on the box itself. By default mouseClick aims at the
            // centre of the widget, which can miss the clickable part when the check box is
            // stretched wider than its caption.
            QTest::mouseClick(ed.findChild<QCheckBox*>("favorite_check"), Qt::LeftButton, {},
                              QPoint(8, ed.findChild<QCheckBox*>("favorite_check")->height() / 2));
            QVERIFY(ed.findChild<QCheckBox*>("favorite_check")->isChecked());
            pick_action(ed.findChild<QComboBox*>("action_combo"), 2);
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->currentText(),
                     QStringLiteral("Copy Only"));
            ed.findChild<QPlainTextEdit*>("text_box")->setFocus();
            QTest::keyClicks(ed.findChild<QPlainTextEdit*>("text_box"), QStringLiteral("  Hello"));
            QTest::keyClick(ed.findChild<QPlainTextEdit*>("text_box"), Qt::Key_Return);
            QTest::keyClick(ed.findChild<QPlainTextEdit*>("text_box"), Qt::Key_Return);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"), Qt::LeftButton);
            QVERIFY(!ed.isVisible());
        });
        // The script above is already in place when this click opens the modal editor. The lines
        // below look at the state the editor left behind.
        QTest::mouseClick(board_button(app, ci, QStringLiteral("Add snippet")), Qt::LeftButton);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
        QVERIFY(app.snippet_commands().editor().isNull());
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet saved"));
        Json expected = make_snippet("Greeting", "  Hello\n\n", true, "copyonly");
        // The document and the file are compared separately, because a save that changed only one
        // of them would otherwise go unnoticed.
        QCOMPARE(expanded_snippet(*snippet_at(app.document().data(), ci, 10)), expected);
        QCOMPARE(f.saved()["categories"][ci]["snippets"][10], expected);
        QVERIFY(f.dialogs.calls.empty());
    }

    void save_new_numbers_on_and_cancel_keeps_what_was_saved() {
        AppFixture f;
        TavrelApp& app = f.start();
        const int ci = 0;
        EditorScript script(app, [&](SnippetEditor& ed) {
            ed.findChild<QPlainTextEdit*>("text_box")->setFocus();
            QTest::keyClicks(ed.findChild<QPlainTextEdit*>("text_box"), QStringLiteral("first"));
            QTest::mouseClick(ed.findChild<QCheckBox*>("favorite_check"), Qt::LeftButton, {},
                              QPoint(8, ed.findChild<QCheckBox*>("favorite_check")->height() / 2));
            // One step down selects auto paste, stored as "autopaste". The choice differs from the
            // default, so the check for "Use Category Default" after the button press proves that
            // the form was reset.
            pick_action(ed.findChild<QComboBox*>("action_combo"), 1);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_new_btn"), Qt::LeftButton);
            QVERIFY(ed.isVisible());
            QCOMPARE(ed.windowTitle(), QStringLiteral("Add Snippet"));
            // The same editor now stands on a second placeholder. The first went to index 10, so
            // the next one has index 11 and the label "Snippet 12".
            QCOMPARE(ed.edit().snip_idx, 11);
            QCOMPARE(ed.findChild<QLineEdit*>("label_entry")->text(), QStringLiteral("Snippet 12"));
            // Favorite, action and text were all set for the first snippet. None of them may carry
            // over, or the next snippet would silently inherit them.
            QVERIFY(!ed.findChild<QCheckBox*>("favorite_check")->isChecked());
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->currentText(),
                     QStringLiteral("Use Category Default"));
            QVERIFY(ed.findChild<QPlainTextEdit*>("text_box")->toPlainText().isEmpty());
            QCOMPARE(ed.focusWidget(), ed.findChild<QLineEdit*>("label_entry"));
            // Ready to be typed over, as on the first opening.
            QCOMPARE(ed.findChild<QLineEdit*>("label_entry")->selectedText(),
                     QStringLiteral("Snippet 12"));
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Snippet saved. Ready for next."));
            QTest::keyClicks(ed.findChild<QPlainTextEdit*>("text_box"),
                             QStringLiteral("typed, then cancelled"));
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        QTest::mouseClick(board_button(app, ci, QStringLiteral("Add snippet")), Qt::LeftButton);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
        // Runs the same checks on the document in memory and on the file. Cancelling dropped the
        // typed text, but both saved entries remain: the finished "Snippet 11" and the second
        // placeholder, "Snippet 12", with an empty text.
        for (const Json& snippets :
             {app.document().data()[ci]["snippets"], f.saved()["categories"][ci]["snippets"]}) {
            QCOMPARE(snippets.size(), 12u);
            QCOMPARE(snippets[10], make_snippet("Snippet 11", "first", true, "autopaste"));
            QCOMPARE(snippets[11], make_snippet("Snippet 12", ""));
        }
    }

    // "answer" is the reply queued for the question and "asked" is whether the question should
    // come up at all. Where it should not, the answer has no effect and the save goes through.
    void duplicate_question_once_per_save_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        // Labels are compared without outer blanks and without regard to case, so " alpha  "
        // collides with "Alpha". The text "new" matches nothing, which leaves the label as the
        // sole cause of the question.
        QTest::newRow("label differs by case and blanks, yes") << " alpha  "
                                                               << "new" << true << true;
        QTest::newRow("label differs by case, no") << "ALPHA"
                                                   << "new" << false << true;
        // The label matches Alpha and the text matches Gamma, so two different snippets collide.
        // The user must still be asked once per save, not once per match.
        QTest::newRow("label of one, text of another: one question") << "alpha"
                                                                     << "three" << true << true;
        QTest::newRow("archived snippet counts") << "gamma"
                                                 << "new" << true << true;
        // The label is new, but the stored snippet "Empty" also has an empty text. Two empty texts
        // count as equal and raise the question.
        QTest::newRow("both texts empty") << "Fresh"
                                          << "" << false << true;
        QTest::newRow("same label and text in another category") << "Delta"
                                                                 << "four" << false << false;
        // The snippet being edited must be left out of the comparison. Otherwise saving Beta
        // unchanged would report Beta as a duplicate of itself.
        QTest::newRow("own label and text unchanged") << "Beta"
                                                      << "two" << false << false;
    }

    void duplicate_question_once_per_save() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        AppFixture f;
        f.write_config(work_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);
        // Hidden by the search: still a duplicate candidate.
        app.set_search_text("beta");
        app.refresh(ci);
        // Taken after the start and the search, so it holds the state just before the editor
        // opens. A refused save must leave the document equal to this copy.
        const Json before = app.document().data();
        // The number of clock calls serves as a count of saves: if it has not moved after a
        // refusal, no save took place.
        const int saves = f.clock_calls;
        f.dialogs.yes_no_answers = {answer};
        EditorScript script(app, [&](SnippetEditor& ed) {
            replace_text(ed.findChild<QLineEdit*>("label_entry"), label);
            replace_text(ed.findChild<QPlainTextEdit*>("text_box"), text);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"), Qt::LeftButton);
            QCOMPARE(static_cast<int>(f.dialogs.calls.size()), asked ? 1 : 0);
            if (asked) {
                QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("Possible Duplicate"));
                QCOMPARE(
                    f.dialogs.calls[0].text,
                    QStringLiteral("A snippet with the same label or text already exists in this "
                                   "category. Save anyway?"));
                // The editor is modal, so the question has to belong to it and not to the main
                // window.
                QVERIFY(f.dialogs.calls[0].owner == &ed);
            }
            // A refused save leaves the editor open, so the script has to cancel it here. An
            // accepted or unasked save closes it without further help.
            if (asked && !answer) {
                // Refused: still open, form as typed, nothing written.
                QVERIFY(ed.isVisible());
                QCOMPARE(ed.findChild<QLineEdit*>("label_entry")->text(), label);
                QCOMPARE(ed.findChild<QPlainTextEdit*>("text_box")->toPlainText(), text);
                QCOMPARE(app.document().data(), before);
                QCOMPARE(f.clock_calls, saves);
                QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
            }
        });
        // Index 1 is Beta, the snippet the search still matches. The others are hidden on the
        // board at this moment but must take part in the duplicate check.
        double_click_snippet(app, ci, 1);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
        // The save goes through when no question was needed or it was answered with yes.
        // "Beta"/"two" is not asked and counts as saved; "ALPHA"/"new" is asked, gets a no, and is
        // not saved.
        const bool saved = !asked || answer;
        const Json& beta = snippet_of(app, ci, 1);
        if (saved) {
            QCOMPARE(qs(snippet_label(beta)), label.trimmed());
            QCOMPARE(qs(snippet_text(beta)), text);
            QCOMPARE(f.saved()["categories"][ci]["snippets"][1], beta);
        } else {
            QCOMPARE(app.document().data(), before);
        }
        // Editing replaces the snippet in place in both outcomes, so the count stays at 4, the
        // archived one included.
        QCOMPARE(app.document().data()[ci]["snippets"].size(), 4u);
    }

    void declined_duplicate_then_cancel_removes_the_placeholder() {
        AppFixture f;
        f.write_config(work_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);
        EditorScript script(app, [&](SnippetEditor& ed) {
            // The four stored snippets plus the placeholder, which is already in the file although
            // nothing has been saved from the form yet.
            QCOMPARE(f.saved()["categories"][ci]["snippets"].size(), 5u);
            replace_text(ed.findChild<QLineEdit*>("label_entry"), QStringLiteral("Alpha"));
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"),
                              Qt::LeftButton);  // declined: no answer queued
            QVERIFY(ed.isVisible());
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        QTest::mouseClick(board_button(app, ci, QStringLiteral("Add snippet")), Qt::LeftButton);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
        // Exactly one question was recorded. The Cancel button closed a changed form without
        // asking about the changes, unlike Escape.
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Possible Duplicate")});
        // Nothing was ever saved from this form, so cancelling takes the placeholder out again, in
        // memory and in the file. After Save and New the second placeholder stays instead.
        QCOMPARE(app.document().data()[ci]["snippets"].size(), 4u);
        QCOMPARE(f.saved()["categories"][ci]["snippets"].size(), 4u);
    }

    // Escape on a changed form asks "Discard changes?" (yes here); the close button does not.
    void escape_and_close_discard_the_changes_data() {
        QTest::addColumn<bool>("is_new");
        QTest::addColumn<bool>("use_escape");
        QTest::newRow("escape in the text box, new snippet") << true << true;
        QTest::newRow("escape in the text box, existing snippet") << false << true;
        QTest::newRow("close button, new snippet") << true << false;
        QTest::newRow("close button, existing snippet") << false << false;
    }

    void escape_and_close_discard_the_changes() {
        QFETCH(bool, is_new);
        QFETCH(bool, use_escape);
        AppFixture f;
        f.write_config(work_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);
        const Json before = app.document().data();
        // Only the categories are kept for the comparison, so other parts of the file may change
        // without failing the test.
        const Json file_before = f.saved()["categories"];
        EditorScript script(app, [&](SnippetEditor& ed) {
            replace_text(ed.findChild<QPlainTextEdit*>("text_box"), QStringLiteral("changed\n"));
            // The yes is queued in all four rows, though the close button must not use it. The
            // check for an empty call list below catches a question that should not have been
            // asked.
            f.dialogs.yes_no_answers = {true};
            if (use_escape)
                QTest::keyClick(ed.findChild<QPlainTextEdit*>("text_box"), Qt::Key_Escape);
            else
                QVERIFY(ed.close());
            QVERIFY(!ed.isVisible());
        });
        if (is_new)
            QTest::mouseClick(board_button(app, ci, QStringLiteral("Add snippet")), Qt::LeftButton);
        else
            double_click_snippet(app, ci, 0);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
        if (use_escape) {
            QCOMPARE(f.dialogs.calls.size(), 1u);
            QCOMPARE(f.dialogs.calls[0].text, QStringLiteral("Discard changes?"));
        } else {
            QVERIFY(f.dialogs.calls.empty());
        }
        // For an existing snippet this means the typed text was dropped. For a new one it also
        // means the placeholder is gone, since the document was one snippet longer while the
        // editor was open.
        QCOMPARE(app.document().data(), before);
        QCOMPARE(f.saved()["categories"], file_before);
        QVERIFY(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // The first two columns are what the user enters, the last two what must be stored. A label
    // that is empty after trimming becomes "Unnamed", while the text is altered only in its line
    // endings.
    void label_trimmed_and_text_kept_exactly_data() {
        QTest::addColumn<QString>("typed_label");
        QTest::addColumn<QString>("pasted_text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank label") << "   "
                                     << "x"
                                     << "Unnamed"
                                     << "x";
        QTest::newRow("empty label") << ""
                                     << "y"
                                     << "Unnamed"
                                     << "y";
        QTest::newRow("blanks around label, text kept") << "\t Name  "
                                                        << "  a b  \n\n"
                                                        << "Name"
                                                        << "  a b  \n\n";
        QTest::newRow("CRLF pasted becomes LF") << "Mail"
                                                << "one\r\ntwo\r\n"
                                                << "Mail"
                                                << "one\ntwo\n";
        // QTextDocument::toPlainText turns no-break spaces into ordinary ones. This row fails if
        // the editor reads its text that way without putting them back.
        QTest::newRow("no-break spaces stay") << "Nb" << QString::fromUtf8("a\u00a0b\u00a0") << "Nb"
                                              << QString::fromUtf8("a\u00a0b\u00a0");
    }

    void label_trimmed_and_text_kept_exactly() {
        QFETCH(QString, typed_label);
        QFETCH(QString, pasted_text);
        QFETCH(QString, label);
        QFETCH(QString, text);
        AppFixture f;
        f.write_config(work_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);
        EditorScript script(app, [&](SnippetEditor& ed) {
            replace_text(ed.findChild<QLineEdit*>("label_entry"), typed_label);
            // Empties the box first, so that the pasted text is the whole content and not an
            // addition to Alpha's "one".
            replace_text(ed.findChild<QPlainTextEdit*>("text_box"), QString());
            // The text arrives by a real paste, which can bring in CRLF line ends that typing
            // would not produce. This overwrites the clipboard the application sees.
            QApplication::clipboard()->setText(pasted_text);
            QTest::keyClick(ed.findChild<QPlainTextEdit*>("text_box"), Qt::Key_V,
                            Qt::ControlModifier);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"), Qt::LeftButton);
        });
        double_click_snippet(app, ci, 0);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());
        const Json& s = snippet_of(app, ci, 0);
        QCOMPARE(qs(snippet_label(s)), label);
        QCOMPARE(qs(snippet_text(s)), text);
        QCOMPARE(qs(snippet_text(f.saved()["categories"][ci]["snippets"][0])), text);
    }

    void existing_snippet_form_and_unknown_action_mode() {
        AppFixture f;
        // Two snippets have the unknown mode because saving the first turns its mode into null.
        // The second still has the unknown word when an entry is picked for it.
        Json cat = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL,
                                 Json::array({make_snippet("Odd", "t1", true, "typewriter"),
                                              make_snippet("Odd too", "t2", false, "typewriter"),
                                              make_snippet("Own", "t3", false, "copyonly")}));
        f.write_config(config_with(Json::array({cat})));
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);

        // Shown as stored, written back as null when left alone.
        EditorScript keep(app, [&](SnippetEditor& ed) {
            QCOMPARE(ed.windowTitle(), QStringLiteral("Edit Snippet"));
            QVERIFY(!ed.findChild<QPushButton*>("save_new_btn")->isEnabled());
            // Pressing the disabled button must neither close the editor nor add a snippet; the
            // two checks that follow cover both.
            QTest::mouseClick(ed.findChild<QPushButton*>("save_new_btn"), Qt::LeftButton);
            QVERIFY(ed.isVisible());
            QCOMPARE(app.document().data()[ci]["snippets"].size(), 3u);
            QVERIFY(ed.findChild<QCheckBox*>("favorite_check")->isChecked());
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->currentIndex(), -1);
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->placeholderText(),
                     QStringLiteral("typewriter"));
            // The unknown mode appears as placeholder text only. It must not become a fourth
            // entry, or it could be selected and saved again.
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->count(), 3);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"), Qt::LeftButton);
        });
        double_click_snippet(app, ci, 0);
        QVERIFY(keep.ran());
        QVERIFY(!keep.left_open());
        // Null means that the category's action applies. A plain save therefore replaces the
        // unknown mode even though the user did not touch the combo box.
        QVERIFY(snippet_of(app, ci, 0)["action_mode"].is_null());
        QVERIFY(f.saved()["categories"][ci]["snippets"][0]["action_mode"].is_null());

        // A picked entry wins.
        EditorScript pick(app, [&](SnippetEditor& ed) {
            // Nothing is selected when the popup opens, so the Home key in pick_action matters
            // here: it gives the first entry, and one step down reaches auto paste.
            pick_action(ed.findChild<QComboBox*>("action_combo"), 1);
            QTest::mouseClick(ed.findChild<QPushButton*>("save_btn"), Qt::LeftButton);
        });
        double_click_snippet(app, ci, 1);
        QVERIFY(pick.ran());
        QVERIFY(!pick.left_open());
        QCOMPARE(snippet_of(app, ci, 1)["action_mode"], "autopaste");

        // Cancelling must leave the snippet's own known mode as it was, with no rewrite to null.
        EditorScript own(app, [&](SnippetEditor& ed) {
            QCOMPARE(ed.findChild<QComboBox*>("action_combo")->currentText(),
                     QStringLiteral("Copy Only"));
            QCOMPARE(ed.findChild<QPlainTextEdit*>("text_box")->toPlainText(),
                     QStringLiteral("t3"));
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        double_click_snippet(app, ci, 2);
        QVERIFY(own.ran());
        QVERIFY(!own.left_open());
        QCOMPARE(snippet_of(app, ci, 2), make_snippet("Own", "t3", false, "copyonly"));
    }

    void locked_credentials_ask_before_editing_but_not_before_adding() {
        AppFixture f;
        Json creds = make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                   Json::array({make_snippet("Server", "hunter2")}));
        // The stored PIN verifier is what puts the category under the lock. The PIN itself is not
        // written to the configuration.
        f.write_config(config_with(Json::array({creds}),
                                   Json{{"credentials_pin", make_pin_verifier("1234")}}));
        TavrelApp& app = f.start();
        const int ci = category_index(app, CREDENTIALS_NAME);
        QVERIFY(ci >= 0);
        // A closed lock asks for the PIN (cancelled here) and lets nothing through.
        QVERIFY2(!app.credentials().ensure_access(std::string(CREDENTIALS_NAME)),
                 "the closed credentials lock let an access through without the PIN");
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
        // Forgets the prompt recorded so far, so the next check counts just the one caused by the
        // double click.
        f.dialogs.calls.clear();
        app.jump_to_tab(ci);

        // Cancelled prompt: the editor stays closed.
        {
            // The enclosing block ends the life of this script before the next one is made, so the
            // two do not exist side by side.
            EditorScript never(app, [](SnippetEditor&) {});
            double_click_snippet(app, ci, 0);
            // Lets pending events run first, so an editor opened with a delay would still be
            // noticed by the check on the next line.
            QCoreApplication::processEvents();
            QVERIFY(!never.ran());
            QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
        }

        // Adding is not guarded.
        f.dialogs.calls.clear();
        {
            // The new snippet reveals nothing stored, so the lock does not apply even though it is
            // still closed. The empty call list afterwards shows that no PIN was asked for.
            EditorScript add(app, [](SnippetEditor& ed) {
                QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
            });
            QTest::mouseClick(board_button(app, ci, QStringLiteral("Add snippet")), Qt::LeftButton);
            QVERIFY(add.ran());
            QVERIFY(f.dialogs.calls.empty());
        }

        // The right PIN opens the editor.
        f.dialogs.text_answers = {QStringLiteral("1234")};
        EditorScript opened(app, [](SnippetEditor& ed) {
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        // One PIN is queued, and the script can run only if the editor opened, so ran() is the
        // proof that the PIN was accepted.
        double_click_snippet(app, ci, 0);
        QVERIFY(opened.ran());
    }

    // Escape never throws typed text away: a changed form asks, and "No" keeps it.
    void escape_asks_before_discarding_a_changed_form() {
        AppFixture f;
        f.write_config(work_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);
        {
            // First half: Escape on an untouched form closes at once. It leaves the call list
            // empty, so the counts of 1 and 2 further down belong to the changed form alone.
            EditorScript unchanged(app, [&](SnippetEditor& ed) {
                QTest::keyClick(ed.findChild<QLineEdit*>("label_entry"), Qt::Key_Escape);
                QVERIFY(!ed.isVisible());
            });
            double_click_snippet(app, ci, 0);
            QVERIFY(unchanged.ran());
            QVERIFY(!unchanged.left_open());
            QVERIFY2(f.dialogs.calls.empty(), "an unchanged form asked before closing");
        }
        EditorScript changed(app, [&](SnippetEditor& ed) {
            auto* box = ed.findChild<QPlainTextEdit*>("text_box");
            box->setFocus();
            // Typing has to start after the stored text. From "one" it gives "one more"; with the
            // cursor at the start the words would land in front.
            box->moveCursor(QTextCursor::End);
            QTest::keyClicks(box, QStringLiteral(" more"));
            f.dialogs.yes_no_answers = {false};
            QTest::keyClick(box, Qt::Key_Escape);
            QVERIFY(ed.isVisible());
            QCOMPARE(box->toPlainText(), QStringLiteral("one more"));
            QCOMPARE(f.dialogs.calls.size(), 1u);
            QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("yes_no"));
            QCOMPARE(f.dialogs.calls[0].text, QStringLiteral("Discard changes?"));
            // A second Escape asks again, because the earlier no does not settle the matter. The
            // yes now closes the editor, and the total of two calls is checked after the script.
            f.dialogs.yes_no_answers = {true};
            QTest::keyClick(box, Qt::Key_Escape);
            QVERIFY(!ed.isVisible());
        });
        double_click_snippet(app, ci, 0);
        QVERIFY(changed.ran());
        QVERIFY(!changed.left_open());
        QCOMPARE(f.dialogs.calls.size(), 2u);
        QCOMPARE(snippet_of(app, ci, 0), make_snippet("Alpha", "one"));
    }

    // "saved" and "open_after" are separate columns because they do not mirror each other: Cancel
    // saves nothing and closes, while Enter in the label saves nothing and stays open.
    void keys_save_and_enter_presses_the_focused_button_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("open_after");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+S in the label")
            << "label_entry" << int(Qt::Key_S) << ctrl << true << false;
        QTest::newRow("Ctrl+S in the text")
            << "text_box" << int(Qt::Key_S) << ctrl << true << false;
        QTest::newRow("Ctrl+Return in the text")
            << "text_box" << int(Qt::Key_Return) << ctrl << true << false;
        // The keypad key arrives as Key_Enter with the keypad modifier added. A shortcut test for
        // exactly Ctrl plus Return would miss it.
        QTest::newRow("Ctrl+Enter (keypad) in the label")
            << "label_entry" << int(Qt::Key_Enter) << int(ctrl | Qt::KeypadModifier) << true
            << false;
        QTest::newRow("Enter on Save") << "save_btn" << int(Qt::Key_Return) << 0 << true << false;
        QTest::newRow("Enter on Cancel")
            << "cancel_btn" << int(Qt::Key_Return) << 0 << false << false;
        // Dialogs often press a default button on Enter in a line edit. Here that must not happen,
        // or a stray Enter would save a half-finished snippet.
        QTest::newRow("Enter in the label saves nothing")
            << "label_entry" << int(Qt::Key_Return) << 0 << false << true;
    }

    void keys_save_and_enter_presses_the_focused_button() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, saved);
        QFETCH(bool, open_after);
        AppFixture f;
        f.write_config(work_config());
        TavrelApp& app = f.start();
        const int ci = category_index(app, "Work");
        app.jump_to_tab(ci);
        EditorScript script(app, [&](SnippetEditor& ed) {
            // A widget has keyboard focus only while its window is active, and activation can
            // arrive late. Both waits are needed before the key press, or the key might be tested
            // without the focus the row names.
            ed.activateWindow();
            QTRY_VERIFY(ed.isActiveWindow());
            // The label is changed first so that a save can be told from a close without saving:
            // "Renamed" is stored in one case and "Alpha" stays in the other.
            replace_text(ed.findChild<QLineEdit*>("label_entry"), QStringLiteral("Renamed"));
            auto* target = ed.findChild<QWidget*>(focus);
            target->setFocus();
            QTRY_VERIFY(target->hasFocus());
            QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(ed.isVisible(), open_after);
            QCOMPARE(ed.findChild<QLineEdit*>("label_entry")->text(), QStringLiteral("Renamed"));
        });
        double_click_snippet(app, ci, 0);
        QVERIFY(script.ran());
        // left_open() is not asked in this test, because in the last row the editor is meant to be
        // open when the script's steps end.
        QCOMPARE(snippet_of(app, ci, 0)["label"], saved ? "Renamed" : "Alpha");
        // The form was changed in all rows, so this also shows that Enter on Cancel closes without
        // the question that Escape would ask.
        QVERIFY(f.dialogs.calls.empty());
    }

    // A credential's text is hidden until "Show text", which asks for the PIN when the lock
    // has closed meanwhile; the form hands the text back whether shown or not.
    void credential_text_is_masked_until_shown() {
        AppFixture f;
        Json creds = make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                   Json::array({make_snippet("Server", "hunter2")}));
        // A second, ordinary category gives the contrast at the end: no mask and no visible
        // switch.
        Json plain_cat = make_category("Plain", ACTION_AUTOPASTE, SORT_MANUAL,
                                       Json::array({make_snippet("P", "plain text")}));
        f.write_config(config_with(Json::array({creds, plain_cat}),
                                   Json{{"credentials_pin", make_pin_verifier("1234")}}));
        TavrelApp& app = f.start();
        const int ci = category_index(app, CREDENTIALS_NAME);
        app.jump_to_tab(ci);
        f.dialogs.text_answers = {QStringLiteral("1234")};
        EditorScript script(app, [&](SnippetEditor& ed) {
            auto* box = ed.findChild<QPlainTextEdit*>("text_box");
            auto* mask = ed.findChild<QLabel*>("mask_label");
            auto* show = ed.findChild<QCheckBox*>("show_text_check");
            // Clicks on the box at the left edge, for the same reason as with the favorite check
            // box: the centre of the widget may lie outside its clickable part.
            auto click_show = [&] {
                QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(8, show->height() / 2));
            };
            // Masking hides the text box and shows a label in its place that must not contain the
            // text. edit() still returns the real text, so saving while masked does not lose or
            // replace it.
            QVERIFY(ed.text_masked());
            QVERIFY(!box->isVisible());
            QVERIFY(mask->isVisible());
            QVERIFY(!mask->text().contains(QStringLiteral("hunter2")));
            QVERIFY(show->isVisible());
            QVERIFY(!show->isChecked());
            QCOMPARE(ed.edit().text, std::string("hunter2"));
            // Drops the PIN prompt that opening the editor caused, so the checks below see only
            // what the switch asks.
            f.dialogs.calls.clear();

            click_show();  // the lock is open: no question
            QVERIFY(box->isVisible());
            QVERIFY(!mask->isVisible());
            QCOMPARE(box->toPlainText(), QStringLiteral("hunter2"));
            QVERIFY(f.dialogs.calls.empty());
            // Switching back hides the text again. The lock is still open at this point, so the
            // masking does not depend on the lock being closed.
            click_show();
            QVERIFY(ed.text_masked());

            // Locked meanwhile: a cancelled PIN prompt keeps it hidden, the right PIN shows it.
            app.credentials().close();
            // An empty optional stands for a prompt that the user cancelled.
            f.dialogs.text_answers = {std::nullopt};
            click_show();
            QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
            QVERIFY(ed.text_masked());
            // The switch has to jump back when access is refused. If it stayed checked over a
            // hidden text, the next click would turn it off instead of asking for the PIN again.
            QVERIFY(!show->isChecked());
            f.dialogs.text_answers = {QStringLiteral("1234")};
            click_show();
            QVERIFY(!ed.text_masked());
            QCOMPARE(box->toPlainText(), QStringLiteral("hunter2"));
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        double_click_snippet(app, ci, 0);
        QVERIFY(script.ran());
        QVERIFY(!script.left_open());

        // Other categories show their texts as they are, with no switch.
        EditorScript plain(app, [&](SnippetEditor& ed) {
            QVERIFY(!ed.text_masked());
            QVERIFY(ed.findChild<QPlainTextEdit*>("text_box")->isVisible());
            QVERIFY(!ed.findChild<QCheckBox*>("show_text_check")->isVisible());
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        const int plain_ci = category_index(app, "Plain");
        app.jump_to_tab(plain_ci);
        QCoreApplication::processEvents();
        // Waits until the new tab is laid out. Until then the snippet's rectangle can be empty,
        // and the double click would have no place to land.
        QTRY_VERIFY(!board(app, plain_ci)->snippet_button_rect(0).isEmpty());
        double_click_snippet(app, plain_ci, 0);
        QVERIFY(plain.ran());
    }

    void light_theme_colours() {
        AppFixture f;
        // Only the theme is set. The snippet opened below at category 0, position 0 therefore
        // comes from the data the application fills in itself.
        f.write_config(R"({"dark_mode": false})");
        TavrelApp& app = f.start();
        EditorScript script(app, [&](SnippetEditor& ed) {
            QCOMPARE(ed.palette().color(QPalette::Window), QColor("#f4f4f4"));
            QVERIFY(!ed.findChild<QPushButton*>("save_new_btn")->isEnabled());
            // A disabled button needs its own colours from the style sheet. The editor is opened
            // on an existing snippet, so the button really is disabled when this is checked.
            QVERIFY(ed.findChild<QPushButton*>("save_new_btn")
                        ->styleSheet()
                        .contains(QStringLiteral(":disabled { background: #f0f0f0;")));
            // Reaches the bottom bar from the Save button two parents up, since the bar is not
            // looked up by name. Another container between them, or one fewer, would make this
            // point at the wrong widget.
            QWidget* bar = ed.findChild<QPushButton*>("save_btn")->parentWidget()->parentWidget();
            QCOMPARE(bar->height(), 64);
            QCOMPARE(bar->palette().color(QPalette::Window), QColor("#dddddd"));
            QTest::mouseClick(ed.findChild<QPushButton*>("cancel_btn"), Qt::LeftButton);
        });
        double_click_snippet(app, 0, 0);
        QVERIFY(script.ran());
    }
};

// Provides main() with a QApplication, needed here for the widgets, the clipboard and the key
// events. The moc include has to follow because the test class with Q_OBJECT is defined in this
// source file.
QTEST_MAIN(TestSnippetEditor)
#include "test_snippet_editor.moc"
