/*
 * Builds a modal form for one snippet, fills it from a SnippetEdit and reads it back into another.
 * show_snippet stores the given values in shown_ and then reads the filled form into baseline_,
 * against which form_changed compares. Saving by button or shortcut only emits save_requested with
 * the result of edit(); closing or refilling the editor is left to the receiver. Leaving without
 * saving goes through reject(), which hands out shown_. When masking is on, show_text swaps the
 * text box for a label of bullets, while the text itself stays in the box and is still what edit()
 * returns.
 */
#include "views/snippet_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "views/theme.h"

namespace tavrel {

namespace {

// These texts are also keys: action_mode_value compares the current entry with them, so a changed
// wording must come from these constants alone.
const QString USE_DEFAULT = QStringLiteral("Use Category Default");
const QString AUTO_PASTE = QStringLiteral("Auto Paste");
const QString COPY_ONLY = QStringLiteral("Copy Only");

using EditorColors = DialogPalette;

// Auto-fill is needed because a child widget does not paint its own Window colour by default.
void set_window_colors(QWidget* w, const QColor& bg, const QColor& fg) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::WindowText, fg);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The label is made without a parent; the layout it is added to gives it one, and with it an
// owner.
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
    const ColorPair own = fixed_colors(colors);
    auto* b = new QPushButton(text);
    b->setAutoDefault(false);  // Return in the label entry must not save
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %4; border: 2px outset %1;"
                       " padding: 4px 6px; }"
                       "QPushButton:pressed { background: %1; border-style: inset; }"
                       "QPushButton:disabled { background: %2; color: %3; border: 2px outset %2; }")
            .arg(own.background.name(), c.neutral.name(), c.fg.name(), own.text.name()));
    // A minimum rather than a fixed width, so a longer text can still widen the button. With an
    // average character of 7 px, 14 characters give 14 * 7 + 16 = 114 px.
    b->setMinimumWidth(QFontMetrics(b->font()).averageCharWidth() * width_chars + 16);
    return b;
}

}  // namespace

