/*
 * Moves categories, snippets and whole bundles between the document and JSON files. An export
 * passes the credentials check first, then the save dialog, then the write, whose result lands on
 * the status line. An import goes the other way: open dialog, read, change the document, then
 * commit() to redraw. Cancelling a file dialog ends the operation silently with the document
 * unchanged. Document, dialogs and credentials are all reached through the application object,
 * which must therefore outlive this one.
 */
#include "app/exchange_commands.h"

#include <QDir>

#include "actions/dialogs.h"
#include "app/tavrel_app.h"
#include "exchange/bundle.h"
#include "exchange/exchange_files.h"
#include "model/operations.h"
#include "views/main_window.h"

namespace tavrel {

namespace {

// An import failure names the file it read, as well as what is wrong in it.
QString import_error_text(const QString& what, const QString& path, const QString& why) {
    // All three texts go into one arg() call, so a path that contains "%1" is shown as it is and
    // not filled in again.
    return QStringLiteral("Could not import %1:\n%2\n\nFile: %3")
        .arg(what, why, QDir::toNativeSeparators(path));
}

}  // namespace

namespace {

const FileFilter JSON_FILTER{QStringLiteral("JSON"), QStringLiteral("*.json")};
const QString JSON_SUFFIX = QStringLiteral("json");

}  // namespace

// As a QObject child of app, this object is deleted with it at the latest. The clock is passed in
// and read only by export_bundle(), for the time in the suggested file name.
ExchangeCommands::ExchangeCommands(TavrelApp& app, Clock clock)
    : QObject(&app), app_(app), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("exchange_commands"));
}

QWidget* ExchangeCommands::window() const {
    return app_.window();
}

// An export the user believes made but that never reached the disk is worse than an error.
void ExchangeCommands::report_export(const IoResult& written, const QString& success) {
    // Both outcomes stay on the status line; unlike a failed import, a failed export opens no
    // dialog.
    if (written)
        app_.set_status(success);
    else
        app_.set_status(QStringLiteral("Export failed: %1").arg(written.error));
}

// Steps shared by both snippet exports, once the guard has let them through.
void ExchangeCommands::export_snippet_file(const Json& snippet) {
    std::optional<QString> target = app_.dialogs().save_file(
        window(), snippet_file_suggested_name(snippet), JSON_FILTER, JSON_SUFFIX);
    if (!target)
        return;
    report_export(write_snippet_file(*target, snippet), QStringLiteral("Snippet exported"));
}

void ExchangeCommands::export_current_category() {
    const Json* current = app_.get_current_category();
    if (!current)
        return;
    // A copy, so the name checked, the file name suggested and the record written all come from
    // one state of the category, even if the document changes while a prompt is open.
    const Json category = *current;
    // Asked before the save dialog, so a refusal ends the export before the user has picked a
    // file.
    if (!app_.credentials().ensure_access(category_name(category)))
        return;
    std::optional<QString> target = app_.dialogs().save_file(
        window(), category_file_suggested_name(category), JSON_FILTER, JSON_SUFFIX);
    if (!target)
        return;
    report_export(write_category_file(*target, category), QStringLiteral("Category exported"));
}

void ExchangeCommands::import_category() {
    std::optional<QString> chosen = app_.dialogs().open_file(window(), JSON_FILTER);
    if (!chosen)
        return;
    ImportResult imported = read_category_file(*chosen);
    // The document is touched only after a successful read, so a broken file leaves the categories
    // as they were.
    if (!imported) {
        app_.dialogs().error(
            window(), QStringLiteral("Import Error"),
            import_error_text(QStringLiteral("category"), *chosen, imported.error));
        return;
    }
    app_.document().append_category(std::move(imported.value));
    // The new category is the last one, so its index is taken from the size after appending: three
    // categories before make the size 4 and the index 3.
    app_.commit(QStringLiteral("Category imported"), TavrelApp::Redraw::Tabs,
                static_cast<int>(app_.document().data().size()) - 1);
}

// Checks the tab index against the list before using it: with three categories, 0 to 2 pass, while
// -1 or 3 gives three empty fields. The result holds a copy of the record, so it stays valid if
// the list changes later.
ExchangeCommands::SelectedSnippet ExchangeCommands::selected_snippet() const {
    const int ci = app_.get_current_tab_index();
    if (ci < 0 || ci >= static_cast<int>(app_.document().data().size()))
        return {};
    const Json& category = app_.document().data()[ci];
    // While the category's texts are hidden the search looks at labels only, so a match cannot
    // rest on text the user is not shown.
    const SearchScope scope = app_.credentials().texts_hidden(category_name(category))
                                  ? SearchScope::LabelOnly
                                  : SearchScope::LabelAndText;
    std::optional<int> si = first_visible_snippet(category, app_.search_text(), scope);
    if (!si)
        return {ci, std::nullopt, std::nullopt};
    return {ci, si, category_snippets(category)[static_cast<size_t>(*si)]};
}

