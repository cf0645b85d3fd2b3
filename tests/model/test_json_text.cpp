// The quick JSON reader and writer against the library they stand in for: the reader either
// gives up or builds exactly the library's tree; the writer gives exactly the library's text.

#include <QtTest>

#include <cstring>

#include "model/json_quick.h"

using namespace tavrel;

namespace {

// Equal values of the same kinds: an unsigned 5 is not a signed 5, -0.0 is not 0.0, and the
// members of an object stand in the same order.
bool same_tree(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
        case Json::value_t::object: {
            const auto& x = a.get_ref<const Json::object_t&>();
            const auto& y = b.get_ref<const Json::object_t&>();
            if (x.size() != y.size())
                return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i->first != j->first || !same_tree(i->second, j->second))
                    return false;
            return true;
        }
        case Json::value_t::array: {
            if (a.size() != b.size())
                return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_tree(a[i], b[i]))
                    return false;
            return true;
        }
        case Json::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        default:
            return a == b;
    }
}

// A JSON list of texts with one byte that is not plain ASCII (given as it stands in JSON) at
// every place of the first sixteen of a longer plain text: the reader and writer look at eight
// bytes at a time and must find it wherever it falls.
QByteArray special_at_every_place(const char* special) {
    QByteArray out = "[";
    for (int at = 0; at < 16; ++at) {
        QByteArray text(24, 'a');
        for (int i = 0; i < text.size(); ++i)
            text[i] = char('a' + i);
        text.insert(at, special);
        out += (at ? ", \"" : "\"") + text + "\"";
    }
    return out + "]";
}

