/*
 * Runs the export and import commands for categories, snippets and bundles from the menu, with
 * scripted dialogs in place of real ones. A test queues the answers first, triggers the entry,
 * then looks at the recorded dialog calls, the files written, the document, the saved state and
 * the status line. Answers have to be queued before the trigger, because the dialogs ask for them
 * while the command runs; a chooser without a queued answer counts as cancelled. Exported files
 * are compared with the bytes that the exchange functions produce for the same data.
 */
#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

#include "app/exchange_commands.h"
#include "app_fixture.h"
#include "exchange/bundle.h"
#include "exchange/exchange_files.h"
#include "model/pin.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "support/state_edit.h"
#include "views/main_window.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Finds the command object by its object name among the app's children. The tests need it for
// calls that have no entry in the More menu, such as the export of one given snippet.
ExchangeCommands* exchange_commands(TavrelApp& app) {
    return app.findChild<ExchangeCommands*>(QStringLiteral("exchange_commands"));
}

}  // namespace

namespace {

// Three built-in tabs plus "Work" with an archived snippet first, then a/b\c, then "zeta".
TavrelApp& start_with_work(AppFixture& f) {
    TavrelApp& app = f.start();
    Json archived = make_snippet("hidden", "gone");
    // The archived snippet takes storage index 0, so the first one shown has index 1. Code that
    // mixes up rows and storage indexes then picks the wrong snippet.
    archived["archived"] = true;
    // In manual order "zeta" is shown first, in A to Z order "a/b\c: x" is, so the sort mode
    // decides which snippet counts as selected. The slashes in the label matter for file names,
    // and the accented letter and emoji in the text for the bytes written.
    Json snippets = Json::array({archived, make_snippet("zeta", "last", true, "copyonly"),
                                 make_snippet("a/b\\c: x", "text \u00e9\U0001F600")});
    edit_state_unsaved(app, [&](AppState& s) {
        s.data.push_back(make_category("Work", ACTION_AUTOPASTE, SORT_MANUAL, snippets));
    });
    // The edit above leaves the file alone, so it is written here once. Later checks of the saved
    // categories start from a file that already contains Work.
    app.config_store().save();
    app.refresh_tabs(3);
    return app;
}

// Needed where the last recorded call is not the one wanted, as when a box follows the prompt.
// Returns null if no call has this kind. The pointer leads into d.calls, so it must not be used
// after that list is cleared.
const DialogCall* first_of(const ScriptedDialogs& d, const QString& kind) {
    for (const DialogCall& c : d.calls)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

}  // namespace

class TestExchangeGui : public QObject {
    Q_OBJECT
  private slots:
    void category_export_and_import_round_trip() {
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        app.refresh_tabs(2);
        const QString file = f.dir.filePath("creds.json");
        // One answer is used up by each chooser, in the order queued, so every trigger below has
        // its own push_back before it.
        f.dialogs.file_answers.push_back(file);

        trigger_more(app, QStringLiteral("Export Current Category"));

        const DialogCall* chooser = f.dialogs.last();
        QCOMPARE(chooser->kind, QStringLiteral("save_file"));
        // The suggested file name is the category name plus ".json".
        QCOMPARE(chooser->initial, qs(CREDENTIALS_NAME) + QStringLiteral(".json"));
        QCOMPARE(chooser->filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(chooser->suffix, QStringLiteral("json"));
        QCOMPARE(chooser->owner, app.window());
        // Checked byte for byte, so a change in formatting, key order or line ends would show up
        // as well as a change in content.
        QCOMPARE(file_bytes(file), category_file_bytes(app.document().data()[2]));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category exported"));

        // Export Work too, then import both: appended at the end, the last one selected.
        app.refresh_tabs(3);
        const QString work = f.dir.filePath("work.json");
        f.dialogs.file_answers.push_back(work);
        trigger_more(app, QStringLiteral("Export Current Category"));
        QCOMPARE(file_bytes(work), category_file_bytes(app.document().data()[3]));

        f.dialogs.file_answers.push_back(file);
        trigger_more(app, QStringLiteral("Import Category"));
        f.dialogs.file_answers.push_back(work);
        trigger_more(app, QStringLiteral("Import Category"));

        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("open_file"));
        QCOMPARE(f.dialogs.last()->filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Category imported"));
        // Three built-in tabs and Work make 4, and the two imports bring it to 6.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 6);
        // An imported category keeps its name even if a tab with that name exists: Credentials is
        // now both at index 2 and at index 4.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(4), qs(CREDENTIALS_NAME));
        // Both sides are expanded in the same way before comparing, so the test is about what the
        // snippets mean and not about how they are stored.
        QCOMPARE(with_snippets_expanded(app.document().data()[5]),
                 with_snippets_expanded(app.document().data()[3]));  // archived flags travel too
        QCOMPARE(app.get_current_tab_index(), 5);
        QCOMPARE(f.saved()["categories"].size(), 6u);
    }

    void category_export_cancelled_or_failed() {
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        // No answer is queued, so the chooser is cancelled. The status has to stay as it was,
        // without a message about success or failure.
        trigger_more(app, QStringLiteral("Export Current Category"));  // cancelled
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));

