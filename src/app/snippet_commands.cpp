// The snippet editor's openers and the snippet menu's operations.

#include "app/snippet_commands.h"

#include <QAction>
#include <QMenu>
#include <memory>

#include "actions/dialogs.h"
#include "app/exchange_commands.h"
#include "app/tavrel_app.h"
#include "model/display_text.h"
#include "model/operations.h"
#include "model/vocabulary.h"
#include "views/main_window.h"
#include "views/snippet_editor.h"

namespace tavrel {

namespace {

// What the editor shows for (cat_idx, snip_idx): the record's values, an empty form when there
// is no record there.
SnippetEdit values_at(const Json& data, int cat_idx, int snip_idx) {
    if (std::optional<SnippetEdit> values = snippet_edit_at(data, cat_idx, snip_idx))
        return *values;
    // The form keeps the indices it was asked for even without a record. A later save carries them
    // back to save_edit(), which looks the record up again and writes nothing if it is still
    // absent.
    SnippetEdit empty;
    empty.cat_idx = cat_idx;
    empty.snip_idx = snip_idx;
    return empty;
}

// The main window: owner of the editor, the menu and the questions.
QWidget* main_window(const TavrelApp& app) {
    return app.window();
}

}  // namespace

// The application is also the QObject parent and deletes this object, so the app_ reference needs
// no ownership of its own.
SnippetCommands::SnippetCommands(TavrelApp& app) : QObject(&app), app_(app) {
    setObjectName(QStringLiteral("snippet_commands"));
}

// ---- snippet editor ---------------------------------------------------------------------------

void SnippetCommands::open_editor(int cat_idx, int snip_idx, bool is_new) {
    // The main window leaves the top while the modal editor is up; the call at the end of this
    // method puts the setting back.
    app_.placement().apply_topmost(false);
    // The main window is the editor's parent and may destroy it while exec() is still running. A
    // QPointer turns null then, where a raw pointer would dangle and be deleted twice.
    QPointer<SnippetEditor> editor =
        new SnippetEditor(main_window(app_), app_.document().dark_mode(), is_new);
    editor_ = editor;
    const Json& data = app_.document().data();
    // The range is checked before data[cat_idx] is read, because callers may pass an index with no
    // category behind it. The cast keeps the comparison signed.
    if (cat_idx >= 0 && cat_idx < static_cast<int>(data.size()) &&
        category_name(data[cat_idx]) == CREDENTIALS_NAME)
        editor->set_text_masked(
            [this] { return app_.credentials().ensure_access(std::string(CREDENTIALS_NAME)); });
    editor->confirm_discard = [this, ed = editor.data()] {
        return app_.dialogs().ask_yes_no(ed, ed->windowTitle(), QStringLiteral("Discard changes?"));
    };
    editor->show_snippet(values_at(data, cat_idx, snip_idx));

    // Whether this editor saved anything: "Cancel" then keeps the placeholder it was opened on.
    auto saved_once = std::make_shared<bool>(false);
    // When save_edit() returns false the editor stays open with what the user typed, because
    // accept() is reached only after a successful save.
    connect(editor, &SnippetEditor::save_requested, this,
            [this, ed = editor.data(), saved_once](const SnippetEdit& edit, bool and_new) {
                if (!save_edit(*ed, edit))
                    return;
                *saved_once = true;
                if (!and_new) {
                    app_.set_status(QStringLiteral("Snippet saved"));
                    ed->accept();
                    return;
                }
                const std::optional<int> next =
                    app_.document().append_placeholder_snippet(edit.cat_idx);
                if (!next)
                    return;
                // The new placeholder is committed before the editor moves on to it, just as add()
                // does for the first one. A null QString leaves the status line alone, since
                // commit() sets the status only for a non-null string.
                app_.commit(QString(), TavrelApp::Redraw::Board, edit.cat_idx);
                ed->show_snippet(values_at(app_.document().data(), edit.cat_idx, *next));
                app_.set_status(QStringLiteral("Snippet saved. Ready for next."));
            });
    // The placeholder of a new snippet that was never saved goes away again.
    connect(editor, &SnippetEditor::cancelled, this,
            [this, ed = editor.data(), saved_once](const SnippetEdit& shown) {
                // discard_snippet() runs only if both earlier conditions hold. "Add" then "Cancel"
                // removes the placeholder; "Add", one save that moves on to a next snippet, then
                // "Cancel" leaves saved_once true, so the second placeholder stays. An existing
                // snippet is opened with is_new false and is never discarded here.
                if (ed->is_new() && !*saved_once &&
                    app_.document().discard_snippet(shown.cat_idx, shown.snip_idx))
                    app_.commit(QString(), TavrelApp::Redraw::Board, shown.cat_idx);
            });

    // Blocks in a nested event loop, so the save and cancel handlers above run before this
    // returns.
    editor->exec();
    delete editor.data();  // null when the main window took it down meanwhile
    app_.placement().apply_topmost();
}

bool SnippetCommands::save_edit(SnippetEditor& editor, const SnippetEdit& edit) {
    const Json& data = app_.document().data();
    // The record is looked up again because the editor may have been opened where there is none.
    // This check also makes the data[edit.cat_idx] access below valid.
    if (!snippet_edit_at(data, edit.cat_idx, edit.snip_idx))
        return false;
    const Json& category = data[edit.cat_idx];
    // While the category's texts are hidden, they are left out of the comparison; otherwise the
    // duplicate question would give away that a hidden text matches.
    const bool compare_texts = !app_.credentials().texts_hidden(category_name(category));
    if (find_possible_duplicate(category, edit.snip_idx, edited_label(edit.label), edit.text,
                                compare_texts) &&
        !app_.dialogs().ask_yes_no(
            &editor, QStringLiteral("Possible Duplicate"),
            QStringLiteral("A snippet with the same label or text already exists in "
                           "this category. Save anyway?")))
        return false;
    if (!app_.document().apply_snippet_edit(edit))
        return false;
    // The status stays unset here because the caller words it differently for a plain save and for
    // one that goes on to the next snippet.
    app_.commit(QString(), TavrelApp::Redraw::Board, edit.cat_idx);
    return true;
}

void SnippetCommands::add(int cat_idx) {
    std::optional<int> si = app_.document().append_placeholder_snippet(cat_idx);
    if (!si)
        return;
    // The placeholder is on disk before the editor opens; "Cancel" takes it out again.
    app_.commit(QString(), TavrelApp::Redraw::Board, cat_idx);
    // Passing true for is_new is what allows "Cancel" to discard the placeholder.
    open_editor(cat_idx, *si, true);
}

void SnippetCommands::edit(int cat_idx, int snip_idx) {
    // Must precede the access check, which indexes data[cat_idx] directly. It also avoids asking
    // for access to a snippet that does not exist.
    if (!snippet_at(app_.document().data(), cat_idx, snip_idx))
        return;
    if (!app_.credentials().ensure_access(category_name(app_.document().data()[cat_idx])))
        return;
    open_editor(cat_idx, snip_idx, false);
}

// ---- snippet menu -----------------------------------------------------------------------------

void SnippetCommands::show_menu(const PointerEvent& e, int cat_idx, int snip_idx) {
    const Json& data = app_.document().data();
    const Json* snippet = snippet_at(data, cat_idx, snip_idx);
    if (!snippet)
        return;
    const Json& cat = data[cat_idx];
    // Taken now: the entries act on what the user right-clicked.
    const std::string name = category_name(cat);
    // Name, text and mode are held as copies, so the entries capturing them do not depend on
    // references into the document. Entries that change the data capture the indices instead and
    // act on whatever is at that position when clicked.
    const std::string text = snippet_text(*snippet);
    const std::string mode = get_snippet_effective_mode(cat, *snippet);
    const bool favorite = snippet_favorite(*snippet);

    // A menu that has closed deleted itself and left menu_ null, so this concerns one still alive.
    // deleteLater() waits for the event loop, in case that menu is still handling an event.
    if (menu_)
        menu_->deleteLater();
    auto* menu = new QMenu(main_window(app_));
    menu->setObjectName(QStringLiteral("snippet_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu_ = menu;

    TavrelApp* app = &app_;
    // The menu is the context object of each connection, so the handlers are disconnected when it
    // is destroyed.
    auto add = [menu](const QString& label, auto&& fn) {
        QAction* a = menu->addAction(label);
        QObject::connect(a, &QAction::triggered, menu, std::forward<decltype(fn)>(fn));
    };
    add(QStringLiteral("Edit"), [this, cat_idx, snip_idx] { edit(cat_idx, snip_idx); });
    add(QStringLiteral("Duplicate"), [this, cat_idx, snip_idx] { duplicate(cat_idx, snip_idx); });
    // Access is checked on the click, not when the menu opens, since the lock can change in
    // between. For the credentials category the copy is marked secret and goes through the gate,
    // which clears it later.
    add(QStringLiteral("Copy to Clipboard"), [app, name, text] {
        if (app->credentials().ensure_access(name))
            app->copy_to_clipboard(text, is_credentials_category(name));
    });
    add(mode == ACTION_COPYONLY ? QStringLiteral("Paste Now") : QStringLiteral("Run Snippet"),
        [app, name, mode, text] { app->run_snippet_action(name, mode, text); });
    if (is_credentials_category(name)) {
        add(QStringLiteral("Reveal for 5 Seconds"), [app, name, text] {
            if (app->credentials().ensure_access(name))
                app->credentials().reveal(text);
        });
    }
    add(QStringLiteral("Export This Snippet"), [app, cat_idx, snip_idx] {
        app->exchange_commands().export_one_snippet(cat_idx, snip_idx);
    });
    menu->addSeparator();
    add(favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"),
        [this, cat_idx, snip_idx] { toggle_favorite(cat_idx, snip_idx); });
    menu->addSeparator();
    // With a single category there is no destination, so the submenu and its separator are left
    // out.
    if (data.size() > 1) {
        QMenu* move = menu->addMenu(QStringLiteral("Move To Category"));
        for (int di = 0; di < static_cast<int>(data.size()); ++di) {
            if (di == cat_idx)
                continue;  // by index: a namesake elsewhere is still offered
            // The name as its tab shows it: literal, one line, shortened when long.
            QAction* a = move->addAction(menu_text(category_name(data[di])));
            // di is captured by value, so each entry keeps its own destination. With three
            // categories and cat_idx 1, the entries carry 0 and 2: real category indices, not
            // positions in the submenu.
            connect(a, &QAction::triggered, menu, [this, app, name, cat_idx, snip_idx, di] {
                // Guarded by the category the snippet leaves.
                if (app->credentials().ensure_access(name))
                    move_to_category(cat_idx, snip_idx, di);
            });
        }
        menu->addSeparator();
    }
    add(QStringLiteral("Archive"), [this, cat_idx, snip_idx] { archive(cat_idx, snip_idx); });

    // Not exec(): the menu grabs the input while it is up, and tests can reach its entries.
    menu->popup(e.global);
}

// ---- snippet operations -----------------------------------------------------------------------

void SnippetCommands::duplicate(int cat_idx, int snip_idx) {
    // A refusal by the document ends the operation without a commit, so nothing is saved, redrawn
    // or reported. The operations below follow the same pattern.
    if (!app_.document().duplicate_snippet(cat_idx, snip_idx))
        return;
    app_.commit(QStringLiteral("Snippet duplicated"), TavrelApp::Redraw::Board, cat_idx);
}

void SnippetCommands::toggle_favorite(int cat_idx, int snip_idx) {
    if (!app_.document().toggle_favorite_snippet(cat_idx, snip_idx))
        return;
    app_.commit(QStringLiteral("Favorite updated"), TavrelApp::Redraw::Board, cat_idx);
}

void SnippetCommands::archive(int cat_idx, int snip_idx) {
    if (!app_.document().archive_snippet(cat_idx, snip_idx))
        return;
    app_.commit(QStringLiteral("Snippet archived"), TavrelApp::Redraw::Board, cat_idx);
}

void SnippetCommands::move_to_category(int cat_idx, int snip_idx, int dest_idx) {
    if (!app_.document().move_snippet_to_category(cat_idx, snip_idx, dest_idx))
        return;
    // The redraw is given the destination, not the category the snippet left, unlike the other
    // operations here.
    app_.commit(QStringLiteral("Snippet moved"), TavrelApp::Redraw::Board, dest_idx);
}

void SnippetCommands::archive_last(int cat_idx) {
    // Checked before the question, so the user is not asked about an empty category.
    if (!category_has_snippets(app_.document().data(), cat_idx))
        return;
    if (!app_.dialogs().ask_yes_no(main_window(app_), QStringLiteral("Archive Snippet"),
                                   QStringLiteral("Archive the last snippet?")))
        return;
    // The last snippet is determined only now, after the answer, and the result is checked again
    // because the document can still refuse.
    if (!app_.document().archive_last_snippet(cat_idx))
        return;
    app_.commit(QStringLiteral("Last snippet archived"), TavrelApp::Redraw::Board, cat_idx);
}

}  // namespace tavrel
