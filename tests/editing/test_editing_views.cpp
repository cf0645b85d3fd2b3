// The snippet editor and the Archive Manager on their own: they show what they are given and
// hand back what the user did, with no application behind them.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "model/vocabulary.h"
#include "views/archive_manager.h"
#include "views/snippet_editor.h"

using namespace tavrel;

namespace {

// Looks a child up by object name at any depth below the parent. A widget with the right name but
// another class counts as missing too, because findChild matches on both. qFatal ends the program,
// so callers can use the result without a null check.
template <class W>
W* part(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no part named %s", name);
    return w;
}

// Builds the edit by hand, with no document behind it. The position is fixed at category 2,
// snippet 5, so a test can tell that the editor returns the position it was given and not a
// default such as 0.
SnippetEdit values(const std::string& label, const std::string& text, bool favorite, Json mode) {
    SnippetEdit v;
    v.cat_idx = 2;
    v.snip_idx = 5;
    v.label = label;
    v.text = text;
    v.favorite = favorite;
    v.action_mode = std::move(mode);
    return v;
}

// Records what the editor hands back.
struct EditorLog {
    // The bool is the signal's second argument: true when the save came from the button that goes
    // on to a new snippet, false for a plain save.
    std::vector<std::pair<SnippetEdit, bool>> saves;
    std::vector<SnippetEdit> cancels;
    // Both lambdas hold the address of this log, and no context object ends the connections. The
    // log therefore has to stay where it was built, and the editor must emit nothing after the log
    // is gone.
    explicit EditorLog(SnippetEditor& ed) {
        QObject::connect(
            &ed, &SnippetEditor::save_requested,
            [this](const SnippetEdit& e, bool and_new) { saves.emplace_back(e, and_new); });
        QObject::connect(&ed, &SnippetEditor::cancelled,
                         [this](const SnippetEdit& e) { cancels.push_back(e); });
    }
};

}  // namespace

class TestEditingViews : public QObject {
    Q_OBJECT
  private slots:
    void editor_hands_back_the_form_for_the_snippet_shown_data() {
        QTest::addColumn<QString>("stored_mode");  // "-" for none
        QTest::addColumn<int>("shown_index");
        QTest::addColumn<QString>("handed_back");  // "-" for null
        QTest::newRow("no own mode") << "-" << 0 << "-";
        QTest::newRow("auto paste") << "autopaste" << 1 << "autopaste";
        QTest::newRow("copy only") << "copyonly" << 2 << "copyonly";
        QTest::newRow("unknown mode shown, handed back as null") << "typewriter" << -1 << "-";
    }
    void editor_hands_back_the_form_for_the_snippet_shown() {
        QFETCH(QString, stored_mode);
        QFETCH(int, shown_index);
        QFETCH(QString, handed_back);
        SnippetEditor ed(nullptr, true, false);
        EditorLog log(ed);
        // A default-constructed Json is null, which is how a snippet without its own mode is
        // stored. The "-" in the table exists because a QString column cannot hold that null.
        const Json mode = stored_mode == "-" ? Json() : Json(stored_mode.toStdString());
        ed.show_snippet(values("Label", "one\ntwo", true, mode));
        auto* combo = part<QComboBox>(ed, "action_combo");
        QCOMPARE(combo->currentIndex(), shown_index);
        // Index -1 means that no entry is selected, and the placeholder then carries the stored
        // word. "typewriter" gives -1 and the placeholder "typewriter"; "copyonly" gives 2 and an
        // empty placeholder.
        QCOMPARE(combo->placeholderText(), shown_index < 0 ? stored_mode : QString());
        QCOMPARE(part<QLineEdit>(ed, "label_entry")->text(), QStringLiteral("Label"));
        QCOMPARE(part<QPlainTextEdit>(ed, "text_box")->toPlainText(), QStringLiteral("one\ntwo"));
        QVERIFY(part<QCheckBox>(ed, "favorite_check")->isChecked());

        // Typed as it is: the label untrimmed (the save step trims it), line breaks as LF.
        part<QLineEdit>(ed, "label_entry")->setText(QStringLiteral("  New "));
        part<QPlainTextEdit>(ed, "text_box")->setPlainText(QStringLiteral("a\r\nb"));
        QTest::mouseClick(part<QPushButton>(ed, "save_btn"), Qt::LeftButton);
        // The count is checked before the first element is used: QCOMPARE leaves the test on a
        // mismatch, so saves[0] is not reached when nothing was handed back.
        QCOMPARE(log.saves.size(), size_t(1));
        const auto& [edit, and_new] = log.saves[0];
        QVERIFY(!and_new);
        QCOMPARE(edit.cat_idx, 2);
        QCOMPARE(edit.snip_idx, 5);
        QCOMPARE(QString::fromStdString(edit.label), QStringLiteral("  New "));
        QCOMPARE(QString::fromStdString(edit.text), QStringLiteral("a\nb"));
        QVERIFY(edit.favorite);
        // The combo box was not touched, so this shows what an untouched choice turns into. For
        // "typewriter" no entry is selected and the result is null, so the unknown word does not
        // survive a save.
        QCOMPARE(edit.action_mode, handed_back == "-" ? Json() : Json(handed_back.toStdString()));
        // Saving is the receiver's business: the editor stays until it is told to close.
        QVERIFY(log.cancels.empty());
    }

