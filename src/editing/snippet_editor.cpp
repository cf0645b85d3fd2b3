/*
 * Builds the modal form for one snippet and carries its values between the widgets and the
 * document's record. The constructor lays out the widgets first and then loads the record found at
 * cat_idx and snip_idx. Both save buttons go through write_form_to_current_snippet, which asks
 * about duplicates, stores the record and commits; they differ in what follows, closing the dialog
 * or moving snip_idx to a fresh placeholder. Cancel, Escape and the window's close button meet in
 * cancel, which uses saved_once to decide whether a new snippet's placeholder is discarded.
 */
#include "editing/snippet_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "app/theme.h"
#include "model/operations.h"
#include "model/qt_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

// The texts of the last two also serve as keys: get_action_mode_value compares the chosen entry
// with them. The first needs no comparison, as whatever matches neither becomes null.
const QString USE_DEFAULT = QStringLiteral("Use Category Default");
const QString AUTO_PASTE = QStringLiteral("Auto Paste");
const QString COPY_ONLY = QStringLiteral("Copy Only");

using EditorColors = DialogPalette;

// Plain child widgets do not paint their own background, so the palette colour shows only with
// auto fill switched on.
void set_window_colors(QWidget* w, const QColor& bg, const QColor& fg) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::WindowText, fg);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QLabel* caption(const QString& text, const EditorColors& c) {
    auto* l = new QLabel(text);
    set_window_colors(l, c.bg, c.fg);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// A raised button with a fixed background, also while pressed; disabled it takes the theme's
// neutral colour and text colour.
QPushButton* bar_button(const QString& text, int width_chars, FixedColor colors,
                        const EditorColors& c) {
    // The sheet below takes background and text from this pair for the normal and pressed states,
    // and from the dialog's palette c when disabled.
    const ColorPair own = fixed_colors(colors);
    auto* b = new QPushButton(text);
    b->setAutoDefault(false);  // Return in the label entry must not save
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %4; border: 2px outset %1;"
                       " padding: 4px 6px; }"
                       "QPushButton:pressed { background: %1; border-style: inset; }"
                       "QPushButton:disabled { background: %2; color: %3; border: 2px outset %2; }")
            .arg(own.background.name(), c.neutral.name(), c.fg.name(), own.text.name()));
    // With an average character width of 7 pixels, 14 characters give 7 * 14 + 16 = 114 pixels. It
    // is a minimum, so a longer text can still widen the button.
    b->setMinimumWidth(QFontMetrics(b->font()).averageCharWidth() * width_chars + 16);
    return b;
}

}  // namespace