        // The folders in this path do not exist, so the file cannot be opened for writing. This
        // makes the export fail without touching any permissions.
        const QString bad = f.dir.filePath("no/such/folder/work.json");
        f.dialogs.file_answers.push_back(bad);
        trigger_more(app, QStringLiteral("Export Current Category"));
        QVERIFY(!QFile::exists(bad));
        QVERIFY(widget<QLabel>(app, "status_label")
                    ->text()
                    .startsWith(QStringLiteral("Export failed: ")));
        // The chooser is still the last dialog recorded, so the failure was reported in the status
        // line alone.
        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("save_file"));  // no box
    }

    // A row with a name expects success, a row with an error expects failure. The test branches on
    // whether the name is empty, so each row must fill exactly one of the two.
    void import_category_cases_data() {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");  // the new tab; empty when the import fails
        // How the description after the line break begins, for an import that fails.
        QTest::addColumn<QString>("error");

        // There is no name in the JSON, so the tab is called after the file: Work.json gives
        // "Work".
        QTest::newRow("name from the file")
            << "Work.json" << QByteArray(R"({"snippets": []})") << "Work"
            << "";
        // A name that is present but empty does not fall back to the file name. The same Work.json
        // gives "Category" here.
        QTest::newRow("blank name") << "Work.json" << QByteArray(R"({"name": ""})") << "Category"
                                    << "";
        // The lower-case "tickets" comes out in the built-in spelling, although a tab with that
        // name is already there.
        QTest::newRow("protected name")
            << "x.json" << QByteArray(R"({"name": "tickets"})") << qs(TICKETS_NAME) << "";
        // Valid JSON, but a list where an object is needed, so it fails with a message other than
        // the one for unreadable JSON.
        QTest::newRow("array") << "Work.json" << QByteArray("[]") << ""
                               << "Invalid category file";
        // The name was readable before the snippet list turned out wrong, so the message can quote
        // it.
        QTest::newRow("snippets a number")
            << "Work.json" << QByteArray(R"({"name": "W", "snippets": 3})") << ""
            << "category \"W\" has an invalid snippet list";
        // Only the beginning is given, because the rest describes the place of the error in the
        // file.
        QTest::newRow("not json") << "Work.json" << QByteArray("{nope") << ""
                                  << "the file is not valid JSON: ";
    }

    void import_category_cases() {
        QFETCH(QString, file_name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, error);
        AppFixture f;
        TavrelApp& app = f.start();
        const QString file = f.dir.filePath(file_name);
        put_file(file, bytes);
        f.dialogs.file_answers.push_back(file);

        trigger_more(app, QStringLiteral("Import Category"));

        if (name.isEmpty()) {
            const DialogCall* box = f.dialogs.last();
            QCOMPARE(box->kind, QStringLiteral("error"));
            QCOMPARE(box->title, QStringLiteral("Import Error"));
            QCOMPARE(box->owner, app.window());
            // Every text starts with an empty string, so a row without an error would pass the
            // next check whatever the message said. This makes such a row fail.
            QVERIFY2(!error.isEmpty(), "a failing row says how its description begins");
            QVERIFY2(box->text.startsWith(QStringLiteral("Could not import category:\n") + error),
                     qPrintable(box->text));
            // A failed import must leave no trace: still the three built-in tabs and the old
            // status.
            QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 3);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Ready"));
        } else {
            QCOMPARE(widget<QTabWidget>(app, "tabs")->count(), 4);
            QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(3), name);
            QCOMPARE(app.get_current_tab_index(), 3);
            QCOMPARE(widget<QLabel>(app, "status_label")->text(),
                     QStringLiteral("Category imported"));
        }
    }

    // "Selected" here means the first snippet that the current tab shows under its sort mode and
    // search, given as storage indexes.
    void selected_snippet_is_the_first_shown() {
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        auto sel = exchange_commands(app)->selected_snippet();
        QCOMPARE(sel.cat_idx, std::optional<int>(3));
        QCOMPARE(sel.snip_idx, std::optional<int>(1));  // the archived one is never shown

        edit_state(app, [&](AppState& s) { s.data[3]["sort_mode"] = std::string(SORT_ALPHA); });
        // Sorted A to Z, "a/b\c: x" comes before "zeta", so the result changes from storage index
        // 1 to 2 while the storage itself stays the same.
        QCOMPARE(exchange_commands(app)->selected_snippet().snip_idx, std::optional<int>(2));

        // No snippet matches this search. The category is still reported, but index and snippet
        // are empty, so callers have to check them before use.
        app.set_search_text("zzz");
        sel = exchange_commands(app)->selected_snippet();
        QCOMPARE(sel.cat_idx, std::optional<int>(3));
        QVERIFY(!sel.snip_idx);
        QVERIFY(!sel.snippet);
    }

    void snippet_export_and_import_round_trip() {
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        // With A to Z sorting the export must pick storage index 2. Taking the first stored or the
        // first unarchived snippet would export another one.
        edit_state(app, [&](AppState& s) { s.data[3]["sort_mode"] = std::string(SORT_ALPHA); });
        const QString first = f.dir.filePath("first.json");
        f.dialogs.file_answers.push_back(first);

        trigger_more(app, QStringLiteral("Export Selected Snippet"));

        const DialogCall* chooser = f.dialogs.last();
        QCOMPARE(chooser->kind, QStringLiteral("save_file"));
        // Slash and backslash would split the name into folders, so both become hyphens. The colon
        // and the space stay: "a/b\c: x" gives "a-b-c: x.json".
        QCOMPARE(chooser->initial, QStringLiteral("a-b-c: x.json"));
        QCOMPARE(chooser->filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(chooser->suffix, QStringLiteral("json"));
        QCOMPARE(chooser->owner, app.window());
        QCOMPARE(file_bytes(first), snippet_file_bytes(snippet_of(app, 3, 2)));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet exported"));

        // The context-menu export takes the snippet it is given, archived or not.
        const QString hidden = f.dir.filePath("hidden.json");
        f.dialogs.file_answers.push_back(hidden);
        // The first export left "Snippet exported" behind. Overwriting it makes sure that the
        // check below sees the message of the second export.
        app.set_status(QStringLiteral("x"));
        exchange_commands(app)->export_one_snippet(3, 0);
        QCOMPARE(f.dialogs.last()->initial, QStringLiteral("hidden.json"));
        QCOMPARE(file_bytes(hidden), snippet_file_bytes(snippet_of(app, 3, 0)));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet exported"));

        // Into Tickets: appended last, never archived.
        app.refresh_tabs(0);
        // The built-in tab may already hold snippets, so positions are counted from its present
        // size: the first import lands at index before, the second at before + 1.
        const size_t before = app.document().data()[0]["snippets"].size();
        for (const QString& file : {first, hidden}) {
            f.dialogs.file_answers.push_back(file);
            trigger_more(app, QStringLiteral("Import Snippet Into Current Category"));
        }
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Snippet imported"));
        // Taken after both imports, since adding to the array could leave an earlier reference to
        // its contents dangling.
        const Json& snippets = app.document().data()[0]["snippets"];
        QCOMPARE(snippets.size(), before + 2);
        Json expected = snippet_of(app, 3, 2);
        QCOMPARE(snippets[before], expected);
        QCOMPARE(snippets[before + 1]["label"].get<std::string>(), std::string("hidden"));
        // The file was written from an archived snippet, but the import clears the flag, so the
        // snippet is visible in the tab at once.
        QCOMPARE(snippets[before + 1]["archived"].get<bool>(), false);
        QCOMPARE(f.saved()["categories"][0]["snippets"].size(), before + 2);
        QCOMPARE(app.get_current_tab_index(), 0);
    }

    void export_selected_with_nothing_shown() {
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        app.set_search_text("zzz");
        trigger_more(app, QStringLiteral("Export Selected Snippet"));
        // Exactly one dialog, the information box: with nothing to export, the command ends before
        // it asks for a file name.
        QCOMPARE(f.dialogs.calls.size(), 1u);
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("info"));
        QCOMPARE(f.dialogs.calls[0].title, QStringLiteral("No Snippet"));
        QCOMPARE(f.dialogs.calls[0].text,
                 QStringLiteral("No visible snippet is available to export."));
        QCOMPARE(f.dialogs.calls[0].owner, app.window());
    }

    // Failing rows hold the full message up to the file path, unlike the category table, which
    // holds just the beginning of the description.
    void import_snippet_cases_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("label");  // empty: the import fails
        QTest::addColumn<QString>("error");

        // A missing label and an empty one are handled differently: the first gives "Imported
        // Snippet", the second, in the next row, "Unnamed".
        QTest::newRow("no label") << QByteArray(R"({"text": "t"})") << "Imported Snippet"
                                  << "";
        QTest::newRow("empty label") << QByteArray(R"({"label": ""})") << "Unnamed"
                                     << "";
        QTest::newRow("archived ignored")
            << QByteArray(R"({"label": "v", "archived": true})") << "v"
            << "";
        QTest::newRow("array") << QByteArray("[1]") << ""
                               << "Could not import snippet:\nInvalid snippet file";
        QTest::newRow("not json, in words")
            << QByteArray("{\n  \"label\": \"a\",\n  \"text\": nope\n}") << ""
            << "Could not import snippet:\nthe file is not valid JSON: something is wrong at "
               "line 3, column 12, near \u201c\"text\": nope\u201d";
    }

    void import_snippet_cases() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, label);
        QFETCH(QString, error);
        AppFixture f;
        TavrelApp& app = f.start();
        // The import goes into the current tab, so tab 1 is chosen first and its size is what the
        // checks compare.
        app.refresh_tabs(1);
        const size_t before = app.document().data()[1]["snippets"].size();
        const QString file = f.dir.filePath("s.json");
        put_file(file, bytes);
        f.dialogs.file_answers.push_back(file);

        trigger_more(app, QStringLiteral("Import Snippet Into Current Category"));

        if (label.isEmpty()) {
            const DialogCall* box = f.dialogs.last();
            QCOMPARE(box->kind, QStringLiteral("error"));
            QCOMPARE(box->title, QStringLiteral("Import Error"));
            QVERIFY(box->text.startsWith(QStringLiteral("Could not import snippet:\n")));
            // The full text is the message, an empty line and the path in the platform's own
            // notation, with backslashes on Windows.
            if (!error.isEmpty())
                QCOMPARE(box->text, error + "\n\nFile: " + QDir::toNativeSeparators(file));
            QCOMPARE(app.document().data()[1]["snippets"].size(), before);
        } else {
            const Json& added = app.document().data()[1]["snippets"].back();
            QCOMPARE(app.document().data()[1]["snippets"].size(), before + 1);
            QCOMPARE(qs(added["label"].get<std::string>()), label);
            QCOMPARE(added["archived"].get<bool>(), false);
        }
    }

    void bundle_export_is_byte_identical() {
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        // A size other than the normal one, so that an export that ignored the setting would give
        // different bytes.
        edit_state(app, [&](AppState& s) { s.button_size = std::string(BUTTON_LARGE); });
        const QString file = f.dir.filePath("b.json");
        f.dialogs.file_answers.push_back(file);
        trigger_more(app, QStringLiteral("Export Bundle"));
        const DialogCall* chooser = f.dialogs.last();
        // The time in the name comes from the fixture's clock and not from the real one, so the
        // expected name can be computed exactly.
        QCOMPARE(chooser->initial,
                 QStringLiteral("clipboard_bundle_%1.json").arg(file_stamp(f.now)));
        QCOMPARE(chooser->filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(chooser->suffix, QStringLiteral("json"));
        QCOMPARE(chooser->owner, app.window());
        QCOMPARE(file_bytes(file),
                 bundle_bytes(app.document().data(), app.document().button_size()));
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), QStringLiteral("Bundle exported"));
    }

    void bundle_import_answers_data() {
        // An optional, because two cases have to be kept apart: no value means the prompt was
        // cancelled, an empty string means it was confirmed without typing anything.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QStringList>("tabs");  // after the import
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");  // title of a box shown, if any

        const QStringList built_in{qs(TICKETS_NAME), qs(EMAILS_NAME), qs(CREDENTIALS_NAME)};
        const QStringList now = built_in + QStringList{QStringLiteral("Work")};
        // The bundle contains just Work and Home, yet the built-in tabs are there after a replace,
        // with Credentials behind the imported ones.
        QTest::newRow("replace") << std::optional<QString>(QStringLiteral("Replace"))
                                 << QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME),
                                                QStringLiteral("Work"), QStringLiteral("Home"),
                                                qs(CREDENTIALS_NAME)}
                                 << "Bundle imported"
                                 << "";
        // Work exists already, so only Home appears as a new tab. The capitals show that the case
        // of the answer does not matter.
        QTest::newRow("add") << std::optional<QString>(QStringLiteral("ADD"))
                             << now + QStringList{QStringLiteral("Home")} << "Bundle imported"
                             << "";
        // Here the second Work gets its own tab under the name "Work (2)". Spaces around the
        // answer are ignored.
        QTest::newRow("merge") << std::optional<QString>(QStringLiteral("  merge "))
                               << now + QStringList{QStringLiteral("Work (2)"),
                                                    QStringLiteral("Home")}
                               << "Bundle imported"
                               << "";
        // The word has to be complete: "m" is not taken as short for merge. This and the empty
        // answer bring up a box, while a cancelled prompt ends without one.
        QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("m")) << now << "Ready"
                                 << "Import Cancelled";
        QTest::newRow("empty") << std::optional<QString>(QString()) << now << "Ready"
                               << "Import Cancelled";
        QTest::newRow("cancelled") << std::optional<QString>() << now << "Ready"
                                   << "";
    }

    void bundle_import_answers() {
        QFETCH(std::optional<QString>, answer);
        QFETCH(QStringList, tabs);
        QFETCH(QString, status);
        QFETCH(QString, box);
        AppFixture f;
        TavrelApp& app = start_with_work(f);
        const QString file = f.dir.filePath("bundle.json");
        Json bundle_data =
            Json::array({make_category("Work", ACTION_COPYONLY, SORT_MANUAL, Json::array()),
                         make_category("Home", ACTION_AUTOPASTE, SORT_ALPHA,
                                       Json::array({make_snippet("h", "x")}))});
        // The small button size differs from the app's normal one, so the test can see whether the
        // setting from the bundle was taken over.
        QVERIFY(write_bundle_file(file, bundle_data, std::string(BUTTON_SMALL)).ok);
        f.dialogs.file_answers.push_back(file);
        f.dialogs.text_answers.push_back(answer);
        bool on_top_during_prompt = false;
        // The flag has to be read while the prompt is open, which the hook allows. The check
        // further down comes after the command has ended and could no longer tell what the window
        // was like at that moment.
        f.dialogs.on_open = [&](const DialogCall& c) {
            if (c.kind == QStringLiteral("text"))
                on_top_during_prompt =
                    app.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        };

        trigger_more(app, QStringLiteral("Import Bundle"));

        // Looks for the prompt by kind, because in the rows with an unrecognised answer an
        // information box was recorded after it.
        const DialogCall* prompt = first_of(f.dialogs, QStringLiteral("text"));
        QVERIFY(prompt);
        QCOMPARE(prompt->title, QStringLiteral("Import Bundle"));
        QCOMPARE(prompt->text, QStringLiteral("Choose import mode:\nreplace\nadd\nmerge"));
        QCOMPARE(prompt->initial, QString());
        QVERIFY(!prompt->masked);
        QCOMPARE(prompt->owner, app.window());
        QVERIFY(on_top_during_prompt);
        QCOMPARE(tab_texts(app), tabs);
        QCOMPARE(widget<QLabel>(app, "status_label")->text(), status);
        if (box.isEmpty()) {
            QCOMPARE(f.dialogs.last()->kind, QStringLiteral("text"));
        } else {
            QCOMPARE(f.dialogs.last()->kind, QStringLiteral("info"));
            QCOMPARE(f.dialogs.last()->title, box);
            QCOMPARE(f.dialogs.last()->text, QStringLiteral("Import mode not recognized."));
        }
        // The button size changes together with the categories or not at all. A refused or
        // cancelled import leaves it normal.
        const bool imported = status == QStringLiteral("Bundle imported");
        QCOMPARE(app.document().button_size(),
                 std::string(imported ? BUTTON_SMALL : BUTTON_NORMAL));
        QCOMPARE(f.saved()["categories"].size(), static_cast<size_t>(tabs.size()));
        if (imported)
            QCOMPARE(app.get_current_tab_index(), 0);
    }

    void bundle_import_fails_before_the_prompt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The rows are all valid JSON, so they fail on the shape: a list instead of an object, no
        // categories at all, and categories that are an object instead of a list.
        QTest::newRow("array") << QByteArray("[]")
                               << "Could not import bundle:\nInvalid bundle file";
        QTest::newRow("no categories")
            << QByteArray(R"({"button_size": "small"})")
            << "Could not import bundle:\nBundle does not contain categories";
        QTest::newRow("categories an object")
            << QByteArray(R"({"categories": {}})")
            << "Could not import bundle:\nBundle does not contain categories";
    }

    void bundle_import_fails_before_the_prompt() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        AppFixture f;
        TavrelApp& app = f.start();
        const QString file = f.dir.filePath("bad.json");
        put_file(file, bytes);
        f.dialogs.file_answers.push_back(file);
        trigger_more(app, QStringLiteral("Import Bundle"));
        // The file is checked before the mode is asked for, so the user does not choose a mode for
        // a bundle that cannot be used.
        QCOMPARE(f.dialogs.calls.size(), 2u);  // chooser, then the error: no prompt
        QCOMPARE(f.dialogs.calls[1].kind, QStringLiteral("error"));
        QCOMPARE(f.dialogs.calls[1].title, QStringLiteral("Import Bundle Error"));
        // The reason, then the file it was read from.
        QCOMPARE(f.dialogs.calls[1].text, text + "\n\nFile: " + QDir::toNativeSeparators(file));
        QCOMPARE(f.dialogs.calls[1].owner, app.window());
        // The row without categories does carry a button size of "small", and even that must not
        // be applied.
        QCOMPARE(app.document().button_size(), std::string(BUTTON_NORMAL));
    }

    // The three exports of credentials go through the PIN guard; nothing else does.
    void exports_ask_for_the_pin_first_data() {
        QTest::addColumn<QString>("entry");  // More-menu entry; empty: the snippet menu's export
        QTest::newRow("current category") << "Export Current Category";
        QTest::newRow("selected snippet") << "Export Selected Snippet";
        QTest::newRow("this snippet") << "";
    }

    void exports_ask_for_the_pin_first() {
        QFETCH(QString, entry);
        AppFixture f;
        TavrelApp& app = f.start();
        edit_state(app, [&](AppState& s) { s.credentials_pin = make_pin_verifier("2468"); });
        // The lock is closed explicitly after the PIN is set, so that the test does not depend on
        // the state the app starts in.
        app.credentials().set_open(false);
        // Makes sure that there is a snippet at index 0 of Credentials. Without one the snippet
        // exports could stop for lack of a snippet before reaching the PIN.
        edit_state(app, [](AppState& s) {
            category_snippets_mut(s.data[2]).push_back(make_snippet("pw", "secret"));
        });
        app.refresh_tabs(2);
        // A closed lock asks for the PIN (cancelled here) and lets nothing through.
        QVERIFY2(!app.credentials().ensure_access(std::string(CREDENTIALS_NAME)),
                 "the closed credentials lock let an access through without the PIN");
        QCOMPARE(f.dialogs.titles(), QStringList{QStringLiteral("Unlock Credentials")});
        // The trial access above left a prompt in the list. It is removed and the lock closed
        // again, so that the count below covers the export alone.
        f.dialogs.calls.clear();
        app.credentials().set_open(false);

        if (entry.isEmpty())
            exchange_commands(app)->export_one_snippet(2, 0);
        else
            trigger_more(app, entry);

        // No text answer is queued, so the prompt counts as cancelled. A second call would mean
        // that the export went on to the file chooser without the PIN.
        QCOMPARE(f.dialogs.calls.size(), 1u);  // the PIN prompt, cancelled: no chooser
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("text"));
        QVERIFY(f.dialogs.calls[0].masked);

        // Outside Credentials nothing is asked.
        f.dialogs.calls.clear();
        app.refresh_tabs(0);
        if (entry.isEmpty())
            exchange_commands(app)->export_one_snippet(0, 0);
        else
            trigger_more(app, entry);
        // The lock is still closed, since the PIN was never entered, yet a snippet or category
        // from another tab goes straight to the file chooser.
        QCOMPARE(f.dialogs.calls.size(), 1u);
        QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("save_file"));
    }
};

// Supplies main() with a QApplication, which has to exist before any widget or dialog is created,
// and then runs the slots of the class.
QTEST_MAIN(TestExchangeGui)
#include "test_exchange_gui.moc"