    void save_new_only_for_a_new_snippet_and_cancel_reports_the_snippet_shown() {
        for (const bool is_new : {false, true}) {
            SnippetEditor ed(nullptr, false, is_new);
            EditorLog log(ed);
            // A null action mode and an empty text are valid input for the form.
            ed.show_snippet(values("A", "", false, nullptr));
            auto* save_new = part<QPushButton>(ed, "save_new_btn");
            QCOMPARE(save_new->isEnabled(), is_new);
            save_new->click();  // a disabled button's click does nothing either
            QCOMPARE(log.saves.size(), size_t(is_new ? 1 : 0));
            if (is_new)
                QVERIFY(log.saves[0].second);

            // The next snippet replaces the form and what the edits name.
            ed.show_snippet(values("B", "b", false, nullptr));
            ed.reject();
            QCOMPARE(log.cancels.size(), size_t(1));
            // Both snippets shown carry index 5, so the label is what proves the replacement: "B"
            // can come only from the second show_snippet call.
            QCOMPARE(log.cancels[0].snip_idx, 5);
            QCOMPARE(QString::fromStdString(log.cancels[0].label), QStringLiteral("B"));
        }
    }

    void archive_manager_asks_by_row_and_shows_what_it_is_given() {
        ArchiveManager m(nullptr, nullptr);
        std::vector<std::pair<QString, int>> asked;
        // The four signals share one signature, so a single loop can connect them all. The names
        // exist only in this test and make the recorded requests readable when a comparison fails.
        const std::pair<const char*, void (ArchiveManager::*)(int)> signals_[] = {
            {"restore snippet", &ArchiveManager::restore_snippet_requested},
            {"delete snippet", &ArchiveManager::delete_snippet_requested},
            {"restore category", &ArchiveManager::restore_category_requested},
            {"delete category", &ArchiveManager::delete_category_requested}};
        // All requests go into one vector, which keeps their order across the four signals. The
        // name is copied into each lambda, while the vector is captured by reference and has to
        // outlive the clicks.
        for (const auto& [name, sig] : signals_)
            QObject::connect(&m, sig, [&asked, n = QString::fromLatin1(name)](int i) {
                asked.emplace_back(n, i);
            });
        const Json snippets =
            Json::array({Json{{"category", "Work"}, {"snippet", make_snippet("A", "a")}},
                         Json{{"category", "Home"}, {"snippet", make_snippet("B", "b")}}});
        const Json categories = Json::array({make_category("Old", ACTION_AUTOPASTE, SORT_MANUAL)});
        m.show_lists(snippets, categories);
        auto* snip_list = part<QListWidget>(m, "snip_list");
        auto* cat_list = part<QListWidget>(m, "cat_list");
        QCOMPARE(snip_list->count(), 2);
        QCOMPARE(cat_list->count(), 1);

        // Nothing selected: no button asks for anything.
        for (const char* b :
             {"snip_restore_btn", "snip_delete_btn", "cat_restore_btn", "cat_delete_btn"})
            part<QPushButton>(m, b)->click();
        QVERIFY(asked.empty());

        // Row 1 is picked on purpose: a manager that sent a constant 0 would pass with the first
        // row but fails here.
        snip_list->setCurrentRow(1);
        part<QPushButton>(m, "snip_restore_btn")->click();
        part<QPushButton>(m, "snip_delete_btn")->click();
        cat_list->setCurrentRow(0);
        part<QPushButton>(m, "cat_restore_btn")->click();
        part<QPushButton>(m, "cat_delete_btn")->click();
        const std::vector<std::pair<QString, int>> expected = {{"restore snippet", 1},
                                                               {"delete snippet", 1},
                                                               {"restore category", 0},
                                                               {"delete category", 0}};
        // The delete request still names row 1 after the restore request, so the view does not
        // take rows out by itself. It waits for the next show_lists call.
        QCOMPARE(asked, expected);

        // New lists replace the rows and the selection.
        m.show_lists(Json::array({snippets[0]}), Json::array());
        QCOMPARE(snip_list->count(), 1);
        // Row 1 was selected before and no longer exists in a list of one. The selection has to be
        // empty and must not slide to row 0, or the next click would act on a snippet the user did
        // not pick.
        QVERIFY(snip_list->selectedItems().isEmpty());
        QCOMPARE(cat_list->count(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include below it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditingViews)
#include "test_editing_views.moc"
