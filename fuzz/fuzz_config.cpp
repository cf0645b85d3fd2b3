// The configuration file: whatever is loaded must save to text that loads to the same state,
// and saving that state again writes the same bytes.

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "model/config.h"
#include "model/file_io.h"
#include "model/json_quick.h"
#include "model/json_text.h"
#include "model/storage.h"

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// Fields the loader leaves alone for an unusable file start from odd values, so a loader that
// forgets a key shows up as a difference.
AppState odd_state() {
    AppState s;
    s.dark_mode = false;
    s.window_width = -7;
    s.selected_tab_index = 99;
    s.credentials_pin = "stale";
    s.button_size = "large";
    s.archived_snippets = Json::array({make_snippet("stale")});
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const Storage storage(dir.path(), dir.filePath(QStringLiteral("profile")));
    const QByteArray bytes = input_bytes(data, size);

    // The quick reader reads nothing the library refuses and builds the library's tree; the
    // quick writer writes the library's text.
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (json_depth_ok(text)) {
        if (std::optional<Json> quick = parse_json_quick(text)) {
            std::optional<Json> library;
            try {
                library = Json::parse(text.begin(), text.end());
            } catch (const Json::exception&) {
            }
            check(library.has_value(), "quick reader took what the library refuses", bytes);
            check(same_tree(*quick, *library), "quick reader built another tree", bytes);
            std::string written;
            append_json_pretty(written, *quick);
            check(written == quick->dump(4, ' ', false, Json::error_handler_t::replace),
                  "quick writer wrote other text", bytes);
            // Read as a configuration, with the categories' snippets made compact: the same
            // tree once they are expanded, and written as the very same text.
            const Result<Json> as_config = read_config_text(bytes);
            check(bool(as_config), "configuration reader refused what the quick reader took",
                  bytes);
            check(same_tree(with_snippets_expanded(as_config.value), *library),
                  "configuration reader built another tree", bytes);
            std::string compact_written;
            append_json_pretty(compact_written, as_config.value);
            check(compact_written == written, "compact snippets were written as other text", bytes);
        }
    }

    // Through the file, as the program starts.
    const QString config = storage.get_config_path();
    check(bool(write_file_atomic(config, bytes)), "cannot write the input file");
    AppState first;
    LoadOutcome loaded = load_config_file(config, first);
    check(loaded.status != LoadStatus::Missing, "an existing file was read as missing");
    check_categories(first.data);

    // The save the program makes next.
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
    check(bool(save_config_file(storage, first, first.selected_tab_index, now)), "save failed");
    auto read = read_file(config);
    check(read.ok, "saved file cannot be read");
    const QByteArray* saved = &read.value;
    check(*saved == serialize_config(first, first.selected_tab_index),
          "saved file differs from its text form");
    auto latest = read_file(storage.get_latest_backup_path());
    check(latest && latest.value == *saved, "latest backup differs from the saved file");

    AppState second = odd_state();
    LoadOutcome reloaded = load_config_bytes(*saved, second);
    check(reloaded.status == LoadStatus::Loaded, "saved file does not load", *saved);
    check(same_state(first, second), "saved file loads to another state", *saved);
    check(serialize_config(second, second.selected_tab_index) == *saved,
          "second save writes other bytes", *saved);
    return 0;
}