SnippetEditor::SnippetEditor(QWidget* parent, bool dark_mode, bool is_new)
    : QDialog(parent), is_new_(is_new) {
    setObjectName(QStringLiteral("snippet_editor"));
    setWindowTitle(is_new_ ? QStringLiteral("Add Snippet") : QStringLiteral("Edit Snippet"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setSizeGripEnabled(false);
    resize(760, 620);
    // Smaller than the form on a small or scaled screen: the form scrolls above the buttons.
    setMinimumSize(420, 260);
    // Must come first: it creates the layout and the label entry that the following lines
    // dereference.
    build_ui(dark_mode);
    // Never narrower than the button bar: with a large font the buttons would be cut off.
    setMinimumWidth(std::max(minimumWidth(), layout()->minimumSize().width()));
    label_entry_->setFocus();
}

// Creates the widgets from top to bottom, then names and connects them. It is meant to run once,
// from the constructor, since it installs the dialog's layout and sets the member pointers that
// the other methods use unchecked.
void SnippetEditor::build_ui(bool dark_mode) {
    const EditorColors c = dialog_palette_for(dark_mode);
    set_window_colors(this, c.bg, c.fg);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* form = new QWidget(this);
    set_window_colors(form, c.bg, c.fg);
    auto* fl = new QVBoxLayout(form);
    fl->setContentsMargins(12, 12, 12, 6);
    fl->setSpacing(0);

    const QString field_sheet =
        QStringLiteral(
            "background: %1; color: %2; border: 1px solid %3;"
            " selection-background-color: %4;"
            " selection-color: #ffffff;")
            .arg(c.field.name(), c.fg.name(), c.border.name(), dialog_selection_color().name());

    fl->addWidget(caption(QStringLiteral("Button Label"), c));
    fl->addSpacing(4);
    label_entry_ = new QLineEdit(form);
    label_entry_->setStyleSheet(
        QStringLiteral("QLineEdit { %1 padding: 6px 4px; }").arg(field_sheet));
    fl->addWidget(label_entry_);
    fl->addSpacing(10);

    favorite_check_ = new QCheckBox(QStringLiteral("Favorite / Pin to top"), form);
    {
        QPalette pal = favorite_check_->palette();
        pal.setColor(QPalette::Window, c.bg);
        pal.setColor(QPalette::Button, c.bg);  // a button fills its background from this role
        pal.setColor(QPalette::WindowText, c.fg);
        pal.setColor(QPalette::Base, c.field);
        pal.setColor(QPalette::Text, c.fg);
        favorite_check_->setPalette(pal);
        favorite_check_->setAutoFillBackground(true);
    }
    fl->addWidget(favorite_check_, 0, Qt::AlignLeft);
    fl->addSpacing(8);

    fl->addWidget(caption(QStringLiteral("Snippet Action"), c));
    fl->addSpacing(4);
    action_combo_ = new QComboBox(form);
    // The order matters: show_snippet selects these entries by index 0, 1 and 2.
    action_combo_->addItems({USE_DEFAULT, AUTO_PASTE, COPY_ONLY});
    action_combo_->setEditable(false);
    action_combo_->setMinimumContentsLength(20);
    // The width follows from the 20 characters set above instead of from the longest entry.
    action_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The program-wide look of drop-down lists, as the main window's theme sets it.
    apply_dropdown_theme(action_combo_, dark_mode);
    fl->addWidget(action_combo_, 0, Qt::AlignLeft);
    fl->addSpacing(10);

    {
        auto* text_caption = new QWidget(form);
        auto* tl = new QHBoxLayout(text_caption);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->addWidget(caption(QStringLiteral("Snippet Text"), c));
        tl->addStretch(1);
        show_text_check_ = new QCheckBox(QStringLiteral("Show text"), text_caption);
        // Copies the finished palette of the favourite box, which therefore has to be set up
        // before this point.
        show_text_check_->setPalette(favorite_check_->palette());
        show_text_check_->setAutoFillBackground(true);
        show_text_check_->setObjectName(QStringLiteral("show_text_check"));
        // Stays hidden until set_text_masked turns masking on; show_text then makes it visible.
        show_text_check_->hide();
        tl->addWidget(show_text_check_);
        fl->addWidget(text_caption);
    }
    fl->addSpacing(4);
    mask_label_ = new QLabel(form);
    mask_label_->setObjectName(QStringLiteral("mask_label"));
    mask_label_->setTextFormat(Qt::PlainText);
    mask_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mask_label_->setWordWrap(true);
    mask_label_->setStyleSheet(QStringLiteral("QLabel { %1 padding: 6px 4px; }").arg(field_sheet));
    mask_label_->hide();
    // The mask and the text box have the same stretch and show_text keeps just one of them
    // visible, so whichever is shown fills the same space.
    fl->addWidget(mask_label_, 1);
    text_box_ = new QPlainTextEdit(form);
    text_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab types a tab character into the snippet instead of moving to the next field.
    text_box_->setTabChangesFocus(false);
    text_box_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(field_sheet));
    fl->addWidget(text_box_, 1);

    // The button bar stays in view; the form scrolls when the window is smaller than it.
    form->setMinimumSize(460, 360);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("editor_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The form grows with the window but not below its minimum size. At the dialog's minimum
    // height of 260 the bar takes 64, which leaves 196 px for a form of at least 360, so it
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    set_window_colors(scroll->viewport(), c.bg, c.fg);
    outer->addWidget(scroll, 1);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(64);
    set_window_colors(bar, c.bar, c.fg);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);

    auto* left = new QWidget(bar);
    auto* ll = new QHBoxLayout(left);
    ll->setContentsMargins(12, 10, 12, 10);
    save_new_btn_ = bar_button(QStringLiteral("Save + New"), 14, FixedColor::EditorSaveNew, c);
    ll->addWidget(save_new_btn_);
    ll->addStretch(1);

    auto* right = new QWidget(bar);
    auto* rl = new QHBoxLayout(right);
    rl->setContentsMargins(12, 10, 12, 10);
    rl->setSpacing(8);
    rl->addStretch(1);
    save_btn_ = bar_button(QStringLiteral("Save"), 12, FixedColor::EditorSave, c);
    cancel_btn_ = bar_button(QStringLiteral("Cancel"), 12, FixedColor::EditorCancel, c);
    rl->addWidget(save_btn_);
    rl->addWidget(cancel_btn_);

    // Equal stretch gives each side half of the bar, with "Save + New" at the left edge and the
    // other two at the right.
    bl->addWidget(left, 1);
    bl->addWidget(right, 1);
    outer->addWidget(bar, 0);

    // Tests and accessibility tools find the parts by these names.
    label_entry_->setObjectName(QStringLiteral("label_entry"));
    favorite_check_->setObjectName(QStringLiteral("favorite_check"));
    action_combo_->setObjectName(QStringLiteral("action_combo"));
    text_box_->setObjectName(QStringLiteral("text_box"));
    save_new_btn_->setObjectName(QStringLiteral("save_new_btn"));
    save_btn_->setObjectName(QStringLiteral("save_btn"));
    cancel_btn_->setObjectName(QStringLiteral("cancel_btn"));

    save_new_btn_->setEnabled(is_new_);
    connect(save_new_btn_, &QPushButton::clicked, this, [this] {
        if (is_new_)
            emit save_requested(edit(), true);
    });
    connect(save_btn_, &QPushButton::clicked, this, [this] { emit save_requested(edit(), false); });
    connect(cancel_btn_, &QPushButton::clicked, this, &SnippetEditor::reject);
    // clicked comes from the user's action and not from setChecked, so show_text can set the
    // switch without ending up here again. By now the box has already toggled itself, which is why
    // a refusal must still call show_text to turn it back.
    connect(show_text_check_, &QCheckBox::clicked, this, [this](bool on) {
        // The switch follows what is shown: a refused PIN leaves it off.
        if (on && may_show_ && !may_show_())
            on = false;
        show_text(on);
    });

    // Ctrl+S and Ctrl+Enter save from anywhere in the form, the text box included.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_Return),
          QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this] { save_by_key(); });
    }
}

