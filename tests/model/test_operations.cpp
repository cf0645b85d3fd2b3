/*
 * Exercises the editing operations behind the category tabs, the snippet editor, the board and the
 * archive manager, as plain functions over Json arrays. A test builds a small array of categories,
 * calls one operation with indices, and compares the returned index or flag as well as the array
 * that was changed in place. Operations that archive or restore take a second array, and the tests
 * check that a record leaves one and arrives in the other. Refused calls are held against a deep
 * copy taken before, so a half-done change fails too. Where the order of keys matters, records are
 * compared as dumped text. Many tests run over a table filled by the function of the same name
 * ending in _data.
 */
#include <QtTest>

#include <functional>

#include "model/operations.h"
#include "model/records.h"
#include "model/vocabulary.h"
#include "support/data_helpers.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Throws on malformed text instead of returning an error, so a typing mistake in a fixture stops
// the test rather than passing as an empty value.
Json parse(const QByteArray& text) {
    return Json::parse(text.toStdString());
}

// QCOMPARE prints both sides of a failed comparison when they are QStrings, so standard strings go
// through here first. The bytes are read as UTF-8, which the names with emoji need.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Reads the list as it is stored, not as it is displayed: neither the sort mode nor the archived
// flag plays a part, so archived snippets show up in the result as well.
QStringList labels(const Json& category) {
    QStringList out;
    for (const Json& s : category_snippets(category))
        out << q(snippet_label(s));
    return out;
}

// The text of a snippet is derived from its label ("A" gets "text of A"), so expectations can
// spell it out and no two different labels share a text. Favourite, action mode and archived flag
// stay at the defaults of make_snippet; tests that need others set them afterwards.
Json category_with(const std::string& name, const QStringList& snippet_labels,
                   std::string_view sort = SORT_MANUAL) {
    // Starts as an explicit array, because a default Json is null: a category without labels must
    // still get an empty list, not a null one.
    Json snippets = Json::array();
    for (const QString& l : snippet_labels)
        snippets.push_back(make_snippet(l.toStdString(), "text of " + l.toStdString()));
    return make_category(name, ACTION_AUTOPASTE, sort, snippets);
}

// Categories without snippets, for tests where just the order and the names count. Inside the body
// the parameter hides the function category_names that the tests call to read the names back.
Json categories(const QStringList& category_names) {
    Json data = Json::array();
    for (const QString& n : category_names)
        data.push_back(category_with(n.toStdString(), {}));
    return data;
}

// The names are views, which carry a length and promise no closing NUL, hence data and size
// together. They hold characters beyond ASCII, so they are decoded as UTF-8.
const QString TICKETS = QString::fromUtf8(TICKETS_NAME.data(), TICKETS_NAME.size());
const QString EMAILS = QString::fromUtf8(EMAILS_NAME.data(), EMAILS_NAME.size());
const QString CREDENTIALS = QString::fromUtf8(CREDENTIALS_NAME.data(), CREDENTIALS_NAME.size());

// A, B, C, D dragged by storage position: take out, then insert into the list that is left.
void drag_table() {
    // One table for both snippets and tabs, which keeps the two kinds of drag to the same rule.
    // The target is an index into the list after the dragged entry has been taken out.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");  // empty: nothing changes
    // Taking A out of A, B, C, D leaves B, C, D; inserting at 2 gives B, C, A, D. Dragging
    // forwards therefore lands behind the entry that stood at the target, dragging backwards in
    // front of it.
    QTest::newRow("A onto C lands after C") << 0 << 2 << QStringList{"B", "C", "A", "D"};
    QTest::newRow("D onto B lands before B") << 3 << 1 << QStringList{"A", "D", "B", "C"};
    QTest::newRow("A onto the last") << 0 << 3 << QStringList{"B", "C", "D", "A"};
    QTest::newRow("D onto the first") << 3 << 0 << QStringList{"D", "A", "B", "C"};
    QTest::newRow("neighbours swap") << 1 << 2 << QStringList{"A", "C", "B", "D"};
    QTest::newRow("onto itself") << 2 << 2 << QStringList{};
    // Four entries have the positions 0 to 3, so 4 is refused rather than read as "append". The
    // end is reached with 3, as in the row for the last entry.
    QTest::newRow("target past the end") << 0 << 4 << QStringList{};
    QTest::newRow("no source") << -1 << 1 << QStringList{};
}

}  // namespace

// The tests share no mutable state and there is no set-up or clean-up function: the constants
// above are all they have in common, so a test can be run alone or moved without touching the
// others.
class TestOperations : public QObject {
    Q_OBJECT
  private slots:
    // ---- drag-and-drop ----

