#pragma once
// The modal dialog in which the user writes one snippet: label, favourite flag, own action
// choice and text. It edits the record in the application's category list in place.

#include <QDialog>

#include "model/records.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrel {

class TavrelApp;

class SnippetEditor final : public QDialog {
    Q_OBJECT
  public:
    // Owned by the main window. is_new: opened on a placeholder made by "Add".
    SnippetEditor(TavrelApp& app, int cat_idx, int snip_idx, bool is_new = false);

    // action_mode for the current choice: null for anything but "Auto Paste" and "Copy Only".
    Json get_action_mode_value() const;
    // The save step of both save buttons; false when the user declined the duplicate question.
    bool write_form_to_current_snippet();
    void save_and_close();
    void save_and_new();
    void cancel();
    // Escape and the window's close button end up here.
    void reject() override;

    // The text box's content with every line break as a single line feed.
    QString form_text() const;

    TavrelApp& app;
    int cat_idx;
    int snip_idx;
    bool is_new;
    bool saved_once = false;

    QLineEdit* label_entry = nullptr;
    QCheckBox* favorite_check = nullptr;
    QComboBox* action_combo = nullptr;
    QPlainTextEdit* text_box = nullptr;
    QPushButton* save_new_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void build_ui();
    void load_form(const Json& snippet);
    const Json* current_snippet() const;
};

}  // namespace tavrel
