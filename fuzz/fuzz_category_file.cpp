// Category files: an import gives a well-formed category, which exports and imports again as
// itself and can be saved with the rest of the data.

#include "exchange/exchange_files.h"
#include "fuzz_support.h"
#include "model/config.h"

using namespace tavrel;
using namespace tavrel::fuzz;

// Takes an accepted category through two round trips: exported and imported alone, then appended
// to fixed data, saved and loaded as a whole configuration. Both compare with the first import, so
// c must stay unchanged throughout. Rejected input ends early and only has to carry a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = input_bytes(data, size);
    ImportResult r = parse_category_file(bytes, QStringLiteral("/some/where/Shared list.v2.json"));
    if (!r.ok) {
        check(!r.error.isEmpty(), "a failed import gives no reason");
        return 0;
    }
    const Json& c = r.value;
    check(c.is_object() && c.contains("name") && c["name"].is_string(), "category has no name");
    check(!category_name(c).empty(), "category name is empty");
    check(c.contains("snippets") && c["snippets"].is_array(), "category has no snippet list");
    for (const Json& record : c["snippets"]) {
        // A record is checked in its expanded form, the one in which label and text must both be
        // strings.
        const Json s = expanded_snippet(record);
        check(s.is_object() && s["label"].is_string() && s["text"].is_string(),
              "snippet is not a snippet record", QByteArray::fromStdString(s.dump()));
    }
    (void)get_display_order(c);

    const QByteArray exported = category_file_bytes(c);
    // Imported under a different file name on purpose: if the category's name came from the file
    // name and not from the exported bytes, the comparison below would fail.
    ImportResult again = parse_category_file(exported, QStringLiteral("other.json"));
    check(again.ok, "exported category does not import", exported);
    check(same_json(c, again.value), "exported category imports as another", exported);

    AppState state;
    state.data = fixed_data();
    // Put after the fixed categories, so a category that upsets its neighbours shows up in the
    // comparison as well.
    state.data.push_back(c);
    const QByteArray text = serialize_config(state, 0);
    AppState loaded;
    check(load_config_bytes(text, loaded).status == LoadStatus::Loaded,
          "configuration with the category does not load", text);
    check(same_json(state.data, loaded.data), "configuration with the category changed", text);
    return 0;
}
