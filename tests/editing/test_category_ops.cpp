// Category operations on the real main window: toolbar buttons and the "More" menu, with
// scripted prompts and questions.

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "app/app_fixture.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "support/state_edit.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Takes the whole saved config, not its category list, and keeps the stored order, so the result
// can be compared directly with the tab labels.
QStringList saved_names(const Json& saved) {
    QStringList out;
    for (const Json& c : saved["categories"])
        out << QString::fromStdString(c["name"].get<std::string>());
    return out;
}

// Names and texts count from 1: n = 2 gives S1/t1 and S2/t2. With n = 0 the loop does not run and
// the result is an empty array rather than null, which the archive tests rely on for a category
// without snippets.
Json snippets(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back(make_snippet("S" + std::to_string(i), "t" + std::to_string(i)));
    return list;
}

// The three protected categories with `extra` inserted at `at`.
QByteArray config_with(std::vector<Json> extra, int at = 1, int selected = 0) {
    // Only Credentials starts with snippets, two of them, so a test can tell the original category
    // from an empty one created later under the same name.
    Json cats = Json::array(
        {make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL),
         make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_MANUAL),
         make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL, snippets(2))});
    // Walking backwards while inserting at one fixed position keeps the order of extra. With {A,
    // B} and at = 1, B goes in first and A then lands in front of it: Tickets, A, B, Emails,
    // Credentials. The iterator is computed anew each time because an insert may invalidate
    // earlier ones. The value of at must lie between 0 and 3, where 3 appends.
    for (auto it = extra.rbegin(); it != extra.rend(); ++it)
        cats.insert(cats.begin() + at, *it);
    // The selected index refers to the finished list, after the insertions, so a test that wants
    // its extra category in front passes the same number for at and selected.
    Json cfg = {{"categories", cats}, {"selected_tab_index", selected}};
    return QByteArray::fromStdString(cfg.dump());
}

