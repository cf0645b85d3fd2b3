#pragma once
// The operations on one snippet: the snippet editor's openers and the save/cancel steps behind
// it, the snippet menu and its entries, and the board's "Archive" button. Each asks the model
// to change the data, then ends in the application's commit().

#include <QObject>
#include <QPointer>

class QMenu;

namespace tavrel {

class SnippetEditor;
class TavrelApp;
struct PointerEvent;
struct SnippetEdit;

class SnippetCommands final : public QObject {
    Q_OBJECT
  public:
    explicit SnippetCommands(TavrelApp& app);

    // Board "Add": a placeholder is saved, then the editor opens on it.
    void add(int cat_idx);
    // Double-click and "Edit": the editor on an existing snippet, behind the credentials lock.
    void edit(int cat_idx, int snip_idx);
    // Opens the modal editor and returns once it has closed.
    void open_editor(int cat_idx, int snip_idx, bool is_new);
    // The right-click menu of a snippet, popped up without blocking at the pointer.
    void show_menu(const PointerEvent& e, int cat_idx, int snip_idx);

    void duplicate(int cat_idx, int snip_idx);
    void toggle_favorite(int cat_idx, int snip_idx);
    void archive(int cat_idx, int snip_idx);
    void move_to_category(int cat_idx, int snip_idx, int dest_idx);
    // Board "Archive": asks, then archives the category's last snippet in storage order.
    void archive_last(int cat_idx);

    // The open editor and the last snippet menu, if any.
    QPointer<SnippetEditor> editor() const { return editor_; }
    QPointer<QMenu> menu() const { return menu_; }

  private:
    // The editor's save step: the duplicate question, then the edit into the data. False when
    // nothing was written (no such snippet, or the user declined).
    bool save_edit(SnippetEditor& editor, const SnippetEdit& edit);

    TavrelApp& app_;
    QPointer<SnippetEditor> editor_;
    QPointer<QMenu> menu_;
};

}  // namespace tavrel
