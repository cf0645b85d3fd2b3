// Hostile files: huge ones, ones that are not UTF-8 or not JSON, absurdly deep ones, duplicate
// keys and numbers past 64 bits. Each is refused with a reason that says why, or read by a fixed
// rule, and a refused file changes nothing: no data, no save, the file itself kept.

#include <zip.h>

#include <QAction>
#include <QMenu>
#include <QtTest>

#include "app/app_fixture.h"
#include "exchange/backup_files.h"
#include "exchange/bundle.h"
#include "exchange/exchange_files.h"
#include "exchange/json_read.h"
#include "model/config.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// A file of each kind with value at a place its reader has to look at.
QByteArray file_with(const QString& kind, const QByteArray& value) {
    if (kind == "config")
        return "{\"dark_mode\": false, \"archived_snippets\": [" + value + "]}";
    if (kind == "category")
        return "{\"name\": \"x\", \"snippets\": [{\"label\": " + value + "}]}";
    if (kind == "snippet")
        return "{\"label\": \"x\", \"text\": " + value + "}";
    // A kind other than the three above ends up here, and reader_error falls through in the same
    // way, so a misspelt kind is tested as a bundle without notice.
    return "{\"categories\": [{\"name\": \"x\", \"snippets\": [{\"text\": " + value + "}]}]}";
}

// The reason a reader gives for bytes, or an empty string when it accepted them.
QString reader_error(const QString& kind, const QByteArray& bytes) {
    if (kind == "config") {
        AppState s;
        // Both fields start away from what a refused file must leave behind: the test files say
        // dark_mode false, so true must still be there afterwards, and the empty list must have
        // been replaced by default_data().
        s.dark_mode = true;
        s.data = Json::array();
        const LoadOutcome out = load_config_bytes(bytes, s);
        // A refusal that left traces comes back as a text of its own. It matches none of the
        // expected reasons and is not empty, so the calling test fails on it without a check of
        // its own.
        if (out.status == LoadStatus::Loaded)
            return {};
        // Unreadable means the built-in state; no key of the file was taken.
        if (!(s.data == default_data()) || !s.dark_mode)
            return QStringLiteral("<file partly read>");
        return out.error;
    }
    if (kind == "category")
        return parse_category_file(bytes, "x.json").error;
    if (kind == "snippet")
        return parse_snippet_file(bytes).error;
    // Stops at parsing; the bundle is not merged into other data.
    return parse_bundle_file(bytes).error;
}

// The spellings must match the comparisons in file_with and reader_error. A kind added here also
// needs a branch in both, or it runs as a second bundle.
const char* const KINDS[] = {"config", "category", "snippet", "bundle"};

// A valid JSON object of the given size, written in pieces.
void write_big_object(const QString& path, qint64 size) {
    // A failed check in this helper returns from the helper only, while the caller runs on with
    // the test already marked as failed.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The object has the keys a category and a bundle need, so its size is what gets it refused.
    // The name is read back in import_just_under_the_limit_is_read.
    const QByteArray head = "{\"name\": \"big\", \"categories\": [], \"pad\": \"";
    const QByteArray chunk(1 << 20, 'x');
    f.write(head);
    // The 2 bytes are the closing quote and brace, so the file comes out at exactly size bytes.
    // For 200 MB, or 209715200 bytes, the head takes 42 and 209715156 are left: 199 full chunks
    // and a last one of 1048532. A size below 44 would give a longer file than asked for.
    qint64 left = size - head.size() - 2;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, chunk.size());
        QCOMPARE(f.write(chunk.constData(), n), n);
        left -= n;
    }
    f.write("\"}");
}

// Returns bare file names, not paths; callers join them with f.base() before opening one.
QStringList kept_aside(const AppFixture& f) {
    return QDir(f.base()).entryList({"tavrel_config_unreadable_*.json"}, QDir::Files);
}

// Counted in steps of 1024, as the readers' messages do: 200 * MB is reported as "200.0 MB".
constexpr qint64 MB = 1024 * 1024;

