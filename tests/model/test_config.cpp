/*
 * Checks how an application state is read from JSON configuration bytes, how it is serialized
 * again, and what a save or restore does to the files on disk. The reading tests pass bytes to the
 * loader and compare the resulting state, mostly by way of its serialized form or a golden file.
 * The file tests build a storage inside a temporary folder, load, disturb the disk in some way,
 * save, and then compare the bytes that are left. A fingerprint filled by the load and handed on
 * to later saves lets them tell a foreign change from their own last write. The folder is emptied
 * before each test row, so the rows do not depend on each other's files.
 */
#include <QtTest>

#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "exchange/backup_files.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/settings.h"
#include "model/storage.h"
#include "support/data_helpers.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Reads a reference file as raw bytes, since the comparisons are byte for byte. A missing file
// ends the whole run through qFatal, because the helper returns a value and so cannot use QVERIFY.
QByteArray golden(const char* name) {
    QFile f(QStringLiteral(TAVREL_TEST_DATA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", name);
    return f.readAll();
}

// Creates the file or replaces its whole content; the folder must exist already. A failed check
// here is recorded but returns only from this helper, so the calling test carries on with its next
// statement.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The full length is compared because a write may store fewer bytes than asked without
    // returning an error value.
    QCOMPARE(f.write(bytes), bytes.size());
}

// Every field as the file would hold it, with the stored tab index.
Json as_written(const AppState& s) {
    // The tab index is a separate argument of the serializer, so the state's own index is passed;
    // with a constant here, the rows for selected_tab_index could not see what was read.
    return Json::parse(serialize_config(s, s.selected_tab_index).toStdString());
}

// A fixed moment passed to the calls that stamp file names, which makes those names predictable:
// this one becomes 2024-03-05_07-08-09.
const QDateTime NOW(QDate(2024, 3, 5), QTime(7, 8, 9));

}  // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending. One temporary folder is shared by the whole
// object.
class TestConfig : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;

  private slots:
    // Runs before each test function and again before each of its data rows.
    void init() {
        // Removing the content also removes the folder itself, so it has to be created again
        // before a test can put files in it.
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
    }

    // The rows describe one key at a time: what the file holds, which key to look at, and the
    // value expected after reading and writing back. The expected text is compact JSON, so strings
    // keep their quotes and there are no blanks between elements.
    void reading_rules_data() {
        QTest::addColumn<QByteArray>("member");  // one key of the file, next to window_height 500
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* name, const char* member, const char* key, const char* expected) {
            QTest::newRow(name) << QByteArray(member) << QByteArray(key) << QByteArray(expected);
        };
        row("bool null is false", R"("dark_mode": null)", "dark_mode", "false");
        // Text counts as true when it is not empty, whatever it says. The same truth rule makes
        // null, 0 and an empty list false and a filled object true.
        row("bool text false is true", R"("dark_mode": "false")", "dark_mode", "true");
        row("bool zero", R"("always_on_top": 0)", "always_on_top", "false");
        row("bool empty list", R"("always_on_top": [])", "always_on_top", "false");
        row("bool object", R"("lock_window_size": {"a": 1})", "lock_window_size", "true");
        // The member is an unrelated key, so always_on_top is absent from the file and its
        // default, true, has to appear.
        row("bool missing default", R"("x": 1)", "always_on_top", "true");
        row("int text", R"("window_width": "800")", "window_width", "800");
        // Blanks around the digits and a leading sign are accepted in text, but the text has to be
        // a whole number: "1.5" and "abc" fall back to the default 720.
        row("int text signed with blanks", R"("window_width": " -12 ")", "window_width", "-12");
        row("int text plus", R"("window_y": "+7")", "window_y", "7");
        row("int letters", R"("window_width": "abc")", "window_width", "720");
        row("int text with fraction", R"("window_width": "1.5")", "window_width", "720");
        row("int empty text", R"("window_x": "")", "window_x", "100");
        // A JSON number with a fraction is cut toward zero, not rounded down: -10.7 gives -10 and
        // 10.7 gives 10. The same fraction written as text is refused instead.
        row("int negative fraction", R"("window_x": -10.7)", "window_x", "-10");
        row("int fraction", R"("window_x": 10.7)", "window_x", "10");
        // Booleans count as the numbers 1 and 0, while null and lists give the default.
        row("int true", R"("selected_tab_index": true)", "selected_tab_index", "1");
        row("int false", R"("window_y": false)", "window_y", "0");
        row("int null", R"("window_width": null)", "window_width", "720");
        row("int list", R"("window_width": [5])", "window_width", "720");
        // A value outside the 32-bit range is clamped to the nearest limit rather than wrapped or
        // replaced by the default: 1e12 becomes 2147483647, and the text -99999999999 becomes
        // -2147483648.
        row("int beyond range", R"("window_width": 1e12)", "window_width", "2147483647");
        row("int text beyond range", R"("window_x": "-99999999999")", "window_x", "-2147483648");
        row("size known", R"("button_size": "large")", "button_size", R"("large")");
        // The size names are compared with case, so LARGE is unknown and becomes normal, just as a
        // value of another type does.
        row("size other text", R"("button_size": "LARGE")", "button_size", R"("normal")");
        row("size other type", R"("button_size": 2)", "button_size", R"("normal")");
        // The corner is not interpreted on reading; even an object goes back into the file as it
        // came.
        row("corner as stored", R"("pin_corner": {"any": [1]})", "pin_corner", R"({"any":[1]})");
        row("pin text", R"("credentials_pin": "1234")", "credentials_pin", R"("1234")");
        // A whole number is taken as a PIN and turned into text, so it is written back with
        // quotes. Zero, false, fractions and objects mean no PIN, which is the empty string.
        row("pin integer", R"("credentials_pin": 1234)", "credentials_pin", R"("1234")");
        row("pin zero is none", R"("credentials_pin": 0)", "credentials_pin", R"("")");
        row("pin false is none", R"("credentials_pin": false)", "credentials_pin", R"("")");
        row("pin fraction is none", R"("credentials_pin": 12.5)", "credentials_pin", R"("")");
        row("pin object is none", R"("credentials_pin": {"a": "1"})", "credentials_pin", R"("")");
        // An archive that is not a list becomes an empty one. A list is kept with its elements
        // untouched, even where they are numbers or null, as the last row shows.
        row("archive text", R"("archived_snippets": "x")", "archived_snippets", "[]");
        row("archive object", R"("archived_categories": {"a": 1})", "archived_categories", "[]");
        row("archive as stored", R"("archived_categories": [1, "a", null, {"b": [2.5]}])",
            "archived_categories", R"([1,"a",null,{"b":[2.5]}])");
    }
    void reading_rules() {
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        AppState state;
        // The tested member shares the object with a valid window_height, so the test also notices
        // when one odd value makes the loader drop the rest of the file.
        const LoadOutcome out =
            load_config_bytes("{\"window_height\": 500, " + member + "}", state);
        QCOMPARE(out.status, LoadStatus::Loaded);
        const Json written = as_written(state);
        QCOMPARE(QByteArray::fromStdString(written[key.toStdString()].dump()), expected);
        QCOMPARE(state.window_height, 500);  // each key stands alone
    }

    void unknown_keys_are_not_written_back() {
        AppState state;
        load_config_bytes(R"({"zzz": 1, "dark_mode": false})", state);
        const Json written = as_written(state);
        QVERIFY(!written.contains("zzz"));
        // The count covers the keys written for this input. palette_hotkey is not among them
        // because the file did not set it; a new key that is written unconditionally changes this
        // number.
        QCOMPARE(written.size(), std::size_t(16));
    }

    // The summon key is written only where the file had it or the user set it: a file without
    // it saves as before, byte for byte (the golden files), and the default comes from the code.
    void palette_hotkey_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("in_effect");
        QTest::addColumn<QByteArray>("written");  // empty: the key is not written
        // A plain literal streamed into a row becomes a QString, which suits the in_effect column;
        // the byte columns need an explicit QByteArray.
        QTest::newRow("missing") << QByteArray("{}") << "Ctrl+Alt+Space" << QByteArray();
        QTest::newRow("stored") << QByteArray(R"({"palette_hotkey": "Meta+F5"})") << "Meta+F5"
                                << QByteArray(R"("Meta+F5")");
        QTest::newRow("off") << QByteArray(R"({"palette_hotkey": ""})") << ""
                             << QByteArray(R"("")");
        QTest::newRow("null is off")
            << QByteArray(R"({"palette_hotkey": null})") << "" << QByteArray(R"("")");
        // A value of an unusable type counts as absent: the default is in effect and the key is
        // not written. Null differs, as it turns the hotkey off and is written back as an empty
        // string.
        QTest::newRow("a number: default")
            << QByteArray(R"({"palette_hotkey": 5})") << "Ctrl+Alt+Space" << QByteArray();
    }
    void palette_hotkey() {
        QFETCH(QByteArray, file);
        QFETCH(QString, in_effect);
        QFETCH(QByteArray, written);
        AppState state;
        load_config_bytes(file, state);
        QCOMPARE(QString::fromStdString(palette_hotkey_of(state)), in_effect);
        const Json out = as_written(state);
        QCOMPARE(out.contains("palette_hotkey"), !written.isEmpty());
        if (!written.isEmpty())
            QCOMPARE(QByteArray::fromStdString(out["palette_hotkey"].dump()), written);
        // Once set, it is written, also when it equals the default.
        state.palette_hotkey = std::string("Ctrl+Alt+Space");
        // Being set decides whether the key is written, not its value. Leaving it out when it
        // equals the default would lose the user's explicit choice.
        QCOMPARE(as_written(state)["palette_hotkey"], Json("Ctrl+Alt+Space"));
    }

    void categories_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("replaced");  // user categories would be lost by the next save
        const QString T = QString::fromUtf8("🎫 Tickets"), E = QString::fromUtf8("✉️ Emails"),
                      C = QString::fromUtf8("🔐 Credentials");
        const QStringList builtin{T, E, C};
        QTest::newRow("missing") << QByteArray(R"({"dark_mode": false})") << builtin << false;
        // An empty list gives the built-in categories like a missing key does, but nothing of the
        // user's is lost, so the replaced flag stays false.
        QTest::newRow("empty list")
            << QByteArray(R"({"categories": [], "dark_mode": false})") << builtin << false;
        QTest::newRow("not a list")
            << QByteArray(R"({"categories": "x", "dark_mode": false})") << builtin << true;
        QTest::newRow("only non-objects")
            << QByteArray(R"({"categories": [1, "a"], "dark_mode": false})") << builtin << true;
        // One category with unusable snippets makes the whole list fall back to the built-in one.
        // The valid category Mine goes with it, hence the flag is true.
        QTest::newRow("snippets a number")
            << QByteArray(
                   R"({"categories": [{"name": "Mine"}, {"name": "B", "snippets": 3}], "dark_mode": false})")
            << builtin << true;
        // A usable list is kept and completed: Tickets and Emails are put before the user's
        // category and Credentials after it. Nothing is lost, so this is not a replacement.
        QTest::newRow("protected added around the user's")
            << QByteArray(R"({"categories": [{"name": "Mine"}], "dark_mode": false})")
            << QStringList{T, E, "Mine", C} << false;
    }
    void categories() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QFETCH(bool, replaced);
        AppState state;
        const LoadOutcome out = load_config_bytes(file, state);
        QCOMPARE(out.status, LoadStatus::Loaded);
        QCOMPARE(category_names(state.data), expected);
        // Three names mean the built-in list is expected, and then the full content has to match,
        // not just the names. The row with Mine has four.
        if (expected.size() == 3)
            QCOMPARE(state.data, default_data());
        QCOMPARE(out.categories_replaced, replaced);
        // The file asks to be preserved even though its status is Loaded, so a caller that looks
        // at the status alone would miss the lost categories.
        QCOMPARE(out.should_preserve(), replaced);
        QCOMPARE(state.dark_mode, false);  // the other keys are read as usual
    }

    void unusable_file_gives_built_in_state_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("top-level list") << QByteArray(R"([{"dark_mode": false}])");
        QTest::newRow("invalid JSON") << QByteArray(R"({"dark_mode": false,)");
        QTest::newRow("empty file") << QByteArray();
        // The byte C3 starts a two-byte UTF-8 sequence, but 28 is an opening bracket and no
        // continuation byte, so the text cannot be decoded.
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"categories\": [{\"name\": \"\xC3\x28\"}]}");
        QTest::newRow("top-level text") << QByteArray(R"("x")");
    }
    void unusable_file_gives_built_in_state() {
        QFETCH(QByteArray, file);
        AppState state;
        // These values are set beforehand to show which parts an unusable file resets: the
        // categories and the PIN go back to their built-in values, while the settings and archives
        // in memory stay as they are.
        state.dark_mode = false;  // a value in memory, as during a restore
        state.credentials_pin = "9999";
        state.archived_snippets = Json::array({1});
        state.data = Json::array();
        const LoadOutcome out = load_config_bytes(file, state);
        QCOMPARE(out.status, LoadStatus::Unreadable);
        QVERIFY(out.should_preserve());
        QVERIFY(!out.error.isEmpty());
        QCOMPARE(state.data, default_data());
        QCOMPARE(state.credentials_pin, std::string());
        QCOMPARE(state.dark_mode, false);
        QCOMPARE(state.archived_snippets, Json::array({1}));
    }

    void leading_bom_is_accepted() {
        AppState state;
        // The three bytes in front are the UTF-8 byte order mark, which a JSON parser need not
        // accept, so the loader has to cope with them.
        QCOMPARE(load_config_bytes("\xEF\xBB\xBF{\"window_x\": 5}", state).status,
                 LoadStatus::Loaded);
        QCOMPARE(state.window_x, 5);
    }

    void missing_file() {
        AppState state;
        // A PIN is set first so that the check below proves it was cleared and not merely empty
        // from the start. A missing file gives the built-in state too, but there is nothing to
        // preserve.
        state.credentials_pin = "1";
        const LoadOutcome out = load_config_file(tmp_.filePath("none.json"), state);
        QCOMPARE(out.status, LoadStatus::Missing);
        QVERIFY(!out.should_preserve());
        QCOMPARE(state.data, default_data());
        QVERIFY(state.credentials_pin.empty());
    }

    void golden_built_in_state() {
        const QByteArray expected = golden("config_builtin.json");
        // The same bytes are reached in two ways, from a fresh state with the default data and
        // from loading an empty object. A default changed in just one of those places makes one
        // comparison fail.
        AppState fresh;
        fresh.data = default_data();
        QCOMPARE(serialize_config(fresh, 0), expected);
        AppState from_empty;
        load_config_bytes("{}", from_empty);
        QCOMPARE(serialize_config(from_empty, 0), expected);
    }

    void golden_rich_state() {
        const QByteArray expected = golden("config_rich.json");
        // The reference itself is checked for its form, without a byte order mark and without a
        // final newline, so that an editor that adds either is noticed here and not as an
        // unexplained mismatch later.
        QVERIFY(!expected.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!expected.endsWith('\n'));
        // Short escapes where they exist, lower-case hex for the rest; non-ASCII as itself.
        QVERIFY(expected.contains(
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e)"));
        QVERIFY(expected.contains(R"(\u001b\u001c\u001d\u001e\u001f")"));
        QVERIFY(expected.contains("Caf\xC3\xA9 \xE2\x98\x95"));

        AppState state;
        QCOMPARE(load_config_bytes(expected, state).status, LoadStatus::Loaded);
        // Read and written back, every byte survives: texts, settings and both archives.
        QCOMPARE(serialize_config(state, 2), expected);

        // An invalid byte sequence in memory is replaced, and the save does not fail.
        change_snippet(state.data[0]["snippets"][0],
                       [&](Json& o) { o["label"] = std::string("Bad \xC3( byte"); });
        QCOMPARE(serialize_config(state, 2), expected);
    }

    void geometry_string_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << 100 << 100 << "720x780+100+100";
        // The plus sign is a fixed separator and the number keeps its own sign, so x = -8 gives
        // +-8. Width and height come from the defaults, 720 and 780.
        QTest::newRow("negative") << -8 << -1200 << "720x780+-8+-1200";
    }
    void geometry_string() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, expected);
        AppState s;
        s.window_x = x;
        s.window_y = y;
        QCOMPARE(build_geometry_string(s), expected);
    }

    void unreadable_file_is_kept_before_a_save() {
        const Storage storage(tmp_.path(), tmp_.filePath("profile"));
        const QString config = storage.get_config_path();
        const QByteArray users = "{\"categories\": [ my work, half edited";
        put(config, users);
        AppState state;
        const LoadOutcome out = load_config_file(config, state);
        QVERIFY(out.should_preserve());
        // The copy has to be made before the save below, which overwrites the configuration file
        // with the built-in state.
        const QString kept = preserve_unreadable_config(config, NOW).value;
        QCOMPARE(QFileInfo(kept).fileName(),
                 QStringLiteral("tavrel_config_unreadable_2024-03-05_07-08-09.json"));
        // A second keep in the same second does not replace the first.
        const QString again = preserve_unreadable_config(config, NOW).value;
        QVERIFY(!again.isEmpty() && again != kept);
        QVERIFY(save_config_file(storage, state, 0, NOW).ok);
        QCOMPARE(bytes_of(kept), users);
        QCOMPARE(bytes_of(again), users);
        QCOMPARE(bytes_of(config), serialize_config(state, 0));
        // With no file there is nothing to keep, and the result is an empty path.
        QVERIFY(preserve_unreadable_config(tmp_.filePath("none.json"), NOW).value.isEmpty());
    }

    void successful_save_writes_file_and_backups() {
        const Storage storage(tmp_.path(), tmp_.filePath("profile"));
        AppState state;
        state.data = default_data();
        QVERIFY(save_config_file(storage, state, 1, NOW).ok);
        const QByteArray bytes = serialize_config(state, 1);
        QCOMPARE(bytes_of(storage.get_config_path()), bytes);
        QCOMPARE(bytes_of(storage.get_latest_backup_path()), bytes);
        QCOMPARE(
            bytes_of(storage.get_auto_backup_dir() + "/tavrel_backup_2024-03-05_07-08-09.json"),
            bytes);
        // No temporary files are left behind.
        QCOMPARE(QDir(tmp_.path()).entryList(QDir::Files),
                 (QStringList{"tavrel_backup_latest.json", "tavrel_config.json"}));
    }

    void failed_save_keeps_previous_file_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder path runs through a file") << "under a file";
        QTest::newRow("config path is a folder") << "folder";
