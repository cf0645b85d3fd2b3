#pragma once
// The one way in for every modal interaction: message boxes, yes/no questions, text and PIN
// prompts and file choosers, and the window that shows a credential for a moment. The program
// uses QtDialogs (views/qt_dialogs.h); tests use a scripted double.

#include <QString>
#include <optional>

class QWidget;

namespace tavrel {

struct FileFilter {
    QString name;     // "JSON"
    QString pattern;  // "*.json"
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void info(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* owner, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* owner, const QString& title, const QString& text) = 0;
    // True for Yes; No and closing the box give false.
    virtual bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) = 0;
    // A question whose two answers are named by their buttons, such as "Start anyway" and
    // "Close": true for yes_label; no_label, the default, and closing the box give false.
    virtual bool ask_choice(QWidget* owner, const QString& title, const QString& text,
                            const QString& yes_label, const QString& no_label) {
        (void)yes_label;
        (void)no_label;
        return ask_yes_no(owner, title, text);
    }
    // nullopt when cancelled. masked: each character shown as "*".
    virtual std::optional<QString> ask_text(QWidget* owner, const QString& title,
                                            const QString& prompt, const QString& initial = {},
                                            bool masked = false) = 0;
    // A key combination, as text like "Ctrl+Alt+Space"; "" when the user cleared it, nullopt
    // when cancelled. The plain form is a text prompt.
    virtual std::optional<QString> ask_key_sequence(QWidget* owner, const QString& title,
                                                    const QString& prompt, const QString& initial) {
        return ask_text(owner, title, prompt, initial, false);
    }
    // nullopt when cancelled. default_suffix without the dot ("json").
    virtual std::optional<QString> save_file(QWidget* owner, const QString& suggested_name,
                                             const FileFilter& filter,
                                             const QString& default_suffix) = 0;
    virtual std::optional<QString> open_file(QWidget* owner, const FileFilter& filter) = 0;
    // Shows a credential in a window of its own (not modal, on top, owned by owner), where it
    // can be read but not selected or copied. The window, which the caller closes; it deletes
    // itself once closed.
    virtual QWidget* reveal_secret(QWidget* owner, const QString& text) = 0;
};

}  // namespace tavrel
