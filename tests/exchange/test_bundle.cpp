/*
 * Checks how categories are written to bundle text, read back and brought into existing data.
 * Bytes are first parsed into a ParsedBundle; import_bundle_into then applies it, steered by the
 * text of an answer, to the caller's category array and button size in place. Parsing and
 * importing can fail separately, so the tests look at the parse result, the import status and both
 * in-out values. A stored file pins the exact output text.
 */
#include <QtTest>

#include "exchange/bundle.h"
#include "model/vocabulary.h"

using namespace tavrel;

namespace {

// The length is passed along with the pointer, so the conversion doesn't depend on a terminating
// zero.
const QString T = QString::fromUtf8(TICKETS_NAME.data(), TICKETS_NAME.size());
const QString E = QString::fromUtf8(EMAILS_NAME.data(), EMAILS_NAME.size());
const QString C = QString::fromUtf8(CREDENTIALS_NAME.data(), CREDENTIALS_NAME.size());

// Each category holds one snippet labelled with its own name, so comparing whole categories also
// notices mixed-up contents. Repeated names are kept, which the duplicate rows in modes_data need,
// and an empty list yields an empty array rather than null.
Json categories_named(const QStringList& names) {
    Json data = Json::array();
    for (const QString& n : names)
        data.push_back(make_category(n.toStdString(),
                                     get_default_mode_for_category(n.toStdString()), SORT_MANUAL,
                                     Json::array({make_snippet(n.toStdString())})));
    return data;
}

QStringList names_of(const Json& data) {
    QStringList out;
    for (const Json& c : data)
        out << QString::fromStdString(category_name(c));
    return out;
}

// QVERIFY can't be used here because it returns without a value, so a bundle that fails to parse
// ends the whole test program through qFatal. Tests of parse errors call parse_bundle_file
// directly instead.
ParsedBundle parsed(const QByteArray& bytes) {
    BundleParseResult r = parse_bundle_file(bytes);
    if (!r)
        qFatal("bundle did not parse: %s", qPrintable(r.error));
    return r.value;
}

}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data fills the
// table for the slot named without it. The class has no fields, so no test depends on what another
// left behind.
class TestBundle : public QObject {
    Q_OBJECT
  private slots:
    void bundle_has_exact_text_form() {
        Json data = Json::array();
        Json snippets = Json::array();
        snippets.push_back(make_snippet("Grüße 🎫",
                                        "Line 1\nTab\there \"quoted\" back\\slash \x01 \r\b\f",
                                        true, nullptr, false));
        snippets.push_back(make_snippet("Old", "", false, "copyonly", true));
        data.push_back(
            make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_FAVORITES, snippets));
        data.push_back(make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL));
        // The file is opened without the Text flag, so line endings reach the comparison
        // untouched. A change in key order, indentation or escaping is enough to fail.
        QFile f(QStringLiteral(TAVREL_TEST_DATA_DIR "/golden_bundle.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(bundle_bytes(data, "large"), f.readAll());
    }

    void replace_round_trip_gives_same_categories_and_size() {
        Json original = default_data();
        original.insert(original.begin() + 1,
                        make_category("Wörk", ACTION_COPYONLY, SORT_ALPHA,
                                      Json::array({make_snippet("b", "t\n", true, "copyonly", true),
                                                   make_snippet("a", "", false, "odd", false)})));
        original[0]["sort_mode"] = "favorites";
        QTemporaryDir dir;
        const QString path = dir.filePath(bundle_suggested_name(QDateTime::currentDateTime()));
        QVERIFY(write_bundle_file(path, original, "small").ok);

        BundleParseResult r = read_bundle_file(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The target starts with another category and another size, so leftovers of either would
        // show up in the comparisons below.
        Json data = categories_named({"Old"});
        std::string size = "large";
        BundleImportOutcome out = import_bundle_into(r.value, " Replace ", data, size);
        QCOMPARE(out.status, BundleImportStatus::Imported);
        QCOMPARE(with_snippets_expanded(data), original);
        QCOMPARE(size, std::string("small"));
    }

    void parse_bundle_mode_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("expected");  // -1: not recognised
        QTest::newRow("Replace with blanks") << " Replace " << int(BundleMode::Replace);
        QTest::newRow("ADD") << "ADD" << int(BundleMode::Add);
        QTest::newRow("merge with blanks") << "\tmerge\u00a0" << int(BundleMode::Merge);
        // An answer has to match a whole mode word once surrounding blanks and case are set aside;
        // a first letter or extra words give no mode.
        QTest::newRow("m") << "m" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("merge all") << "merge all" << -1;
    }
    void parse_bundle_mode() {
        QFETCH(QString, answer);
        QFETCH(int, expected);
        // The namespace is spelled out because the slot of the same name hides the free function
        // inside the class. Using -1 for no result relies on no BundleMode value converting to -1.
        auto got = tavrel::parse_bundle_mode(answer);
        QCOMPARE(got ? int(*got) : -1, expected);
    }

    void unrecognised_answer_changes_nothing() {
        ParsedBundle b = parsed(R"({"button_size": "small", "categories": [{"name": "New"}]})");
        Json data = default_data();
        const Json before = data;
        std::string size = "normal";
        for (const char* answer : {"m", "", "merge all"}) {
            BundleImportOutcome out = import_bundle_into(b, answer, data, size);
            QCOMPARE(out.status, BundleImportStatus::ModeNotRecognized);
            QCOMPARE(data, before);
            QCOMPARE(size, std::string("normal"));
        }
    }

    void modes_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("incoming");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("merge numbers past taken names")
            << QStringList{T, E, "Work", "Work (2)", C} << QStringList{"Work"} << "merge"
            << QStringList{T, E, "Work", "Work (2)", C, "Work (3)"};
        // The first Work is free and keeps its name; it then counts as taken, so the second
        // becomes Work (2).
        QTest::newRow("merge two equal new names")
            << QStringList{T, E, C} << QStringList{"Work", "Work"} << "merge"
            << QStringList{T, E, C, "Work", "Work (2)"};
        // Add compares with the names present before the import, so the first Work doesn't block
        // the second and both are appended unchanged.
        QTest::newRow("add two equal new names")
            << QStringList{T, E, C} << QStringList{"Work", "Work"} << "add"
            << QStringList{T, E, C, "Work", "Work"};
        // The bare word tickets is taken as the name in T, which is present, so it is skipped like
        // Work; New alone is appended.
        QTest::newRow("add skips present names, protected too")
            << QStringList{T, "Work", E, C} << QStringList{"Work", "tickets", "New"} << "add"
            << QStringList{T, "Work", E, C, "New"};
        QTest::newRow("merge renames a protected name")
            << QStringList{T, E, C} << QStringList{"tickets"} << "merge"
            << QStringList{T, E, C, T + " (2)"};
        // Old is gone, and the two protected categories the bundle lacks are put back: E lands at
        // index 1, ahead of T, and C at the end.
        QTest::newRow("replace without credentials adds it last")
            << QStringList{T, E, C, "Old"} << QStringList{"A", "tickets"} << "replace"
            << QStringList{"A", E, T, C};
        QTest::newRow("replace with empty list gives built-in")
            << QStringList{"Old"} << QStringList{} << "replace" << QStringList{T, E, C};
        QTest::newRow("add with empty list adds nothing")
            << QStringList{T, E, C} << QStringList{} << "add" << QStringList{T, E, C};
        // An empty list stands for the built-in categories here. Their three names are already
        // taken, so the copies arrive with (2) added.
        QTest::newRow("merge with empty list adds built-in renamed")
            << QStringList{T, E, C} << QStringList{} << "merge"
            << QStringList{T, E, C, T + " (2)", E + " (2)", C + " (2)"};
    }
    void modes() {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, incoming);
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        Json file = Json::object();
        file["categories"] = categories_named(incoming);
        ParsedBundle b = parsed(QByteArray::fromStdString(file.dump()));
        Json data = categories_named(existing);
        const Json before = data;
        std::string size = "normal";
        BundleImportOutcome out = import_bundle_into(b, answer, data, size);
        QCOMPARE(out.status, BundleImportStatus::Imported);
        QCOMPARE(names_of(data), expected);
        if (answer != "replace")  // existing categories are never changed by add or merge
            for (std::size_t i = 0; i < before.size(); ++i)
                QCOMPARE(data[i], before[i]);
        QCOMPARE(size, std::string("normal"));  // bundle without button_size
    }

    void empty_bundle_brings_builtin_content() {
        ParsedBundle b = parsed(R"({"categories": []})");
        std::string size = "normal";
        Json replaced = categories_named({"Old"});
        import_bundle_into(b, "replace", replaced, size);
        QCOMPARE(replaced, default_data());

        Json merged = categories_named({T, E, C});
        import_bundle_into(b, "merge", merged, size);
        // Three existing plus three built-in categories make six. Index 3 is the first built-in
        // one, and index 5 the renamed credentials category, which must stay copyonly even though
        // its name now ends in (2).
        QCOMPARE(merged.size(), std::size_t(6));
        QCOMPARE(merged[3]["snippets"], default_data()[0]["snippets"]);
        QCOMPARE(merged[5]["mode"], Json("copyonly"));
    }

    void replace_adds_empty_credentials() {
        ParsedBundle b = parsed(R"({"categories": [{"name": "tickets"}, {"name": "emails"}]})");
        Json data = default_data();
        // Index 2 is the credentials category in the built-in order T, E, C. The added snippet
        // must vanish, because replace puts in an empty category instead of keeping the old one.
        data[2]["snippets"].push_back(make_snippet("secret"));
        std::string size = "normal";
        import_bundle_into(b, "replace", data, size);
        QCOMPARE(data.back(),
                 make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL));
    }

    // A size is adopted when it is a known word in exactly that case. An unknown word, capitals, a
    // number or a missing key keeps the current size and doesn't make the parse fail.
    void button_size_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid adopted") << R"({"button_size": "small", "categories": []})"
                                       << "small";
        QTest::newRow("unknown kept") << R"({"button_size": "huge", "categories": []})"
                                      << "large";
        QTest::newRow("capitals kept") << R"({"button_size": "Small", "categories": []})"
                                       << "large";
        QTest::newRow("not text kept") << R"({"button_size": 1, "categories": []})"
                                       << "large";
        QTest::newRow("missing kept") << R"({"categories": []})"
                                      << "large";
    }
    void button_size() {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        Json data = default_data();
        std::string size = "large";
        import_bundle_into(parsed(file.toUtf8()), "add", data, size);
        QCOMPARE(QString::fromStdString(size), expected);
    }

    void parse_failures_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");  // empty: the reader's own description
        QTest::newRow("top-level array")
            << QByteArray(R"([{"name": "A"}])") << "Invalid bundle file";
        QTest::newRow("no categories")
            << QByteArray(R"({"button_size": "small"})") << "Bundle does not contain categories";
        QTest::newRow("categories object") << QByteArray(R"({"categories": {"name": "A"}})")
                                           << "Bundle does not contain categories";
        QTest::newRow("categories null")
            << QByteArray(R"({"categories": null})") << "Bundle does not contain categories";
        QTest::newRow("not JSON") << QByteArray("{\"categories\": [") << "";
    }
    void parse_failures() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        BundleParseResult r = parse_bundle_file(file);
        QVERIFY(!r);
        QVERIFY(!r.error.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(r.error, expected);
    }

    // A number for snippets passes the parser and is found during the import, before the answer
    // matters: even "m" gives Failed rather than ModeNotRecognized. The valid category A isn't
    // kept either, so the import is all or nothing.
    void broken_categories_fail_whatever_the_answer() {
        ParsedBundle b = parsed(R"({"button_size": "small",
                                    "categories": [{"name": "A"}, {"name": "B", "snippets": 4}]})");
        for (const char* answer : {"replace", "m"}) {
            Json data = default_data();
            std::string size = "normal";
            BundleImportOutcome out = import_bundle_into(b, answer, data, size);
            QCOMPARE(out.status, BundleImportStatus::Failed);
            QVERIFY(!out.error.isEmpty());
            QCOMPARE(data, default_data());
            QCOMPARE(size, std::string("normal"));
        }
    }

    void dedupe_name_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{"Other"} << "Work"
                              << "Work";
        QTest::newRow("taken") << QStringList{"Work"} << "Work"
                               << "Work (2)";
        QTest::newRow("two taken") << QStringList{"Work", "Work (2)"} << "Work"
                                   << "Work (3)";
        // The lowest free number from 2 upwards is used, so with Work and Work (3) taken the gap
        // at Work (2) is filled.
        QTest::newRow("gap") << QStringList{"Work", "Work (3)"} << "Work"
                             << "Work (2)";
        QTest::newRow("case counts") << QStringList{"work"} << "Work"
                                     << "Work";
    }
    void dedupe_name() {
        QFETCH(QStringList, names);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        std::set<std::string> set;
        for (const QString& n : names)
            set.insert(n.toStdString());
        // The set must come back unchanged, so a caller that hands out several names has to insert
        // each result itself before asking again.
        const auto before = set;
        QCOMPARE(QString::fromStdString(tavrel::dedupe_name(set, base.toStdString())), expected);
        QCOMPARE(set, before);
    }
};

// No application object is created, so code under test can't rely on one. The moc include below is
// needed because the class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestBundle)
#include "test_bundle.moc"