std::optional<Json> library_parse(const QByteArray& text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

class JsonTextTest : public QObject {
    Q_OBJECT
  private slots:
    void reader_agrees_with_the_library_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("quick");  // whether the quick reader must read it itself
        auto row = [](const char* name, QByteArray text, bool quick) {
            QTest::newRow(name) << text << quick;
        };
        row("our own file",
            "{\n    \"dark_mode\": true,\n    \"pin_corner\": null,\n    \"categories\": [\n"
            "        {\n            \"name\": \"\xF0\x9F\x8E\xAB Tickets\",\n"
            "            \"snippets\": [{\"label\": \"Gr\xC3\xBC\xC3\x9F"
            "e\", \"favorite\": "
            "false}]\n        }\n    ]\n}",
            true);
        row("escapes",
            "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\", \"\\u00e9\\u20AC\\ud83c\\udfab\", \"\\u0000x\"]",
            true);
        row("numbers: kinds and signs",
            "[0, -0, 5, -5, 18446744073709551615, -9223372036854775808, 1.5, -0.0, 1e2, "
            "2.5E-3, 1E+2, 123456789012345678]",
            true);
        row("duplicate keys keep the first place", R"({"a": 1, "b": 2, "a": [3]})", true);
        row("white space around", " \t\r\n{ } \n", true);
        row("empty containers", R"({"a": {}, "b": [], "c": [[], {}]})", true);
        row("long runs of text",
            "[\"abcdefghijklmnopqrstuvwxyz \\\"quoted\\\" 0123456789abcdef\\\\"
            "path caf\xC3\xA9 0123456789abcdef\\u00e9 end of a long text\"]",
            true);
        row("raw control character deep in a long text",
            "[\"abcdefghijklmnopqrstuvwxyz0123456789\x01"
            "abcdef\"]",
            false);
        row("invalid UTF-8 deep in a long text", "[\"abcdefghijklmnopqrstuvwxyz0123\xFFxyz\"]",
            false);
        row("unsigned beyond 64 bits", "[18446744073709551616]", false);
        row("signed beyond 64 bits", "[-9223372036854775809]", false);
        row("huge exponent", "[1e400]", false);
        row("tiny exponent", "[1e-400]", false);
        row("leading zero", "[01]", false);
        row("bare minus", "[-]", false);
        row("fraction without digits", "[1.]", false);
        row("exponent without digits", "[1e]", false);
        row("plus sign", "[+1]", false);
        row("trailing comma in array", "[1,]", false);
        row("trailing comma in object", R"({"a": 1,})", false);
        row("missing colon", R"({"a" 1})", false);
        row("key not a string", "{1: 2}", false);
        row("raw tab in a string", "[\"a\tb\"]", false);
        row("raw line break in a string", "[\"a\nb\"]", false);
        row("unknown escape", R"(["\x"])", false);
        row("short unicode escape", R"(["\u12"])", false);
        row("lone high surrogate", R"(["\ud83c"])", false);
        row("high surrogate then letter", R"(["\ud83cx"])", false);
        row("lone low surrogate", R"(["\udfab"])", false);
        row("overlong UTF-8", "[\"\xC0\xAF\"]", false);
        row("UTF-8 surrogate", "[\"\xED\xA0\x80\"]", false);
        row("above U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false);
        row("cut UTF-8", "[\"\xE2\x82\"]", false);
        row("stray continuation byte", "[\"\x80\"]", false);
        row("unterminated string", "[\"abc", false);
        row("unterminated array", "[1, 2", false);
        for (const char* special :
             {"\\n", "\\\"", "\\\\", "\\u0001", "\x7f", "\xC3\xA9", "\xF0\x9F\x8E\x89"})
            QTest::newRow(("special at every place: " + QByteArray(special)).constData())
                << special_at_every_place(special) << true;
        row("raw control character at a place", special_at_every_place("\x01"), false);
        row("raw quotation mark at a place", special_at_every_place("\""), false);
        row("bad UTF-8 at a place", special_at_every_place("\xC3("), false);
        row("two values", "{} {}", false);
        row("empty text", "", false);
        row("only space", "   ", false);
        row("misspelt literal", "[tru]", false);
        row("NUL after the value", QByteArray("{}\0", 3), false);
        row("comment", "[1 /* no */]", false);
    }
    void reader_agrees_with_the_library() {
        QFETCH(QByteArray, text);
        QFETCH(bool, quick);
        const std::optional<Json> mine =
            parse_json_quick(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
        const std::optional<Json> theirs = library_parse(text);
        QCOMPARE(mine.has_value(), quick);
        if (mine) {
            QVERIFY2(theirs.has_value(), "read what the library refuses");
            QVERIFY2(same_tree(*mine, *theirs), mine->dump().c_str());
        }
    }

    void writer_matches_the_library_data() {
        QTest::addColumn<QByteArray>("json");  // built by the library from this text
        QTest::newRow("scalars") << QByteArray(
            R"([null, true, false, 0, -7, 18446744073709551615])");
        QTest::newRow("fractions") << QByteArray("[1.5, -0.0, 1e300, 0.1, 2.5e-8, 100.0]");
        QTest::newRow("escapes") << QByteArray(
            "[\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f end\"]");
        QTest::newRow("long runs with escapes in between") << QByteArray(
            "[\"abcdefghijklmnopqrstuvwxyz\\\"0123456789abcdef\\\\ghijklmnop\\u0007"
            "qrstuvwxyz\xC3\xA9 0123456789abcdefgh\\n\", \"0123456789abcdef\"]");
        QTest::newRow("non-ASCII as is") << QByteArray(
            "{\"\xE2\x9C\x89\xEF\xB8\x8F Emails\": \"caf\xC3\xA9 \xF0\x9F\x8E\x89\"}");
        for (const char* special :
             {"\\n", "\\\"", "\\\\", "\\u0001", "\x7f", "\xC3\xA9", "\xF0\x9F\x8E\x89"})
            QTest::newRow(("special at every place: " + QByteArray(special)).constData())
                << special_at_every_place(special);
        QTest::newRow("empty and nested")
            << QByteArray(R"({"a": {}, "b": [], "c": [[], [{}], {"d": [1, [2, {"e": null}]]}]})");
        QTest::newRow("a record") << QByteArray(
            R"({"label": "L", "text": "line1\nline2", "favorite": false,
                            "action_mode": null, "archived": false, "extra": {"k": [1]}})");
    }
    void writer_matches_the_library() {
        QFETCH(QByteArray, json);
        const Json value = Json::parse(json.begin(), json.end());
        for (int level : {0, 1, 3}) {
            // As a member `level` deep: the library's text with every later line moved in.
            std::string expected = value.dump(4, ' ', false, Json::error_handler_t::replace);
            const std::string pad(static_cast<std::size_t>(4 * level), ' ');
            for (std::size_t at = expected.find('\n'); at != std::string::npos;
                 at = expected.find('\n', at + 1 + pad.size()))
                expected.insert(at + 1, pad);
            std::string mine;
            append_json_pretty(mine, value, level);
            QCOMPARE(QByteArray::fromStdString(mine), QByteArray::fromStdString(expected));
            QByteArray bytes("x");
            append_json_pretty(bytes, value, level);
            QCOMPARE(bytes, "x" + QByteArray::fromStdString(expected));
            QByteArray pieces;
            JsonPieceWriter writer([&pieces](QByteArrayView piece) {
                pieces.append(piece);
                return true;
            });
            writer.raw("x");
            writer.pretty(value, level);
            QVERIFY(writer.finish());
            QCOMPARE(pieces, "x" + QByteArray::fromStdString(expected));
        }
    }

    // A text of megabytes goes out in pieces of about 64 KiB, cut between values, the same text
    // as in one; a string longer than a piece stays whole in one. A refused piece is the last.
    void writer_in_pieces() {
        Json records = Json::array();
        for (int i = 0; i < 20000; ++i)
            records.push_back({{"label", "label " + std::to_string(i)},
                               {"text", std::string(static_cast<std::size_t>(i % 300), 'a')},
                               {"favorite", i % 7 == 0}});
        records.push_back({{"text", std::string(200 * 1024, 'b')}});
        std::string whole;
        append_json_pretty(whole, records, 1);
        QByteArray joined;
        qsizetype largest = 0;
        int count = 0;
        JsonPieceWriter writer([&](QByteArrayView piece) {
            joined.append(piece);
            largest = std::max(largest, piece.size());
            ++count;
            return true;
        });
        writer.pretty(records, 1);
        QVERIFY(writer.finish());
        QCOMPARE(joined, QByteArray::fromStdString(whole));
        QVERIFY2(count > static_cast<int>(whole.size() / (128 * 1024)),
                 qPrintable(QString::number(count)));
        QVERIFY(largest >= 200 * 1024);  // the long string, whole
        QVERIFY(largest < 300 * 1024);

        int offered = 0;
        JsonPieceWriter refusing([&offered](QByteArrayView) { return ++offered < 3; });
        refusing.pretty(records, 1);
        QVERIFY(!refusing.finish());
        QCOMPARE(offered, 3);
    }

    void writer_replaces_invalid_utf8_like_the_library_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("stray byte") << QByteArray(
            "ab\xFF"
            "cd");
        QTest::newRow("cut sequence at the end") << QByteArray("ab\xE2\x82");
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80 x");
        QTest::newRow("overlong") << QByteArray("\xC0\xAF");
        // The writer has grown its buffer by the time it finds the bad byte, and takes back what
        // it wrote of this text.
        QTest::newRow("bad byte after 200 KB") << QByteArray(200000, 'a') + "\xFF";
    }
    void writer_replaces_invalid_utf8_like_the_library() {
        QFETCH(QByteArray, raw);
        const std::string s = raw.toStdString();
        // As a value and as a key: both are written with U+FFFD where the bytes are bad.
        const Json value = Json::array({s, Json::object({{s, s}})});
        std::string mine;
        append_json_pretty(mine, value);
        QCOMPARE(
            QByteArray::fromStdString(mine),
            QByteArray::fromStdString(value.dump(4, ' ', false, Json::error_handler_t::replace)));
    }

    // A text read once (its memory given back as the reading goes on) reads as the same text
    // read whole; the file is asked for again only when the library must read what was given
    // back, and its failure is the same failure.
    void text_read_once_reads_as_a_whole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("asked_again");
        QByteArray many = "[";
        const QByteArray text =
            "\"Gr\xC3\xBC\xC3\x9F"
            "e\\n" +
            QByteArray(120, 'x') + "\"";
        for (int i = 0; many.size() < qsizetype(3 * RELEASE_STEP); ++i)
            many += (i ? ",\n    " : "") + QByteArray("{\"label\": \"Snippet ") +
                    QByteArray::number(i) + "\", \"text\": " + text +
                    ", \"favorite\": false, \"action_mode\": null, \"archived\": true}";
        QTest::newRow("small") << QByteArray("{\"a\": [1, \"b\"]}") << 0;
        QTest::newRow("small, the library's way") << QByteArray("[1.5e3, 1e999]") << 0;
        QTest::newRow("small, broken") << QByteArray("[1, 2") << 0;
        QTest::newRow("large") << many + "]" << 0;
        QTest::newRow("large, with a mark of byte order") << "\xEF\xBB\xBF" + many + "]" << 0;
        QTest::newRow("large, the library's way at the end")
            << many + ", 99999999999999999999]" << 1;
        QTest::newRow("large, broken at the end") << many + ", \"\xFF\"]" << 1;
        QTest::newRow("large, cut short") << many << 1;
    }
    void text_read_once_reads_as_a_whole() {
        QFETCH(QByteArray, text);
        QFETCH(int, asked_again);
        const Result<Json> whole = read_config_text(text);
        int asked = 0;
        QByteArray copy = text;
        copy.detach();
        const Result<Json> once = read_config_text_once(std::move(copy), [&] {
            ++asked;
            return Result<QByteArray>::success(text);
        });
        QCOMPARE(once.ok, whole.ok);
        QCOMPARE(once.error, whole.error);
        QVERIFY(same_tree(once.value, whole.value));
        QCOMPARE(asked, asked_again);
    }
};

QTEST_APPLESS_MAIN(JsonTextTest)
#include "test_json_text.moc"