// Goes through the button, so a shortcut runs the same handler as a click and does nothing while
// "Save" is disabled.
void SnippetEditor::save_by_key() {
    if (save_btn_->isEnabled())
        save_btn_->click();
}

// Turns masking on for the rest of the editor's life. It may be called before or after
// show_snippet, which applies the mask again for its own text. An empty box stays open so that a
// new text can be typed. may_show is not asked here, only when the user ticks the switch; an empty
// function means the text is shown without asking.
void SnippetEditor::set_text_masked(std::function<bool()> may_show) {
    masking_ = true;
    may_show_ = std::move(may_show);
    show_text(text_box_->document()->isEmpty());
}

bool SnippetEditor::text_masked() const {
    // Asks whether the box would be visible if the dialog were, so the answer also holds before
    // the dialog is shown, when isVisible() would be false.
    return masking_ && !text_box_->isVisibleTo(const_cast<SnippetEditor*>(this));
}

// Brings switch, mask and text box into one state. Without masking the box is shown whatever the
// argument says. The mask is written afresh at each hiding, so its count matches the text as
// edited up to then.
void SnippetEditor::show_text(bool shown) {
    show_text_check_->setVisible(masking_);
    show_text_check_->setChecked(shown || !masking_);
    if (!masking_ || shown) {
        mask_label_->hide();
        text_box_->show();
        return;
    }
    // Counts code points, not UTF-16 units, so an emoji outside the basic plane is one character
    // instead of two. The bullets stop at 24: a text of 40 characters shows 24 bullets and the
    // number 40.
    const int n = static_cast<int>(form_text().toUcs4().size());
    mask_label_->setText(
        QStringLiteral("%1\n\n(%2 characters hidden; tick \"Show text\" to see or change them)")
            .arg(QString(std::min(n, 24), QChar(0x2022)))
            .arg(n));
    // Done before hiding, because Qt moves the focus on by itself when the focused widget
    // disappears.
    if (text_box_->hasFocus())
        label_entry_->setFocus();
    text_box_->hide();
    mask_label_->show();
}