void ExchangeCommands::export_selected_snippet() {
    SelectedSnippet selected = selected_snippet();
    // The record is set only together with both indexes. This one test therefore covers a missing
    // tab as well as a search without matches, and makes the use of *cat_idx below valid.
    if (!selected.snippet) {
        app_.dialogs().info(window(), QStringLiteral("No Snippet"),
                            QStringLiteral("No visible snippet is available to export."));
        return;
    }
    if (!app_.credentials().ensure_access(category_name(app_.document().data()[*selected.cat_idx])))
        return;
    export_snippet_file(*selected.snippet);
}

// Indexes outside the lists end the call without a message. Both are storage positions, the
// category's first, since the snippet's can only be checked within its category.
void ExchangeCommands::export_one_snippet(int cat_idx, int snip_idx) {
    if (cat_idx < 0 || cat_idx >= static_cast<int>(app_.document().data().size()))
        return;
    const Json& snippets = category_snippets(app_.document().data()[cat_idx]);
    if (snip_idx < 0 || snip_idx >= static_cast<int>(snippets.size()))
        return;
    // Copied before the access prompt, because snippets refers into the document's own list; that
    // reference is not used again once the prompt has run.
    const Json snippet = snippets[static_cast<size_t>(snip_idx)];
    if (!app_.credentials().ensure_access(category_name(app_.document().data()[cat_idx])))
        return;
    export_snippet_file(snippet);
}

void ExchangeCommands::import_snippet_to_current_category() {
    // The target is settled before the file dialog opens, so without a valid tab the user is not
    // asked for a file.
    const int ci = app_.get_current_tab_index();
    if (ci < 0 || ci >= static_cast<int>(app_.document().data().size()))
        return;
    std::optional<QString> chosen = app_.dialogs().open_file(window(), JSON_FILTER);
    if (!chosen)
        return;
    ImportResult imported = read_snippet_file(*chosen);
    if (!imported) {
        app_.dialogs().error(window(), QStringLiteral("Import Error"),
                             import_error_text(QStringLiteral("snippet"), *chosen, imported.error));
        return;
    }
    app_.document().append_snippet(ci, std::move(imported.value));
    app_.commit(QStringLiteral("Snippet imported"), TavrelApp::Redraw::Board, ci);
}

void ExchangeCommands::export_bundle() {
    // One check for the whole configuration replaces the check by category name, because the
    // bundle is built from the full category list.
    if (!app_.credentials().ensure_whole_config_access(holds_credentials(app_.document().data())))
        return;
    // The bundle and its time stamp are those of the moment the export starts.
    const QByteArray bytes = bundle_bytes(app_.document().data(), app_.document().button_size());
    const QDateTime started = clock_();
    std::optional<QString> target = app_.dialogs().save_file(
        window(), bundle_suggested_name(started), JSON_FILTER, JSON_SUFFIX);
    if (!target)
        return;
    report_export(write_file_atomic(*target, bytes), QStringLiteral("Bundle exported"));
}

void ExchangeCommands::import_bundle() {
    std::optional<QString> chosen = app_.dialogs().open_file(window(), JSON_FILTER);
    if (!chosen)
        return;
    // Parsed before the mode question, so a broken file is reported at once instead of after the
    // user has chosen how to import it.
    BundleParseResult parsed = read_bundle_file(*chosen);
    if (!parsed) {
        app_.dialogs().error(window(), QStringLiteral("Import Bundle Error"),
                             import_error_text(QStringLiteral("bundle"), *chosen, parsed.error));
        return;
    }
    // Unlike the name prompts, this one leaves always-on-top alone.
    std::optional<QString> answer =
        app_.dialogs().ask_text(window(), QStringLiteral("Import Bundle"),
                                QString::fromUtf8(BUNDLE_MODE_PROMPT), QString(), false);
    if (!answer)
        return;
    // The first lambda works directly on the categories and button size it is handed; the second
    // tells import_with() that only Imported counts as success. The commit below follows for that
    // status alone.
    BundleImportOutcome outcome = app_.document().import_with(
        [&](Json& categories, std::string& size) {
            return import_bundle_into(parsed.value, *answer, categories, size);
        },
        [](const BundleImportOutcome& o) { return o.status == BundleImportStatus::Imported; });
    switch (outcome.status) {
        case BundleImportStatus::Imported:
            app_.commit(QStringLiteral("Bundle imported"), TavrelApp::Redraw::Tabs, 0);
            break;
        case BundleImportStatus::ModeNotRecognized:
            app_.dialogs().info(window(), QStringLiteral("Import Cancelled"),
                                QStringLiteral("Import mode not recognized."));
            break;
        // The file parsed but could not be brought in, so the reason comes from the outcome and
        // not from the parse result.
        case BundleImportStatus::Failed:
            app_.dialogs().error(
                window(), QStringLiteral("Import Bundle Error"),
                import_error_text(QStringLiteral("bundle"), *chosen, outcome.error));
            break;
    }
}

}  // namespace tavrel