    void snippet_drag_reorders_storage_data() { drag_table(); }
    // An empty expected list stands for a refusal: no index comes back and the data equals the
    // copy taken before the call.
    void snippet_drag_reorders_storage() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        Json data = Json::array({category_with("Work", {"A", "B", "C", "D"})});
        const Json before = data;
        auto moved = reorder_snippet(data, 0, from, 0, to);
        if (expected.isEmpty()) {
            QVERIFY(!moved);
            QCOMPARE(data, before);
        } else {
            // The entry ends up exactly at the target index, in both directions, so the caller can
            // select the moved snippet with the number it gets back.
            QCOMPARE(moved, std::optional<int>(to));
            QCOMPARE(labels(data[0]), expected);
        }
    }

    void tab_drag_reorders_categories_data() { drag_table(); }
    // Runs the snippet table on whole categories. They are empty here, since the names alone show
    // the new order.
    void tab_drag_reorders_categories() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        Json data = categories({"A", "B", "C", "D"});
        const Json before = data;
        auto moved = reorder_category(data, from, to);
        if (expected.isEmpty()) {
            QVERIFY(!moved);
            QCOMPARE(data, before);
        } else {
            QCOMPARE(moved, std::optional<int>(to));
            QCOMPARE(category_names(data), expected);
        }
    }

    // Three separate grounds for refusing a drop: another target category, a sort mode other than
    // manual, and no stored sort mode at all. Under any sorting but manual a displayed position is
    // not a storage position, so moving by it would shift the wrong record.
    void snippet_drops_that_change_nothing_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("drop_sort_key");
        QTest::addColumn<int>("target_cat");
        QTest::newRow("onto another category") << "manual" << false << 1;
        QTest::newRow("category sorted A to Z") << "alpha" << false << 0;
        QTest::newRow("category sorted favourites first") << "favorites" << false << 0;
        // A record without a sort mode is shown favourites first, so it is not manual.
        QTest::newRow("category without sort mode") << "manual" << true << 0;
    }
    void snippet_drops_that_change_nothing() {
        QFETCH(QString, sort);
        QFETCH(bool, drop_sort_key);
        QFETCH(int, target_cat);
        // Both categories hold three snippets, so target position 2 exists in either one. The
        // refusal in the first row thus comes from the change of category and not from a position
        // out of range.
        Json data = Json::array({category_with("Work", {"A", "B", "C"}, sort.toStdString()),
                                 category_with("Other", {"X", "Y", "Z"})});
        if (drop_sort_key)
            data[0].erase("sort_mode");
        const Json before = data;
        // Moving 0 to 2 within a manual category of three would succeed, as the drag table shows;
        // what differs here is the sort mode or the target category.
        QVERIFY(!reorder_snippet(data, 0, 0, target_cat, 2));
        QCOMPARE(data, before);
    }

    // An empty sort stands for a record whose sort_mode key is missing. It counts as a switch,
    // because such a record is not shown in manual order.
    void drag_start_switches_to_manual_sort_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<bool>("switched");
        QTest::newRow("manual stays") << "manual" << false;
        QTest::newRow("A to Z") << "alpha" << true;
        QTest::newRow("favourites first") << "favorites" << true;
        QTest::newRow("no sort mode") << "" << true;
    }
    void drag_start_switches_to_manual_sort() {
        QFETCH(QString, sort);
        QFETCH(bool, switched);
        Json data = Json::array({category_with("Work", {"A", "B"})});
        if (sort.isEmpty())
            data[0].erase("sort_mode");
        else
            data[0]["sort_mode"] = sort.toStdString();
        // The result says whether anything had to change: false for a category that was manual
        // before, true otherwise. Either way the key is present and reads "manual" afterwards,
        // which the next line relies on.
        QCOMPARE(switch_to_manual_sort(data, 0), switched);
        QCOMPARE(q(data[0]["sort_mode"].get<std::string>()), QString("manual"));
        // The drop after the switch now moves by storage indices.
        QCOMPARE(reorder_snippet(data, 0, 0, 0, 1), std::optional<int>(1));
        QCOMPARE(labels(data[0]), (QStringList{"B", "A"}));
    }

    // ---- snippet operations ----

    void duplicate_snippet_goes_right_after_source() {
        Json data = Json::array({category_with("Work", {"A", "Notes", "B"})});
        // A reference into the stored list. Duplicating inserts into that list and may move its
        // elements, so the reference must not be used after the first call; the lines below index
        // from data again.
        Json& notes = data[0]["snippets"][1];
        notes["favorite"] = true;
        notes["action_mode"] = "copyonly";
        notes["archived"] = true;

        // The source is at 1, so its copy goes to 2 and B moves on to 3.
        QCOMPARE(duplicate_snippet(data, 0, 1), std::optional<int>(2));
        data[0]["snippets"][2]["text"] = "first copy";
        // Copying the same source again puts the second copy at 2 and pushes the first to 3. The
        // text set one line above tells the two apart, as both get the same label: " Copy" is
        // added to the source's label without looking for a free name.
        QCOMPARE(duplicate_snippet(data, 0, 1), std::optional<int>(2));
        QCOMPARE(labels(data[0]), (QStringList{"A", "Notes", "Notes Copy", "Notes Copy", "B"}));
        QCOMPARE(q(snippet_text(data[0]["snippets"][3])), QString("first copy"));

        // Text, favourite flag and action mode come over from the source, but the archived flag is
        // reset to false, although the source was archived.
        const Json expected = parse(R"({"label": "Notes Copy", "text": "text of Notes",
            "favorite": true, "action_mode": "copyonly", "archived": false})");
        QCOMPARE(data[0]["snippets"][2], expected);
    }

    // The stored value is first judged as true or false and then flipped. The text "false" is not
    // empty and so counts as true, which makes the result false; null counts as false and becomes
    // true.
    void toggle_favorite_flips_truth_value_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("after");
        QTest::newRow("false") << QByteArray("false") << true;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("text false counts as true") << QByteArray(R"("false")") << false;
        QTest::newRow("null") << QByteArray("null") << true;
    }
    void toggle_favorite_flips_truth_value() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, after);
        Json data = Json::array({category_with("Work", {"A"})});
        data[0]["snippets"][0]["favorite"] = parse(stored);
        QCOMPARE(toggle_favorite_snippet(data, 0, 0), std::optional<bool>(after));
        // Whatever kind of value was stored, a real boolean replaces it, so the oddity is gone
        // after the first toggle.
        QCOMPARE(data[0]["snippets"][0]["favorite"], Json(after));
    }

    void archive_snippet_keeps_record_and_category_name() {
        Json data = Json::array({category_with("Work", {"A", "B", "C"})});
        // An action mode that the program does not know must survive archiving: the record is
        // moved as it is, not rebuilt.
        data[0]["snippets"][1]["action_mode"] = "weird";
        const Json record = data[0]["snippets"][1];
        // An entry already in the archive shows that new ones are added at the end, and that the
        // others need not be well-formed for that.
        Json archived = Json::array({"older entry"});

        QVERIFY(archive_snippet(data, archived, 0, 1));
        QCOMPARE(labels(data[0]), (QStringList{"A", "C"}));
        QCOMPARE(archived.size(), std::size_t(2));
        // Compared as text, so the order of keys counts too: "category" first, then the untouched
        // snippet.
        QCOMPARE(q(archived[1].dump()), q(Json{{"category", "Work"}, {"snippet", record}}.dump()));

        // The entry keeps the name the category had when the snippet left it.
        QVERIFY(rename_category(data, 0, "Projects"));
        QCOMPARE(q(archived[1]["category"].get<std::string>()), QString("Work"));
    }

    void board_archive_takes_last_in_storage_order_data() {
        QTest::addColumn<QString>("sort");
        QTest::newRow("manual") << "manual";
        QTest::newRow("A to Z shows the last one in the middle") << "alpha";
        QTest::newRow("favourites first") << "favorites";
    }
    void board_archive_takes_last_in_storage_order() {
        QFETCH(QString, sort);
        // Stored as Zed, Apple, Mid. Sorted A to Z, Zed would be displayed last, while Mid is the
        // last one stored; Mid is expected under all three sort modes.
        Json data =
            Json::array({category_with("Work", {"Zed", "Apple", "Mid"}, sort.toStdString())});
        // Puts Zed in front when favourites come first, so that row also has a display order with
        // a reason of its own.
        data[0]["snippets"][0]["favorite"] = true;
        data[0]["snippets"][2]["archived"] = true;  // hidden on the board, still the last one
        Json archived = Json::array();
        QVERIFY(category_has_snippets(data, 0));
        QVERIFY(archive_last_snippet(data, archived, 0));
        QCOMPARE(labels(data[0]), (QStringList{"Zed", "Apple"}));
        QCOMPARE(q(snippet_label(archived[0]["snippet"])), QString("Mid"));
    }

    void board_archive_on_empty_category_does_nothing() {
        Json data = Json::array({category_with("Work", {})});
        Json archived = Json::array();
        // The check and the operation must agree: a category reported as having no snippets is one
        // where archiving the last does nothing and leaves the archive empty.
        QVERIFY(!category_has_snippets(data, 0));
        QVERIFY(!archive_last_snippet(data, archived, 0));
        QVERIFY(archived.empty());
    }

    void move_snippet_goes_to_end_of_destination() {
        Json data =
            Json::array({category_with("Work", {"A", "B"}), category_with("Home", {"X", "Y"})});
        data[0]["snippets"][0]["action_mode"] = "copyonly";
        const Json record = data[0]["snippets"][0];
        // Home has two snippets at 0 and 1, so the arriving one gets index 2. The returned index
        // counts in the destination, not in the category it came from.
        QCOMPARE(move_snippet_to_category(data, 0, 0, 1), std::optional<int>(2));
        QCOMPARE(labels(data[0]), QStringList{"B"});
        QCOMPARE(labels(data[1]), (QStringList{"X", "Y", "A"}));
        QCOMPARE(data[1]["snippets"][2], record);

        const Json before = data;
        // The destination is the category the snippet is already in. This is refused rather than
        // treated as a move to the end.
        QVERIFY(!move_snippet_to_category(data, 1, 0, 1));
        QCOMPARE(data, before);
    }

    // Feeds the operations indices just outside their lists, or far outside, or negative. They
    // have to report failure without touching any of the three arrays.
    void bad_indices_change_nothing() {
        Json data = Json::array({category_with("Work", {"A", "B"}), category_with("Home", {})});
        // One entry in each archive, so index 1 is the first that does not exist. In the data,
        // Work ends at snippet 1 and Home has none, which makes snippet 0 of category 1 a bad
        // index as well.
        Json snips = Json::array({Json{{"category", "Work"}, {"snippet", make_snippet("Z")}}});
        Json cats = Json::array({category_with("Old", {"Q"})});
        const Json d0 = data, s0 = snips, c0 = cats;
        // Each call is reduced to whether it did anything. The explicit bool() is required, since
        // an optional does not convert by itself in a return. For toggle_favorite_snippet it asks
        // whether a value came back, not what the value is: an optional holding false would still
        // count as done.
        const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
            {"duplicate_snippet", [&] { return bool(duplicate_snippet(data, 0, 2)); }},
            {"duplicate_snippet cat", [&] { return bool(duplicate_snippet(data, 2, 0)); }},
            {"toggle_favorite", [&] { return bool(toggle_favorite_snippet(data, 0, -1)); }},
            {"archive_snippet", [&] { return archive_snippet(data, snips, 1, 0); }},
            {"move to missing category",
             [&] { return bool(move_snippet_to_category(data, 0, 0, 5)); }},
            {"move missing snippet", [&] { return bool(move_snippet_to_category(data, 0, 9, 1)); }},
            {"placeholder", [&] { return bool(append_placeholder_snippet(data, -1)); }},
            {"discard", [&] { return discard_snippet(data, 1, 0); }},
            {"edit missing snippet",
             [&] {
                 // The form carries its own category and snippet index. Work has the snippets 0
                 // and 1, so 2 points just past the end; saving must not append a new record
                 // there.
                 return apply_snippet_edit(data, SnippetEdit{0, 2, "X", "x", true, nullptr});
             }},
            {"edit missing category",
             [&] {
                 return apply_snippet_edit(data, SnippetEdit{-1, 0, "X", "x", true, nullptr});
             }},
            {"edit values of missing snippet", [&] { return bool(snippet_edit_at(data, 1, 0)); }},
            {"duplicate_category", [&] { return bool(duplicate_category(data, 2)); }},
            {"rename_category", [&] { return rename_category(data, 2, "New"); }},
            {"archive_category", [&] { return bool(archive_category(data, cats, 7)); }},
            {"restore snippet", [&] { return bool(restore_archived_snippet(data, snips, 1)); }},
            {"restore category", [&] { return bool(restore_archived_category(data, cats, 1)); }},
            {"delete snippet", [&] { return delete_archived_snippet_permanently(snips, -1); }},
            {"delete category", [&] { return delete_archived_category_permanently(cats, 1); }},
        };
        // The arrays are compared after every single call, so a failure names the operation that
        // caused it and a later call cannot cover up the change.
        for (const auto& [name, call] : calls) {
            QVERIFY2(!call(), name);
            QVERIFY2(data == d0 && snips == s0 && cats == c0, name);
        }
        // This check answers with a kind of its own for a missing category, so a caller can tell
        // it from a protected name.
        QCOMPARE(check_archive_category(data, 2), ArchiveCategoryCheck::no_category);
    }

    // ---- snippet editor ----

    void placeholder_numbers_follow_snippet_count() {
        // The first built-in category starts with ten snippets, which is where the 10 below comes
        // from.
        Json data = default_data();
        data[0]["snippets"][3]["archived"] = true;  // still counted
        // The new snippet lands at the index equal to the old count, and its label shows one more:
        // index 10 is "Snippet 11", index 11 is "Snippet 12".
        QCOMPARE(append_placeholder_snippet(data, 0), std::optional<int>(10));
        QCOMPARE(append_placeholder_snippet(data, 0), std::optional<int>(11));
        QCOMPARE(labels(data[0]).mid(10), (QStringList{"Snippet 11", "Snippet 12"}));
        QCOMPARE(data[0]["snippets"][11], make_snippet("Snippet 12", "", false, nullptr));

        // The third built-in category has no snippets, so numbering starts at 1 there: the count
        // is taken per category.
        QCOMPARE(append_placeholder_snippet(data, 2), std::optional<int>(0));
        QCOMPARE(labels(data[2]), QStringList{"Snippet 1"});
        // Discarding takes the placeholder away without an archive to receive it; the category is
        // as empty as before.
        QVERIFY(discard_snippet(data, 2, 0));
        QVERIFY(category_snippets(data[2]).empty());
    }

    void edit_writes_the_form_and_keeps_the_rest_data() {
        QTest::addColumn<QString>("stored");  // the record before
        QTest::addColumn<QString>("typed_label");
        QTest::addColumn<QString>("expected");  // the record after, keys in file order
        // Text "t2", favourite, "Copy Only" in every row.
        QTest::newRow("own keys replaced in place, unknown keys kept")
            << R"({"label": "Old", "extra": 1, "text": "t", "favorite": false,
                   "action_mode": "typewriter", "archived": false})"
            << "New"
            << R"({"label": "New", "extra": 1, "text": "t2", "favorite": true,
                   "action_mode": "copyonly", "archived": false})";
        // Keys the record lacks are added behind the existing ones, in the order label, text,
        // favorite, action_mode. The archived flag is not part of the form, so it is not added
        // either.
        QTest::newRow("missing keys appended in form order")
            << R"({"label": "Old"})"
            << "New"
            << R"({"label": "New", "text": "t2", "favorite": true, "action_mode": "copyonly"})";
        // Tabs and blanks are cut at both ends of the label. The text field is not shown to be
        // treated that way; the table varies the label alone.
        QTest::newRow("label trimmed") << R"({"label": "Old"})"
                                       << "\t  Name  "
                                       << R"({"label": "Name", "text": "t2", "favorite": true,
                   "action_mode": "copyonly"})";
        // Trimming comes first: three blanks become an empty label, and that is replaced by
        // "Unnamed", so a snippet does not end up without a visible name.
        QTest::newRow("blank label becomes Unnamed")
            << R"({"label": "Old"})"
            << "   "
            << R"({"label": "Unnamed", "text": "t2", "favorite": true, "action_mode": "copyonly"})";
    }
    void edit_writes_the_form_and_keeps_the_rest() {
        QFETCH(QString, stored);
        QFETCH(QString, typed_label);
        QFETCH(QString, expected);
        Json data = Json::array({category_with("Work", {"A"}), category_with("Home", {})});
        // Appended behind A, so the record under test sits at index 1 and A can show that its
        // neighbour is left alone.
        category_snippets_mut(data[0]).push_back(parse(stored.toUtf8()));
        const Json others = data[1];
        // In order: category index, snippet index, label, text, favourite, action mode. They are
        // matched by position, so a field inserted into the struct would shift the values here.
        const SnippetEdit edit{0,    1,    typed_label.toStdString(),
                               "t2", true, std::string(ACTION_COPYONLY)};
        QVERIFY(apply_snippet_edit(data, edit));
        // The dumped text fixes the order of the keys as well as their values, which is what the
        // rows about replaced and appended keys are about.
        QCOMPARE(data[0]["snippets"][1].dump(), parse(expected.toUtf8()).dump());
        QCOMPARE(labels(data[0]).first(), QStringLiteral("A"));
        QCOMPARE(data[1], others);
    }

    // Three records of falling quality: a complete one with an unknown mode, one with a label
    // alone, and a value that is not an object.
    void edit_values_read_from_the_record() {
        const Json data = Json::array({parse(R"({"name": "Work", "snippets": [
            {"label": "Odd", "text": "t1", "favorite": true, "action_mode": "typewriter"},
            {"label": "Bare"},
            "not a record"]})")});
        const std::optional<SnippetEdit> odd = snippet_edit_at(data, 0, 0);
        QVERIFY(odd);
        QCOMPARE(odd->cat_idx, 0);
        QCOMPARE(odd->snip_idx, 0);
        QCOMPARE(q(odd->label), QStringLiteral("Odd"));
        QCOMPARE(q(odd->text), QStringLiteral("t1"));
        QVERIFY(odd->favorite);
        // An unknown stored mode comes as it is: the editor shows it without offering it.
        QCOMPARE(odd->action_mode, Json("typewriter"));
        // Missing keys read as empty text, not a favourite and a null mode, so the editor can open
        // a record that holds just a label.
        const std::optional<SnippetEdit> bare = snippet_edit_at(data, 0, 1);
        QVERIFY(bare);
        QVERIFY(bare->text.empty());
        QVERIFY(!bare->favorite);
        QVERIFY(bare->action_mode.is_null());
        // The index is within the list, but the value there is plain text. No form values come
        // back, the same answer as for an index that does not exist.
        QVERIFY(!snippet_edit_at(data, 0, 2));
    }

    // Asks whether another snippet of the category has a like label or the same text. Labels are
    // compared without surrounding blanks and without regard to case; texts must match exactly.
    void duplicate_question_rule_data() {
        QTest::addColumn<int>("own");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // -1: no question
        // Fixture: 0 Notes/alpha, 1 "  Mail  "/beta, 2 Hidden/gamma (archived),
        // 3 Own/"", 4 Ärger/delta.
        QTest::newRow("label differs by case") << 3 << "NOTES"
                                               << "new" << 0;
        QTest::newRow("other label has blanks around it") << 3 << "mail"
                                                          << "new" << 1;
        // Lowering ASCII letters alone would leave the first letter different from the stored one,
        // and the match at 4 would be missed.
        QTest::newRow("full Unicode lower case") << 3 << QString::fromUtf8("ÄRGER") << "new" << 4;
        QTest::newRow("same text") << 3 << "New"
                                   << "beta" << 1;
        QTest::newRow("text differs by case") << 3 << "New"
                                              << "Beta" << -1;
        QTest::newRow("text differs by a trailing blank") << 3 << "New"
                                                          << "beta " << -1;
        // An archived snippet is hidden from the user but still in the category, so it raises the
        // question too.
        QTest::newRow("archived snippet counts") << 3 << "hidden"
                                                 << "new" << 2;
        // The label equals the one stored at 0, but that is the snippet being edited and is
        // skipped. The empty text then matches the empty text at 3: empty texts are not left out
        // of the comparison.
        QTest::newRow("two empty texts") << 0 << "Notes"
                                         << "" << 3;
        QTest::newRow("own snippet never counts") << 0 << "Notes"
                                                  << "alpha" << -1;
        // The label fits 2 and the text fits 0. The answer is 0, so a match by text early in the
        // list wins over a match by label further on.
        QTest::newRow("first match in storage order") << 3 << "Hidden"
                                                      << "alpha" << 0;
        QTest::newRow("nothing alike") << 3 << "Fresh"
                                       << "fresh" << -1;
    }
    void duplicate_question_rule() {
        QFETCH(int, own);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(int, expected);
        const Json category = parse(R"({"name": "Work", "snippets": [
            {"label": "Notes", "text": "alpha"},
            {"label": "  Mail  ", "text": "beta"},
            {"label": "Hidden", "text": "gamma", "archived": true},
            {"label": "Own", "text": ""},
            {"label": "Ärger", "text": "delta"}]})");
        auto found =
            find_possible_duplicate(category, own, label.toStdString(), text.toStdString());
        // A position is 0 or more, so -1 can stand for "nothing found" in the table without
        // clashing with a real answer.
        QCOMPARE(found.value_or(-1), expected);
    }

    // ---- category operations ----

    void add_category_names_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("name");  // empty: nothing added
        QTest::addColumn<QString>("mode");
        // A name typed without its symbol and in odd case becomes the exact built-in name. The
        // no-break space is trimmed like an ordinary blank.
        QTest::newRow("tickets with odd case and blanks")
            << " \u00a0tIcKeTs  " << TICKETS << "autopaste";
        // The mode follows from the name: a category called Credentials starts as copy-only, the
        // others in this table as auto-paste.
        QTest::newRow("credentials") << "credentials" << CREDENTIALS << "copyonly";
        QTest::newRow("case kept") << "  My Stuff "
                                   << "My Stuff"
                                   << "autopaste";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // Nothing is left after trimming, so this is refused just like an empty answer.
        QTest::newRow("only blanks") << " \t\u00a0 "
                                     << ""
                                     << "";
    }
    void add_category_names() {
        QFETCH(QString, answer);
        QFETCH(QString, name);
        QFETCH(QString, mode);
        Json data = default_data();
        const Json before = data;
        auto idx = add_category(data, answer.toStdString());
        if (name.isEmpty()) {
            QVERIFY(!idx);
            QCOMPARE(data, before);
            return;
        }
        // There are three built-in categories at 0 to 2, so the new one is appended at 3.
        QCOMPARE(idx, std::optional<int>(3));
        QCOMPARE(data[3], make_category(name.toStdString(), mode.toStdString(), SORT_MANUAL));
        // A second category of a protected name is allowed; the first one is untouched.
        QCOMPARE(data[0], before[0]);
    }

    void duplicate_category_twice() {
        Json data = Json::array(
            {category_with("Work", {"A", "B"}, SORT_ALPHA), category_with("Home", {"X"})});
        // A mode that is not the default, an archived snippet and an unknown key: all of them have
        // to appear in the copy. Unlike duplicating a single snippet, duplicating a category keeps
        // the archived flags.
        data[0]["mode"] = "copyonly";
        data[0]["snippets"][1]["archived"] = true;
        data[0]["snippets"][1]["extra"] = 7;
        const Json source = data[0];

        QCOMPARE(duplicate_category(data, 0), std::optional<int>(1));
        data[1]["snippets"][0]["label"] = "changed in the first copy";
        QCOMPARE(data[0], source);  // a deep copy

        // The second copy is placed right behind the source again, so the first copy, with its
        // changed label, moves from 1 to 2. Both have the same name, which is allowed.
        QCOMPARE(duplicate_category(data, 0), std::optional<int>(1));
        QCOMPARE(category_names(data), (QStringList{"Work", "Work Copy", "Work Copy", "Home"}));
        // The copy differs from the source in its name and in nothing else.
        Json expected = source;
        expected["name"] = "Work Copy";
        QCOMPARE(data[1], expected);
        QCOMPARE(q(snippet_label(data[2]["snippets"][0])), QString("changed in the first copy"));
    }

    void duplicate_keeps_behaviour_of_a_record_without_mode() {
        // A restored record may lack mode and sort mode; the copy must not turn Credentials'
        // copy-only snippets into auto-paste ones under its new name.
        Json data = Json::array(
            {Json{{"name", CREDENTIALS_NAME}, {"snippets", Json::array({make_snippet("pw")})}}});
        // The source has no stored mode, so its copy-only behaviour hangs on its name alone. The
        // copy has another name and needs that behaviour stored in it.
        QCOMPARE(duplicate_category(data, 0), std::optional<int>(1));
        QCOMPARE(data[1]["name"], Json(std::string(CREDENTIALS_NAME) + " Copy"));
        QCOMPARE(get_snippet_effective_mode(data[1], data[1]["snippets"][0]),
                 std::string(ACTION_COPYONLY));
        QCOMPARE(get_display_order(data[1]), get_display_order(data[0]));
        // With " Copy" added the name is no longer a protected one, so the copy is treated as an
        // ordinary category.
        QVERIFY(!is_exact_protected_category(category_name(data[1])));
    }

    void rename_category_rules_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("expected");  // empty: refused
        // Leaving the Credentials name behind does not loosen the mode: a stored value stays
        // through a rename.
        QTest::newRow("credentials to Vault keeps mode")
            << QByteArray(R"({"name": "🔐 Credentials", "mode": "copyonly", "sort_mode": "alpha",
                             "snippets": [{"label": "pw"}]})")
            << "Vault" << QByteArray(R"({"name": "Vault", "mode": "copyonly", "sort_mode": "alpha",
                             "snippets": [{"label": "pw"}]})");
        // The reverse also holds: taking on the Credentials name does not change a stored
        // auto-paste mode. The answer is trimmed and replaced by the exact built-in name.
        QTest::newRow("ordinary to credentials keeps autopaste")
            << QByteArray(R"({"name": "Work", "mode": "autopaste", "sort_mode": "manual"})")
            << "  credentials " << QByteArray(R"({"name": "🔐 Credentials", "mode": "autopaste",
                             "sort_mode": "manual"})");
        // Without a stored mode the default is chosen by the new name, hence copy-only here; a
        // missing sort mode becomes manual. Both keys are added at the end of the record.
        QTest::newRow("missing keys get defaults of the new name")
            << QByteArray(R"({"name": "Work", "snippets": []})") << "CREDENTIALS"
            << QByteArray(R"({"name": "🔐 Credentials", "snippets": [], "mode": "copyonly",
                             "sort_mode": "manual"})");
        // Typing the old name again is reported as a success although the record ends up
        // identical. A false result therefore means refused, not unchanged.
        QTest::newRow("same name still counts")
            << QByteArray(R"({"name": "Work", "mode": "autopaste", "sort_mode": "manual"})")
            << "Work"
            << QByteArray(R"({"name": "Work", "mode": "autopaste", "sort_mode": "manual"})");
        QTest::newRow("blank answer")
            << QByteArray(R"({"name": "Work", "mode": "autopaste", "sort_mode": "manual"})")
            << "   " << QByteArray();
    }
    void rename_category_rules() {
        QFETCH(QByteArray, record);
        QFETCH(QString, answer);
        QFETCH(QByteArray, expected);
        Json data = Json::array({parse(record)});
        bool renamed = rename_category(data, 0, answer.toStdString());
        QCOMPARE(renamed, !expected.isEmpty());
        // A refused rename must leave the original record, so that is the text expected when the
        // table gives no other.
        QCOMPARE(q(data[0].dump()),
                 q((expected.isEmpty() ? parse(record) : parse(expected)).dump()));
    }

    void renamed_credentials_return_empty_at_next_ensure() {
        Json data = default_data();
        data.push_back(category_with("Work", {}));
        data[2]["snippets"].push_back(make_snippet("pw", "secret"));
        Json archived = Json::array();
        QVERIFY(rename_category(data, 2, "Vault"));
        // Renaming does not bring the missing built-in category back by itself; that happens in
        // the next operation that ensures them.
        QVERIFY(!category_names(data).contains(CREDENTIALS));

        // Archiving Work at 3 selects the tab in front of it, 2. Credentials then comes back
        // behind that tab, so the number is not shifted.
        QCOMPARE(archive_category(data, archived, 3), std::optional<int>(2));
        QCOMPARE(category_names(data), (QStringList{TICKETS, EMAILS, "Vault", CREDENTIALS}));
        // The snippet stays in the renamed category, while the Credentials category that came back
        // starts empty.
        QCOMPARE(labels(data[2]), QStringList{"pw"});
        QCOMPARE(data[3],
                 make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL));
        QCOMPARE(check_archive_category(data, 2), ArchiveCategoryCheck::allowed);
    }

    // Protection depends on the exact name. A name in lower case, with a suffix or lacking one
    // invisible character of the emoji belongs to an ordinary category.
    void protected_names_cannot_be_archived_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("tickets") << TICKETS << false;
        QTest::newRow("emails") << EMAILS << false;
        QTest::newRow("credentials") << CREDENTIALS << false;
        QTest::newRow("tickets copy") << TICKETS + " Copy" << true;
        QTest::newRow("lower-case form is not the protected name") << "tickets" << true;
        QTest::newRow("envelope without variation selector")
            << QString::fromUtf8("\u2709 Emails") << true;
    }
    void protected_names_cannot_be_archived() {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        Json data = default_data();
        // For a protected name this is a second category beside the built-in one. It is refused
        // all the same, even though archiving it would leave the first in place.
        data.push_back(category_with(name.toStdString(), {"A"}));
        Json archived = Json::array();
        const Json before = data;
        QCOMPARE(check_archive_category(data, 3),
                 allowed ? ArchiveCategoryCheck::allowed : ArchiveCategoryCheck::protected_name);
        // The operation applies the rule itself and does not depend on the caller having asked
        // check_archive_category before.
        auto selected = archive_category(data, archived, 3);
        QCOMPARE(selected.has_value(), allowed);
        if (allowed) {
            QCOMPARE(archived, Json::array({before[3]}));
            QCOMPARE(category_names(data), (QStringList{TICKETS, EMAILS, CREDENTIALS}));
        } else {
            QCOMPARE(data, before);
            QVERIFY(archived.empty());
        }
    }

    void archive_category_question_text_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("question");
        // An empty category gets the bare question; the sentence with the count appears from one
        // snippet on.
        QTest::newRow("empty") << 0 << "Archive category \"Work\"?";
        QTest::newRow("one") << 1 << "Archive category \"Work\"?\n\nIt contains 1 snippet(s).";
        QTest::newRow("three") << 3 << "Archive category \"Work\"?\n\nIt contains 3 snippet(s).";
    }
    void archive_category_question_text() {
        QFETCH(int, count);
        QFETCH(QString, question);
        QStringList l;
        for (int i = 0; i < count; ++i)
            l << QString::number(i);
        Json category = category_with("Work", l);
        if (count)
            category["snippets"][0]["archived"] = true;  // counted too
        QCOMPARE(q(archive_category_question(category)), question);
    }

    // The tab to select is worked out in two steps: the one in front of the archived tab, or the
    // first if there is none, and then a shift for built-in categories that are put back in front
    // of it.
    void archive_category_selects_tab_in_front_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("archived_idx");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first tab selects the new first tab")
            << QStringList{"A", TICKETS, EMAILS, CREDENTIALS} << 0 << 0
            << QStringList{TICKETS, EMAILS, CREDENTIALS};
        QTest::newRow("middle tab selects the one in front")
            << QStringList{TICKETS, "A", EMAILS, CREDENTIALS} << 1 << 0
            << QStringList{TICKETS, EMAILS, CREDENTIALS};
        QTest::newRow("last tab") << QStringList{TICKETS, EMAILS, CREDENTIALS, "A", "B"} << 4 << 3
                                  << QStringList{TICKETS, EMAILS, CREDENTIALS, "A"};
        // Protected categories that come back in front of the selected tab shift it.
        QTest::newRow("tickets returns in front")
            << QStringList{"Renamed", EMAILS, CREDENTIALS, "X"} << 3 << 3
            << QStringList{TICKETS, "Renamed", EMAILS, CREDENTIALS};
        // Removing X at 3 makes 2 the tab in front, which is Credentials. Tickets and Emails are
        // then put back at 0 and 1, so Credentials moves to 4, and 4 is the answer.
        QTest::newRow("tickets and emails return in front")
            << QStringList{"A", "B", CREDENTIALS, "X"} << 3 << 4
            << QStringList{TICKETS, EMAILS, "A", "B", CREDENTIALS};
        // Removing X at 1 selects Tickets at 0. Emails returns at 1, behind the selection, so
        // nothing is added to the index.
        QTest::newRow("emails returns behind the tab in front")
            << QStringList{TICKETS, "X", CREDENTIALS} << 1 << 0
            << QStringList{TICKETS, EMAILS, CREDENTIALS};
        // Removing X at 2 selects A at 1. Emails returns at 1 and pushes A to 2.
        QTest::newRow("emails returns in front")
            << QStringList{TICKETS, "A", "X", CREDENTIALS} << 2 << 2
            << QStringList{TICKETS, EMAILS, "A", CREDENTIALS};
        QTest::newRow("credentials returns at the end")
            << QStringList{TICKETS, EMAILS, "A", "X"} << 3 << 2
            << QStringList{TICKETS, EMAILS, "A", CREDENTIALS};
        // After X has gone Emails is first, but Tickets returns in front of it. The answer stays 0
        // and so means Tickets: for the first tab the selection does not follow the category that
        // was first for a moment.
        QTest::newRow("first tab with tickets missing selects the new first tab")
            << QStringList{"X", EMAILS, CREDENTIALS} << 0 << 0
            << QStringList{TICKETS, EMAILS, CREDENTIALS};
    }
    void archive_category_selects_tab_in_front() {
        QFETCH(QStringList, before);
        QFETCH(int, archived_idx);
        QFETCH(int, selected);
        QFETCH(QStringList, after);
        Json data = categories(before);
        // An unknown key on the record shows that the archive receives the record itself and not
        // one rebuilt from the known fields.
        data[archived_idx]["extra"] = "kept";
        const Json record = data[archived_idx];
        Json archived = Json::array({"older"});
        QCOMPARE(archive_category(data, archived, archived_idx), std::optional<int>(selected));
        QCOMPARE(category_names(data), after);
        QCOMPARE(archived, Json::array({"older", record}));
    }

    void archiving_the_only_category_brings_back_builtins() {
        Json data = categories({"Only"});
        Json archived = Json::array();
        // With no category left, the list becomes the full default data including its snippets,
        // not just three empty categories, and the first tab is selected.
        QCOMPARE(archive_category(data, archived, 0), std::optional<int>(0));
        QCOMPARE(data, default_data());
    }

    // ---- archive manager ----

    void restore_snippet_finds_its_category_data() {
        QTest::addColumn<QByteArray>("category");  // JSON value; empty: key missing
        QTest::addColumn<int>("target");
        // Two categories are called Work, at 2 and 3; the search goes from the front and takes the
        // one at 2.
        QTest::newRow("first category of that name") << QByteArray(R"("Work")") << 2;
        // A stored name that no longer exists leads to index 0, which is "Other" here, and not to
        // Tickets at 1. An entry without any category name goes to Tickets instead.
        QTest::newRow("renamed since: first category") << QByteArray(R"("Gone")") << 0;
        // No trimming or change of case, unlike the names a user types in: "work" does not find
        // "Work" and falls back to the first category.
        QTest::newRow("names compare exactly") << QByteArray(R"("work")") << 0;
        QTest::newRow("no category: tickets") << QByteArray() << 1;
        QTest::newRow("null category: tickets") << QByteArray("null") << 1;
        QTest::newRow("credentials needs no more than a name")
            << QByteArray(R"("🔐 Credentials")") << 4;
    }
    void restore_snippet_finds_its_category() {
        QFETCH(QByteArray, category);
        QFETCH(int, target);
        Json data = categories({"Other", TICKETS, "Work", "Work", CREDENTIALS});
        // With one snippet already in every category, index 1 in the target proves that the
        // restored one was added at the end.
        for (Json& c : data)
            c["snippets"].push_back(make_snippet("existing"));
        Json snippet = make_snippet("Back", "again", true, "copyonly");
        snippet["extra"] = 1;
        // Made an object explicitly, and the category key is left out altogether for an empty
        // column, because a missing key and a null value are separate cases in the table.
        Json entry = Json::object();
        if (!category.isEmpty())
            entry["category"] = parse(category);
        entry["snippet"] = snippet;
        Json archived = Json::array({"first", entry, "third"});

        QCOMPARE(restore_archived_snippet(data, archived, 1), std::optional<int>(target));
        // The neighbours stay in their order; the entry at the given position is the one that
        // goes.
        QCOMPARE(archived, Json::array({"first", "third"}));
        QCOMPARE(category_snippets(data[target]).size(), std::size_t(2));
        QCOMPARE(data[target]["snippets"][1], snippet);
    }

    void restore_without_tickets_goes_to_first_category() {
        Json data = categories({"A", "B"});
        Json archived = Json::array({Json{{"snippet", make_snippet("S")}}});
        // The entry names no category and there is no Tickets to fall back on, so the first
        // category takes the snippet.
        QCOMPARE(restore_archived_snippet(data, archived, 0), std::optional<int>(0));
        QCOMPARE(labels(data[0]), QStringList{"S"});
    }

    // Checks the text shown in the archive list and the record that restoring produces from the
    // same entry. An intact snippet comes back as it is; a damaged one is rebuilt with the five
    // known fields, keeping as much content as can be found.
    void archived_snippet_entries_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QByteArray>("restored");
        QTest::addColumn<int>("target");  // data: [Tickets, Work]
        const QByteArray intact =
            R"({"label": "X", "text": "t", "favorite": true, "action_mode": null,
                "archived": false, "extra": [1]})";
        QTest::newRow("intact, restored unchanged")
            << QByteArray(R"({"category": "Work", "snippet": )" + intact + "}") << "Work  |  X"
            << intact << 1;
        // A missing category alone does not count as damage: the place before the bar stays blank
        // and the snippet returns unchanged to Tickets.
        QTest::newRow("without category")
            << QByteArray(R"({"snippet": )" + intact + "}") << "  |  X" << intact << 0;
        // The number is shown as text but is not used to find a category, so the target is
        // Tickets. The snippet inside is whole and comes back with its unknown key.
        QTest::newRow("category is a number")
            << QByteArray(R"({"category": 7, "snippet": )" + intact + "}")
            << "7  |  X  (damaged entry: t)" << intact << 0;
        // A value that is no record becomes the text of a new snippet, so 42 is saved as "42"
        // under the label "Unnamed".
        QTest::newRow("not an object: a number")
            << QByteArray("42") << "  |  Unnamed  (damaged entry: 42)"
            << QByteArray(R"({"label": "Unnamed", "text": "42", "favorite": false,
                             "action_mode": null, "archived": false})")
            << 0;
        // Null has no content to save, so the text is empty and the row shows no excerpt after
        // "damaged entry".
        QTest::newRow("not an object: null")
            << QByteArray("null") << "  |  Unnamed  (damaged entry)"
            << QByteArray(R"({"label": "Unnamed", "text": "", "favorite": false,
                             "action_mode": null, "archived": false})")
            << 0;
        // In the row the line break turns into a blank, to keep one entry on one line; the
        // restored text keeps the break.
        QTest::newRow("snippet is text")
            << QByteArray(R"({"category": "Work", "snippet": "line one\nline two"})")
            << "Work  |  Unnamed  (damaged entry: line one line two)"
            << QByteArray(R"({"label": "Unnamed", "text": "line one\nline two",
                             "favorite": false, "action_mode": null, "archived": false})")
            << 1;
        // Without a snippet object the fields are taken from the entry itself. The favourite value
        // "yes" is text that is not empty, so it becomes true.
        QTest::newRow("snippet fields on the entry itself")
            << QByteArray(R"({"category": "Work", "label": "Flat", "text": "t",
                             "favorite": "yes"})")
            << "Work  |  Flat  (damaged entry: t)"
            << QByteArray(R"({"label": "Flat", "text": "t", "favorite": true,
                             "action_mode": null, "archived": false})")
            << 1;
        // A number used as a label becomes text, missing fields get their defaults, and the
        // unknown key "x" is dropped. Intact snippets keep such keys, because they are not
        // rebuilt.
        QTest::newRow("partial snippet with a number label")
            << QByteArray(R"({"category": "Work", "snippet": {"label": 5, "x": 1}})")
            << "Work  |  5  (damaged entry)"
            << QByteArray(R"({"label": "5", "text": "", "favorite": false,
                             "action_mode": null, "archived": false})")
            << 1;
        // The first 40 characters are shown, then an ellipsis. The cut is for display alone: the
        // restored text still ends in "MORE".
        QTest::newRow("long content is cut in the row")
            << QByteArray(
                   R"({"category": "Work", "snippet": "0123456789012345678901234567890123456789MORE"})")
            << QString::fromUtf8(
                   "Work  |  Unnamed  (damaged entry: 0123456789012345678901234567890123456789…)")
            << QByteArray(R"({"label": "Unnamed",
                             "text": "0123456789012345678901234567890123456789MORE",
                             "favorite": false, "action_mode": null, "archived": false})")
            << 1;
    }
    void archived_snippet_entries() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, row);
        QFETCH(QByteArray, restored);
        QFETCH(int, target);
        const Json e = parse(entry);
        QCOMPARE(q(archived_snippet_row(e)), row);

        // Tickets at 0 takes the entries without a usable category name, Work at 1 those that name
        // it.
        Json data = categories({TICKETS, "Work"});
        Json archived = Json::array({e});
        QCOMPARE(restore_archived_snippet(data, archived, 0), std::optional<int>(target));
        QVERIFY(archived.empty());
        QCOMPARE(q(data[target]["snippets"][0].dump()), q(parse(restored).dump()));
    }

    // The same two checks for whole categories. A sound record returns unchanged; a damaged one
    // gets a name, a valid mode and sort mode, and a proper list of snippets.
    void archived_category_records_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QByteArray>("restored");
        const QByteArray snippet =
            R"({"label": "S", "text": "t", "favorite": false, "action_mode": null,
                "archived": true})";
        // An unknown mode and an unknown key do not make a record damaged, so both survive the
        // restore.
        const QByteArray intact =
            R"({"name": "Old", "mode": "weird", "extra": 1, "snippets": [)" + snippet + "]}";
        QTest::newRow("intact, restored unchanged") << intact << "Old  |  1 snippets" << intact;
        // Missing mode, sort mode and snippets are not damage either. The record is not filled up
        // with defaults and is counted as having no snippets.
        QTest::newRow("intact without mode and snippets")
            << QByteArray(R"({"name": "Bare"})") << "Bare  |  0 snippets"
            << QByteArray(R"({"name": "Bare"})");
        QTest::newRow("not an object")
            << QByteArray(R"("stray text")") << "Category  |  1 snippets  (damaged entry)"
            << QByteArray(R"({"name": "Category", "mode": "autopaste", "sort_mode": "manual",
                "snippets": [{"label": "Unnamed", "text": "stray text", "favorite": false,
                              "action_mode": null, "archived": false}]})");
        QTest::newRow("null")
            << QByteArray("null") << "Category  |  0 snippets  (damaged entry)"
            << QByteArray(R"({"name": "Category", "mode": "autopaste", "sort_mode": "manual",
                             "snippets": []})");
        // The name alone is replaced; the mode and sort mode are valid and stay, although they
        // differ from the defaults.
        QTest::newRow("no name, valid settings kept")
            << QByteArray(R"({"mode": "copyonly", "sort_mode": "alpha", "snippets": []})")
            << "Category  |  0 snippets  (damaged entry)"
            << QByteArray(R"({"name": "Category", "mode": "copyonly", "sort_mode": "alpha",
                             "snippets": []})");
        // Here the settings are of the wrong kind or unknown, so the defaults replace them. In a
        // damaged record an invalid mode is not kept, unlike in an intact one.
        QTest::newRow("blank name")
            << QByteArray(R"({"name": "  ", "mode": 3, "sort_mode": "x"})")
            << "Category  |  0 snippets  (damaged entry)"
            << QByteArray(R"({"name": "Category", "mode": "autopaste", "sort_mode": "manual",
                             "snippets": []})");
        // The mode is missing, and the default goes by the name: Credentials becomes copy-only
        // even when it is rebuilt.
        QTest::newRow("snippets null would break the next load")
            << QByteArray(R"({"name": "🔐 Credentials", "snippets": null})")
            << QString::fromUtf8("🔐 Credentials  |  0 snippets  (damaged entry)")
            << QByteArray(R"({"name": "🔐 Credentials", "mode": "copyonly",
                             "sort_mode": "manual", "snippets": []})");
        // A value in place of the list becomes one snippet with that value as its text. It is
        // counted in the row, so the number matches what restoring brings back.
        QTest::newRow("snippets a number")
            << QByteArray(R"({"name": "N", "snippets": 5})") << "N  |  1 snippets  (damaged entry)"
            << QByteArray(R"({"name": "N", "mode": "autopaste", "sort_mode": "manual",
                "snippets": [{"label": "Unnamed", "text": "5", "favorite": false,
                              "action_mode": null, "archived": false}]})");
        // A single object in place of the list is taken as one snippet and wrapped in a list, with
        // its missing fields filled in.
        QTest::newRow("snippets one object")
            << QByteArray(R"({"name": "N", "snippets": {"label": "One", "text": "t"}})")
            << "N  |  1 snippets  (damaged entry)"
            << QByteArray(R"({"name": "N", "mode": "autopaste", "sort_mode": "manual",
                "snippets": [{"label": "One", "text": "t", "favorite": false,
                              "action_mode": null, "archived": false}]})");
        // The loose text is turned into a snippet at its own position, while the sound one next to
        // it keeps its archived flag.
        QTest::newRow("loose values in the snippet list are kept")
            << QByteArray(R"({"name": "N", "snippets": ["loose", )" + snippet + "]}")
            << "N  |  2 snippets  (damaged entry)"
            << QByteArray(R"({"name": "N", "mode": "autopaste", "sort_mode": "manual",
                "snippets": [{"label": "Unnamed", "text": "loose", "favorite": false,
                              "action_mode": null, "archived": false}, )" +
                          snippet + "]}");
    }
    void archived_category_records() {
        QFETCH(QByteArray, record);
        QFETCH(QString, row);
        QFETCH(QByteArray, restored);
        const Json r = parse(record);
        QCOMPARE(q(archived_category_row(r)), row);

        Json data = categories({TICKETS});
        Json archived = Json::array({r});
        // The restored category is appended behind Tickets, hence index 1.
        QCOMPARE(restore_archived_category(data, archived, 0), std::optional<int>(1));
        QVERIFY(archived.empty());
        QCOMPARE(q(data[1].dump()), q(parse(restored).dump()));
        // The restored list survives the next load with every snippet it shows.
        Json reloaded = normalize_data(data).value;
        // Equal counts before and after normalising mean that loading does not drop a snippet
        // which the restore had kept.
        QCOMPARE(category_snippets(reloaded[1]).size(), category_snippets(data[1]).size());
    }

    void restored_category_name_may_exist_twice() {
        Json data = categories({TICKETS, "Work"});
        Json archived = Json::array({category_with("Work", {"old"}), category_with("Keep", {})});
        const Json record = archived[0];
        // A restored category is neither merged with the one of the same name nor renamed; it is
        // added at the end as a third tab.
        QCOMPARE(restore_archived_category(data, archived, 0), std::optional<int>(2));
        QCOMPARE(category_names(data), (QStringList{TICKETS, "Work", "Work"}));
        QCOMPARE(data[2], record);
        QCOMPARE(category_names(archived), QStringList{"Keep"});
    }

    void archive_and_restore_round_trip() {
        Json data = default_data();
        data.push_back(category_with("Work", {"A", "B"}));
        Json snips = Json::array(), cats = Json::array();
        const Json snippet = data[3]["snippets"][0];
        QVERIFY(archive_snippet(data, snips, 3, 0));
        QCOMPARE(q(archived_snippet_row(snips[0])), QString("Work  |  A"));
        QCOMPARE(restore_archived_snippet(data, snips, 0), std::optional<int>(3));
        // The round trip keeps the record but not its place: A was first, and after the restore it
        // stands behind B at index 1.
        QCOMPARE(data[3]["snippets"][1], snippet);

        const Json work = data[3];
        QCOMPARE(archive_category(data, cats, 3), std::optional<int>(2));
        QCOMPARE(q(archived_category_row(cats[0])), QString("Work  |  2 snippets"));
        // Work was the last tab before it was archived, so being appended puts it back at 3, its
        // old index.
        QCOMPARE(restore_archived_category(data, cats, 0), std::optional<int>(3));
        QCOMPARE(data[3], work);
    }

    void restore_after_rename_goes_to_first_category() {
        Json data = default_data();
        data.push_back(category_with("Work", {"A", "B"}));
        Json snips = Json::array();
        const Json snippet = data[3]["snippets"][0];
        QVERIFY(archive_snippet(data, snips, 3, 0));
        QVERIFY(rename_category(data, 3, "Projects"));
        QCOMPARE(q(archived_snippet_row(snips[0])), QString("Work  |  A"));
        // The entry still says Work, which no category is called now. The snippet goes to the
        // first category and not to Projects, since renaming leaves no trace to follow.
        QCOMPARE(restore_archived_snippet(data, snips, 0), std::optional<int>(0));
        // The first category is the built-in one with ten snippets at 0 to 9, so the restored
        // snippet is at 10.
        QCOMPARE(data[0]["snippets"][10], snippet);
        QCOMPARE(labels(data[3]), QStringList{"B"});
    }

    // Deleting goes by position and does not look into the entry, which is why bare numbers and
    // strings will do as archives here.
    void delete_permanently_removes_one_entry() {
        Json snips = Json::array({1, 2, 3});
        Json cats = Json::array({"a", "b"});
        QVERIFY(delete_archived_snippet_permanently(snips, 1));
        QCOMPARE(snips, Json::array({1, 3}));
        QVERIFY(delete_archived_category_permanently(cats, 0));
        QCOMPARE(cats, Json::array({"b"}));
    }
};

// The main function is made without an application object, which is enough because the operations
// work on data in memory and need no event loop or window.
QTEST_APPLESS_MAIN(TestOperations)
#include "test_operations.moc"
