// The widget tree of the main window and its More menu.

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/favorites_bar.h"
#include "app/main_window.h"
#include "app/search_entry.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

// Filling the background makes the frame paint its own palette colour; by default a child widget
// lets its parent show through.
QFrame* make_frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAutoFillBackground(true);
    return f;
}

// Passing the widget to the constructor installs the layout on it, so the widget must not have one
// yet. The margins run left, top, right, bottom, as in Qt.
QHBoxLayout* row_layout(QWidget* w, int left, int top, int right, int bottom, int spacing = 0) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(spacing);
    return l;
}

// The minimum width follows the font: 12 characters at an average of 7 pixels give 84, plus 28
// makes 112. An empty item list is allowed, and the caller then adds the entries.
QComboBox* make_dropdown(QWidget* parent, std::initializer_list<QString> items, int width_chars) {
    auto* c = new QComboBox(parent);
    for (const QString& s : items)
        c->addItem(s);
    c->setEditable(false);
    QFontMetrics fm(c->font());
    c->setMinimumWidth(fm.averageCharWidth() * width_chars + 28);
    return c;
}

}  // namespace

// Builds the window from top to bottom and connects each control to its command. ui_.root, doc_
// and tray_ must exist by then: the layouts hang on the root, the size entry comes from the
// document, and the More menu asks the tray whether it is available. In the outer layout only the
// tabs have a stretch factor, so extra height goes to the boards.
void TavrelApp::build_ui() {
    auto* outer = new QVBoxLayout(ui_.root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: title, favourites bar, search row, toolbar row.
    ui_.top = make_frame(ui_.root, "top");
    auto* top_layout = new QVBoxLayout(ui_.top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    top_layout->setSpacing(0);
    outer->addWidget(ui_.top);

    ui_.title_label = new QLabel(APP_LABEL, ui_.top);
    ui_.title_label->setObjectName(QStringLiteral("title_label"));
    {
        QFont f(QStringLiteral("Segoe UI"), 18, QFont::Bold);
        ui_.title_label->setFont(f);
    }
    ui_.title_label->setContentsMargins(6, 4, 6, 2);
    ui_.title_label->setAutoFillBackground(true);
    top_layout->addWidget(ui_.title_label);

    // The plain wrapper carries the outer margins, so the bar, which fills its own background,
    // stays 6 pixels away from both sides and 4 from the row below.
    auto* fav_wrap = new QWidget(ui_.top);
    auto* fav_wrap_l = row_layout(fav_wrap, 6, 0, 6, 4);
    ui_.favorites_bar = make_frame(fav_wrap, "favorites_bar");
    // The layout starts empty; refresh() calls render_favorites_bar() to draw the bar's contents.
    auto* fav_l = new FavoritesBarLayout(ui_.favorites_bar);
    fav_l->setContentsMargins(4, 2, 4, 2);
    fav_wrap_l->addWidget(ui_.favorites_bar);
    top_layout->addWidget(fav_wrap);

    ui_.search_row = make_frame(ui_.top, "search_row");
    auto* search_l = row_layout(ui_.search_row, 6, 0, 6, 4, 4);
    // The local pointer keeps the SearchEntry type for set_hint; the calls after that go through
    // the shared member.
    auto* entry = new SearchEntry(ui_.search_row);
    entry->set_hint(QStringLiteral("Search labels and texts"));
    ui_.search_entry = entry;
    ui_.search_entry->setObjectName(QStringLiteral("search_entry"));
    ui_.search_entry->setAccessibleName(QStringLiteral("Search"));
    ui_.search_entry->setTextMargins(2, 3, 2, 3);
    // The built-in clear button stays off because the row has a Clear button of its own.
    ui_.search_entry->setClearButtonEnabled(false);
    // The stretch factor gives the entry all the spare width, while Clear keeps its own.
    search_l->addWidget(ui_.search_entry, 1);
    ui_.clear_search_btn = new BarButton(QStringLiteral("Clear"), 7, ui_.search_row);
    search_l->addWidget(ui_.clear_search_btn);
    top_layout->addWidget(ui_.search_row);
    // textChanged also fires when code changes the text, not only on typing, so emptying the field
    // from the program starts a new search as well.
    connect(ui_.search_entry, &QLineEdit::textChanged, this, [this] { on_search_changed(); });
    connect(ui_.clear_search_btn, &QPushButton::clicked, this, [this] { clear_search(); });

    ui_.top_row = make_frame(ui_.top, "top_row");
    auto* tool_l = row_layout(ui_.top_row, 4, 0, 4, 3, 4);
    ui_.theme_btn = new BarButton(QStringLiteral("Theme"), 8, ui_.top_row);
    ui_.rename_cat_btn = new BarButton(QStringLiteral("Rename"), 9, ui_.top_row);
    ui_.pin_btn = new BarButton(QStringLiteral("Pin"), 7, ui_.top_row);
    ui_.add_cat_btn = new BarButton(QStringLiteral("Add Category"), 13, ui_.top_row);
    ui_.remove_cat_btn = new BarButton(QStringLiteral("Archive Category"), 15, ui_.top_row);
    ui_.more_btn = new BarButton(QStringLiteral("More"), 8, ui_.top_row);
    // The order of this list is the order on screen.
    for (BarButton* b : {ui_.theme_btn, ui_.rename_cat_btn, ui_.pin_btn, ui_.add_cat_btn,
                         ui_.remove_cat_btn, ui_.more_btn})
        tool_l->addWidget(b);
    // The trailing stretch takes up the spare width and keeps the buttons together at the left.
    tool_l->addStretch(1);
    top_layout->addWidget(ui_.top_row);
    // Pin and More get no clicked connection, because the menus set on them below open when the
    // button is pressed.
    connect(ui_.theme_btn, &QPushButton::clicked, this, [this] { toggle_theme(); });
    connect(ui_.rename_cat_btn, &QPushButton::clicked, this, [this] { rename_category(); });
    connect(ui_.add_cat_btn, &QPushButton::clicked, this, [this] { add_category(); });
    connect(ui_.remove_cat_btn, &QPushButton::clicked, this,
            [this] { archive_current_category(); });

    // The button is the parent because setMenu() does not take ownership; this way the menu is
    // deleted with its button.
    ui_.pin_menu = new QMenu(ui_.pin_btn);
    const std::pair<const char*, const char*> corners[] = {{"Top Left", "top_left"},
                                                           {"Top Right", "top_right"},
                                                           {"Bottom Left", "bottom_left"},
                                                           {"Bottom Right", "bottom_right"}};
    for (const auto& [label, corner] : corners) {
        // The action runs long after this loop has ended, so it holds its own copy of the corner
        // name.
        std::string c = corner;
        ui_.pin_menu->addAction(QString::fromLatin1(label), this,
                                [this, c] { move_to_corner(c, true); });
    }
    ui_.pin_menu->addSeparator();
    ui_.pin_menu->addAction(QStringLiteral("Clear Pin"), this, [this] { clear_pin_corner(); });
    ui_.pin_btn->setMenu(ui_.pin_menu);

    // Made once and left empty here. refresh_more_menu() clears and refills this same object, so
    // the button needs no new menu when the entries change.
    ui_.more_menu = new QMenu(ui_.more_btn);
    ui_.more_btn->setMenu(ui_.more_menu);

    // Controls row: mode, sort and size of the current category; storage label; PIN button.
    ui_.controls_row = make_frame(ui_.root, "controls_row");
    auto* ctl_l = row_layout(ui_.controls_row, 6, 2, 6, 2);
    outer->addWidget(ui_.controls_row);
    // Only creates the label; its place in the row is decided by the addWidget calls further down.
    // All these labels share the controls row as parent.
    auto add_label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, ui_.controls_row);
        l->setObjectName(QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        return l;
    };
    ui_.mode_icon_label = add_label(qs(AUTOPASTE_ICON), "mode_icon_label");
    ui_.mode_label = add_label(QStringLiteral("Mode:"), "mode_label");
    ui_.mode_dropdown = make_dropdown(
        ui_.controls_row, {QStringLiteral("Auto Paste"), QStringLiteral("Copy Only")}, 12);
    ui_.sort_icon_label = add_label(QStringLiteral("↕"), "sort_icon_label");
    ui_.sort_label = add_label(QStringLiteral("Sort:"), "sort_label");
    ui_.sort_dropdown = make_dropdown(ui_.controls_row, {}, 14);
    // The entries come from the table that pairs each label with its value, so the list offers
    // exactly the table's labels, in its order.
    for (const auto& [label, value] : SORT_LABEL_TO_VALUE)
        ui_.sort_dropdown->addItem(qs(label));
    ui_.size_icon_label = add_label(QStringLiteral("🔘"), "size_icon_label");
    ui_.size_label = add_label(QStringLiteral("Size:"), "size_label");
    ui_.size_dropdown = make_dropdown(ui_.controls_row, {}, 10);
    for (const auto& [label, value] : SIZE_LABEL_TO_VALUE)
        ui_.size_dropdown->addItem(qs(label));
    // The button size is one setting of the whole document, so its entry can be chosen before
    // there are any tabs. This does not run on_size_changed(), because activated is sent for a
    // user's pick only.
    ui_.size_dropdown->setCurrentText(
        qs(label_for_value(SIZE_LABEL_TO_VALUE, doc_->button_size(), "Normal")));
    // The visible labels are separate widgets that are not tied to the dropdowns, so each dropdown
    // gets a name of its own for screen readers.
    ui_.mode_dropdown->setAccessibleName(QStringLiteral("Mode"));
    ui_.sort_dropdown->setAccessibleName(QStringLiteral("Sort"));
    ui_.size_dropdown->setAccessibleName(QStringLiteral("Size"));

    // The row's own spacing is 0 and the gaps are set by hand: 4 pixels between icon and label, 6
    // before a dropdown, 8 between groups.
    ctl_l->addWidget(ui_.mode_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(ui_.mode_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(ui_.mode_dropdown);
    ctl_l->addSpacing(8);
    ctl_l->addWidget(ui_.sort_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(ui_.sort_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(ui_.sort_dropdown);
    ctl_l->addSpacing(8);
    ctl_l->addWidget(ui_.size_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(ui_.size_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(ui_.size_dropdown);
    // Parts the row in two: mode, sort and size stay at the left, the storage label and the PIN
    // button move to the right edge.
    ctl_l->addStretch(1);
    ui_.storage_icon_label = add_label(QStringLiteral("💾"), "storage_icon_label");
    // The text stays empty until update_storage_ui() fills it in.
    ui_.storage_mode_label = add_label(QString(), "storage_mode_label");
    ui_.pin_credentials_btn =
        new BarButton(QStringLiteral("Set Credentials PIN"), 18, ui_.controls_row);
    ctl_l->addWidget(ui_.storage_icon_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(ui_.storage_mode_label);
    ctl_l->addSpacing(10);
    ctl_l->addWidget(ui_.pin_credentials_btn);
    // Starts hidden, and a hidden widget takes no room in the layout.
    ui_.pin_credentials_btn->hide();

    // "activated" fires for every pick, also of the entry already shown.
    connect(ui_.mode_dropdown, &QComboBox::activated, this, [this] { on_mode_changed(); });
    connect(ui_.sort_dropdown, &QComboBox::activated, this, [this] { on_sort_changed(); });
    connect(ui_.size_dropdown, &QComboBox::activated, this, [this] { on_size_changed(); });
    connect(ui_.pin_credentials_btn, &QPushButton::clicked, this,
            [this] { set_credentials_pin(); });

    // The notebook of category tabs.
    ui_.tabs = new QTabWidget(ui_.root);
    ui_.tabs->setObjectName(QStringLiteral("tabs"));
    ui_.tabs->setDocumentMode(true);
    ui_.tabs->setUsesScrollButtons(true);
    // With few categories the tabs keep their natural width instead of filling the row; when they
    // no longer fit, the scroll buttons enabled above appear.
    ui_.tabs->tabBar()->setExpanding(false);
    ui_.tabs->tabBar()->setAccessibleName(QStringLiteral("Categories"));
    outer->addWidget(ui_.tabs, 1);
    // This signal also comes when the first tab is added or the current one is removed, not just
    // on a click, which is why refresh_tabs blocks it while rebuilding.
    connect(ui_.tabs, &QTabWidget::currentChanged, this, [this] { post_tab_changed(); });

    // Bottom: backup buttons, then the status line.
    ui_.bottom = make_frame(ui_.root, "bottom");
    auto* bottom_l = new QVBoxLayout(ui_.bottom);
    bottom_l->setContentsMargins(0, 0, 0, 0);
    bottom_l->setSpacing(0);
    outer->addWidget(ui_.bottom);
    ui_.bottom_row_1 = make_frame(ui_.bottom, "bottom_row_1");
    auto* b1 = row_layout(ui_.bottom_row_1, 4, 2, 4, 1, 4);
    // The stretch comes first here, so the three buttons sit at the right edge, opposite to the
    // toolbar.
    b1->addStretch(1);
    ui_.backup_manager_btn = new BarButton(QStringLiteral("Backups"), 9, ui_.bottom_row_1);
    ui_.backup_btn = new BarButton(QStringLiteral("Backup"), 9, ui_.bottom_row_1);
    ui_.restore_btn = new BarButton(QStringLiteral("Restore"), 9, ui_.bottom_row_1);
    b1->addWidget(ui_.backup_manager_btn);
    b1->addWidget(ui_.backup_btn);
    b1->addWidget(ui_.restore_btn);
    bottom_l->addWidget(ui_.bottom_row_1);
    // "Backups" opens the manager, as the More menu does too, while "Backup" saves one copy to a
    // file the user picks. The two captions differ by a single letter.
    connect(ui_.backup_manager_btn, &QPushButton::clicked, this, [this] { open_backup_manager(); });
    connect(ui_.backup_btn, &QPushButton::clicked, this, [this] { backup_config(); });
    connect(ui_.restore_btn, &QPushButton::clicked, this, [this] { restore_config(); });

    ui_.bottom_row_2 = make_frame(ui_.bottom, "bottom_row_2");
    auto* b2 = row_layout(ui_.bottom_row_2, 4, 0, 4, 3);
    ui_.status_label = new QLabel(ui_.bottom_row_2);
    ui_.status_label->setObjectName(QStringLiteral("status_label"));
    // Statuses quote window titles, names and errors from outside: never read as markup.
    ui_.status_label->setTextFormat(Qt::PlainText);
    ui_.status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui_.status_label->setContentsMargins(2, 2, 2, 2);
    ui_.status_label->setAutoFillBackground(true);
    // Selectable text lets the user copy an error message out of the status line.
    ui_.status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    b2->addWidget(ui_.status_label, 1);
    bottom_l->addWidget(ui_.bottom_row_2);
    // A status set before the window was built is kept and shown; "Ready" stands in only when
    // there is none.
    if (status_text_.isEmpty())
        status_text_ = QStringLiteral("Ready");
    render_status();

    // These two come last because they work on widgets made above: the menu to be filled and the
    // row of tabs.
    refresh_more_menu();
    install_tab_drag_filter();
}

void TavrelApp::refresh_more_menu() {
    // The entry texts contain the present settings, so the whole menu is built again instead of
    // being patched. It has to be called after a change of any setting shown here, or the old text
    // stays. clear() deletes the actions the menu owns, so no pointer to one may be kept across
    // this call.
    ui_.more_menu->clear();
    auto add = [this](const QString& text, auto fn) { ui_.more_menu->addAction(text, this, fn); };
    auto state = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
    add(QStringLiteral("Duplicate Category"), [this] { duplicate_category(); });
    ui_.more_menu->addSeparator();
    add(QStringLiteral("Export Current Category"), [this] { export_current_category(); });
    add(QStringLiteral("Import Category"), [this] { import_category(); });
    ui_.more_menu->addSeparator();
    add(QStringLiteral("Export Selected Snippet"), [this] { export_selected_snippet(); });
    add(QStringLiteral("Import Snippet Into Current Category"),
        [this] { import_snippet_to_current_category(); });
    ui_.more_menu->addSeparator();
    add(QStringLiteral("Export Bundle"), [this] { export_bundle(); });
    add(QStringLiteral("Import Bundle"), [this] { import_bundle(); });
    ui_.more_menu->addSeparator();
    add(QStringLiteral("Backup Manager"), [this] { open_backup_manager(); });
    add(QStringLiteral("Full Backup Everything"), [this] { full_backup_everything(); });
    add(QStringLiteral("Restore Full Backup"), [this] { restore_full_backup(); });
    ui_.more_menu->addSeparator();
    add(QStringLiteral("Archive Manager"), [this] { open_archive_manager(); });
    ui_.more_menu->addSeparator();
    // The entry and its separator are left out together, so no two separators meet when there is
    // no tray. Without a tray there would be no icon to bring a hidden window back.
    if (tray_->available()) {
        add(QStringLiteral("Hide to Tray"), [this] { hide_to_tray(); });
        ui_.more_menu->addSeparator();
    }
    // Names the mode a click switches to, not the present one: in profile mode it reads "Use
    // Portable Mode".
    add(storage().using_profile_mode() ? QStringLiteral("Use Portable Mode")
                                       : QStringLiteral("Use Profile Mode"),
        [this] { toggle_storage_mode(); });
    ui_.more_menu->addSeparator();
    // From here on the entries show the present state, and picking one toggles it: "Start
    // Minimized: On" means it is on now.
    add(QStringLiteral("Start Minimized: %1").arg(state(doc_->start_minimized())),
        [this] { toggle_start_minimized(); });
    add(QStringLiteral("Unlock Credentials at Startup: %1")
            .arg(state(doc_->unlock_credentials_on_start())),
        [this] { toggle_unlock_credentials_on_start(); });
    ui_.more_menu->addSeparator();
    add(QStringLiteral("Always On Top: %1").arg(state(doc_->always_on_top())),
        [this] { toggle_always_on_top(); });
    add(QStringLiteral("Lock Window Size: %1").arg(state(doc_->lock_window_size())),
        [this] { toggle_lock_window_size(); });
}

void TavrelApp::update_storage_ui() {
    // The null check allows a call before build_ui() has made the label; such a call sets nothing,
    // so another must follow once the label exists.
    if (ui_.storage_mode_label)
        ui_.storage_mode_label->setText(storage().using_profile_mode()
                                            ? QStringLiteral("Profile")
                                            : QStringLiteral("Portable"));
}

}  // namespace tavrel
