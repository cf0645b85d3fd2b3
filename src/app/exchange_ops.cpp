// Exporting and importing category, snippet and bundle files.

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "exchange/bundle.h"
#include "exchange/exchange_files.h"

namespace tavrel {

namespace {

// The filter serves open and save dialogs alike; the suffix is passed only where a file is saved.
const FileFilter JSON_FILTER{QStringLiteral("JSON"), QStringLiteral("*.json")};
const QString JSON_SUFFIX = QStringLiteral("json");

// A failed export write leaves the status line saying so: an export the user believes made
// but that never reached the disk is worse than an error.
void report_export(TavrelApp& app, const IoResult& written, const QString& success) {
    // The write result tests true on success; otherwise its error text becomes part of the
    // message, so the user sees why no file was made.
    if (written)
        app.set_status(success);
    else
        app.set_status(QStringLiteral("Export failed: %1").arg(written.error));
}

// Steps shared by both snippet exports, once the guard has let them through.
void export_snippet_file(TavrelApp& app, const Json& snippet) {
    // Does no access check of its own: a new caller has to pass the credentials check for the
    // snippet's category first. An empty target means the dialog was cancelled, and then nothing
    // is written or reported.
    std::optional<QString> target = app.dialogs().save_file(
        app.ui().root, snippet_file_suggested_name(snippet), JSON_FILTER, JSON_SUFFIX);
    if (!target)
        return;
    report_export(app, write_snippet_file(*target, snippet), QStringLiteral("Snippet exported"));
}

}  // namespace

// Works in a fixed order: copy the record, check access, ask for the file, write. Without a
// current category it returns before any prompt appears.
void TavrelApp::export_current_category() {
    const Json* current = get_current_category();
    if (!current)
        return;
    // current points at a record the document owns, so it is copied before the prompts; what gets
    // written is the category as it was when the export began.
    const Json category = *current;
    if (!ensure_credentials_access(category_name(category)))
        return;
    std::optional<QString> target = dialogs().save_file(
        ui_.root, category_file_suggested_name(category), JSON_FILTER, JSON_SUFFIX);
    if (!target)
        return;
    report_export(*this, write_category_file(*target, category),
                  QStringLiteral("Category exported"));
}

void TavrelApp::import_category() {
    std::optional<QString> chosen = dialogs().open_file(ui_.root, JSON_FILTER);
    if (!chosen)
        return;
    ImportResult imported = read_category_file(*chosen);
    // Returning here keeps a failed read away from the document: nothing is appended and nothing
    // is committed.
    if (!imported.ok) {
        dialogs().error(ui_.root, QStringLiteral("Import Error"),
                        QStringLiteral("Could not import category:\n%1").arg(imported.error));
        return;
    }
    // The imported record is moved into the document and must not be read afterwards. The index
    // that comes back is handed to commit(), which saves working out the position here.
    const int added = doc_->append_category(std::move(imported.value));
    commit(QStringLiteral("Category imported"), Redraw::Tabs, added);
}

// Finds the first snippet that matches the current search text in the current tab. An invalid tab
// gives three empty fields, a search without matches gives only the category index, and a match
// fills all three, so callers can decide by the record alone.
TavrelApp::SelectedSnippet TavrelApp::get_selected_snippet_from_current_tab() {
    const int ci = get_current_tab_index();
    if (ci < 0 || ci >= static_cast<int>(doc_->data().size()))
        return {};
    // The scope follows what the user may see: hidden texts are left out of the search, so a
    // snippet cannot be picked for words in a text that is not displayed.
    const SearchScope scope = credentials_texts_hidden(category_name(doc_->data()[ci]))
                                  ? SearchScope::LabelOnly
                                  : SearchScope::LabelAndText;
    std::optional<int> si = first_visible_snippet(doc_->data()[ci], search_text_, scope);
    if (!si)
        return {ci, std::nullopt, std::nullopt};
    return {ci, si, category_snippets(doc_->data()[ci])[static_cast<size_t>(*si)]};
}

void TavrelApp::export_selected_snippet() {
    SelectedSnippet selected = get_selected_snippet_from_current_tab();
    if (!selected.snippet) {
        dialogs().info(ui_.root, QStringLiteral("No Snippet"),
                       QStringLiteral("No visible snippet is available to export."));
        return;
    }
    // Safe to dereference cat_idx here, as a result with a record has its category index too. The
    // check comes after the "No Snippet" message, so access is not asked for when there is nothing
    // to export.
    if (!ensure_credentials_access(category_name(doc_->data()[*selected.cat_idx])))
        return;
    export_snippet_file(*this, *selected.snippet);
}

// Checks the category index first, because the snippet index is measured against that category's
// own list. In a category with two snippets, 0 and 1 pass and 2 returns silently; an empty one
// lets none through.
void TavrelApp::export_one_snippet(int cat_idx, int snip_idx) {
    if (cat_idx < 0 || cat_idx >= static_cast<int>(doc_->data().size()))
        return;
    const Json& snippets = category_snippets(doc_->data()[cat_idx]);
    if (snip_idx < 0 || snip_idx >= static_cast<int>(snippets.size()))
        return;
    // Taken as a copy while the reference into the document is known to be good; the prompts that
    // follow then cannot affect the record to be written.
    const Json snippet = snippets[static_cast<size_t>(snip_idx)];
    if (!ensure_credentials_access(category_name(doc_->data()[cat_idx])))
        return;
    export_snippet_file(*this, snippet);
}

// Resolves the receiving category before asking for a file. The same index then serves both the
// append and the redraw, which is limited to the board because the tabs stay the same.
void TavrelApp::import_snippet_to_current_category() {
    const int ci = get_current_tab_index();
    if (ci < 0 || ci >= static_cast<int>(doc_->data().size()))
        return;
    std::optional<QString> chosen = dialogs().open_file(ui_.root, JSON_FILTER);
    if (!chosen)
        return;
    ImportResult imported = read_snippet_file(*chosen);
    if (!imported.ok) {
        dialogs().error(ui_.root, QStringLiteral("Import Error"),
                        QStringLiteral("Could not import snippet:\n%1").arg(imported.error));
        return;
    }
    doc_->append_snippet(ci, std::move(imported.value));
    commit(QStringLiteral("Snippet imported"), Redraw::Board, ci);
}

void TavrelApp::export_bundle() {
    if (!ensure_whole_config_access(false))
        return;
    // The bundle and its time stamp are those of the moment the export starts.
    const QByteArray bytes = bundle_bytes(doc_->data(), doc_->button_size());
    const QDateTime started = ctx.clock();
    std::optional<QString> target =
        dialogs().save_file(ui_.root, bundle_suggested_name(started), JSON_FILTER, JSON_SUFFIX);
    if (!target)
        return;
    report_export(*this, write_file_atomic(*target, bytes), QStringLiteral("Bundle exported"));
}

// Asks two questions, the file and then the mode, and changes the document only once both are
// answered and the file has parsed. Cancelling either one leaves everything as it was.
void TavrelApp::import_bundle() {
    std::optional<QString> chosen = dialogs().open_file(ui_.root, JSON_FILTER);
    if (!chosen)
        return;
    BundleParseResult parsed = read_bundle_file(*chosen);
    if (!parsed) {
        dialogs().error(ui_.root, QStringLiteral("Import Bundle Error"),
                        QStringLiteral("Could not import bundle:\n%1").arg(parsed.error));
        return;
    }
    // Unlike the name prompts, this one leaves always-on-top alone.
    std::optional<QString> answer =
        dialogs().ask_text(ui_.root, QStringLiteral("Import Bundle"),
                           QString::fromUtf8(BUNDLE_MODE_PROMPT), QString(), false);
    if (!answer)
        return;
    // The typed answer goes to import_bundle_into() unchecked by this method; a text it cannot
    // match comes back as ModeNotRecognized. The predicate marks only Imported as success.
    BundleImportOutcome outcome = doc_->import_with(
        [&](Json& categories, std::string& size) {
            return import_bundle_into(parsed.value, *answer, categories, size);
        },
        [](const BundleImportOutcome& o) { return o.status == BundleImportStatus::Imported; });
    // Only an import that went through is committed, with index 0 rather than one remembered from
    // before, since the list may have changed. The other two statuses just tell the user.
    switch (outcome.status) {
        case BundleImportStatus::Imported:
            commit(QStringLiteral("Bundle imported"), Redraw::Tabs, 0);
            break;
        case BundleImportStatus::ModeNotRecognized:
            dialogs().info(ui_.root, QStringLiteral("Import Cancelled"),
                           QStringLiteral("Import mode not recognized."));
            break;
        case BundleImportStatus::Failed:
            dialogs().error(ui_.root, QStringLiteral("Import Bundle Error"),
                            QStringLiteral("Could not import bundle:\n%1").arg(outcome.error));
            break;
    }
}

}  // namespace tavrel
