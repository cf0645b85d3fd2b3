/*
 * Declares the Qt implementation of Dialogs, whose questions block in a modal dialog until
 * answered, while reveal_secret shows its window and returns at once.
 */
#pragma once
// The Dialogs of the program: Qt message boxes, prompts and file choosers.

#include "actions/dialogs.h"

namespace tavrel {

class QtDialogs final : public Dialogs {
  public:
    void info(QWidget* owner, const QString& title, const QString& text) override;
    void warning(QWidget* owner, const QString& title, const QString& text) override;
    void error(QWidget* owner, const QString& title, const QString& text) override;
    // No is the default button, and only a click on Yes gives true.
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override;
    bool ask_choice(QWidget* owner, const QString& title, const QString& text,
                    const QString& yes_label, const QString& no_label) override;
    // nullopt means cancelled; an accepted empty field gives an empty string.
    std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                    const QString& initial, bool masked) override;
    // Keeps only the first combination: "Ctrl+K, Ctrl+C" returns "Ctrl+K".
    std::optional<QString> ask_key_sequence(QWidget* owner, const QString& title,
                                            const QString& prompt, const QString& initial) override;
    std::optional<QString> save_file(QWidget* owner, const QString& suggested_name,
                                     const FileFilter& filter,
                                     const QString& default_suffix) override;
    std::optional<QString> open_file(QWidget* owner, const FileFilter& filter) override;
    // The window deletes itself when closed, so the returned pointer must not be used after that.
    QWidget* reveal_secret(QWidget* owner, const QString& text) override;
};

}  // namespace tavrel
