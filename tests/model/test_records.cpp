/*
 * Checks how the model reads, normalises, orders, searches and writes categories and snippets,
 * together with the text rules and the nesting limit they rest on. Most checks come in pairs: a
 * slot ending in _data fills a table, and Qt Test then runs the slot of the same name once per
 * row, which fetches its columns by name. JSON travels through the tables as bytes and is parsed
 * inside the test. Results are often compared as dumped text, so key order counts as well as
 * content. The tests share constants and helper functions but no changing state, so a test does
 * not depend on an earlier one.
 */
#include <QtTest>

#include "model/json_text.h"
#include "model/records.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"
#include "support/data_helpers.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Malformed text makes parse throw, so a literal passed here has to be valid JSON.
Json js(const char* text) {
    return Json::parse(text);
}
// Data columns carry JSON as text: a Json column does not compile with MinGW, where QDebug's
// operator for the Windows MSG type makes the metatype's debug-stream check test a conversion
// to an incomplete type.
QByteArray dumped(const Json& v) {
    // Snippets may be held in a compact form, so they are expanded first. Both forms of a record
    // then give the same text, and an expected value can be written as plain JSON.
    return QByteArray::fromStdString(with_snippets_expanded(v).dump());
}

// Category names of a list, in order.
Json labelled(std::initializer_list<std::pair<const char*, bool>> items, const char* sort) {
    // Builds one category named X whose snippets have the given labels and favourite flags and an
    // empty text, so that order is the only thing a row varies.
    Json snippets = Json::array();
    for (auto [label, fav] : items)
        snippets.push_back(make_snippet(label, "", fav));
    Json c = make_category("X", ACTION_AUTOPASTE, SORT_MANUAL, snippets);
    // A null sort removes the key altogether instead of storing a JSON null. The display order
    // rows need this, because a category without sort_mode is ordered differently from one with an
    // unknown value.
    if (sort)
        c["sort_mode"] = sort;
    else
        c.erase("sort_mode");
    return c;
}

// get_display_order yields indexes into the stored snippet list, and this turns them into labels
// the rows can spell out. The category must have a snippets list, because indexing a const Json
// does not create an absent key.
QStringList shown_labels(const Json& category) {
    QStringList out;
    for (int i : get_display_order(category))
        out << QString::fromStdString(snippet_label(category["snippets"][i]));
    return out;
}

// The three names are compared exactly, emoji included. The envelope in E carries the variation
// selector U+FE0F, which the row "envelope without FE0F" relies on to be a different name.
const QString T = QString::fromUtf8("🎫 Tickets");
const QString E = QString::fromUtf8("✉️ Emails");
const QString C = QString::fromUtf8("🔐 Credentials");

}  // namespace