#ifdef Q_OS_UNIX
        // A file size limit binds root too: the write runs out of room like on a full disk.
        QTest::newRow("disk full") << "full";
        // The text goes out in pieces: the disk fills up after the first few.
        QTest::newRow("disk full after some pieces") << "full late";
#endif
    }
    // Each row makes the save fail in its own way, and afterwards the earlier content has to be
    // intact, with an error reported and neither backups nor temporary files present.
    void failed_save_keeps_previous_file() {
        QFETCH(QString, how);
        QString base = tmp_.filePath("app");
        QVERIFY(QDir().mkpath(base));
        const QByteArray previous = "previous content the user needs";
        if (how == "under a file") {
            put(tmp_.filePath("plain"), previous);
            // A plain file stands where a parent folder is needed, so the folder for the
            // configuration cannot be created.
            base = tmp_.filePath("plain/app");
        }
        const Storage storage(base, tmp_.filePath("profile"));
        if (how == "folder")
            QVERIFY(QDir().mkpath(storage.get_config_path() + "/x"));
        if (how.startsWith("full"))
            put(storage.get_config_path(), previous);

        AppState state;
        state.data = default_data();
        // One snippet of 64 KiB makes the text much larger than the 4096 bytes allowed in the
        // plain "full" row, so that row fails early.
        change_snippet(state.data[0]["snippets"][0],
                       [&](Json& o) { o["text"] = std::string(64 * 1024, 'x'); });
        // With ten more snippets the texts come to 11 * 65536 = 720896 bytes. The limit of 307200
        // lets four of them through and is hit within the fifth, after part of the output is
        // already on disk.
        for (int i = 0; how == "full late" && i < 10; ++i)
            state.data[0]["snippets"].push_back(make_snippet("many", std::string(64 * 1024, 'y')));
        IoResult r = IoResult::failure(QStringLiteral("not run"));
#ifdef Q_OS_UNIX
        rlimit saved{};
        auto saved_handler = SIG_DFL;
        if (how.startsWith("full")) {
            getrlimit(RLIMIT_FSIZE, &saved);
            // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored, the write returns an error that the save can report.
            saved_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            // Only the soft limit is lowered; the hard limit stays as it was, so the process may
            // raise the soft one again afterwards.
            small.rlim_cur = how == "full" ? 4096 : 300 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        r = save_config_file(storage, state, 0, NOW);
        // Limit and handler are put back before the checks, because a failing check returns at
        // once and would leave the limit in force for the tests that follow.
        if (how.startsWith("full")) {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, saved_handler);
        }
#else
        r = save_config_file(storage, state, 0, NOW);
#endif
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        if (how.startsWith("full"))
            QCOMPARE(bytes_of(storage.get_config_path()), previous);
        if (how == "under a file")
            QCOMPARE(bytes_of(tmp_.filePath("plain")), previous);
        if (how == "folder")
            QVERIFY(QFileInfo(storage.get_config_path()).isDir());
        // No backups, no backup folder, and no half-written temporary file.
        QVERIFY(!QFileInfo::exists(storage.get_latest_backup_path()));
        QVERIFY(!QFileInfo::exists(storage.get_auto_backup_dir()));
        if (QFileInfo(base).isDir()) {
            // Hidden files are listed too, so a temporary file whose name starts with a dot is
            // found as well. In the folder row the list is empty because the configuration path is
            // a folder, not a file.
            const QStringList left = QDir(base).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(left,
                     how.startsWith("full") ? QStringList{"tavrel_config.json"} : QStringList{});
        }
    }

    // A file changed on disk since it was last read or written is kept aside before a save
    // replaces it; one that merely got a new time, or went away, is not.
    void change_behind_our_back_is_kept_aside_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("other content") << "edit" << true;
        QTest::newRow("same size, other content") << "same size" << true;
        // Written again within the time step of the file system: size and time as we left them.
        QTest::newRow("same size and time, other content") << "same time" << true;
        QTest::newRow("touched only") << "touch" << false;
        QTest::newRow("deleted") << "delete" << false;
        QTest::newRow("appeared where none was") << "appear" << true;
        QTest::newRow("no change") << "none" << false;
    }
    void change_behind_our_back_is_kept_aside() {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        const Storage storage(tmp_.path(), tmp_.filePath("profile"));
        const QString config = storage.get_config_path();
        AppState state;
        // The load fills this record, also when there is no file, and each successful save brings
        // it up to date. That is how the row "appear" can tell that a file turned up after none
        // was seen.
        FileFingerprint seen;
        load_config_file(config, state, &seen);
        if (change != "appear")
            QVERIFY(save_config_file(storage, state, 0, NOW, &seen).ok);
        const QByteArray ours = bytes_of(config);
        QByteArray theirs = "{\"categories\": [], \"dark_mode\": false}";
        const QDateTime our_time = QFileInfo(config).lastModified();
        if (change == "same size" || change == "same time") {
            theirs = ours;
            // Replacing one byte changes the content but not the length, so a comparison of sizes
            // cannot notice it.
            theirs[theirs.size() - 3] = 'X';
        }
        if (change == "edit" || change == "same size" || change == "same time" ||
            change == "appear")
            put(config, theirs);
        if (change == "same time") {
            QFile f(config);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Setting the modification time back to the one our save left makes size and time both
            // agree; only a look at the content can reveal the change.
            QVERIFY(f.setFileTime(our_time, QFileDevice::FileModificationTime));
        }
        if (change == "touch") {
            QFile f(config);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The opposite case: the time moves five seconds ahead while the bytes stay the same,
            // so a new time alone must not count as a conflict.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                  QFileDevice::FileModificationTime));
        }
        if (change == "delete")
            QVERIFY(QFile::remove(config));

        // The state is changed so that the save writes something other than what it wrote before.
        state.dark_mode = !state.dark_mode;
        QString conflict;
        // The conflict argument receives the path of the copy set aside and stays empty when none
        // was needed. The save is one second later than the first, so the copy's name ends in
        // 07-08-10.
        QVERIFY(save_config_file(storage, state, 0, NOW.addSecs(1), &seen, &conflict).ok);
        QCOMPARE(bytes_of(config), serialize_config(state, 0));
        QCOMPARE(!conflict.isEmpty(), kept);
        const QStringList copies =
            QDir(tmp_.path()).entryList({"tavrel_config_conflict_*.json"}, QDir::Files);
        if (kept) {
            QCOMPARE(copies, QStringList{"tavrel_config_conflict_2024-03-05_07-08-10.json"});
            QCOMPARE(QFileInfo(conflict).fileName(), copies.first());
            QCOMPARE(bytes_of(conflict), theirs);
        } else {
            QCOMPARE(copies, QStringList{});
        }
        // What was written is known now: the next save has nothing to keep aside.
        conflict.clear();
        QVERIFY(save_config_file(storage, state, 0, NOW.addSecs(2), &seen, &conflict).ok);
        QVERIFY(conflict.isEmpty());
    }

