/*
 * Checks the files for a single category or snippet, the file names offered for them, and the
 * choice of the first snippet to show. Parse tests feed in bytes and compare the rebuilt record
 * with expected JSON, while round trips write to a temporary folder and read back. Many odd values
 * inside an object are replaced by defaults, but a wrong top level or broken JSON fails. A
 * category file keeps the archived flag of its snippets; a snippet file drops it.
 */
#include <QtTest>

#include "exchange/exchange_files.h"
#include "model/vocabulary.h"

using namespace tavrel;

namespace {

Json j(const char* text) {
    return Json::parse(text);
}
QByteArray bytes(const char* text) {
    return QByteArray(text);
}

// A file that can't be opened gives an empty array, the same as an empty file. Callers have to
// check for that, or a missing file would look like a difference in output.
QByteArray read_data_file(const QString& name) {
    QFile f(QStringLiteral(TAVREL_TEST_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A category with every kind of value a file can carry back and forth.
Json sample_category() {
    Json snippets = Json::array();
    // Between them the two snippets show favorite and archived both set and unset, and the action
    // mode both null and given.
    snippets.push_back(make_snippet(
        "Grüße 🎫", "Line 1\nTab\there \"quoted\" back\\slash \x01 \r\b\f", true, nullptr, false));
    snippets.push_back(make_snippet("Old", "", false, "copyonly", true));
    return make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_FAVORITES, snippets);
}

}  // namespace

class TestExchangeFiles : public QObject {
    Q_OBJECT
  private slots:
    void category_file_has_exact_text_form() {
        QByteArray golden = read_data_file("golden_category.json");
        QVERIFY(!golden.isEmpty());
        QCOMPARE(category_file_bytes(sample_category()), golden);
    }

    void category_round_trip_appends_equal_category() {
        QTemporaryDir dir;
        Json data = default_data();
        Json original =
            make_category("Wörk", ACTION_COPYONLY, SORT_ALPHA, sample_category()["snippets"]);
        data.push_back(make_category("Other", ACTION_AUTOPASTE, SORT_MANUAL));
        const QString path = dir.filePath("export.json");
        QVERIFY(write_category_file(path, original).ok);

        ImportResult r = read_category_file(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        const auto before = data.size();
        data.push_back(r.value);
        QCOMPARE(data.size(), before + 1);
        QCOMPARE(with_snippets_expanded(data.back()), original);  // archived flags included
        // Index 1 is the snippet labelled Old, the archived one in sample_category. A category
        // file brings the flag back, unlike a snippet file.
        QVERIFY(snippet_archived(*snippet_at(data, static_cast<int>(data.size()) - 1, 1)));
    }

    // The path column matters when the file has no name key: its last component without the final
    // extension then becomes the name. The expected column gives the full record, defaults
    // included.
    void parse_category_file_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no name: file name")
            << bytes(R"({"snippets": []})") << "/some/folder/Work.json"
            << R"({"name":"Work","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        QTest::newRow("no name: last extension only")
            << bytes("{}") << "my.notes.json"
            << R"({"name":"my.notes","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        // A name taken from the path is treated like one from the file: credentials turns into the
        // protected name, and the mode follows that name, giving copyonly.
        QTest::newRow("no name: file called credentials")
            << bytes("{}") << "x/credentials.json"
            << R"({"name":"🔐 Credentials","mode":"copyonly","sort_mode":"manual","snippets":[]})";
        // The file name steps in for a missing key, not for a bad value. Empty text here and the
        // number 5 in the next row both become Category.
        QTest::newRow("empty name is not replaced by the file name")
            << bytes(R"({"name": ""})") << "Work.json"
            << R"({"name":"Category","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        QTest::newRow("name not text")
            << bytes(R"({"name": 5})") << "Work.json"
            << R"({"name":"Category","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        // The name is trimmed and resolved first, since the default for a bad mode depends on it:
        // "fast" becomes copyonly here, where an ordinary name would give autopaste.
        QTest::newRow("bad mode and sort get defaults of the name")
            << bytes(R"({"name": " credentials ", "mode": "fast", "sort_mode": 1})") << "a.json"
            << R"({"name":"🔐 Credentials","mode":"copyonly","sort_mode":"manual","snippets":[]})";
        QTest::newRow("valid mode and sort kept; other keys dropped")
            << bytes(R"({"x": 1, "sort_mode": "alpha", "mode": "copyonly", "name": "N"})")
            << "a.json"
            << R"({"name":"N","mode":"copyonly","sort_mode":"alpha","snippets":[]})";
        QTest::newRow("snippet file chosen as category")
            << bytes(R"({"label": "L", "text": "T", "favorite": true, "action_mode": null})")
            << "hello.json"
            << R"({"name":"hello","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        // Keys that don't belong to a category are ignored, so a bundle is accepted and yields an
        // empty category named after its file; category A inside it isn't taken over.
        QTest::newRow("bundle file chosen as category")
            << bytes(R"({"bundle_version": 1, "button_size": "small",
                         "categories": [{"name": "A", "snippets": []}]})")
            << "clipboard_bundle_x.json"
            << R"({"name":"clipboard_bundle_x","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        QTest::newRow("snippets text or object give none")
            << bytes(R"({"name": "A", "snippets": {"label": "x"}})") << "a.json"
            << R"({"name":"A","mode":"autopaste","sort_mode":"manual","snippets":[]})";
        // Of the four elements, 1 and "x" are dropped for not being objects. The empty object gets
        // the defaults. In the last one the text "false" and the number 1 both count as true, the
        // action mode "odd" is kept and extra is left out.
        QTest::newRow("snippet elements rebuilt")
            << bytes(R"({"name": "A", "snippets": [1, "x", {}, {"label": "", "favorite": "false",
                         "archived": 1, "action_mode": "odd", "extra": 2}]})")
            << "a.json"
            << R"({"name":"A","mode":"autopaste","sort_mode":"manual","snippets":[
                 {"label":"Unnamed","text":"","favorite":false,"action_mode":null,"archived":false},
                 {"label":"Unnamed","text":"","favorite":true,"action_mode":"odd","archived":true}]})";
        QTest::newRow("byte-order mark accepted")
            << bytes("\xEF\xBB\xBF{\"name\": \"B\"}") << "a.json"
            << R"({"name":"B","mode":"autopaste","sort_mode":"manual","snippets":[]})";
    }
    void parse_category_file() {
        QFETCH(QByteArray, file);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ImportResult r = tavrel::parse_category_file(file, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(with_snippets_expanded(r.value), Json::parse(expected.toStdString()));
    }

    void parse_category_file_fails_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected_error");  // empty: any description
        QTest::newRow("top-level array") << bytes(R"([{"name": "A"}])") << "Invalid category file";
        QTest::newRow("top-level string") << bytes(R"("A")") << "Invalid category file";
        QTest::newRow("not JSON") << bytes("{name: A}") << "";
        QTest::newRow("empty file") << bytes("") << "";
        // The bytes ff and fe never occur in valid UTF-8, so the text is refused rather than
        // repaired.
        QTest::newRow("not UTF-8") << bytes("{\"name\": \"\xff\xfe\"}") << "";
        // A number, false or null for snippets is an error, whereas an object there is read as no
        // snippets. Keep the two groups apart when changing the check.
        QTest::newRow("snippets number") << bytes(R"({"name": "A", "snippets": 3})") << "";
        QTest::newRow("snippets false") << bytes(R"({"name": "A", "snippets": false})") << "";
        QTest::newRow("snippets null") << bytes(R"({"name": "A", "snippets": null})") << "";
    }
    void parse_category_file_fails() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected_error);
        ImportResult r = tavrel::parse_category_file(file, "Work.json");
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        if (!expected_error.isEmpty())
            QCOMPARE(r.error, expected_error);
    }

    void unreadable_category_file_fails() {
        ImportResult r = read_category_file("/nonexistent/folder/Work.json");
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains("Work.json"));
    }

    void snippet_round_trip_into_another_category() {
        QTemporaryDir dir;
        Json data = default_data();
        Json original = make_snippet("a/b\\c", " two\nlines ", true, "copyonly", true);
        data[0]["snippets"].push_back(original);
        // Slashes in the label become hyphens; left in, a/b would point into a subfolder that
        // doesn't exist and the write couldn't succeed.
        const QString path = dir.filePath(snippet_file_suggested_name(original));
        QVERIFY(path.endsWith("/a-b-c.json"));
        QVERIFY(write_snippet_file(path, original).ok);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        Json written = Json::parse(f.readAll().toStdString());
        QCOMPARE(written, j(R"({"label":"a/b\\c","text":" two\nlines ","favorite":true,
                                "action_mode":"copyonly"})"));

        ImportResult r = read_snippet_file(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        data[1]["snippets"].push_back(r.value);
        QCOMPARE(data[1]["snippets"].back(),
                 make_snippet("a/b\\c", " two\nlines ", true, "copyonly", false));
    }

    void snippet_file_of_incomplete_record() {
        // A missing label and a null text are filled in on writing, so an incomplete record still
        // gives a file with the four keys.
        QCOMPARE(snippet_file_json(j(R"({"text": null})")),
                 j(R"({"label":"Unnamed","text":"","favorite":false,"action_mode":null})"));
    }

    void parse_snippet_file_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        // A missing label gives Imported Snippet, while an empty or null one in the next rows
        // gives Unnamed, so an absent key can be told from an unusable value.
        QTest::newRow("missing label")
            << bytes(R"({"text": "t"})")
            << R"({"label":"Imported Snippet","text":"t","favorite":false,"action_mode":null,"archived":false})";
        QTest::newRow("empty label")
            << bytes(R"({"label": "", "text": null, "favorite": 1})")
            << R"({"label":"Unnamed","text":"","favorite":true,"action_mode":null,"archived":false})";
        QTest::newRow("null label")
            << bytes(R"({"label": null, "action_mode": "weird"})")
            << R"({"label":"Unnamed","text":"","favorite":false,"action_mode":"weird","archived":false})";
        QTest::newRow("archived true imported visible")
            << bytes(R"({"label": "L", "text": "T", "favorite": false, "action_mode": "autopaste",
                         "archived": true})")
            << R"({"label":"L","text":"T","favorite":false,"action_mode":"autopaste","archived":false})";
        // None of these keys is a snippet key, so the defaults alone make up the result and
        // nothing fails. The snippet labelled x inside isn't used.
        QTest::newRow("category file chosen as snippet")
            << bytes(R"({"name": "Work", "mode": "autopaste", "sort_mode": "manual",
                         "snippets": [{"label": "x"}]})")
            << R"({"label":"Imported Snippet","text":"","favorite":false,"action_mode":null,"archived":false})";
    }
    void parse_snippet_file() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        ImportResult r = tavrel::parse_snippet_file(file);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(with_snippets_expanded(r.value), Json::parse(expected.toStdString()));
    }

    void parse_snippet_file_fails() {
        ImportResult array = tavrel::parse_snippet_file(bytes(R"([{"label": "x"}])"));
        QVERIFY(!array.ok);
        QCOMPARE(array.error, QString("Invalid snippet file"));
        ImportResult broken = tavrel::parse_snippet_file(bytes("{\"label\": "));
        QVERIFY(!broken.ok);
        QVERIFY(!broken.error.isEmpty());
        QVERIFY(!broken.error.startsWith('['));  // no library prefix in the user's message
    }

    void suggested_names_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("protected category keeps emoji") << "category"
                                                        << "🔐 Credentials"
                                                        << "🔐 Credentials.json";
        QTest::newRow("category slashes replaced, colon kept") << "category"
                                                               << "a/b\\c: d"
                                                               << "a-b-c: d.json";
        QTest::newRow("snippet slashes replaced") << "snippet"
                                                  << "a/b\\c"
                                                  << "a-b-c.json";
        QTest::newRow("snippet colon kept") << "snippet"
                                            << "x: y"
                                            << "x: y.json";
        // The slash in the closing tag counts as a path separator and becomes a hyphen; the
        // ampersand and angle brackets stay.
        QTest::newRow("ampersand and markup kept, slash replaced") << "category"
                                                                   << "R&D <b>x</b>"
                                                                   << "R&D <b>x<-b>.json";
        // A name that reads as "txt.exe" must not be offered as a file that reads otherwise.
        const QString rlo(QChar(0x202E));
        for (const char* kind : {"category", "snippet"}) {
            QTest::addRow("%s direction override dropped", kind)
                << kind << "Signature " + rlo + "txt.exe"
                << "Signature txt.exe.json";
            QTest::addRow("%s control characters dropped", kind)
                << kind << QString::fromUtf8("two\nlines\r\t\x01\u0085!") << "twolines!.json";
        }
        // 250 bytes of name and ".json": within the 255 bytes of a file name.
        QTest::newRow("long name cut")
            << "category" << QString(5000, 'x') << QString(250, 'x') + ".json";
        // Each é takes two bytes in UTF-8, so 125 of them fill the 250 bytes exactly. The limit
        // counts bytes, not characters.
        QTest::newRow("long name cut between characters")
            << "category" << QString::fromUtf8("é").repeated(200)
            << QString::fromUtf8("é").repeated(125) + ".json";
        // Each 😀 takes four bytes, so 62 make 248 and a 63rd would reach 252. The cut falls at
        // 248, since the two spare bytes can't hold a whole character.
        QTest::newRow("long name never splits a surrogate pair")
            << "snippet" << QString::fromUtf8("😀").repeated(100)
            << QString::fromUtf8("😀").repeated(62) + ".json";
    }
    void suggested_names() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const std::string n = name.toStdString();
        QString got = kind == "category"
                          ? category_file_suggested_name(make_category(n, "autopaste", "manual"))
                          : snippet_file_suggested_name(make_snippet(n));
        QCOMPARE(got, expected);
    }

    // The expected number is the position in the stored snippets array, not in the sorted or
    // filtered view, so it can be used to address the record directly.
    void first_visible_snippet_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("expected");  // -1: none shown
        QTest::newRow("manual skips archived")
            << R"({"sort_mode":"manual","snippets":[{"label":"a","archived":true},{"label":"b"}]})"
            << "" << 1;
        // Sorting doesn't move the stored records: Apple comes first in the sorted order but its
        // index is still 1. The later apple, equal apart from case, doesn't take its place.
        QTest::newRow("A to Z")
            << R"({"sort_mode":"alpha","snippets":[{"label":"b"},{"label":"Apple"},{"label":"B"},
                  {"label":"apple"}]})"
            << "" << 1;
        QTest::newRow("A to Z skips archived first label")
            << R"({"sort_mode":"alpha","snippets":[{"label":"b"},{"label":"Apple","archived":true},
                  {"label":"apple"}]})"
            << "" << 2;
        QTest::newRow("favorites first")
            << R"({"sort_mode":"favorites","snippets":[{"label":"A"},{"label":"B","favorite":true},
                  {"label":"C"},{"label":"D","favorite":true}]})"
            << "" << 1;
        QTest::newRow("favorites first, archived favourite never shown")
            << R"({"sort_mode":"favorites","snippets":[{"label":"A"},
                  {"label":"B","favorite":true,"archived":true},{"label":"D","favorite":true}]})"
            << "" << 2;
        // Without a sort_mode key the favourites rule applies, so B at index 1 wins over A.
        // Parsing a category file differs: there a missing key is filled in as manual.
        QTest::newRow("no sort key orders favourites first")
            << R"({"snippets":[{"label":"A"},{"label":"B","favorite":true}]})"
            << "" << 1;
        // The label doesn't hold the word, so the match comes from the text, and Needle matches
        // needle whatever the case.
        QTest::newRow("search in text")
            << R"({"sort_mode":"manual","snippets":[{"label":"A","text":"x"},
                  {"label":"B","text":"Needle here"}]})"
            << "needle" << 1;
        // Archived snippets can't satisfy a search, so a match in one of them gives no result; the
        // visible B isn't used as a fallback.
        QTest::newRow("search matches only archived")
            << R"({"sort_mode":"manual","snippets":[{"label":"needle","archived":true},
                  {"label":"B"}]})"
            << "needle" << -1;
        QTest::newRow("search matches nothing")
            << R"({"sort_mode":"alpha","snippets":[{"label":"A"}]})"
            << "zzz" << -1;
        QTest::newRow("empty category") << R"({"sort_mode":"manual","snippets":[]})"
                                        << "" << -1;
    }
    void first_visible_snippet() {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(int, expected);
        auto got = tavrel::first_visible_snippet(Json::parse(category.toStdString()),
                                                 search.toStdString());
        QCOMPARE(got.value_or(-1), expected);
    }
};

// This defines main, as the bundle tests do, so the two have to be linked as separate programs.
QTEST_APPLESS_MAIN(TestExchangeFiles)
#include "test_exchange_files.moc"