// Bytes this process has read through system calls so far; -1 where the system does not say.
qint64 bytes_read_so_far() {
    // The rchar counter includes reads answered from the system's cache, so a file written a
    // moment ago by this same process still counts in full when it is read again.
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

}  // namespace

// Feeds bad files to the readers at three levels: the bytes alone, a file on disk, and the running
// program with its dialogs and status line. The rows of one test share tmp_, so a test that uses
// fixed names in it has to leave a state the next row can start from.
class TestHostileFiles : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QString huge_;  // 200 MB of valid JSON, made once

  private slots:
    // Runs once before the other tests. If the file cannot be written in full, this step fails and
    // Qt Test skips the rest, so no test works with a file that is too short.
    void initTestCase() {
        huge_ = tmp_.filePath("huge.json");
        write_big_object(huge_, 200 * MB);
    }

    void refused_with_reason_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("reason");
        // In each case the text around the value is valid, so only the value can be the cause of a
        // refusal. The reason is a part of the message, long enough to tell bad encoding, bad
        // syntax, number range and depth apart.
        const struct {
            const char* name;
            QByteArray value;
            const char* reason;
        } cases[] = {
            {"byte FF in a text", "\"caf\xff\"",
             "the file is not UTF-8 text: invalid byte at line 1"},
            // Placed at the start of line 3, so the position in the message can be checked.
            {"overlong slash", "\n\n\"\xc0\xaf\"",
             "not UTF-8 text: invalid byte at line 3, column 2"},
            {"lone surrogate", "\"\xed\xa0\x80\"", "not UTF-8 text"},
            {"cut-off sequence", "\"\xe2\x82\"", "not UTF-8 text"},
            {"NaN", "NaN", "the file is not valid JSON: "},
            {"Infinity", "Infinity", "the file is not valid JSON: "},
            {"-Infinity", "-Infinity", "the file is not valid JSON: "},
            {"1e400", "1e400", "the file holds a number too large to read: "},
            {"-1e400", "-1e400", "the file holds a number too large to read: "},
            {"100000 levels", QByteArray(100000, '[') + QByteArray(100000, ']'),
             "the file nests deeper than 512 levels"},
            // Refused at the limit, not after reading to the end: the end is never reached.
            {"100000 levels, never closed", QByteArray(100000, '['),
             "the file nests deeper than 512 levels"},
        };
        // The 11 cases are crossed with the 4 kinds, which gives 44 rows with names such as
        // "config: NaN".
        for (const auto& c : cases)
            for (const char* kind : KINDS)
                QTest::addRow("%s: %s", kind, c.name)
                    << QString::fromLatin1(kind) << c.value << QString::fromLatin1(c.reason);
    }
    void refused_with_reason() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, value);
        QFETCH(QString, reason);
        const QString why = reader_error(kind, file_with(kind, value));
        QVERIFY2(why.contains(reason), qPrintable(why));
        // A byte-order mark in front changes nothing about the verdict.
        QCOMPARE(reader_error(kind, "\xEF\xBB\xBF" + file_with(kind, value)), why);
    }

    void byte_order_mark_accepted_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : KINDS)
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void byte_order_mark_accepted() {
        QFETCH(QString, kind);
        // The text holds a valid two-byte character, so this also shows that the encoding check
        // does not simply turn away everything outside ASCII.
        QCOMPARE(reader_error(kind, "\xEF\xBB\xBF" + file_with(kind, "\"caf\xc3\xa9\"")),
                 QString());
        // Only at the very start.
        QVERIFY(!reader_error(kind, " \xEF\xBB\xBF" + file_with(kind, "1")).isEmpty());
    }

    // The last of two equal keys wins, in the place of the first; the next save writes one.
    void duplicate_keys_last_wins() {
        AppState s;
        const QByteArray config =
            R"({"dark_mode": true, "button_size": "small", "dark_mode": false,
                "archived_snippets": [{"label": "a", "text": "1", "label": "b"}],
                "categories": [{"name": "One", "name": "Two", "snippets": []}]})";
        QCOMPARE(load_config_bytes(config, s).status, LoadStatus::Loaded);
        QCOMPARE(s.dark_mode, false);
        QCOMPARE(s.button_size, std::string("small"));
        // The dump shows both halves of the rule: label has the later value "b" but still stands
        // before text, where the first label was.
        QCOMPARE(s.archived_snippets.dump(), std::string(R"([{"label":"b","text":"1"}])"));
        // The categories are looked up by name and not by position, so the check does not depend
        // on what else the loaded list holds or in what order.
        QVERIFY(std::any_of(s.data.begin(), s.data.end(),
                            [](const Json& c) { return category_name(c) == "Two"; }));
        QVERIFY(std::none_of(s.data.begin(), s.data.end(),
                             [](const Json& c) { return category_name(c) == "One"; }));
        // Saving, loading and saving again must give the same bytes; a repeated key or a changed
        // order in the first save would be caught by the comparison.
        const QByteArray saved = serialize_config(s, 0);
        AppState again;
        QCOMPARE(load_config_bytes(saved, again).status, LoadStatus::Loaded);
        QCOMPARE(serialize_config(again, 0), saved);

        ImportResult cat =
            parse_category_file(R"({"name": "One", "snippets": [], "name": "Two"})", "x.json");
        QVERIFY(cat.ok);
        QCOMPARE(category_name(cat.value), std::string("Two"));
        ImportResult snip = parse_snippet_file(R"({"label": "a", "label": "b"})");
        QVERIFY(snip.ok);
        QCOMPARE(snippet_label(snip.value), std::string("b"));
        // The two values differ in type on purpose: had the first one won, categories would be an
        // empty object and there would be no entry 0 to take a name from.
        BundleParseResult bundle =
            parse_bundle_file(R"({"categories": {}, "categories": [{"name": "B"}]})");
        QVERIFY(bundle.ok);
        QCOMPARE(category_name(bundle.value.root["categories"][0]), std::string("B"));
    }

    // Integers past 64 bits read as the nearest double and are written back in the shortest
    // form that reads as that double again; from the first save on the file is stable.
    void numbers_past_64_bits() {
        const QByteArray config = R"({"window_width": 123456789012345678901234567890,
            "window_x": -9223372036854775809,
            "archived_snippets": [{"label": "n", "big": 123456789012345678901234567890,
                                   "low": -9223372036854775809, "max": 18446744073709551615,
                                   "over": 18446744073709551616, "tiny": 1e-400,
                                   "exact": 9007199254740993}],
            "archived_categories": [{"name": "c", "snippets": [], "id": 1e308}]})";
        AppState s;
        QCOMPARE(load_config_bytes(config, s).status, LoadStatus::Loaded);
        // Window fields are plain ints, so the huge values end at the int limits, 2147483647 and
        // -2147483648 where int has 32 bits, instead of wrapping round to some arbitrary size or
        // position.
        QCOMPARE(s.window_width, std::numeric_limits<int>::max());  // clamped
        QCOMPARE(s.window_x, std::numeric_limits<int>::min());
        const QByteArray first = serialize_config(s, 0);
        // Archived entries keep their JSON numbers, and the values sit on the borders.
        // 18446744073709551615 is the largest unsigned 64-bit integer and stays exact, while one
        // more becomes a double. 9007199254740993 is 2^53 + 1, which a double cannot hold, so its
        // survival shows that integers in range are not passed through a double. 1e-400 is too
        // small for a double and reads as 0.0, whereas 1e400 is refused.
        for (const char* written :
             {"\"big\": 1.2345678901234568e+29", "\"low\": -9.223372036854776e+18",
              "\"max\": 18446744073709551615", "\"over\": 1.8446744073709552e+19", "\"tiny\": 0.0",
              "\"exact\": 9007199254740993", "\"id\": 1e+308"})
            QVERIFY2(first.contains(written), written);
        AppState again;
        QCOMPARE(load_config_bytes(first, again).status, LoadStatus::Loaded);
        QCOMPARE(serialize_config(again, 0), first);

        // An import reads them by the same rule.
        ImportResult snip = parse_snippet_file(R"({"label": 123456789012345678901234567890})");
        QVERIFY(snip.ok);
        BundleParseResult bundle = parse_bundle_file(
            R"({"categories": [{"name": "n", "snippets": [{"text": -9223372036854775809}]}]})");
        QVERIFY(bundle.ok);
    }

    void oversized_files_refused_before_reading_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : KINDS)
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void oversized_files_refused_before_reading() {
        QFETCH(QString, kind);
        // Taken just before the reader runs, since the counter covers the whole process and
        // already holds what earlier tests have read.
        const qint64 read_before = bytes_read_so_far();
        QString why;
        if (kind == "config") {
            AppState s;
            const LoadOutcome out = load_config_file(huge_, s);
            QCOMPARE(out.status, LoadStatus::Unreadable);
            why = out.error;
        } else if (kind == "category") {
            why = read_category_file(huge_).error;
        } else if (kind == "snippet") {
            why = read_snippet_file(huge_).error;
        } else {
            why = read_bundle_file(huge_).error;
        }
        // The configuration has a higher limit than the three import kinds; 200 MB lies above
        // both, so one file serves all rows.
        const QString limit = kind == "config" ? "128.0" : "64.0";
        QCOMPARE(why,
                 QStringLiteral("cannot read %1: the file is 200.0 MB, over the limit of %2 MB")
                     .arg(huge_, limit));
        // Refused from its size: next to nothing of its 200 MB was read.
        if (read_before >= 0)
            QVERIFY2(bytes_read_so_far() - read_before < MB,
                     qPrintable(QString::number(bytes_read_so_far() - read_before)));
    }

    // A file a little under the import limit is still read.
    void import_just_under_the_limit_is_read() {
        // write_big_object pads to exactly the size it is given, so this file has MAX_IMPORT_BYTES
        // bytes, and a size equal to the limit must be accepted.
        const QString path = tmp_.filePath("under.json");
        write_big_object(path, MAX_IMPORT_BYTES);
        ImportResult r = read_category_file(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(category_name(r.value), std::string("big"));
    }

    void unreadable_config_kept_aside_at_start_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: the 200 MB file
        QTest::addColumn<QString>("reason");
        QTest::newRow("200 MB") << QByteArray()
                                << "the file is 200.0 MB, over the limit of 128.0 MB";
        // file_with puts 43 characters before the value, so the opening quote is column 44 and the
        // bad byte column 45. In the next row NaN itself starts at column 44, and the message also
        // quotes the text before it. Changing the config text in file_with means changing these
        // expectations too.
        QTest::newRow("not UTF-8") << file_with("config", "\"\xff\"")
                                   << "the file is not UTF-8 text: invalid byte at line 1, "
                                      "column 45";
        QTest::newRow("NaN") << file_with("config", "NaN")
                             << "the file is not valid JSON: something is wrong at line 1, "
                                "column 44, near \u201c, \"archived_snippets\": [NaN]\u201d";
        QTest::newRow("1e400") << file_with("config", "1e400")
                               << "the file holds a number too large to read: number overflow "
                                  "parsing '1e400'";
        QTest::newRow("100000 levels")
            << file_with("config", QByteArray(100000, '[') + QByteArray(100000, ']'))
            << "the file nests deeper than 512 levels";
    }
    void unreadable_config_kept_aside_at_start() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        AppFixture f;
        if (bytes.isEmpty())
            QVERIFY(QFile::copy(huge_, f.config_path()));
        else
            f.write_config(bytes);
        // The file has to be in place before this call, because the program reads its
        // configuration while starting.
        TavrelApp& app = f.start();

        const QStringList kept = kept_aside(f);
        QCOMPARE(kept.size(), 1);
        const QString kept_path = QDir(f.base()).filePath(kept[0]);
        const QString status = widget<QLabel>(app, "status_label")->text();
        QVERIFY2(status.startsWith("Configuration file could not be read (") &&
                     status.contains(reason) &&
                     status.endsWith(QStringLiteral("); kept as %1").arg(kept_path)),
                 qPrintable(status));
        // For the large file the size is compared instead of the content, which spares reading 200
        // MB back into memory.
        if (bytes.isEmpty())
            QCOMPARE(QFileInfo(kept_path).size(), 200 * MB);
        else
            QCOMPARE(file_bytes(kept_path), bytes);
        // The board runs on the built-in categories and saves them.
        QVERIFY(app.document().data() == default_data());
        QVERIFY(f.saved().is_object());
    }

    void failed_import_changes_nothing_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("bytes");  // empty: the 200 MB file
        QTest::addColumn<QString>("reason");
        // entry is the text of the menu entry that trigger_more looks for, and kind chooses the
        // matching text from file_with; the two have to name the same sort of import.
        const struct {
            const char* entry;
            const char* kind;
        } imports[] = {{"Import Category", "category"},
                       {"Import Snippet Into Current Category", "snippet"},
                       {"Import Bundle", "bundle"}};
        for (const auto& i : imports) {
            const QString kind = QString::fromLatin1(i.kind);
            QTest::addRow("%s: 200 MB", i.kind)
                << i.entry << QByteArray() << "the file is 200.0 MB, over the limit of 64.0 MB";
            QTest::addRow("%s: not UTF-8", i.kind)
                << i.entry << file_with(kind, "\"\xff\"") << "the file is not UTF-8 text";
            QTest::addRow("%s: Infinity", i.kind)
                << i.entry << file_with(kind, "Infinity") << "the file is not valid JSON: ";
            QTest::addRow("%s: 1e400", i.kind)
                << i.entry << file_with(kind, "1e400")
                << "the file holds a number too large to read: number overflow parsing '1e400'";
            QTest::addRow("%s: 100000 levels", i.kind)
                << i.entry << file_with(kind, QByteArray(100000, '[') + QByteArray(100000, ']'))
                << "the file nests deeper than 512 levels";
        }
    }
    void failed_import_changes_nothing() {
        QFETCH(QString, entry);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        AppFixture f;
        TavrelApp& app = f.start();
        QString file = huge_;
        if (!bytes.isEmpty()) {
            file = f.dir.filePath("hostile.json");
            put_file(file, bytes);
        }
        // The state is recorded after the start, so whatever the program writes while starting is
        // not mistaken for an effect of the import.
        const Json data = app.document().data();
        const QByteArray config = file_bytes(f.config_path());
        // The fixture's count of clock calls stands for the number of saves: if it has not moved
        // by the end, no save is taken to have happened. The comparison of the file's bytes backs
        // this up.
        const int saves = f.clock_calls;
        // The answer is queued before the menu entry is triggered, because the import asks for its
        // file during that call.
        f.dialogs.file_answers.push_back(file);

        trigger_more(app, entry);

        const DialogCall* box = f.dialogs.last();
        QCOMPARE(box->kind, QStringLiteral("error"));
        const bool bundle = entry == "Import Bundle";
        QCOMPARE(box->title,
                 bundle ? QStringLiteral("Import Bundle Error") : QStringLiteral("Import Error"));
        const QString head = bundle                       ? "Could not import bundle:\n"
                             : entry == "Import Category" ? "Could not import category:\n"
                                                          : "Could not import snippet:\n";
        QVERIFY2(box->text.startsWith(head) && box->text.contains(reason), qPrintable(box->text));
        QVERIFY(app.document().data() == data);
        QCOMPARE(f.clock_calls, saves);
        QCOMPARE(file_bytes(f.config_path()), config);
    }

    // A small archive whose config member unpacks past the limit restores nothing, whether the
    // archive states the true size or a small one.
    void zip_bomb_restores_nothing_data() {
        QTest::addColumn<bool>("lie_about_size");
        QTest::newRow("true size stated") << false;
        QTest::newRow("small size stated") << true;
    }
    void zip_bomb_restores_nothing() {
        QFETCH(bool, lie_about_size);
        const QString base = tmp_.filePath("restore_base");
        QVERIFY(QDir().mkpath(base));
        const Storage storage(base, tmp_.filePath("restore_appdata"));
        // Both rows use the same folder. The restore must leave just this file in it, so the
        // second row starts from the same state as the first.
        QVERIFY(write_file_atomic(storage.get_config_path(), "current").ok);
        const QString zip_path = tmp_.filePath("bomb.zip");
        {
            // One megabyte past the limit, made of a single repeated character, so it packs down
            // to less than the 2 MB checked below. Both arrays must live until zip_close:
            // zip_source_buffer keeps only a pointer, and libzip reads the data when it closes the
            // archive.
            const QByteArray zeros(MAX_CONFIG_BYTES + MB, '0');
            const QByteArray small = "{}";
            int code = 0;
            zip_t* za =
                zip_open(QFile::encodeName(zip_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
            QVERIFY(za);
            // Small, harmless members stand before and after the oversized one. A restore that
            // wrote members as it met them would already have put a.json in place by the time it
            // reached the large one, and the checks at the end would find it.
            const std::pair<const char*, const QByteArray*> members[] = {
                {"backups/auto_backups/a.json", &small},
                {ZIP_CONFIG_MEMBER, &zeros},
                {ZIP_LATEST_MEMBER, &small}};
            for (const auto& [name, bytes] : members) {
                zip_source_t* src = zip_source_buffer(za, bytes->constData(), bytes->size(), 0);
                const zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
                QVERIFY(idx >= 0);
                // Level 1 is the fastest setting, and for such uniform data it still packs tightly
                // enough.
                zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 1);
            }
            QCOMPARE(zip_close(za), 0);
        }
        QVERIFY(QFileInfo(zip_path).size() < 2 * MB);
        if (lie_about_size) {
            // Uncompressed size: offset 22 of the local header, 24 of the central entry.
            QByteArray raw = file_bytes(zip_path);
            // Zip stores its numbers with the lowest byte first, so 00 10 00 00 is 0x1000.
            const QByteArray size = QByteArray::fromHex("00100000");  // 4096
            // The name occurs first in the member's local header and again in the central
            // directory at the end of the archive. Searching backwards from each place finds the
            // signature of that very entry, not that of a.json, which comes earlier. Four bytes
            // replace four, so no other offset in the archive moves.
            const qsizetype name_at = raw.indexOf(ZIP_CONFIG_MEMBER);
            const qsizetype local = raw.lastIndexOf("PK\x03\x04", name_at);
            raw.replace(local + 22, 4, size);
            const qsizetype central_name = raw.indexOf(ZIP_CONFIG_MEMBER, name_at + 1);
            const qsizetype central = raw.lastIndexOf("PK\x01\x02", central_name);
            raw.replace(central + 24, 4, size);
            QVERIFY(write_file_atomic(zip_path, raw).ok);
        }
        const IoResult r = restore_full_backup_files(storage, zip_path);
        QVERIFY(!r.ok);
        // The exact wording is required only where the stated size is true. With a false size the
        // test asks for a refusal and unchanged files, whatever the reason given.
        if (!lie_about_size)
            QCOMPARE(r.error, QStringLiteral("cannot restore config/tavrel_config.json: it "
                                             "unpacks to more than 128.0 MB, the limit for one "
                                             "file; nothing was restored"));
        QCOMPARE(file_bytes(storage.get_config_path()), QByteArray("current"));
        QVERIFY(!QFileInfo::exists(storage.get_latest_backup_path()));
        QVERIFY(!QFileInfo::exists(storage.get_auto_backup_dir()));
        // Hidden entries are listed as well, so a temporary file or an empty folder left by the
        // abandoned restore would fail the comparison.
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"tavrel_config.json"});
    }
};

// The tests that start the program use widgets such as QLabel, so this needs the full application
// object and not the guiless main.
QTEST_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