#ifdef Q_OS_UNIX
    // A configuration file that is a symbolic link is written through only when it leads to a
    // configuration; otherwise the link gives way to a file of its own and the file it led to
    // stays as it was (an unreadable one is kept aside as well, as always).
    void symbolic_link_as_config_file_data() {
        QTest::addColumn<QString>("target");  // what the link leads to
        QTest::addColumn<QString>("change");  // what happens to the link after loading
        QTest::addColumn<QString>("op");      // "save", "save unknown", "restore"
        QTest::addColumn<bool>("through");    // written through the link
        QTest::newRow("configuration: written through") << "config"
                                                        << ""
                                                        << "save" << true;
        QTest::newRow("configuration, nothing known: written through") << "config"
                                                                       << ""
                                                                       << "save unknown" << true;
        QTest::newRow("configuration, restored: written through") << "config"
                                                                  << ""
                                                                  << "restore" << true;
        QTest::newRow("notes: replaced") << "notes"
                                         << ""
                                         << "save" << false;
        QTest::newRow("notes, nothing known: replaced") << "notes"
                                                        << ""
                                                        << "save unknown" << false;
        QTest::newRow("notes, restored: replaced") << "notes"
                                                   << ""
                                                   << "restore" << false;
        QTest::newRow("unusable categories: replaced") << "bad categories"
                                                       << ""
                                                       << "save" << false;
        QTest::newRow("nothing there: replaced") << "none"
                                                 << ""
                                                 << "save" << false;
        QTest::newRow("pointed at notes after loading: replaced") << "config"
                                                                  << "to notes"
                                                                  << "save" << false;
    }
    // Follows one link through load, an optional change of its target and then a save or restore,
    // and checks both ends: what the configuration path reads as, and what became of the file
    // behind it.
    void symbolic_link_as_config_file() {
        QFETCH(QString, target);
        QFETCH(QString, change);
        QFETCH(QString, op);
        QFETCH(bool, through);
        const Storage storage(tmp_.filePath("app"), tmp_.filePath("profile"));
        QVERIFY(QDir().mkpath(tmp_.filePath("app")));
        QVERIFY(QDir().mkpath(tmp_.filePath("elsewhere")));
        const QString config = storage.get_config_path();
        const QString notes = tmp_.filePath("elsewhere/notes.txt");
        const QByteArray notes_text = "the user's notes, not a configuration";
        put(notes, notes_text);
        AppState good;
        good.data = default_data();
        const QString linked = tmp_.filePath("elsewhere/tavrel.json");
        if (target == "config")
            put(linked, serialize_config(good, 0));
        else if (target == "notes")
            put(linked, notes_text);
        else if (target == "bad categories")
            put(linked, "{\"categories\": \"my work\"}");
        const QByteArray linked_before = bytes_of(linked);
        // The second argument is the name of the link, so the configuration path becomes a link to
        // the file in the other folder. In the row "none" that file does not exist and the link
        // dangles.
        QVERIFY(QFile::link(linked, config));

        AppState state;
        FileFingerprint seen;
        const LoadOutcome loaded = load_config_file(config, state, &seen);
        // The record says whether the load found a usable configuration. A file with unusable
        // categories does not count, although it is valid JSON.
        QCOMPARE(seen.holds_config, target == "config");
        if (loaded.should_preserve()) {
            const QString kept = preserve_unreadable_config(config, NOW).value;
            QCOMPARE(bytes_of(kept), linked_before);
        }
        if (change == "to notes") {
            // Removing the path removes the link and not the file it led to. The record still says
            // that a configuration was seen, so the save has to look at where the link leads now.
            QVERIFY(QFile::remove(config));
            QVERIFY(QFile::link(notes, config));
        }
        // Taken after the possible change and before the save, since a link that gives way to a
        // file of its own no longer has a target to ask for.
        const QString now_linked = QFileInfo(config).symLinkTarget();
        const QByteArray now_linked_before = bytes_of(now_linked);

        state.dark_mode = !state.dark_mode;
        const QByteArray written = serialize_config(state, 0);
        if (op == "restore") {
            put(tmp_.filePath("chosen.json"), written);
            const IoResult r = restore_config_copy(storage, tmp_.filePath("chosen.json"));
            QVERIFY2(r.ok, qPrintable(r.error));
        } else {
            // Without a record the save has to judge the linked file by its present content; the
            // rows with "save unknown" expect the same outcome as those with one.
            const IoResult r =
                save_config_file(storage, state, 0, NOW, op == "save" ? &seen : nullptr);
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        QCOMPARE(bytes_of(config), written);
        QCOMPARE(QFileInfo(config).isSymLink(), through);
        if (through) {
            QCOMPARE(bytes_of(now_linked), written);
        } else {
            QCOMPARE(bytes_of(now_linked), now_linked_before);
            // A dangling link must not cause its missing target to be created, so in the row
            // "none" the file still has to be absent after the save.
            QCOMPARE(QFileInfo::exists(now_linked), target != "none" || change == "to notes");
            QCOMPARE(bytes_of(notes), notes_text);
        }
        // What was written is known now: the next save has no conflict and writes the same way.
        if (op == "save") {
            QString conflict;
            QVERIFY(save_config_file(storage, state, 0, NOW.addSecs(1), &seen, &conflict).ok);
            QVERIFY2(conflict.isEmpty(), qPrintable(conflict));
            // After a replacement the path is an ordinary file and stays one; a link that was
            // written through is still a link after the second save.
            QCOMPARE(QFileInfo(config).isSymLink(), through);
        }
    }
#endif
};

// Supplies a main function without an application object. The moc output is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestConfig)
#include "test_config.moc"
