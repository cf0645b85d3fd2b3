// Bundles, imported into the same data with each mode: an import changes nothing or gives a
// category list with the required categories; adding and merging never lose a category the
// user had; the result saves and loads as itself.

#include "exchange/bundle.h"
#include "fuzz_support.h"
#include "model/config.h"

using namespace tavrel;
using namespace tavrel::fuzz;

// Parses the input once as a bundle and, if it is accepted, imports it under four answers, each
// time checking the changed data and then a save and load of it. The parsed bundle and the user
// data are shared by the four rounds, so neither may be changed by them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Json user_data = fixed_data();
    const QByteArray bytes = input_bytes(data, size);
    BundleParseResult parsed = parse_bundle_file(bytes);
    if (!parsed) {
        check(!parsed.error.isEmpty(), "a rejected bundle gives no reason");
        return 0;
    }
    for (const char* answer : {"replace", " Add ", "MERGE", "nonsense"}) {
        // A fresh copy for each answer, so that one import does not build on the one before.
        Json target = user_data;
        std::string button_size = "small";
        BundleImportOutcome out =
            import_bundle_into(parsed.value, QString::fromLatin1(answer), target, button_size);
        if (out.status != BundleImportStatus::Imported) {
            check(target == user_data && button_size == "small", "a refused import changed data");
            continue;
        }
        check_categories(target);
        const auto mode = parse_bundle_mode(QString::fromLatin1(answer));
        if (mode != BundleMode::Replace) {
            check(target.size() >= user_data.size(), "import lost categories");
            // Compared by position: the user's categories must stay in front, in their order, and
            // whatever is imported goes after them.
            for (std::size_t i = 0; i < user_data.size(); ++i)
                check(target[i] == user_data[i], "import changed a category the user had");
        }
        if (mode == BundleMode::Merge) {
            std::set<std::string> names;
            // The insert reports false for a name already in the set. Only merging is held to
            // this.
            for (const Json& c : target)
                check(names.insert(category_name(c)).second, "merge left two equal names");
        }
        AppState state;
        state.data = target;
        // The button size can be changed by the import too, so it goes through the save and load
        // with the categories.
        state.button_size = button_size;
        const QByteArray text = serialize_config(state, 0);
        AppState loaded;
        check(load_config_bytes(text, loaded).status == LoadStatus::Loaded,
              "imported data does not load", text);
        check(same_json(state.data, loaded.data) && loaded.button_size == button_size,
              "imported data saves as other data", text);
    }
    return 0;
}
