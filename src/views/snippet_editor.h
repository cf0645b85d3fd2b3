#pragma once
// The modal dialog in which the user writes one snippet: label, favourite flag, own action
// choice and text. It shows the values it is given and hands the form back as a SnippetEdit;
// the caller checks and applies it, then closes the editor or gives it the next snippet.

#include <QDialog>

#include "model/operations.h"

class QCheckBox;
class QComboBox;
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

    // Escape and the window's close button end up here: cancelled(), then the editor closes.
    void reject() override;

  signals:
    // "Save" (and_new false) or "Save + New" (and_new true, a new snippet only). The receiver
    // closes the editor (accept()) or shows the next snippet once the edit is applied; the
    // editor stays as it is when it is not.
    void save_requested(const tavrel::SnippetEdit& edit, bool and_new);
    // "Cancel", Escape or the window's close button, before the editor closes.
    void cancelled(const tavrel::SnippetEdit& shown);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void build_ui(bool dark_mode);
    // action_mode for the current choice: null for anything but "Auto Paste" and "Copy Only".
    Json action_mode_value() const;
    // The text box's content with every line break as a single line feed.
    QString form_text() const;

    bool is_new_;
    SnippetEdit shown_;
    QLineEdit* label_entry_ = nullptr;
    QCheckBox* favorite_check_ = nullptr;
    QComboBox* action_combo_ = nullptr;
    QPlainTextEdit* text_box_ = nullptr;
    QPushButton* save_new_btn_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
};

}  // namespace tavrel
