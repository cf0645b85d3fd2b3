// Snippet files: an import gives a well-formed, never archived snippet that exports and imports
// again as itself; its suggested file name stays in the chosen folder.

#include "exchange/exchange_files.h"
#include "fuzz_support.h"
#include "model/text_rules.h"

using namespace tavrel;
using namespace tavrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = input_bytes(data, size);
    ImportResult r = parse_snippet_file(bytes);
    // A refused input is a normal outcome, so the run ends here as long as the refusal carries a
    // reason.
    if (!r.ok) {
        check(!r.error.isEmpty(), "a failed import gives no reason");
        return 0;
    }
    // The checks below index "label" and "text", so they work on the expanded object even if the
    // import holds the snippet compact.
    const Json s = expanded_snippet(r.value);
    check(s.is_object() && s["label"].is_string() && s["text"].is_string(),
          "snippet is not a snippet record", QByteArray::fromStdString(s.dump()));
    check(!snippet_label(s).empty(), "snippet label is empty");
    check(!snippet_archived(s), "imported snippet is archived");

    const QString name = snippet_file_suggested_name(s);
    check(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')),
          "suggested name leaves the folder", name.toUtf8());

    const QByteArray exported = snippet_file_bytes(s);
    ImportResult again = parse_snippet_file(exported);
    check(again.ok, "exported snippet does not import", exported);
    // Compared with same_json, not same_tree: a number too large for a double is infinity in s but
    // null after the export, and that counts as equal.
    check(same_json(s, again.value), "exported snippet imports as another", exported);

    // Searches a category for the snippet's own label, trimmed and lowered; the result is dropped,
    // so only a crash would show.
    Json category = make_category("Work", "autopaste", "alpha");
    category_snippets_mut(category).push_back(s);
    (void)first_visible_snippet(category, lower_text(trim_text(snippet_label(s))));
    return 0;
}
