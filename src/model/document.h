#pragma once
// The stored state of the program (categories, both archives, the settings and the window's
// place) behind one object: read through const accessors, changed only through its operations.
// Every change that took effect is announced by changed(kind): Data for anything worth a dated
// copy, View when only the window's place or the shown tab moved. A change that leaves the
// state as it was announces nothing.

#include <QObject>
#include <optional>
#include <string>

#include "model/app_state.h"
#include "model/operations.h"
#include "model/settings.h"

namespace tavrel {

class Document : public QObject {
    Q_OBJECT
  public:
    explicit Document(QObject* parent = nullptr);

    // ---- reading ---------------------------------------------------------------------------
    const AppState& state() const { return state_; }
    const Json& data() const { return state_.data; }
    const Json& archived_categories() const { return state_.archived_categories; }
    const Json& archived_snippets() const { return state_.archived_snippets; }
    // The category at index, or null.
    const Json* category(int index) const;
    int category_count() const { return static_cast<int>(state_.data.size()); }

    bool dark_mode() const { return state_.dark_mode; }
    bool always_on_top() const { return state_.always_on_top; }
    bool lock_window_size() const { return state_.lock_window_size; }
    const Json& pin_corner() const { return state_.pin_corner; }
    int window_width() const { return state_.window_width; }
    int window_height() const { return state_.window_height; }
    int window_x() const { return state_.window_x; }
    int window_y() const { return state_.window_y; }
    int selected_tab_index() const { return state_.selected_tab_index; }
    const std::string& credentials_pin() const { return state_.credentials_pin; }
    const std::string& button_size() const { return state_.button_size; }
    bool start_minimized() const { return state_.start_minimized; }
    bool unlock_credentials_on_start() const { return state_.unlock_credentials_on_start; }
    // The summon key in effect (the default when none is stored); empty when it is off.
    std::string palette_hotkey() const;

    // ---- settings --------------------------------------------------------------------------
    void set_dark_mode(bool on);
    void set_always_on_top(bool on);
    void set_lock_window_size(bool on);
    void set_pin_corner(Json corner);
    void set_credentials_pin(std::string pin);
    void set_button_size(std::string size);
    void set_start_minimized(bool on);
    void set_unlock_credentials_on_start(bool on);
    void set_palette_hotkey(std::string key);
    // The window's place and size in device pixels, and the shown tab: view only.
    void set_window_geometry(int width, int height, int x, int y);
    void set_selected_tab_index(int index);

    // ---- the whole state -------------------------------------------------------------------
    // Lets fill rewrite the state in place (a load, a restore, a switch of storage location):
    // one Data change. Returns what fill returned.
    template <class Fill>
    auto replace(Fill&& fill) {
        Batch batch(*this);
        note(ChangeKind::Data);
        return fill(state_);
    }

    // An import that merges into or replaces the categories and may set the button size (a
    // bundle): merge(data, button_size) returns its outcome, and a Data change is announced
    // when outcome_changed(outcome) says it took effect.
    template <class Merge, class Changed>
    auto import_with(Merge&& merge, Changed&& outcome_changed) {
        auto outcome = merge(state_.data, state_.button_size);
        if (outcome_changed(outcome))
            note(ChangeKind::Data);
        return outcome;
    }

    // ---- categories ------------------------------------------------------------------------
    std::optional<int> add_category(const std::string& answer);
    std::optional<int> duplicate_category(int cat_idx);
    bool rename_category(int cat_idx, const std::string& answer);
    std::optional<int> archive_category(int cat_idx);
    std::optional<int> reorder_category(int from_idx, int to_idx);
    // A category read from an exchange file, appended as the last one. Returns its index.
    int append_category(Json category);
    // The category's mode ("autopaste", "copy") or sort mode; false when it had it already.
    bool set_category_mode(int cat_idx, const std::string& mode);
    bool set_category_sort_mode(int cat_idx, const std::string& sort_mode);
    bool switch_to_manual_sort(int cat_idx);

    // ---- snippets --------------------------------------------------------------------------
    std::optional<int> duplicate_snippet(int cat_idx, int snip_idx);
    std::optional<bool> toggle_favorite_snippet(int cat_idx, int snip_idx);
    bool archive_snippet(int cat_idx, int snip_idx);
    bool archive_last_snippet(int cat_idx);
    std::optional<int> move_snippet_to_category(int src_cat_idx, int snip_idx, int dst_cat_idx);
    std::optional<int> append_placeholder_snippet(int cat_idx);
    bool discard_snippet(int cat_idx, int snip_idx);
    std::optional<int> reorder_snippet(int cat_idx, int from_idx, int target_cat_idx,
                                       int target_idx);
    // A snippet read from an exchange file, appended to the category. Returns its index.
    std::optional<int> append_snippet(int cat_idx, Json snippet);
    // The editor's save: the record at (cat_idx, snip_idx) becomes snippet. False when there
    // is no such snippet or it is unchanged.
    bool set_snippet(int cat_idx, int snip_idx, Json snippet);
    // The editor's form written into the snippet it names (see apply_snippet_edit in
    // operations.h); false when there is no such snippet.
    bool apply_snippet_edit(const SnippetEdit& edit);

    // ---- archives --------------------------------------------------------------------------
    std::optional<int> restore_archived_snippet(int index);
    std::optional<int> restore_archived_category(int index);
    bool delete_archived_snippet_permanently(int index);
    bool delete_archived_category_permanently(int index);

    // Collects the changes made while it lives into one announcement at its end (an operation
    // that changes several things is saved once).
    class Batch {
      public:
        explicit Batch(Document& doc);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        Document& doc_;
    };

  signals:
    void changed(tavrel::ChangeKind kind);

  private:
    // Announces a change now, or at the end of the open batch.
    void note(ChangeKind kind);
    template <class T>
    void assign(T& field, T value, ChangeKind kind);
    // Announces a data change when an operation's result says it changed something.
    template <class R>
    R data_if(R result) {
        if (result)
            note(ChangeKind::Data);
        return result;
    }

    AppState state_;
    int batch_depth_ = 0;
    std::optional<ChangeKind> pending_;
};

}  // namespace tavrel