// Qt Test finds the tests through the meta-object, so each must stay a private slot. A _data slot
// must keep the exact name of its test, or the test runs without its rows.
class TestRecords : public QObject {
    Q_OBJECT
  private slots:
    // Brackets inside strings never count, however the quotes around them are escaped.
    void nesting_depth_skips_strings_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        // One bracket more than the limit. The texts need not be valid JSON, since the check
        // counts nesting and the brackets here are never closed.
        const QByteArray deep = QByteArray(MAX_JSON_DEPTH + 1, '[');
        const QByteArray limit = QByteArray(MAX_JSON_DEPTH, '[');
        QTest::newRow("at the limit") << limit << true;
        QTest::newRow("one past the limit") << deep << false;
        // Just the outer bracket counts, so the depth is 1 however many brackets the string holds.
        QTest::newRow("brackets in a string") << "[\"" + deep + "\"]" << true;
        // The text starts with ["a\" where the backslash escapes the quote. The string is still
        // open and the brackets after it do not count.
        QTest::newRow("escaped quote inside") << "[\"a\\\"" + deep + "\"]" << true;
        // Here the text is ["a\\" so the two backslashes form one escaped backslash and the quote
        // does close the string. The brackets after it count on top of the first, giving
        // MAX_JSON_DEPTH + 2.
        QTest::newRow("escaped backslash ends the string") << "[\"a\\\\\"," + deep << false;
        // Of three backslashes, two make a pair and the third escapes the quote. Looking just at
        // the character before a quote could not tell this row from the previous one.
        QTest::newRow("three backslashes keep it open") << "[\"a\\\\\\\"" + deep + "\"]" << true;
        QTest::newRow("after a string") << "[\"x\", " + deep << false;
        // The string never ends, so the depth stays at 1 and the check passes. A true result
        // speaks for the depth alone, not for valid syntax.
        QTest::newRow("unterminated string") << "[\"" + deep << true;
        // The string consists of a single escaped quote, and the next quote closes it. This
        // catches a scan that handles the first character of a string differently.
        QTest::newRow("quote right after opening") << "[\"\\\"\"," + deep << false;
    }
    void nesting_depth_skips_strings() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QCOMPARE(json_depth_ok(std::string_view(text.constData(), text.size())), ok);
    }

    void lower_case_is_full_unicode_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // One code point becomes two: a plain i followed by the combining dot U+0307. A mapping
        // from one character to one character cannot produce this.
        QTest::newRow("dotted capital I") << QString::fromUtf8("İ") << QString::fromUtf8("i̇");
        QTest::newRow("final sigma") << QString::fromUtf8("ΑΣ") << QString::fromUtf8("ας");
        // The result is shorter than the input: U+1E9E takes three bytes in UTF-8 and U+00DF takes
        // two.
        QTest::newRow("capital sharp s") << QString::fromUtf8("ẞ") << QString::fromUtf8("ß");
        // The same capital gives two small letters. The sigma that ends the first word becomes ς,
        // while the one starting it and the one standing alone become σ, since no letter precedes
        // them.
        QTest::newRow("sigma, final only at a word's end")
            << QString::fromUtf8("ΣΑΣ Σ") << QString::fromUtf8("σας σ");
        // Each letter grows from two bytes to three, so 16 bytes of input give 24 of output. A
        // buffer sized by the input would be too short.
        QTest::newRow("grows") << QString::fromUtf8("İİİİİİİİ") << QString::fromUtf8("i̇i̇i̇i̇i̇i̇i̇i̇");
        QTest::newRow("full width") << QString::fromUtf8("ＡZ") << QString::fromUtf8("ａz");
        QTest::newRow("ascii") << "Snippet 10"
                               << "snippet 10";
    }
    void lower_case_is_full_unicode() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(lower_text(input.toStdString())), expected);
    }

    void lower_case_replaces_invalid_utf8_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray bad("\xEF\xBF\xBD");  // U+FFFD
        // C3 announces a second byte, but "(" cannot be one. C3 alone is replaced and the bracket
        // is kept, not swallowed as part of the broken sequence.
        QTest::newRow("cut sequence") << QByteArray("\xC3(A") << bad + "(a";
        // The literal is split because B is a hex digit and would otherwise be read as part of the
        // \xFF escape.
        QTest::newRow("stray byte") << QByteArray(
                                           "A\xFF"
                                           "B")
                                    << "a" + bad + "b";
        // ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow. None of the
        // three bytes can start or continue a valid sequence here, so each gets its own
        // replacement character.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80X") << bad + bad + bad + "x";
        // These three bytes are a correct start of a four-byte character, so together they give
        // one replacement character, not three.
        QTest::newRow("cut at the end") << QByteArray("\xF0\x9F\x8E") << bad;
    }
    void lower_case_replaces_invalid_utf8() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // Compared as bytes, because converting to QString would itself replace invalid UTF-8 and
        // hide a wrong result.
        QCOMPARE(QByteArray::fromStdString(
                     lower_text(std::string_view(input.constData(), input.size()))),
                 expected);
    }

    void trim_removes_unicode_space_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The space between a and b stays; trimming works on the ends alone.
        QTest::newRow("no-break space") << QString::fromUtf8("\u00A0a b\u00A0") << "a b";
        QTest::newRow("ideographic and tabs") << QString::fromUtf8("\t\u3000x\n") << "x";
        QTest::newRow("only spaces") << QString::fromUtf8(" \u00A0 ") << "";
    }
    void trim_removes_unicode_space() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(trim_text(input.toStdString())), expected);
    }

    void normalize_category_name_data() {
        QTest::addColumn<QByteArray>("stored");  // JSON value
        QTest::addColumn<QString>("expected");
        // A built-in name is recognised without regard to case or surrounding blanks, with or
        // without its emoji, and is replaced by the exact stored spelling.
        QTest::newRow("TICKETS with blanks") << QByteArray(R"("  TICKETS  ")") << T;
        QTest::newRow("emoji tickets") << QByteArray(R"("🎫 tickets")") << T;
        QTest::newRow("emails") << QByteArray(R"("Emails")") << E;
        QTest::newRow("emoji emails") << QByteArray(R"("✉️ EMAILS")") << E;
        QTest::newRow("credentials") << QByteArray(R"(" credentials")") << C;
        QTest::newRow("emoji credentials") << QByteArray(R"("🔐 Credentials")") << C;
        // Any other name loses its outer blanks but keeps its case, so lower-casing serves the
        // comparison and must not leak into the result.
        QTest::newRow("case kept") << QByteArray(R"("  My Stuff  ")") << "My Stuff";
        // A name with nothing left after trimming becomes "Category". So does a value that is not
        // text: 42 does not turn into the name "42".
        QTest::newRow("empty") << QByteArray(R"("")") << "Category";
        QTest::newRow("spaces only") << QByteArray(R"("   ")") << "Category";
        QTest::newRow("no-break spaces only") << QByteArray(R"("\u00a0\u00a0")") << "Category";
        QTest::newRow("number") << QByteArray("42") << "Category";
        QTest::newRow("null") << QByteArray("null") << "Category";
        // Near misses are ordinary names. An envelope without U+FE0F or a second space after the
        // emoji is left as stored and is not protected.
        QTest::newRow("envelope without FE0F")
            << QByteArray(R"("\u2709 Emails")") << QString::fromUtf8("\u2709 Emails");
        QTest::newRow("two spaces after emoji")
            << QByteArray(R"("🎫  Tickets")") << QString::fromUtf8("🎫  Tickets");
    }
    void normalize_category_name() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // The namespace has to be written out, because the test slot of the same name hides the
        // function inside this class. The same goes for the other tavrel:: calls below.
        const std::string got = tavrel::normalize_category_name(Json::parse(stored.toStdString()));
        QCOMPARE(QString::fromStdString(got), expected);
        // Protection must hold for exactly the three built-in spellings, so the fallback
        // "Category" and the near misses have to be refused here.
        const bool protected_name = expected == T || expected == E || expected == C;
        QCOMPARE(is_exact_protected_category(got), protected_name);
    }

    void make_snippet_data() {
        QTest::addColumn<QByteArray>("args");  // [label, text, favorite, action_mode, archived]
        QTest::addColumn<QByteArray>("expected");
        // An empty label is replaced by "Unnamed", while a label of three spaces in the next row
        // is kept: labels are not trimmed the way category names are.
        QTest::newRow("empty label")
            << QByteArray(R"(["", "", false, null, false])")
            << QByteArray(
                   R"({"label":"Unnamed","text":"","favorite":false,"action_mode":null,"archived":false})");
        QTest::newRow("three spaces stay")
            << QByteArray(R"(["   ", " t\n", 0, null, 0])")
            << QByteArray(
                   R"({"label":"   ","text":" t\n","favorite":false,"action_mode":null,"archived":false})");
        // Flags follow truthiness, not meaning: the non-empty text "false" and the non-empty list
        // [1] both count as true. A null text becomes an empty one.
        QTest::newRow("favorite text false is true")
            << QByteArray(R"(["a", null, "false", "copyonly", [1]])")
            << QByteArray(
                   R"({"label":"a","text":"","favorite":true,"action_mode":"copyonly","archived":true})");
        // Values that are not text are written out as JSON, so 42 gives "42" and the list keeps
        // its compact spelling. The unknown action mode passes through unchanged, and the empty
        // object counts as false.
        QTest::newRow("non-text label and text")
            << QByteArray(R"([42, [1.5,true,null], 1, "weird", {}])")
            << QByteArray(
                   R"({"label":"42","text":"[1.5,true,null]","favorite":true,"action_mode":"weird","archived":false})");
        // false is treated as no label and gives "Unnamed", whereas true as text gives "true". An
        // action mode that is a number keeps its type.
        QTest::newRow("false label and true text")
            << QByteArray(R"([false, true, [], 7, null])")
            << QByteArray(
                   R"({"label":"Unnamed","text":"true","favorite":false,"action_mode":7,"archived":false})");
    }
    void make_snippet() {
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, expected);
        const Json a = Json::parse(args.toStdString());
        QCOMPARE(dumped(tavrel::make_snippet(a[0], a[1], a[2], a[3], a[4])), expected);
    }

    void ensure_required_categories_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        // With nothing stored, the built-in categories come in the order Tickets, Emails,
        // Credentials.
        QTest::newRow("empty") << QByteArray("[]") << QStringList{T, E, C};
        QTest::newRow("X") << QByteArray(R"([{"name":"X"}])") << QStringList{T, E, "X", C};
        // Emails goes in at index 1, ahead of the Tickets already there, and Credentials goes to
        // the end. Existing categories are not moved to restore the built-in order.
        QTest::newRow("X, Tickets")
            << QByteArray(R"([{"name":"X"},{"name":"🎫 Tickets"}])") << QStringList{"X", E, T, C};
        QTest::newRow("only Credentials")
            << QByteArray(R"([{"name":"🔐 Credentials"}])") << QStringList{T, E, C};
        // A category without a name is kept and read as an empty name. It is not renamed
        // "Category", as normalize_data would do.
        QTest::newRow("nameless counts as empty")
            << QByteArray(R"([{"mode":"copyonly"}])") << QStringList{T, E, "", C};
    }
    void ensure_required_categories() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        Json d = Json::parse(data.toStdString());
        tavrel::ensure_required_categories(d);
        QCOMPARE(category_names(d), expected);
        // This covers the categories that were already in the list too: each must come out with
        // both keys, whether or not it had them.
        for (const Json& c : d) {
            QVERIFY(c.contains("mode") && c.contains("sort_mode"));
            // Inserted categories are empty, unlike the built-in ones.
            if (is_exact_protected_category(category_name(c))) {
                QVERIFY(category_snippets(c).empty());
            }
        }
    }

    void ensure_required_categories_only_fills_missing_keys() {
        // All three names are present, so nothing is inserted and their order stays. Just absent
        // keys are added, after the existing ones: "bogus" survives as a mode and as a sort mode,
        // and no snippets key is created.
        Json d = js(R"([
            {"name":"🔐 Credentials","snippets":[],"extra":1},
            {"name":"✉️ Emails","sort_mode":"bogus"},
            {"name":"🎫 Tickets","mode":"bogus","sort_mode":"alpha"}])");
        tavrel::ensure_required_categories(d);
        QCOMPARE(
            dumped(d),
            QByteArray(
                R"([{"name":"🔐 Credentials","snippets":[],"extra":1,"mode":"copyonly","sort_mode":"manual"},)"
                R"({"name":"✉️ Emails","sort_mode":"bogus","mode":"autopaste"},)"
                R"({"name":"🎫 Tickets","mode":"bogus","sort_mode":"alpha"}])"));
    }

    void normalize_data_falls_back_to_built_in_data() {
        QTest::addColumn<QByteArray>("stored");
        // None of these inputs holds a single category object, and each yields the built-in data
        // instead of an empty list or an error.
        QTest::newRow("empty list") << QByteArray("[]");
        QTest::newRow("numbers and texts") << QByteArray(R"([1, "a", 2.5, null, [], true])");
        QTest::newRow("not a list") << QByteArray(R"({"name":"X"})");
    }
    void normalize_data_falls_back_to_built_in() {
        QFETCH(QByteArray, stored);
        const Result<Json> normalized = normalize_data(Json::parse(stored.toStdString()));
        // The result converts to true on success, so it is checked before value is read.
        QVERIFY(normalized);
        const Json& out = normalized.value;
        QCOMPARE(out, default_data());
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(category_names(out), (QStringList{T, E, C}));
        QCOMPARE(out[0]["snippets"].size(), std::size_t(10));
        // Reading a snippet by key works for the object form, so the built-in data has to hold its
        // snippets as objects and not compact.
        QCOMPARE(out[1]["snippets"][9]["label"], Json("Snippet 10"));
        QCOMPARE(out[1]["snippets"][9]["text"], Json("Text for snippet 10"));
        QVERIFY(out[2]["snippets"].empty());
    }

    void normalize_data_rebuilds_records_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("expected");
        // Records are rebuilt with a fixed set and order of keys, so x and zz disappear. List
        // items that are not objects, 5 and "s", are skipped. No built-in category is added beside
        // A; that is the work of ensure_required_categories.
        QTest::newRow("unknown keys dropped, odd action mode kept")
            << QByteArray(
                   R"([{"x":1,"snippets":[{"label":"a","zz":2,"action_mode":"later"},5,"s"],"name":"A","sort_mode":"alpha","mode":"copyonly"}])")
            << QByteArray(
                   R"([{"name":"A","mode":"copyonly","sort_mode":"alpha","snippets":[{"label":"a","text":"","favorite":false,"action_mode":"later","archived":false}]}])");
        QTest::newRow("missing snippet keys")
            << QByteArray(R"([{"name":"A","snippets":[{}]}])")
            << QByteArray(
                   R"([{"name":"A","mode":"autopaste","sort_mode":"manual","snippets":[{"label":"Unnamed","text":"","favorite":false,"action_mode":null,"archived":false}]}])");
        // Unknown values are replaced here, whereas ensure_required_categories leaves them alone.
        QTest::newRow("bad mode and sort")
            << QByteArray(R"([{"name":"B","mode":"paste","sort_mode":"zeta"}])")
            << QByteArray(
                   R"([{"name":"B","mode":"autopaste","sort_mode":"manual","snippets":[]}])");
        // The fallback mode depends on the category: copyonly for credentials, autopaste for B in
        // the row above.
        QTest::newRow("credentials without valid mode")
            << QByteArray(R"([{"name":"credentials","mode":5}])")
            << QByteArray(
                   R"([{"name":"🔐 Credentials","mode":"copyonly","sort_mode":"manual","snippets":[]}])");
        // A text or an object in place of the list gives an empty list, while numbers, booleans
        // and null make the whole call fail, as the next test shows.
        QTest::newRow("snippets a text")
            << QByteArray(R"([{"snippets":"abc"}])")
            << QByteArray(
                   R"([{"name":"Category","mode":"autopaste","sort_mode":"manual","snippets":[]}])");
        QTest::newRow("snippets an object")
            << QByteArray(R"([{"name":"C","snippets":{"label":"a"}}])")
            << QByteArray(
                   R"([{"name":"C","mode":"autopaste","sort_mode":"manual","snippets":[]}])");
    }
    void normalize_data_rebuilds_records() {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, expected);
        const Json in = Json::parse(stored.toStdString());
        // The copy proves that the overload taking a const reference leaves its argument
        // untouched.
        const Json before = in;
        QCOMPARE(dumped(normalize_data(in).value), expected);
        QCOMPARE(in, before);
        Json consumed = in;  // the loader's overload, which moves the texts out
        // Both overloads must give the same result. After the move, consumed must not be read
        // again.
        QCOMPARE(dumped(normalize_data(std::move(consumed)).value), expected);
    }

    void normalize_data_fails_on_scalar_snippets_data() {
        QTest::addColumn<QByteArray>("snippets");
        QTest::newRow("number") << QByteArray("3");
        QTest::newRow("true") << QByteArray("true");
        QTest::newRow("false") << QByteArray("false");
        // An explicit null is an error, although a category with no snippets key at all is
        // accepted and gets an empty list.
        QTest::newRow("null") << QByteArray("null");
    }
    void normalize_data_fails_on_scalar_snippets() {
        QFETCH(QByteArray, snippets);
        // The first category is valid, so the row shows that one bad record fails the whole call
        // and that the error names the category at fault.
        const Json in = Json::parse(R"([{"name":"ok"},{"name":"bad","snippets":)" +
                                    snippets.toStdString() + "}]");
        const Result<Json> normalized = normalize_data(in);
        QVERIFY(!normalized);
        QCOMPARE(normalized.error, QStringLiteral(R"(category "bad" has an invalid snippet list)"));
    }

    void display_order_data() {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QStringList>("expected");
        // Lower-cased, the labels are b, apple, b, apple. The sort is stable, so Apple stays ahead
        // of apple, and b ahead of B, as they were stored.
        QTest::newRow("A to Z, stable among equal lower-case labels")
            << dumped(labelled({{"b", false}, {"Apple", false}, {"B", false}, {"apple", false}},
                               "alpha"))
            << QStringList{"Apple", "apple", "b", "B"};
        // Characters are compared by code point: "snippet 10" comes before "snippet 2" because 1
        // is less than 2, and é (U+00E9) comes after z (U+007A).
        QTest::newRow("A to Z by code point, no natural numbers")
            << dumped(labelled(
                   {{"Snippet 2", false}, {"Snippet 10", false}, {"Émile", false}, {"zed", false}},
                   "alpha"))
            << QStringList{"Snippet 10", "Snippet 2", "zed", "Émile"};
        // Favourites move to the front as a group, and inside each group the stored order stays;
        // the labels play no part.
        QTest::newRow("favourites first")
            << dumped(labelled({{"A", false}, {"B", true}, {"C", false}, {"D", true}}, "favorites"))
            << QStringList{"B", "D", "A", "C"};
        QTest::newRow("no sort_mode key orders favourites first")
            << dumped(labelled({{"A", false}, {"B", true}, {"C", false}, {"D", true}}, nullptr))
            << QStringList{"B", "D", "A", "C"};
        QTest::newRow("manual") << dumped(labelled({{"b", true}, {"a", false}}, "manual"))
                                << QStringList{"b", "a"};
        // An unknown value does not act like an absent key: absent means favourites first, unknown
        // means the order as stored.
        QTest::newRow("unknown sort is storage order")
            << dumped(labelled({{"b", true}, {"a", false}}, "sideways")) << QStringList{"b", "a"};
    }
    void display_order() {
        QFETCH(QByteArray, category);
        QFETCH(QStringList, expected);
        QCOMPARE(shown_labels(Json::parse(category.toStdString())), expected);
    }

    void effective_mode_data() {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QByteArray>("action_mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own mode wins") << QByteArray(R"({"name":"X","mode":"autopaste"})")
                                       << QByteArray(R"("copyonly")") << "copyonly";
        QTest::newRow("null uses category") << QByteArray(R"({"name":"X","mode":"autopaste"})")
                                            << QByteArray("null") << "autopaste";
        // A snippet's own mode counts when it is a known one. "later" is kept in the record but
        // ignored here, so the category decides.
        QTest::newRow("other text uses category") << QByteArray(R"({"name":"X","mode":"copyonly"})")
                                                  << QByteArray(R"("later")") << "copyonly";
        // Without a stored mode the category's name supplies the default: copyonly for
        // credentials, autopaste for a category with no name.
        QTest::newRow("no category mode: credentials default")
            << QByteArray(R"({"name":"🔐 Credentials"})") << QByteArray("null") << "copyonly";
        QTest::newRow("no category mode, no name")
            << QByteArray("{}") << QByteArray("null") << "autopaste";
        // The category's mode is returned without a check, so an unknown one reaches the caller
        // unless normalize_data has replaced it before.
        QTest::newRow("stored mode taken as is")
            << QByteArray(R"({"name":"X","mode":"paste"})") << QByteArray("null") << "paste";
    }
    void effective_mode() {
        QFETCH(QByteArray, category);
        QFETCH(QByteArray, action_mode);
        QFETCH(QString, expected);
        const Json s =
            tavrel::make_snippet("a", "b", false, Json::parse(action_mode.toStdString()));
        QCOMPARE(QString::fromStdString(
                     get_snippet_effective_mode(Json::parse(category.toStdString()), s)),
                 expected);
    }

    void search_match_data() {
        QTest::addColumn<QByteArray>("snippet_text");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("expected");
        const Json s1 = tavrel::make_snippet("Snippet 1", "Text for snippet 1");
        // The search texts in these rows are already in lower case, so the folding under test is
        // that of the snippet's label and text.
        QTest::newRow("label") << dumped(s1) << "pet 1" << true;
        QTest::newRow("text, case folded") << dumped(s1) << "text for" << true;
        // Label and text are searched as one string joined by a line break. "1 text" finds nothing
        // in "snippet 1\ntext for snippet 1", but "1\ntext" in the next row does.
        QTest::newRow("across label and text") << dumped(s1) << "1 text" << false;
        QTest::newRow("line break joins them") << dumped(s1) << "1\ntext" << true;
        QTest::newRow("empty search") << dumped(s1) << "" << true;
        // An empty search matches any snippet that is not archived; an archived one is left out
        // whatever the search is.
        QTest::newRow("archived, empty search")
            << dumped(tavrel::make_snippet("a", "b", false, nullptr, true)) << "" << false;
        QTest::newRow("archived, matching search")
            << dumped(tavrel::make_snippet("a", "b", false, nullptr, true)) << "a" << false;
        QTest::newRow("non-ASCII folded")
            << dumped(tavrel::make_snippet(QString::fromUtf8("ÉCOLE").toStdString(), ""))
            << QString::fromUtf8("éc") << true;
    }
    void search_match() {
        QFETCH(QByteArray, snippet_text);
        const Json snippet = Json::parse(snippet_text.toStdString());
        QFETCH(QString, search);
        QFETCH(bool, expected);
        QCOMPARE(snippet_matches_search(snippet, search.toStdString()), expected);
    }

    void favourites_across_categories() {
        // "hidden" is archived and "plain" is no favourite, so both drop out. The text "false" and
        // the number 1 count as favourites. Lower-cased, the rest sort as alpha, beta, same, same,
        // zed.
        const Json data = js(R"([
            {"name":"A","snippets":[{"label":"same","favorite":true},{"label":"Zed","favorite":true},
                                    {"label":"hidden","favorite":true,"archived":true},
                                    {"label":"plain","favorite":false}]},
            {"name":"B","snippets":[{"label":"alpha","favorite":"false"}]},
            {"name":"C","snippets":[{"label":"Same","favorite":1},{"label":"beta","favorite":true}]}])");
        // Pairs of category index and snippet index, both counted in the stored lists, so a caller
        // can find the original record.
        QList<QPair<int, int>> got;
        for (const FavoriteEntry& e : get_all_favorites(data))
            got.append({e.cat_idx, e.snip_idx});
        // Sorted by lower-case label; equal labels keep category order (0 before 2).
        const QList<QPair<int, int>> expected{{1, 0}, {2, 1}, {0, 0}, {2, 0}, {0, 1}};
        QCOMPARE(got, expected);
    }

    // A snippet in the usual form is held compact; it reads, changes and writes exactly as the
    // object it stands for.
    void compact_snippet_stands_for_its_object_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("plain") << QByteArray(
            R"({"label":"a","text":"b","favorite":false,"action_mode":null,"archived":false})");
        QTest::newRow("flags and mode") << QByteArray(
            R"({"label":"L","text":"","favorite":true,"action_mode":"copyonly","archived":true})");
        // An empty mode text must come back as an empty text and not as null.
        QTest::newRow("odd mode text kept") << QByteArray(
            R"({"label":"L","text":"t","favorite":false,"action_mode":"","archived":false})");
        QTest::newRow("escapes, scripts, emoji") << QByteArray(
            "{\"label\":\"\\\"q\\\" \\\\ \\u0001 שלום\",\"text\":\"a\\tb\\r\\nc "
            "\\ud83d\\udd11 مرحبا\",\"favorite\":true,\"action_mode\":null,\"archived\":false}");
        // 70000 characters are more than the 65535 a 16-bit length could count.
        QTest::newRow("long text")
            << QByteArray(R"({"label":"x","text":")" + QByteArray(70000, 'y') +
                          R"(","favorite":false,"action_mode":"autopaste","archived":false})");
    }
    void compact_snippet_stands_for_its_object() {
        QFETCH(QByteArray, record);
        const Json object = Json::parse(record.toStdString());
        // A copy is handed over, so that object stays whole as the yardstick for the checks below.
        const Json compact = compact_snippet(Json(object));
        QVERIFY(is_compact_snippet(compact));
        QCOMPARE(expanded_snippet(compact), object);
        QCOMPARE(snippet_label(compact), snippet_label(object));
        QCOMPARE(snippet_text(compact), snippet_text(object));
        QCOMPARE(snippet_favorite(compact), snippet_favorite(object));
        QCOMPARE(snippet_archived(compact), snippet_archived(object));
        const Json category = make_category("C", ACTION_AUTOPASTE, SORT_MANUAL);
        QCOMPARE(get_snippet_effective_mode(category, compact),
                 get_snippet_effective_mode(category, object));
        // "other" is in neither form: asking for an absent key must give the same answer for both
        // as well.
        for (const char* key : {"label", "text", "favorite", "action_mode", "archived", "other"}) {
            QCOMPARE(snippet_member(compact, key), snippet_member(object, key));
            QCOMPARE(snippet_has(compact, key), snippet_has(object, key));
        }
        // Written alone and deep inside a file: the very bytes of the object.
        QCOMPARE(write_config_text(compact), write_config_text(object));
        // Puts the snippet under categories, then snippets, so that the writer also meets the
        // compact form at depth, where indentation and separators have to match.
        auto in_file = [](const Json& snippet) {
            Json category = Json::object();
            category["snippets"] = Json::array({snippet});
            Json file = Json::object();
            file["categories"] = Json::array({category});
            return file;
        };
        const Json nested = in_file(compact);
        const Json nested_object = in_file(object);
        QCOMPARE(write_config_text(nested), write_config_text(nested_object));
        QCOMPARE(with_snippets_expanded(nested), nested_object);

        // A change keeps the form: the compact one stays compact, an object stays an object.
        Json changed = compact;
        // The callback works on an object even when the snippet is compact, and the result is made
        // compact again afterwards. The return value tells whether the snippet was a record that
        // could be changed.
        QVERIFY(
            change_snippet(changed, [](Json& o) { o["favorite"] = !o["favorite"].get<bool>(); }));
        QVERIFY(is_compact_snippet(changed));
        QCOMPARE(snippet_favorite(changed), !snippet_favorite(object));
        QCOMPARE(snippet_text(changed), snippet_text(object));
        Json as_object = object;
        // A snippet that arrives as an object must remain one, and the unknown key has to be kept.
        QVERIFY(change_snippet(as_object, [](Json& o) { o["extra"] = 1; }));
        QVERIFY(as_object.is_object() && as_object.contains("extra"));
        Json text = "not a record";
        // The callback must not run for a value that is no record. QFAIL returns from the lambda
        // alone, but the failure is still recorded for the test.
        QVERIFY(!change_snippet(text, [](Json&) { QFAIL("changed a value that is no record"); }));
    }

    // Only what the compact form can say exactly is made compact; anything else stays as it came.
    void records_that_stay_objects_data() {
        QTest::addColumn<QByteArray>("record");
        // The compact form has no place for a further key, so packing this record would lose x.
        QTest::newRow("unknown key") << QByteArray(
            R"({"label":"a","text":"b","favorite":false,"action_mode":null,"archived":false,"x":1})");
        // The same keys in another order would be written back in the usual order and change the
        // file's bytes.
        QTest::newRow("other key order") << QByteArray(
            R"({"text":"b","label":"a","favorite":false,"action_mode":null,"archived":false})");
        QTest::newRow("key missing")
            << QByteArray(R"({"label":"a","text":"b","favorite":false,"action_mode":null})");
        // An empty label keeps the record an object, although an empty text and an empty mode text
        // were packed in the rows of the test before.
        QTest::newRow("empty label") << QByteArray(
            R"({"label":"","text":"b","favorite":false,"action_mode":null,"archived":false})");
        // Packed as a flag, the 1 would come back as true, so the value's type has to fit as well
        // as its truth.
        QTest::newRow("flag as number") << QByteArray(
            R"({"label":"a","text":"b","favorite":1,"action_mode":null,"archived":false})");
        QTest::newRow("mode as number") << QByteArray(
            R"({"label":"a","text":"b","favorite":false,"action_mode":3,"archived":false})");
        QTest::newRow("mode as object") << QByteArray(
            R"({"label":"a","text":"b","favorite":false,"action_mode":{"k":[1]},"archived":false})");
        QTest::newRow("a list") << QByteArray(R"(["label","text"])");
    }
    void records_that_stay_objects() {
        QFETCH(QByteArray, record);
        const Json value = Json::parse(record.toStdString());
        const Json same = compact_snippet(Json(value));
        QVERIFY(!is_compact_snippet(same));
        QCOMPARE(same, value);
    }

    // A configuration read from its text holds its categories' snippets compact, and nothing
    // else: the tree is the library's once they are expanded.
    void reading_makes_only_category_snippets_compact() {
        // The same snippet shape appears in several places, and just those in the snippets list of
        // an object directly under categories may become compact. The fourth snippet spells its
        // label key with an escape and has odd spacing, yet it is the same record.
        const QByteArray text = R"({
            "dark_mode": false,
            "snippets": [{"label":"a","text":"","favorite":false,"action_mode":null,"archived":false}],
            "archived_snippets": [{"category": "A", "snippet":
                {"label":"a","text":"","favorite":false,"action_mode":null,"archived":false}}],
            "categories": [
                {"name": "A", "snippets": [
                    {"label":"one","text":"1","favorite":true,"action_mode":null,"archived":false},
                    {"label":"two","text":"2","favorite":false,"action_mode":null,"archived":false,"k":0},
                    {"label":"three","text":"3","favorite":false,"action_mode":"copyonly","archived":true},
                    { "l\u0061bel" : "four" , "text":"x\ty","favorite":false,"action_mode":null,"archived":false}],
                 "other": [{"label":"a","text":"","favorite":false,"action_mode":null,"archived":false}]},
                [{"snippets": [{"label":"a","text":"","favorite":false,"action_mode":null,"archived":false}]}]
            ]})";
        const Result<Json> read = read_config_text(text);
        QVERIFY(read);
        // A reference into read, which has to outlive it.
        const Json& snippets = read.value["categories"][0]["snippets"];
        QVERIFY(is_compact_snippet(snippets[0]));
        // The extra key k keeps this one an object between compact neighbours, so one list may mix
        // both forms.
        QVERIFY(snippets[1].is_object());
        QVERIFY(is_compact_snippet(snippets[2]));
        QVERIFY(is_compact_snippet(snippets[3]));  // the long way, same record
        QCOMPARE(snippet_text(snippets[3]), std::string("x\ty"));
        QVERIFY(read.value["snippets"][0].is_object());
        QVERIFY(read.value["archived_snippets"][0]["snippet"].is_object());
        QVERIFY(read.value["categories"][0]["other"][0].is_object());
        // The second entry of categories is a list, not a category object, so the snippets one
        // level deeper stay as they are.
        QVERIFY(read.value["categories"][1][0]["snippets"][0].is_object());
        // Expanding must give back what the plain parser builds from the same text, and writing
        // either tree must give the same text.
        QCOMPARE(with_snippets_expanded(read.value), Json::parse(text.toStdString()));
        QCOMPARE(write_config_text(read.value), write_config_text(Json::parse(text.toStdString())));
    }
};

// Runs the tests without creating an application object, so nothing in them may rely on one. The
// moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestRecords)
#include "test_records.moc"