// The order matters: build_ui creates the widgets that load_form fills and that receives the
// focus. If the indexes name no usable record the form stays empty, and a later save returns false
// without writing.
SnippetEditor::SnippetEditor(TavrelApp& application, int cat, int snip, bool new_snippet)
    : QDialog(application.ui().root),
      app(application),
      cat_idx(cat),
      snip_idx(snip),
      is_new(new_snippet) {
    setWindowTitle(is_new ? QStringLiteral("Add Snippet") : QStringLiteral("Edit Snippet"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setSizeGripEnabled(false);
    resize(760, 620);
    setMinimumSize(660, 500);
    build_ui();
    if (const Json* s = current_snippet())
        load_form(*s);
    label_entry->setFocus();
}

// Stacks a stretching form above a button bar of fixed height. The colours are read from the
// document's dark mode once, here, so an open dialog keeps the look it started with.
void SnippetEditor::build_ui() {
    const EditorColors c = dialog_palette_for(app.document().dark_mode());
    set_window_colors(this, c.bg, c.fg);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* form = new QWidget(this);
    set_window_colors(form, c.bg, c.fg);
    auto* fl = new QVBoxLayout(form);
    fl->setContentsMargins(12, 12, 12, 6);
    fl->setSpacing(0);

    // Declarations without a selector, shared by the label entry and the text box; each wraps them
    // in its own selector below.
    const QString field_sheet =
        QStringLiteral(
            "background: %1; color: %2; border: 1px solid %3;"
            " selection-background-color: %4;"
            " selection-color: #ffffff;")
            .arg(c.field.name(), c.fg.name(), c.border.name(), dialog_selection_color().name());

    fl->addWidget(caption(QStringLiteral("Button Label"), c));
    fl->addSpacing(4);
    label_entry = new QLineEdit(form);
    label_entry->setStyleSheet(
        QStringLiteral("QLineEdit { %1 padding: 6px 4px; }").arg(field_sheet));
    fl->addWidget(label_entry);
    fl->addSpacing(10);

    favorite_check = new QCheckBox(QStringLiteral("Favorite / Pin to top"), form);
    {
        QPalette pal = favorite_check->palette();
        pal.setColor(QPalette::Window, c.bg);
        pal.setColor(QPalette::Button, c.bg);  // a button fills its background from this role
        pal.setColor(QPalette::WindowText, c.fg);
        pal.setColor(QPalette::Base, c.field);
        pal.setColor(QPalette::Text, c.fg);
        favorite_check->setPalette(pal);
        favorite_check->setAutoFillBackground(true);
    }
    fl->addWidget(favorite_check, 0, Qt::AlignLeft);
    fl->addSpacing(8);

    fl->addWidget(caption(QStringLiteral("Snippet Action"), c));
    fl->addSpacing(4);
    action_combo = new QComboBox(form);
    // load_form selects these entries by position 0, 1 and 2, so their order must change together
    // with the indexes there.
    action_combo->addItems({USE_DEFAULT, AUTO_PASTE, COPY_ONLY});
    action_combo->setEditable(false);
    action_combo->setMinimumContentsLength(20);
    action_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The program-wide look of drop-down lists, as the main window's theme sets it.
    apply_dropdown_theme(action_combo, app.document().dark_mode());
    fl->addWidget(action_combo, 0, Qt::AlignLeft);
    fl->addSpacing(10);

    fl->addWidget(caption(QStringLiteral("Snippet Text"), c));
    fl->addSpacing(4);
    text_box = new QPlainTextEdit(form);
    text_box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The Tab key types a tab into the snippet instead of moving to the next widget.
    text_box->setTabChangesFocus(false);
    text_box->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(field_sheet));
    fl->addWidget(text_box, 1);

    outer->addWidget(form, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(64);
    set_window_colors(bar, c.bar, c.fg);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);

    auto* left = new QWidget(bar);
    auto* ll = new QHBoxLayout(left);
    ll->setContentsMargins(12, 10, 12, 10);
    save_new_btn = bar_button(QStringLiteral("Save + New"), 14, FixedColor::EditorSaveNew, c);
    ll->addWidget(save_new_btn);
    ll->addStretch(1);

    auto* right = new QWidget(bar);
    auto* rl = new QHBoxLayout(right);
    rl->setContentsMargins(12, 10, 12, 10);
    rl->setSpacing(8);
    rl->addStretch(1);
    save_btn = bar_button(QStringLiteral("Save"), 12, FixedColor::EditorSave, c);
    cancel_btn = bar_button(QStringLiteral("Cancel"), 12, FixedColor::EditorCancel, c);
    rl->addWidget(save_btn);
    rl->addWidget(cancel_btn);

    // Both halves get the same stretch, which keeps the first button at the left edge and the
    // other two at the right.
    bl->addWidget(left, 1);
    bl->addWidget(right, 1);
    outer->addWidget(bar, 0);

    // Save + New works only for a snippet opened as new; when an existing one is edited the button
    // is disabled, and save_and_new tests is_new again.
    save_new_btn->setEnabled(is_new);
    connect(save_new_btn, &QPushButton::clicked, this, &SnippetEditor::save_and_new);
    connect(save_btn, &QPushButton::clicked, this, &SnippetEditor::save_and_close);
    connect(cancel_btn, &QPushButton::clicked, this, &SnippetEditor::cancel);
}

// Fills the widgets from a record, both when the dialog opens and when Save + New moves on to the
// next placeholder.
void SnippetEditor::load_form(const Json& snippet) {
    label_entry->setText(qs(snippet_label(snippet)));
    favorite_check->setChecked(snippet_favorite(snippet));
    // Reading a missing key from a constant Json object is undefined, so contains is asked first;
    // a record without the key counts as null.
    const Json mode =
        snippet.is_object() && snippet.contains("action_mode") ? snippet["action_mode"] : Json();
    const std::string text = as_text(mode);
    if (text.empty()) {
        action_combo->setCurrentIndex(0);
    } else if (text == ACTION_AUTOPASTE) {
        action_combo->setCurrentIndex(1);
    } else if (text == ACTION_COPYONLY) {
        action_combo->setCurrentIndex(2);
    } else {
        // An unknown stored mode is shown as it is but is not one of the choices: it is written
        // back as null unless the user picks an entry.
        action_combo->setPlaceholderText(qs(text));
        action_combo->setCurrentIndex(-1);
    }
    text_box->setPlainText(qs(snippet_text(snippet)));
}

// Looks the record up again on each call instead of keeping a pointer, because the document's list
// changes while the dialog is open. An entry that is not an object counts as missing.
const Json* SnippetEditor::current_snippet() const {
    const Json* s = snippet_at(app.document().data(), cat_idx, snip_idx);
    return s && s->is_object() ? s : nullptr;
}

// Index -1 means an unknown stored mode is showing as placeholder text. It maps to an empty
// string, matches neither constant and so gives null.
Json SnippetEditor::get_action_mode_value() const {
    const QString shown =
        action_combo->currentIndex() < 0 ? QString() : action_combo->currentText();
    if (shown == AUTO_PASTE)
        return std::string(ACTION_AUTOPASTE);
    if (shown == COPY_ONLY)
        return std::string(ACTION_COPYONLY);
    return nullptr;
}

QString SnippetEditor::form_text() const {
    // The raw text keeps no-break spaces (the plain-text form would turn them into blanks).
    QString t = text_box->document()->toRawText();
    // Pairs are replaced before single characters, otherwise a carriage return with its line feed
    // would become two line breaks. The loop then turns paragraph separators (Return) and line
    // separators (Shift+Return) into line feeds.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& ch : t)
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == u'\r')
            ch = u'\n';
    return t;
}

