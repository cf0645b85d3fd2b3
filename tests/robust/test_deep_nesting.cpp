// Files that nest arrays and objects absurdly deep are refused with a reason instead of
// overflowing the stack when the value is copied or written; brackets inside texts do not count.

#include <QTest>

#include "exchange/bundle.h"
#include "exchange/exchange_files.h"
#include "model/config.h"

using namespace tavrel;

namespace {

QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A file of each kind with value at a place every reader copies.
QByteArray file_with(const QString& kind, const QByteArray& value) {
    if (kind == "config")
        return "{\"archived_snippets\": " + value + "}";
    if (kind == "category")
        return "{\"name\": \"x\", \"snippets\": [{\"label\": " + value + "}]}";
    if (kind == "snippet")
        return "{\"label\": \"x\", \"action_mode\": " + value + "}";
    return "{\"categories\": [{\"snippets\": [{\"action_mode\": " + value + "}]}]}";
}

// The reason a reader gives, or an empty string when it accepted the file.
QString refusal(const QString& kind, const QByteArray& bytes) {
    if (kind == "config") {
        AppState s;
        LoadOutcome out = load_config_bytes(bytes, s);
        if (out.status == LoadStatus::Loaded) {
            serialize_config(s, 0);  // writing must survive whatever was accepted
            return {};
        }
        return out.error;
    }
    if (kind == "category")
        return parse_category_file(bytes, "x.json").error;
    if (kind == "snippet")
        return parse_snippet_file(bytes).error;
    BundleParseResult b = parse_bundle_file(bytes);
    if (!b)
        return b.error;
    Json data = default_data();
    std::string size = "normal";
    BundleImportOutcome out = import_bundle_into(b.value, "merge", data, size);
    return out.status == BundleImportStatus::Imported ? QString() : out.error;
}

}  // namespace

class TestDeepNesting : public QObject {
    Q_OBJECT
  private slots:
    void readers_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"config", "category", "snippet", "bundle"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void readers() {
        QFETCH(QString, kind);
        const QString deep = refusal(kind, file_with(kind, nested(200000)));
        QVERIFY2(deep.contains("deeper than"), qPrintable(deep));
        QVERIFY(!refusal(kind, file_with(kind, nested(MAX_JSON_DEPTH + 1))).isEmpty());
        // Real data nests a few levels; a hundred more are still read.
        QCOMPARE(refusal(kind, file_with(kind, nested(100))), QString());
        const QByteArray text = "\"" + QByteArray(5000, '[') + "\\\"{" + "\"";
        QCOMPARE(refusal(kind, file_with(kind, text)), QString());
    }
    void unreadable_config_keeps_built_in_categories() {
        AppState s;
        s.data = Json::array();
        QCOMPARE(load_config_bytes(file_with("config", nested(100000)), s).status,
                 LoadStatus::Unreadable);
        QVERIFY(s.data == default_data());
    }
};

QTEST_GUILESS_MAIN(TestDeepNesting)
#include "test_deep_nesting.moc"
