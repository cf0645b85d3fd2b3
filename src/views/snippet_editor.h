#pragma once
// The modal dialog in which the user writes one snippet: label, favourite flag, own action
// choice and text. It shows the values it is given and hands the form back as a SnippetEdit;
// the caller checks and applies it, then closes the editor or gives it the next snippet.

#include <QDialog>
#include <functional>

#include "model/operations.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrel {

class SnippetEditor final : public QDialog {
    Q_OBJECT
  public:
    // is_new: opened on a placeholder made by "Add"; only then "Save + New" is offered.
    SnippetEditor(QWidget* parent, bool dark_mode, bool is_new);

    // Fills the form with the snippet's values; the edits handed back name the same snippet.
    // An action mode that is none of the choices is shown as it is but not selected: it is
    // handed back as null unless the user picks an entry.
    void show_snippet(const SnippetEdit& values);
    // The form as it is now, for the snippet shown: the label as typed, the text with every line
    // break as a single line feed.
    SnippetEdit edit() const;
    bool is_new() const { return is_new_; }

    // "Cancel" and the window's close button end up here: cancelled(), then the editor closes.
    // Escape comes here too, once confirm_discard agreed when the form was changed.
    void reject() override;

    // Whether the form differs from the values shown last.
    bool form_changed() const;
    // Asked when Escape would throw away changes; true to discard. Without it, Escape on a
    // changed form keeps the editor open.
    std::function<bool()> confirm_discard;

    // A credential's text: hidden behind a "Show text" switch while it holds text. `may_show`
    // is asked before the text is shown (the PIN, when the lock has closed meanwhile).
    void set_text_masked(std::function<bool()> may_show);
    bool text_masked() const;

  signals:
    // "Save" (and_new false) or "Save + New" (and_new true, a new snippet only). The receiver
    // closes the editor (accept()) or shows the next snippet once the edit is applied; the
    // editor stays as it is when it is not.
    void save_requested(const tavrel::SnippetEdit& edit, bool and_new);
    // "Cancel", Escape or the window's close button, before the editor closes.
    void cancelled(const tavrel::SnippetEdit& shown);

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void build_ui(bool dark_mode);
    // action_mode for the current choice: null for anything but "Auto Paste" and "Copy Only".
    Json action_mode_value() const;
    // The text box's content with every line break as a single line feed.
    QString form_text() const;
    // Shows or hides the text box behind the mask.
    void show_text(bool shown);
    void save_by_key();

    bool is_new_;
    SnippetEdit shown_;
    // The form as show_snippet filled it.
    SnippetEdit baseline_;
    QLineEdit* label_entry_ = nullptr;
    QCheckBox* favorite_check_ = nullptr;
    QComboBox* action_combo_ = nullptr;
    QPlainTextEdit* text_box_ = nullptr;
    QCheckBox* show_text_check_ = nullptr;
    QLabel* mask_label_ = nullptr;
    std::function<bool()> may_show_;
    bool masking_ = false;
    QPushButton* save_new_btn_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};

}  // namespace tavrel