// Callers read tabs, dialogs and the saved file right after this returns, so scripted answers have
// to be queued before the click.
void click(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own AppFixture, so nothing carries over between
// tests or rows. The usual order is: write the config, start the app, queue the answers, click,
// then compare the tab widget, the recorded dialog calls, the status label and the saved file.
class TestCategoryOps : public QObject {
    Q_OBJECT
  private slots:
    void add_category_normalises_and_appends_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mode");
        // Exercises both steps at once: the blanks around the name are dropped and the rest
        // matches a built-in name regardless of case, so the stored spelling is the built-in one.
        QTest::newRow("tickets in odd case with blanks")
            << "  tIcKeTs  " << qs(TICKETS_NAME) << "autopaste";
        QTest::newRow("credentials") << "credentials" << qs(CREDENTIALS_NAME) << "copyonly";
        // No built-in name matches, so only the outer blanks go; the inner blank and the capitals
        // stay.
        QTest::newRow("own name keeps its case") << " My Stuff "
                                                 << "My Stuff"
                                                 << "autopaste";
    }
    // No config is written, so the app starts with its three built-in categories and the new one
    // must appear at index 3. A name that is already taken is not refused: the first row ends with
    // two Tickets tabs, at 0 and 3.
    void add_category_normalises_and_appends() {
        QFETCH(QString, answer);
        QFETCH(QString, name);
        QFETCH(QString, mode);
        AppFixture f;
        TavrelApp& app = f.start();
        f.dialogs.text_answers.push_back(answer);
        click(widget<QPushButton>(app, "add_category_button"));

        // A failed QCOMPARE leaves the test function, so checking the count first keeps the next
        // line from reading an entry that is not there.
        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        const DialogCall& prompt = f.dialogs.calls[0];
        QCOMPARE(prompt.kind, QStringLiteral("text"));
        QCOMPARE(prompt.title, QStringLiteral("Add Category"));
        QCOMPARE(prompt.text, QStringLiteral("Category Name:"));
        QCOMPARE(prompt.initial, QString());
        QCOMPARE(prompt.owner, static_cast<QWidget*>(app.window()));

        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 4);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(3), name);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 3);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category added"));
        Json saved = f.saved()["categories"];
        QCOMPARE(saved.size(), 4u);
        QCOMPARE(qs(saved[3]["name"].get<std::string>()), name);
        // The mode follows from the normalised name: Credentials gets copyonly, while Tickets and
        // a name of the user's own get autopaste.
        QCOMPARE(qs(saved[3]["mode"].get<std::string>()), mode);
        QCOMPARE(saved[3]["sort_mode"].get<std::string>(), std::string("manual"));
        QVERIFY(saved[3]["snippets"].empty());
        // The earlier category of that name stays where it was.
        QCOMPARE(qs(saved[0]["name"].get<std::string>()), qs(TICKETS_NAME));
    }

    void cancelled_or_blank_prompts_change_nothing_data() {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        // In the cancelled rows the answer column is unused; the test sends an empty optional
        // instead of a string.
        QTest::newRow("add cancelled") << false << true << QString();
        QTest::newRow("add blanks") << false << false << "   ";
        QTest::newRow("add empty") << false << false << "";
        QTest::newRow("rename cancelled") << true << true << QString();
        QTest::newRow("rename emptied") << true << false << "";
        QTest::newRow("rename blanks") << true << false << " \t ";
    }
    void cancelled_or_blank_prompts_change_nothing() {
        QFETCH(bool, rename);
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        AppFixture f;
        TavrelApp& app = f.start();
        const QByteArray before = QByteArray::fromStdString(f.saved().dump());
        const Json data_before = app.document().data();
        // The clock count serves as a save counter, since a save raises it by one. It also reveals
        // a save that writes identical content, which comparing the file before and after would
        // not show.
        const int saves = f.clock_calls;
        // A marker text makes an untouched label distinguishable from one that was rewritten.
        app.set_status(QStringLiteral("earlier"));
        // An optional without a value means the prompt was cancelled; one holding an empty or
        // blank string means it was accepted with that text. Both must leave everything as it was,
        // but they reach the code as different replies.
        std::optional<QString> reply;
        if (!cancel)
            reply = answer;
        f.dialogs.text_answers.push_back(reply);
        click(rename ? widget<QPushButton>(app, "rename_category_button")
                     : widget<QPushButton>(app, "add_category_button"));
        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        QCOMPARE(app.document().data(), data_before);
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(QByteArray::fromStdString(f.saved().dump()), before);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("earlier"));
    }

    void name_prompts_drop_always_on_top_data() {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("on_top");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("add, on top") << false << true << false;
        QTest::newRow("add cancelled, on top") << false << true << true;
        QTest::newRow("rename, on top") << true << true << false;
        QTest::newRow("rename cancelled, on top") << true << true << true;
        QTest::newRow("add, not on top") << false << false << false;
    }
    void name_prompts_drop_always_on_top() {
        QFETCH(bool, rename);
        QFETCH(bool, on_top);
        QFETCH(bool, cancel);
        AppFixture f;
        // An empty config leaves the setting out, and the check after the start confirms that this
        // counts as being on top. Only an explicit false turns it off.
        f.write_config(on_top ? R"({})" : R"({"always_on_top": false})");
        TavrelApp& app = f.start();
        QCOMPARE(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on_top);
        // Starts without a value so that a prompt that never opened is told apart from one that
        // opened with the flag cleared.
        std::optional<bool> during;
        // The flag has to be sampled while the prompt is open, because it is back to its old value
        // by the time the click returns. The hook must be set before the click and refers to
        // locals of this test.
        f.dialogs.on_open = [&](const DialogCall&) {
            during = app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        };
        std::optional<QString> reply;
        if (!cancel)
            reply = QStringLiteral("Named");
        f.dialogs.text_answers.push_back(reply);
        click(rename ? widget<QPushButton>(app, "rename_category_button")
                     : widget<QPushButton>(app, "add_category_button"));
        QVERIFY(during.has_value());
        QCOMPARE(*during, false);
        // The flag returns to its earlier value whether the prompt was accepted or cancelled, and
        // a window that was not on top does not become so.
        QCOMPARE(app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on_top);
        // Qt hides a window when its flags are changed through setWindowFlags until it is shown
        // again, so restoring the flag alone would not be enough.
        QVERIFY(app.window()->isVisible());
    }

    // The category mixes copyonly, alphabetical sorting and snippets with different flags, so a
    // field lost in copying would show up in the comparison with the original.
    void duplicating_work_twice_puts_each_copy_right_after_it() {
        AppFixture f;
        Json work = make_category("Work", ACTION_COPYONLY, SORT_ALPHA,
                                  Json::array({make_snippet("A", "a", true),
                                               make_snippet("B", "b", false, "autopaste", true)}));
        f.write_config(config_with({work}, 1, 1));
        TavrelApp& app = f.start();
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 1);
        trigger_more(app, QStringLiteral("Duplicate Category"));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 2);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                 QStringLiteral("Category duplicated"));
        // The first copy is now the selected tab. Going back to Work makes the second run
        // duplicate the original again rather than the copy.
        app.jump_to_tab(1);
        QCoreApplication::processEvents();
        trigger_more(app, QStringLiteral("Duplicate Category"));
        // The second copy goes in at index 2 and pushes the first one to 3. Both are called Work
        // Copy, as no number is added to tell them apart.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 2);
        QCOMPARE(tab_texts(app), (QStringList{qs(TICKETS_NAME), "Work", "Work Copy", "Work Copy",
                                              qs(EMAILS_NAME), qs(CREDENTIALS_NAME)}));
        Json saved = f.saved()["categories"];
        QCOMPARE(saved_names(f.saved()), tab_texts(app));
        // Everything except the name must equal the source, including mode, sort mode and the
        // snippets with their flags.
        Json expected = work;
        expected["name"] = "Work Copy";
        QCOMPARE(saved[2], expected);
        QCOMPARE(saved[3], expected);
        QVERIFY(f.dialogs.calls.empty());
    }

    // Follows one category through three steps: a rename frees the name Credentials, archiving
    // Temp creates a new empty Credentials, and archiving Vault then works because its name is no
    // longer a protected one.
    void renamed_credentials_return_empty_at_the_next_ensure() {
        AppFixture f;
        f.write_config(config_with({make_category("Temp", ACTION_AUTOPASTE, SORT_MANUAL)}, 3, 2));
        TavrelApp& app = f.start();
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(2), qs(CREDENTIALS_NAME));
        f.dialogs.text_answers.push_back(QStringLiteral("  Vault "));
        click(widget<QPushButton>(app, "rename_category_button"));
        QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("Rename Category"));
        QCOMPARE(f.dialogs.calls[0].text, QStringLiteral("New category name:"));
        QCOMPARE(f.dialogs.calls[0].initial, qs(CREDENTIALS_NAME));
        QCOMPARE(f.dialogs.calls[0].owner, static_cast<QWidget*>(app.window()));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category renamed"));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 2);
        // The rename alone does not bring Credentials back; the list stays at four entries until
        // the next operation that ensures the built-in names.
        QCOMPARE(tab_texts(app), (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), "Vault", "Temp"}));
        Json vault = f.saved()["categories"][2];
        // Mode and snippets belong to the category and not to its name, so Vault stays copyonly
        // and keeps its two snippets.
        QCOMPARE(vault["mode"].get<std::string>(), std::string("copyonly"));
        QCOMPARE(vault["snippets"].size(), 2u);

        // Archiving another category ensures the required ones: an empty Credentials at the end.
        app.jump_to_tab(3);
        QCoreApplication::processEvents();
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        // Temp leaves index 3 and the new Credentials takes that place. Vault keeps its snippets,
        // so they are neither moved nor copied to the new category.
        QCOMPARE(tab_texts(app),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), "Vault", qs(CREDENTIALS_NAME)}));
        Json saved = f.saved()["categories"];
        QVERIFY(saved[3]["snippets"].empty());
        QCOMPARE(saved[3]["mode"].get<std::string>(), std::string("copyonly"));
        QCOMPARE(saved[2]["snippets"].size(), 2u);

        // Vault is an ordinary category now: it can be archived.
        app.jump_to_tab(2);
        QCoreApplication::processEvents();
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(f.dialogs.last()->title, QStringLiteral("Archive Category"));
        QCOMPARE(tab_texts(app),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), qs(CREDENTIALS_NAME)}));
    }

    void renamed_credentials_return_at_the_next_start() {
        AppFixture f;
        // With no extra categories the insert position has no effect; the last argument selects
        // Credentials, the tab that the rename button then acts on.
        f.write_config(config_with({}, 0, 2));
        TavrelApp& app = f.start();
        f.dialogs.text_answers.push_back(QStringLiteral("Vault"));
        click(widget<QPushButton>(app, "rename_category_button"));
        // The file really lacks a Credentials entry at this point, so the one seen after the
        // restart must come from the start itself.
        QCOMPARE(saved_names(f.saved()), (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), "Vault"}));
        // Destroys the first app before the second one starts from the same saved config. The
        // reference app is dangling from here on, hence the new name for the second one.
        f.app.reset();
        TavrelApp& again = f.start();
        QCOMPARE(tab_texts(again),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), "Vault", qs(CREDENTIALS_NAME)}));
    }

    void renaming_keeps_mode_and_snippets() {
        AppFixture f;
        f.write_config(
            config_with({make_category("Work", ACTION_AUTOPASTE, SORT_ALPHA, snippets(3))}, 3, 3));
        TavrelApp& app = f.start();
        f.dialogs.text_answers.push_back(QStringLiteral("CREDENTIALS"));
        click(widget<QPushButton>(app, "rename_category_button"));
        // A rename normalises the name just as adding does, and it also accepts a name already in
        // use: tabs 2 and 3 are now both Credentials.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(3), qs(CREDENTIALS_NAME));
        Json renamed = f.saved()["categories"][3];
        // Unlike a category added under this name, which gets copyonly, a renamed one keeps the
        // mode it had.
        QCOMPARE(renamed["mode"].get<std::string>(), std::string("autopaste"));
        QCOMPARE(renamed["sort_mode"].get<std::string>(), std::string("alpha"));
        QCOMPARE(renamed["snippets"], snippets(3));
        // The same name again still saves and reports.
        const int saves = f.clock_calls;
        app.set_status(QStringLiteral("earlier"));
        f.dialogs.text_answers.push_back(qs(CREDENTIALS_NAME));
        click(widget<QPushButton>(app, "rename_category_button"));
        // Exactly one more save, although the name did not change: a rename to the same name is
        // not treated as a cancelled prompt.
        QCOMPARE(f.clock_calls, saves + 1);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category renamed"));
    }

    void protected_names_are_refused_exactly_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("tickets") << 0;
        QTest::newRow("emails") << 1;
        QTest::newRow("credentials") << 2;
    }
    void protected_names_are_refused_exactly() {
        QFETCH(int, tab);
        AppFixture f;
        f.write_config(config_with({}, 0, tab));
        TavrelApp& app = f.start();
        const int saves = f.clock_calls;
        // This yes is there to catch a regression: if the question were asked after all, the
        // category would be archived and the checks on tab count and archive would fail. The
        // expected information box does not ask for it.
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        const DialogCall& box = f.dialogs.calls[0];
        QCOMPARE(box.kind, QStringLiteral("info"));
        QCOMPARE(box.title, QStringLiteral("Protected Category"));
        QCOMPARE(box.text, QStringLiteral("Tickets, Emails, and Credentials cannot be archived."));
        QCOMPARE(box.owner, static_cast<QWidget*>(app.window()));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
        // The refusal must not save either, so the clock count stays put.
        QCOMPARE(f.clock_calls, saves);
        QVERIFY(app.document().archived_categories().empty());
    }

    // Protection goes by the exact name. The copy has the same content as Tickets but a different
    // name, so it gets the yes/no question instead of the refusal.
    void copy_of_tickets_can_be_archived() {
        AppFixture f;
        f.write_config(config_with({}, 0, 0));
        TavrelApp& app = f.start();
        trigger_more(app, QStringLiteral("Duplicate Category"));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(1), qs(TICKETS_NAME) + " Copy");
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 1);
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("yes_no"));
        QCOMPARE(f.dialogs.last()->title, QStringLiteral("Archive Category"));
        QCOMPARE(f.dialogs.last()->owner, static_cast<QWidget*>(app.window()));
        QCOMPARE(tab_texts(app),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), qs(CREDENTIALS_NAME)}));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category archived"));
        Json archived = f.saved()["archived_categories"];
        QCOMPARE(archived.size(), 1u);
        QCOMPARE(qs(archived[0]["name"].get<std::string>()), qs(TICKETS_NAME) + " Copy");
    }

    void archive_question_names_the_count_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        // With no snippets the question ends after the name; the sentence with the count appears
        // from one snippet upwards.
        QTest::newRow("empty, yes") << 0 << true << "Archive category \"Work\"?";
        QTest::newRow("three, yes")
            << 3 << true << "Archive category \"Work\"?\n\nIt contains 3 snippet(s).";
        QTest::newRow("one, no") << 1 << false
                                 << "Archive category \"Work\"?\n\nIt contains 1 snippet(s).";
    }
    void archive_question_names_the_count() {
        QFETCH(int, count);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        AppFixture f;
        Json work = make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL, snippets(count));
        // Work sits at index 2, between Emails and Credentials, and is the selected tab, so the
        // remove button acts on it.
        f.write_config(config_with({work}, 2, 2));
        TavrelApp& app = f.start();
        // A search that hides every snippet does not change the count.
        widget<QLineEdit>(app, "search_entry")->setText(QStringLiteral("nothing matches this"));
        app.apply_search();
        const int saves = f.clock_calls;
        app.set_status(QStringLiteral("earlier"));
        f.dialogs.yes_no_answers.push_back(yes);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        QCOMPARE(f.dialogs.calls[0].text, question);
        // After a no, tabs, saves and status must be untouched. The return skips the checks that
        // hold only for an archived category.
        if (!yes) {
            QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 4);
            QCOMPARE(f.clock_calls, saves);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("earlier"));
            return;
        }
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
        // Work was at 2, so the tab in front of it, Emails at 1, becomes the selected one.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 1);
        // The archive holds the category whole, with mode, sort mode and all its snippets, not
        // just its name.
        QCOMPARE(f.saved()["archived_categories"][0], work);
    }

    // The expected index is the old one less 1, but not below 0: archiving at 3 selects 2, at 1
    // selects 0, and at 0 there is no tab in front, so 0 stays selected.
    void archiving_selects_the_tab_in_front_data() {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("expected");
        QTest::newRow("first tab") << 0 << 0;
        QTest::newRow("second tab") << 1 << 0;
        QTest::newRow("last tab") << 3 << 2;
    }
    void archiving_selects_the_tab_in_front() {
        QFETCH(int, at);
        QFETCH(int, expected);
        AppFixture f;
        // The row's position is used twice, as the place where Work is inserted and as the
        // selected tab.
        f.write_config(config_with({make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL)}, at, at));
        TavrelApp& app = f.start();
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(at), QStringLiteral("Work"));
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(tab_texts(app),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), qs(CREDENTIALS_NAME)}));
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), expected);
        // The change of tab is saved by the debounced save.
        QTRY_COMPARE_WITH_TIMEOUT(f.saved()["selected_tab_index"].get<int>(), expected, 1000);
    }

    void archiving_selects_the_tab_in_front_after_protected_ones_return() {
        // Tickets and Emails renamed away; archiving Work brings both back at the front, and the
        // tab that stood in front of Work (Credentials) is the one selected.
        AppFixture f;
        f.write_config(config_with({make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL)}, 3, 0));
        TavrelApp& app = f.start();
        const std::pair<QString, QString> renames[] = {{qs(TICKETS_NAME), "Help desk"},
                                                       {qs(EMAILS_NAME), "Mail"}};
        for (const auto& [from, to] : renames) {
            // The tab is looked up by its label, since the rename button acts on whichever tab is
            // selected at that moment.
            app.jump_to_tab(tab_texts(app).indexOf(from));
            f.dialogs.text_answers.push_back(to);
            click(widget<QPushButton>(app, "rename_category_button"));
        }
        // Neither rename restores a built-in name, so both are still absent when Work is archived
        // and come back in that one step.
        QCOMPARE(tab_texts(app), (QStringList{"Help desk", "Mail", qs(CREDENTIALS_NAME), "Work"}));
        app.jump_to_tab(3);
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(tab_texts(app), (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), "Help desk",
                                              "Mail", qs(CREDENTIALS_NAME)}));
        // Credentials stood at 2 in front of Work at 3, and the two categories restored at the
        // front shift it to 4. Taking the old index less 1 would select 2, which is now Help desk,
        // so the selection has to follow the category and not the number.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 4);
        QCOMPARE(widget<QTabWidget>(app, "tabs")
                     ->tabText(widget<QTabWidget>(app, "tabs")->currentIndex()),
                 qs(CREDENTIALS_NAME));
    }

    void archive_question_shows_the_name_unchanged_data() {
        QTest::addColumn<QString>("name");
        // Qt labels and buttons read an ampersand as a shortcut marker, so any escaping done for
        // display must not leak into the recorded question.
        QTest::newRow("ampersand") << "R&D";
        QTest::newRow("markup") << "<b>x</b>";
        // U+202E makes the text after it display from right to left; the character must reach the
        // dialog as stored.
        QTest::newRow("direction override") << QString::fromUtf8("Signature \u202Etxt.exe");
        QTest::newRow("line break") << "two\nlines";
        // Long enough to show that the name is not shortened on its way into the question.
        QTest::newRow("5,000 characters") << QString(5000, 'n');
    }
    void archive_question_shows_the_name_unchanged() {
        // The question gets the stored name; drawing it as plain text is the dialog's job.
        QFETCH(QString, name);
        AppFixture f;
        f.write_config(
            config_with({make_category(name.toStdString(), ACTION_AUTOPASTE, SORT_MANUAL)}, 3, 3));
        TavrelApp& app = f.start();
        f.dialogs.yes_no_answers.push_back(false);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(f.dialogs.calls.size(), size_t(1));
        QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("Archive Category"));
        // The category has no snippets, so the question is just the name in quotes and the
        // comparison covers the full text.
        QCOMPARE(f.dialogs.calls[0].text, "Archive category \"" + name + "\"?");
    }

    void archiving_the_only_category_brings_back_the_built_ins() {
        AppFixture f;
        TavrelApp& app = f.start();
        // The state is replaced in the running app because a start from a file would add the
        // built-in categories again, and Work could then not be the only one.
        edit_state(app, [&](AppState& s) {
            s.data =
                Json::array({make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL, snippets(1))});
        });
        // The data was changed behind the tab widget, so the tabs are refreshed with index 0 to
        // put Work in front before the remove button is clicked.
        app.refresh_tabs(0);
        f.dialogs.yes_no_answers.push_back(true);
        click(widget<QPushButton>(app, "remove_category_button"));
        QCOMPARE(tab_texts(app),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), qs(CREDENTIALS_NAME)}));
        // There is no tab in front of Work and the list would otherwise be empty, so the selection
        // falls on the first restored category.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->currentIndex(), 0);
        QCOMPARE(f.saved()["archived_categories"].size(), 1u);
    }
};

// Supplies a main function with the application object that widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCategoryOps)
#include "test_category_ops.moc"