// Returns false with nothing written when the record is gone or the duplicate question is
// declined. On success the record is stored and committed, and the callers set the status text
// themselves.
bool SnippetEditor::write_form_to_current_snippet() {
    const Json* current = current_snippet();
    if (!current)
        return false;
    // A label of blanks alone is empty after trimming and is stored as "Unnamed".
    std::string label = trim_text(label_entry->text().toStdString());
    if (label.empty())
        label = "Unnamed";
    const std::string text = form_text().toStdString();

    // While the category's texts are hidden the search is told not to compare them; otherwise the
    // question could reveal that a hidden text equals the typed one.
    const bool compare_texts =
        !app.credentials_texts_hidden(category_name(app.document().data()[cat_idx]));
    if (find_possible_duplicate(app.document().data()[cat_idx], snip_idx, label, text,
                                compare_texts) &&
        !app.dialogs().ask_yes_no(
            this, QStringLiteral("Possible Duplicate"),
            QStringLiteral("A snippet with the same label or text already exists in "
                           "this category. Save anyway?")))
        return false;

    // Starting from a copy of the stored record keeps any keys the form does not show.
    Json snippet = *current;
    snippet["label"] = label;
    snippet["text"] = text;
    snippet["favorite"] = favorite_check->isChecked();
    snippet["action_mode"] = get_action_mode_value();
    app.document().set_snippet(cat_idx, snip_idx, std::move(snippet));
    app.commit(QString(), TavrelApp::Redraw::Board, cat_idx);
    // From here on cancel keeps the snippet instead of discarding it as an unused placeholder.
    saved_once = true;
    return true;
}

void SnippetEditor::save_and_close() {
    if (!write_form_to_current_snippet())
        return;
    app.set_status(QStringLiteral("Snippet saved"));
    // accept ends the dialog without passing through reject, so cancel does not run after a save.
    accept();
}

void SnippetEditor::save_and_new() {
    if (!is_new || !write_form_to_current_snippet())
        return;
    // The finished snippet is already committed here. If no placeholder can be added, the dialog
    // stays open on that snippet.
    std::optional<int> next = app.document().append_placeholder_snippet(cat_idx);
    if (!next)
        return;
    app.commit(QString(), TavrelApp::Redraw::Board, cat_idx);
    // From here on the form writes to the new placeholder; changing the index earlier would have
    // sent the first snippet's values to the wrong record.
    snip_idx = *next;
    // load_form sets this text for an unknown mode but does not clear it, so it is emptied before
    // the next record is loaded.
    action_combo->setPlaceholderText(QString());
    if (const Json* s = current_snippet())
        load_form(*s);
    label_entry->setFocus();
    app.set_status(QStringLiteral("Snippet saved. Ready for next."));
}

void SnippetEditor::cancel() {
    // The placeholder of a new snippet that was never saved goes away again.
    if (is_new && !saved_once && app.document().discard_snippet(cat_idx, snip_idx))
        app.commit(QString(), TavrelApp::Redraw::Board, cat_idx);
    // The base class is named because a plain reject() would call the override below, which calls
    // cancel again without end.
    QDialog::reject();
}

void SnippetEditor::reject() {
    cancel();
}

// Raises and activates the dialog once it is really on screen, and gives the focus to the label
// entry again after activation.
void SnippetEditor::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    raise();
    activateWindow();
    label_entry->setFocus();
}

}  // namespace tavrel
