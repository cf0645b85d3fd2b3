#pragma once
// Test double for every modal interaction: records each box, question, prompt and chooser
// (kind, title, text, owner) and answers from queues the test fills beforehand.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

#include "actions/dialogs.h"
#include "views/qt_dialogs.h"

namespace tavrel::testing {

struct DialogCall {
    QString kind;  // "info", "warning", "error", "yes_no", "choice", "text", "save_file",
                   // "open_file"
    QString title;
    QString text;
    QWidget* owner = nullptr;
    bool masked = false;
    QString initial;  // pre-filled text of a prompt; suggested name of a save chooser
    QString filter;   // "JSON (*.json)"
    QString suffix;
    QStringList buttons;  // a choice's two buttons, the yes button first
};

class ScriptedDialogs final : public Dialogs {
  public:
    std::vector<DialogCall> calls;
    std::deque<bool> yes_no_answers;                  // empty: No
    std::deque<std::optional<QString>> text_answers;  // empty: cancelled
    std::deque<std::optional<QString>> file_answers;  // empty: cancelled
    // Runs when a box or question opens, e.g. to check what the window looks like meanwhile.
    std::function<void(const DialogCall&)> on_open;

    void info(QWidget* owner, const QString& title, const QString& text) override {
        record(call("info", title, text, owner));
    }
    void warning(QWidget* owner, const QString& title, const QString& text) override {
        record(call("warning", title, text, owner));
    }
    void error(QWidget* owner, const QString& title, const QString& text) override {
        record(call("error", title, text, owner));
    }
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text) override {
        record(call("yes_no", title, text, owner));
        return pop(yes_no_answers, false);
    }
    // Recorded as kind "choice" with the two button labels in `buttons`; answered from
    // yes_no_answers.
    bool ask_choice(QWidget* owner, const QString& title, const QString& text,
                    const QString& yes_label, const QString& no_label) override {
        DialogCall c = call("choice", title, text, owner);
        c.buttons = {yes_label, no_label};
        record(c);
        return pop(yes_no_answers, false);
    }
    std::optional<QString> ask_text(QWidget* owner, const QString& title, const QString& prompt,
                                    const QString& initial, bool masked) override {
        DialogCall c = call("text", title, prompt, owner);
        c.masked = masked;
        c.initial = initial;
        record(c);
        return pop(text_answers, std::optional<QString>());
    }
    std::optional<QString> save_file(QWidget* owner, const QString& suggested_name,
                                     const FileFilter& filter,
                                     const QString& default_suffix) override {
        DialogCall c = call("save_file", {}, {}, owner);
        c.initial = suggested_name;
        c.filter = QStringLiteral("%1 (%2)").arg(filter.name, filter.pattern);
        c.suffix = default_suffix;
        record(c);
        return pop(file_answers, std::optional<QString>());
    }
    std::optional<QString> open_file(QWidget* owner, const FileFilter& filter) override {
        DialogCall c = call("open_file", {}, {}, owner);
        c.filter = QStringLiteral("%1 (%2)").arg(filter.name, filter.pattern);
        record(c);
        return pop(file_answers, std::optional<QString>());
    }

    // The real window: tests look at it and close it as the user would. Not recorded, so a
    // shown credential leaves no copy in the calls.
    QWidget* reveal_secret(QWidget* owner, const QString& text) override {
        return QtDialogs().reveal_secret(owner, text);
    }

    QStringList titles() const {
        QStringList out;
        for (const auto& c : calls)
            out << c.title;
        return out;
    }
    const DialogCall* last() const { return calls.empty() ? nullptr : &calls.back(); }

  private:
    static DialogCall call(const char* kind, const QString& title, const QString& text,
                           QWidget* owner) {
        DialogCall c;
        c.kind = QString::fromLatin1(kind);
        c.title = title;
        c.text = text;
        c.owner = owner;
        return c;
    }
    void record(const DialogCall& c) {
        calls.push_back(c);
        if (on_open)
            on_open(c);
    }
    // GCC 12 reports a false "maybe uninitialized" for the optional<QString> copy below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    template <typename T>
    static T pop(std::deque<T>& q, T fallback) {
        if (q.empty())
            return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
#pragma GCC diagnostic pop
};

}  // namespace tavrel::testing
