#pragma once
// Bundles: every category plus the button size in one file, imported by replacing the
// categories, adding those with new names, or merging all of them under free names.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <set>
#include <string>

#include "model/file_io.h"
#include "model/records.h"

namespace tavrel {

inline constexpr const char* BUNDLE_MODE_PROMPT = "Choose import mode:\nreplace\nadd\nmerge";

// { bundle_version: 1, button_size, categories: data as held }.
Json bundle_json(const Json& data, const std::string& button_size);
QByteArray bundle_bytes(const Json& data, const std::string& button_size);
IoResult write_bundle_file(const QString& path, const Json& data, const std::string& button_size);

// "clipboard_bundle_{stamp}.json" for the time the export started.
QString bundle_suggested_name(const QDateTime& now);

// A bundle file that passed the checks made before the mode is asked for.
struct ParsedBundle {
    Json root;  // the file's object; `categories` is an array
};

// The error: "Invalid bundle file", "Bundle does not contain categories" or the reader's.
using BundleParseResult = Result<ParsedBundle>;

// Reads a bundle's bytes: UTF-8 JSON, an object, with a `categories` array.
BundleParseResult parse_bundle_file(const QByteArray& bytes);
BundleParseResult read_bundle_file(const QString& path);

enum class BundleMode { Replace, Add, Merge };
// The prompt's answer trimmed and lower-cased; nothing for any answer but the three words.
std::optional<BundleMode> parse_bundle_mode(const QString& answer);

// First of base, "base (2)", "base (3)", ... that is not in names. names is not changed.
std::string dedupe_name(const std::set<std::string>& names, const std::string& base);

enum class BundleImportStatus {
    Imported,           // data and maybe button_size changed: save, rebuild tabs on the first tab
    ModeNotRecognized,  // nothing changed: "Import Cancelled" / "Import mode not recognized."
    Failed,             // nothing changed: "Import Bundle Error" / "Could not import bundle:\n{e}"
};

struct BundleImportOutcome {
    BundleImportStatus status = BundleImportStatus::Failed;
    QString error;  // for Failed
};

// Applies a parsed bundle with the prompt's answer. The bundle's categories are normalised
// first (so a broken bundle fails whatever the answer), then replaced, added or merged into
// data; the protected categories are ensured and a valid `button_size` is adopted. The
// archives and every other setting are not touched.
BundleImportOutcome import_bundle_into(const ParsedBundle& bundle, const QString& answer,
                                       Json& data, std::string& button_size);

}  // namespace tavrel
