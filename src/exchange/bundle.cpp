/*
 * Packs all categories and the button size into one JSON file and brings such a file back into a
 * live configuration. Export goes from bundle_json through bundle_bytes to an atomic write. Import
 * has two stages: parsing checks just the outer shape, so the mode can be asked for in between,
 * and import_bundle_into then normalises the categories and applies the answer. No state is kept
 * here: data and button_size belong to the caller and are changed in place.
 */
#include "exchange/bundle.h"

#include "exchange/json_read.h"
#include "model/config.h"
#include "model/json_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

Json bundle_json(const Json& data, const std::string& button_size) {
    Json b = Json::object();
    b["bundle_version"] = 1;
    b["button_size"] = button_size;
    b["categories"] = data;
    return b;
}

QByteArray bundle_bytes(const Json& data, const std::string& button_size) {
    return write_config_text(bundle_json(data, button_size));
}

IoResult write_bundle_file(const QString& path, const Json& data, const std::string& button_size) {
    return write_file_atomic(path, bundle_bytes(data, button_size));
}

QString bundle_suggested_name(const QDateTime& now) {
    return QStringLiteral("clipboard_bundle_%1.json").arg(file_stamp(now));
}

BundleParseResult parse_bundle_file(const QByteArray& bytes) {
    Result<Json> root = read_config_text(bytes);
    if (!root)
        return BundleParseResult::failure(root.error);
    if (!root.value.is_object())
        return BundleParseResult::failure(QStringLiteral("Invalid bundle file"));
    auto cats = root.value.find("categories");
    if (cats == root.value.end() || !cats->is_array())
        return BundleParseResult::failure(QStringLiteral("Bundle does not contain categories"));
    // The whole root is kept, not just the categories, because import_bundle_into also looks up
    // button_size in it.
    return BundleParseResult::success(ParsedBundle{std::move(root.value)});
}

BundleParseResult read_bundle_file(const QString& path) {
    Result<QByteArray> bytes = read_file(path, MAX_IMPORT_BYTES);
    if (!bytes)
        return BundleParseResult::failure(bytes.error);
    return parse_bundle_file(bytes.value);
}

std::optional<BundleMode> parse_bundle_mode(const QString& answer) {
    const std::string a = lower_text(trim_text(answer.toStdString()));
    if (a == "replace")
        return BundleMode::Replace;
    if (a == "add")
        return BundleMode::Add;
    if (a == "merge")
        return BundleMode::Merge;
    return std::nullopt;
}

std::string dedupe_name(const std::set<std::string>& names, const std::string& base) {
    if (!names.contains(base))
        return base;
    // With "Work" and "Work (2)" taken, base "Work" gives "Work (3)". The set is finite, so a free
    // number is found.
    for (long long n = 2;; ++n) {
        std::string candidate = base + " (" + std::to_string(n) + ")";
        if (!names.contains(candidate))
            return candidate;
    }
}

BundleImportOutcome import_bundle_into(const ParsedBundle& bundle, const QString& answer,
                                       Json& data, std::string& button_size) {
    // at() relies on parse_bundle_file having checked that the member exists. Normalising and
    // reading the mode both come before the first change to data, so either failure leaves the
    // caller's values as they were.
    Result<Json> normalized = normalize_data(bundle.root.at("categories"));
    if (!normalized)
        return {BundleImportStatus::Failed, std::move(normalized.error)};
    Json incoming = std::move(normalized.value);
    const auto mode = parse_bundle_mode(answer);
    if (!mode)
        return {BundleImportStatus::ModeNotRecognized, {}};

    if (!data.is_array())
        data = Json::array();
    std::set<std::string> names;
    for (const Json& c : data)
        names.insert(category_name(c));

    switch (*mode) {
        case BundleMode::Replace:
            data = std::move(incoming);
            break;
        case BundleMode::Add:
            // The set is taken once: two new categories of the same name are both added.
            for (Json& c : incoming)
                if (!names.contains(category_name(c)))
                    data.push_back(std::move(c));
            break;
        case BundleMode::Merge:
            for (Json& c : incoming) {
                std::string name = dedupe_name(names, category_name(c));
                // Each name handed out is taken at once, so duplicates inside the bundle are kept
                // apart too: with "Work" in data, two incoming "Work" become "Work (2)" and "Work
                // (3)".
                names.insert(name);
                c["name"] = name;
                data.push_back(std::move(c));
            }
            break;
    }
    // Runs after every mode, since Replace may have dropped a required category.
    ensure_required_categories(data);

    auto size = bundle.root.find("button_size");
    // A missing, non-string or unknown size keeps the current one. The type test must come before
    // get, which throws on another type.
    if (size != bundle.root.end() && size->is_string() && is_button_size(size->get<std::string>()))
        button_size = size->get<std::string>();
    return {BundleImportStatus::Imported, {}};
}

}  // namespace tavrel
