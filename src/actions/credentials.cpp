// The credentials lock: the guard, the PIN prompts and the reveal window.

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "actions/actions_rules.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/pin.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

std::optional<QString> ask_pin(TavrelApp& app, const QString& title, const QString& prompt) {
    return app.dialogs().ask_text(app.root, title, prompt, QString(), true);
}

}  // namespace

bool TavrelApp::ensure_credentials_access(const std::string& category_name) {
    if (category_name != CREDENTIALS_NAME)
        return true;
    if (credentials_pin.empty())
        return true;
    if (credentials_unlocked)
        return true;
    return prompt_unlock_credentials();
}

bool TavrelApp::prompt_unlock_credentials() {
    const std::optional<QString> entry = ask_pin(*this, QStringLiteral("Unlock Credentials"),
                                                 QStringLiteral("Enter Credentials PIN:"));
    if (!entry) {
        set_status(QStringLiteral("Credentials unlock cancelled"));
        return false;
    }
    if (pin_matches(credentials_pin, utf8(*entry))) {
        credentials_unlocked = true;
        set_status(QStringLiteral("Credentials unlocked"));
        refresh(get_current_tab_index());
        return true;
    }
    dialogs().error(root, QStringLiteral("Incorrect PIN"),
                    QStringLiteral("The PIN you entered is incorrect."));
    set_status(QStringLiteral("Incorrect Credentials PIN"));
    return false;
}

void TavrelApp::set_credentials_pin() {
    if (!credentials_pin.empty()) {
        const std::optional<QString> current = ask_pin(
            *this, QStringLiteral("Current PIN"), QStringLiteral("Enter current Credentials PIN:"));
        if (!current)
            return;
        if (!pin_matches(credentials_pin, utf8(*current))) {
            dialogs().error(root, QStringLiteral("Incorrect PIN"),
                            QStringLiteral("Current PIN is incorrect."));
            return;
        }
    }
    const std::optional<QString> entry =
        ask_pin(*this, QStringLiteral("Set Credentials PIN"),
                QStringLiteral("Enter new Credentials PIN.\nLeave blank to remove it."));
    if (!entry)
        return;
    const std::string new_pin = trim_text(utf8(*entry));

    std::string stored;
    if (!new_pin.empty()) {
        const std::optional<QString> confirm =
            ask_pin(*this, QStringLiteral("Confirm Credentials PIN"),
                    QStringLiteral("Re-enter new Credentials PIN:"));
        if (!confirm)
            return;
        // Not trimmed: the PIN must be typed the way it is stored.
        if (utf8(*confirm) != new_pin) {
            dialogs().error(root, QStringLiteral("PIN Mismatch"),
                            QStringLiteral("The PINs did not match."));
            return;
        }
        stored = make_pin_verifier(new_pin);
        if (stored.empty()) {
            // Storing "" here would silently remove the PIN the user just chose.
            set_status(QStringLiteral("Credentials PIN not changed: the PIN could not be hashed"));
            return;
        }
    }
    credentials_pin = stored;
    credentials_unlocked = false;
    save_config();
    refresh(get_current_tab_index());
    set_status(QStringLiteral("Credentials PIN updated"));
}

void TavrelApp::toggle_credentials_lock() {
    if (credentials_unlocked) {
        credentials_unlocked = false;
        refresh(get_current_tab_index());
        set_status(QStringLiteral("Credentials locked"));
    } else if (credentials_pin.empty()) {
        credentials_unlocked = true;
        refresh(get_current_tab_index());
        set_status(QStringLiteral("Credentials unlocked"));
    } else {
        prompt_unlock_credentials();
    }
}

void TavrelApp::toggle_unlock_credentials_on_start() {
    unlock_credentials_on_start = !unlock_credentials_on_start;
    refresh_more_menu();
    save_config();
    set_status(QStringLiteral("Credentials startup unlock setting updated"));
}

void TavrelApp::reveal_credentials_temporarily(const std::string& text) {
    // A window of its own, owned by the main window; each use opens another one.
    auto* window = new QWidget(root, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("credentials_reveal"));
    window->setWindowTitle(QStringLiteral("Credentials Reveal"));

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Revealed for 5 seconds"), window);
    label->setFont(QFont(QStringLiteral("Segoe UI"), 11, QFont::Bold));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);

    auto* box = new QPlainTextEdit(window);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    box->setReadOnly(true);
    auto* box_row = new QVBoxLayout;
    box_row->setContentsMargins(10, 0, 10, 10);
    box_row->addWidget(box, 1);
    layout->addLayout(box_row, 1);

    window->resize(500, 220);
    // Bound to the window: closing it early cancels the timer with it. Precise: a coarse
    // timer may close it a quarter of a second early.
    QTimer::singleShot(REVEAL_LIFETIME_MS, Qt::PreciseTimer, window, &QWidget::close);
    window->show();
}

}  // namespace tavrel
