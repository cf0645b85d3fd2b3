#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "views/qt_dialogs.h"

namespace tavrel {

namespace {

// Prompts and message boxes: a title and a close button, no minimise or maximise.
constexpr Qt::WindowFlags PROMPT_FLAGS =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Room for the whole title in the window manager's title bar (its buttons take some too).
int width_for_title(const QWidget& w, const QString& title) {
    return QFontMetrics(w.font()).horizontalAdvance(title) + 160;
}

// A message box fixes its size from its layout whenever it is shown (a width set on it is undone
// then): a spacer across its grid makes the layout itself as wide as the title needs.
void fit_title(QMessageBox& box, const QString& title) {
    box.setWindowFlags(PROMPT_FLAGS);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width_for_title(box, title), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

// Texts in boxes carry window titles, names and errors from outside: always plain text, or a
// title such as "<font size=6>..." would be painted as markup.
QMessageBox::StandardButton show_box(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    fit_title(box, title);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtDialogs::info(QWidget* owner, const QString& title, const QString& text) {
    show_box(owner, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::warning(QWidget* owner, const QString& title, const QString& text) {
    show_box(owner, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::error(QWidget* owner, const QString& title, const QString& text) {
    show_box(owner, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text) {
    return show_box(owner, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
}

bool QtDialogs::ask_choice(QWidget* owner, const QString& title, const QString& text,
                           const QString& yes_label, const QString& no_label) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(yes_label, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(no_label, QMessageBox::RejectRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    fit_title(box, title);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<QString> QtDialogs::ask_text(QWidget* owner, const QString& title,
                                           const QString& prompt, const QString& initial,
                                           bool masked) {
    QInputDialog dlg(owner, PROMPT_FLAGS);
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    if (auto* label = dlg.findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dlg.setTextValue(initial);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setInputMode(QInputDialog::TextInput);
    // Wide enough that the window manager shows the whole title. The dialog's layout sets its
    // size from its contents, so the width goes on the text field.
    if (auto* edit = dlg.findChild<QLineEdit*>())
        edit->setMinimumWidth(std::max(360, width_for_title(dlg, title)));
    if (masked) {
        // Show each character of a PIN as "*".
        if (auto* edit = dlg.findChild<QLineEdit*>())
            edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

std::optional<QString> QtDialogs::ask_key_sequence(QWidget* owner, const QString& title,
                                                   const QString& prompt, const QString& initial) {
    QDialog dlg(owner);
    dlg.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dlg);
    auto* label = new QLabel(prompt, &dlg);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    auto* edit =
        new QKeySequenceEdit(QKeySequence::fromString(initial, QKeySequence::PortableText), &dlg);
    edit->setObjectName(QStringLiteral("key_sequence_edit"));
    edit->setClearButtonEnabled(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dlg.setMinimumWidth(std::max(360, dlg.fontMetrics().horizontalAdvance(title) + 160));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // One combination: the first of what was pressed.
    const QKeySequence keys = edit->keySequence();
    if (keys.isEmpty())
        return QString();
    return QKeySequence(keys[0]).toString(QKeySequence::PortableText);
}

namespace {
QString filter_text(const FileFilter& f) {
    return QStringLiteral("%1 (%2)").arg(f.name, f.pattern);
}
}  // namespace

std::optional<QString> QtDialogs::save_file(QWidget* owner, const QString& suggested_name,
                                            const FileFilter& filter,
                                            const QString& default_suffix) {
    QFileDialog dlg(owner);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(filter_text(filter));
    dlg.setDefaultSuffix(default_suffix);
    dlg.selectFile(suggested_name);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first();
}

std::optional<QString> QtDialogs::open_file(QWidget* owner, const FileFilter& filter) {
    QString path = QFileDialog::getOpenFileName(owner, QString(), QString(), filter_text(filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QWidget* QtDialogs::reveal_secret(QWidget* owner, const QString& text) {
    auto* window = new QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint);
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
    box->setPlainText(text);
    box->setReadOnly(true);
    // Shown, not handed out: a selection would go to the primary selection and a copy to the
    // clipboard, both without the secret markers and without being cleared again. The snippet
    // menu's copy is the way to the clipboard.
    box->setTextInteractionFlags(Qt::NoTextInteraction);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    auto* box_row = new QVBoxLayout;
    box_row->setContentsMargins(10, 0, 10, 10);
    box_row->addWidget(box, 1);
    layout->addLayout(box_row, 1);

    window->resize(500, 220);
    window->setMinimumSize(240, 120);
    window->show();
    return window;
}

}  // namespace tavrel
