// The snippet editor's openers and the snippet menu's operations.

#include <QAction>
#include <QMenu>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "editing/snippet_editor.h"
#include "model/display_text.h"
#include "model/operations.h"
#include "model/vocabulary.h"

namespace tavrel {

// ---- snippet editor ---------------------------------------------------------------------------

void TavrelApp::open_snippet_editor(int cat_idx, int snip_idx, bool is_new) {
    // Both apply_topmost calls must enclose exec, which returns only once the dialog has closed;
    // the main window must not cover the editor meanwhile.
    apply_topmost(false);
    // exec runs its own event loop, in which the parent window can be destroyed together with the
    // dialog. The QPointer then turns null and the delete below does nothing.
    QPointer<SnippetEditor> editor = new SnippetEditor(*this, cat_idx, snip_idx, is_new);
    snippet_editor_ = editor;
    editor->exec();
    delete editor.data();  // null when the main window took it down meanwhile
    apply_topmost();
}

void TavrelApp::add_snippet(int cat_idx) {
    // The result is the placeholder's index in the category; without one no editor opens.
    std::optional<int> si = doc_->append_placeholder_snippet(cat_idx);
    if (!si)
        return;
    // The placeholder is on disk before the editor opens; "Cancel" takes it out again.
    commit(QString(), Redraw::Board, cat_idx);
    // Passing true marks the record as a placeholder, which lets the editor discard it on Cancel
    // and enables Save + New.
    open_snippet_editor(cat_idx, *si, true);
}

void TavrelApp::edit_snippet(int cat_idx, int snip_idx) {
    // This check must come first, as the next line indexes the category list directly.
    if (!snippet_at(doc_->data(), cat_idx, snip_idx))
        return;
    if (!ensure_credentials_access(category_name(doc_->data()[cat_idx])))
        return;
    open_snippet_editor(cat_idx, snip_idx, false);
}

// ---- snippet menu -----------------------------------------------------------------------------

void TavrelApp::show_snippet_menu(const PointerEvent& e, int cat_idx, int snip_idx) {
    // Points into the document, so the menu's entries must not capture it: the list can change
    // before one is chosen. They capture copies of the texts, or the two indexes.
    const Json* snippet = snippet_at(doc_->data(), cat_idx, snip_idx);
    if (!snippet)
        return;
    const Json& cat = doc_->data()[cat_idx];
    // Taken now: the entries act on what the user right-clicked.
    const std::string name = category_name(cat);
    const std::string text = snippet_text(*snippet);
    // The mode is worked out from category and snippet together, so a later change of the
    // category's default does not alter an open menu.
    const std::string mode = get_snippet_effective_mode(cat, *snippet);
    const bool favorite = snippet_favorite(*snippet);

    // The old menu is deleted by the event loop later, not at once, so one that is still handling
    // an event is not pulled away under it.
    if (snippet_menu_)
        snippet_menu_->deleteLater();
    auto* menu = new QMenu(ui_.root);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    snippet_menu_ = menu;

    // The menu is the context object of these connections, so they end with it and no entry can
    // fire after it is gone.
    auto add = [menu](const QString& label, auto&& fn) {
        QAction* a = menu->addAction(label);
        QObject::connect(a, &QAction::triggered, menu, std::forward<decltype(fn)>(fn));
    };
    add(QStringLiteral("Edit"), [this, cat_idx, snip_idx] { edit_snippet(cat_idx, snip_idx); });
    add(QStringLiteral("Duplicate"),
        [this, cat_idx, snip_idx] { duplicate_snippet(cat_idx, snip_idx); });
    // Access is asked for when the entry is chosen, not when the menu opens, so opening it on a
    // credentials snippet brings no prompt.
    add(QStringLiteral("Copy to Clipboard"), [this, name, text] {
        if (ensure_credentials_access(name))
            copy_to_clipboard(text, is_credentials_category(name));
    });
    // The label alone depends on the mode; both wordings lead to the same call, which receives the
    // mode.
    add(mode == ACTION_COPYONLY ? QStringLiteral("Paste Now") : QStringLiteral("Run Snippet"),
        [this, name, mode, text] { run_snippet_action(name, mode, text); });
    if (is_credentials_category(name)) {
        add(QStringLiteral("Reveal for 5 Seconds"), [this, name, text] {
            if (ensure_credentials_access(name))
                reveal_credentials_temporarily(text);
        });
    }
    add(QStringLiteral("Export This Snippet"),
        [this, cat_idx, snip_idx] { export_one_snippet(cat_idx, snip_idx); });
    menu->addSeparator();
    add(favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"),
        [this, cat_idx, snip_idx] { toggle_favorite_snippet(cat_idx, snip_idx); });
    menu->addSeparator();
    // With a single category there is no destination, so the submenu and its separator are left
    // out. With three categories and cat_idx 1, the loop offers 0 and 2.
    if (doc_->data().size() > 1) {
        QMenu* move = menu->addMenu(QStringLiteral("Move To Category"));
        for (int di = 0; di < static_cast<int>(doc_->data().size()); ++di) {
            if (di == cat_idx)
                continue;  // by index: a namesake elsewhere is still offered
            // The name as its tab shows it: literal, one line, shortened when long.
            QAction* a = move->addAction(menu_text(category_name(doc_->data()[di])));
            // di is captured by value, giving each entry its own destination; a reference would
            // outlive the loop variable.
            connect(a, &QAction::triggered, menu, [this, name, cat_idx, snip_idx, di] {
                // Guarded by the category the snippet leaves.
                if (ensure_credentials_access(name))
                    move_snippet_to_category(cat_idx, snip_idx, di);
            });
        }
        menu->addSeparator();
    }
    add(QStringLiteral("Archive"),
        [this, cat_idx, snip_idx] { archive_snippet(cat_idx, snip_idx); });

    // Not exec(): the menu grabs the input while it is up, and tests can reach its entries.
    menu->popup(e.global);
}

// ---- snippet operations -----------------------------------------------------------------------

void TavrelApp::duplicate_snippet(int cat_idx, int snip_idx) {
    // The document reports whether it changed anything; on false nothing is saved and the status
    // line keeps its text. The operations below follow the same pattern.
    if (!doc_->duplicate_snippet(cat_idx, snip_idx))
        return;
    commit(QStringLiteral("Snippet duplicated"), Redraw::Board, cat_idx);
}

void TavrelApp::toggle_favorite_snippet(int cat_idx, int snip_idx) {
    if (!doc_->toggle_favorite_snippet(cat_idx, snip_idx))
        return;
    commit(QStringLiteral("Favorite updated"), Redraw::Board, cat_idx);
}

void TavrelApp::archive_snippet(int cat_idx, int snip_idx) {
    if (!doc_->archive_snippet(cat_idx, snip_idx))
        return;
    commit(QStringLiteral("Snippet archived"), Redraw::Board, cat_idx);
}

void TavrelApp::move_snippet_to_category(int cat_idx, int snip_idx, int dest_idx) {
    if (!doc_->move_snippet_to_category(cat_idx, snip_idx, dest_idx))
        return;
    // The destination index is passed here, unlike in the other operations, so the redraw follows
    // the snippet to its new category.
    commit(QStringLiteral("Snippet moved"), Redraw::Board, dest_idx);
}

void TavrelApp::remove_snippet(int cat_idx) {
    // An empty or missing category is ruled out before the question appears. Despite the method's
    // name, the snippet goes to the archive and is not deleted.
    if (!category_has_snippets(doc_->data(), cat_idx))
        return;
    if (!dialogs().ask_yes_no(ui_.root, QStringLiteral("Archive Snippet"),
                              QStringLiteral("Archive the last snippet?")))
        return;
    if (!doc_->archive_last_snippet(cat_idx))
        return;
    commit(QStringLiteral("Last snippet archived"), Redraw::Board, cat_idx);
}

}  // namespace tavrel