// Both sides come from edit(), so whatever the form cannot represent, such as an unknown action
// mode, does not count as a change. The indexes are left out because the form cannot alter them.
bool SnippetEditor::form_changed() const {
    const SnippetEdit now = edit();
    return now.label != baseline_.label || now.text != baseline_.text ||
           now.favorite != baseline_.favorite || now.action_mode != baseline_.action_mode;
}

// Replaces QDialog's own handling of Enter, which would press a default button, and of Escape,
// which would close at once. Keys the focused child uses itself, such as Enter in the text box, do
// not get this far.
void SnippetEditor::keyPressEvent(QKeyEvent* e) {
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Enter presses the focused button; elsewhere (the label entry) it does nothing.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled())
            b->click();
        e->accept();
        return;
    }
    if (plain && e->key() == Qt::Key_Escape) {
        e->accept();
        // One key never throws typed text away: a changed form asks first.
        if (form_changed() && !(confirm_discard && confirm_discard()))
            return;
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void SnippetEditor::show_snippet(const SnippetEdit& values) {
    // Kept whole: edit() takes the snippet's indexes from it and reject() hands it to cancelled().
    shown_ = values;
    label_entry_->setText(qs(values.label));
    favorite_check_->setChecked(values.favorite);
    // Clears the name of an unknown mode that the previous snippet may have left here.
    action_combo_->setPlaceholderText(QString());
    const std::string mode = as_text(values.action_mode);
    if (mode.empty()) {
        action_combo_->setCurrentIndex(0);
    } else if (mode == ACTION_AUTOPASTE) {
        action_combo_->setCurrentIndex(1);
    } else if (mode == ACTION_COPYONLY) {
        action_combo_->setCurrentIndex(2);
    } else {
        // With no entry selected the placeholder shows the unknown mode, and action_mode_value
        // returns null for it.
        action_combo_->setPlaceholderText(qs(mode));
        action_combo_->setCurrentIndex(-1);
    }
    text_box_->setPlainText(qs(values.text));
    // The form as shown is what "changed" is measured against.
    baseline_ = edit();
    // Masks again for each snippet, so a text revealed for the previous one does not leave the
    // next one open. An empty text is shown, ready for typing.
    if (masking_)
        show_text(values.text.empty());
    label_entry_->setFocus();
    // The label is selected, ready to be typed over, also for the next snippet of "Save + New".
    label_entry_->selectAll();
}

// Reads the form at the moment of the call without checking it. The indexes come from shown_, so
// before the first show_snippet they are just the defaults of SnippetEdit.
SnippetEdit SnippetEditor::edit() const {
    SnippetEdit out;
    out.cat_idx = shown_.cat_idx;
    out.snip_idx = shown_.snip_idx;
    out.label = label_entry_->text().toStdString();
    out.text = form_text().toStdString();
    out.favorite = favorite_check_->isChecked();
    out.action_mode = action_mode_value();
    return out;
}

Json SnippetEditor::action_mode_value() const {
    const QString shown =
        action_combo_->currentIndex() < 0 ? QString() : action_combo_->currentText();
    if (shown == AUTO_PASTE)
        return std::string(ACTION_AUTOPASTE);
    if (shown == COPY_ONLY)
        return std::string(ACTION_COPYONLY);
    // Null stands both for "Use Category Default" and for no selection.
    return nullptr;
}

QString SnippetEditor::form_text() const {
    // The raw text keeps no-break spaces (the plain-text form would turn them into blanks).
    QString t = text_box_->document()->toRawText();
    // Pairs go first, because the loop below replaces single characters: "a\r\nb" becomes "a\nb"
    // here, while the loop alone would make two line feeds of it.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Raw text separates paragraphs with U+2029 and soft line breaks with U+2028; both become line
    // feeds.
    for (QChar& ch : t)
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == u'\r')
            ch = u'\n';
    return t;
}

// Emits the values as they were given, not as typed, and does so while the dialog is still open.
void SnippetEditor::reject() {
    emit cancelled(shown_);
    QDialog::reject();
}

// Repeats the focus and selection of show_snippet, which may have run before the window was shown
// and active.
void SnippetEditor::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    raise();
    activateWindow();
    label_entry_->setFocus();
    label_entry_->selectAll();
}

}  // namespace tavrel
