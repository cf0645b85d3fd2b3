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

QFrame* make_frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAutoFillBackground(true);
    return f;
}

QHBoxLayout* row_layout(QWidget* w, int left, int top, int right, int bottom, int spacing = 0) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(spacing);
    return l;
}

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

void TavrelApp::build_ui() {
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: title, favourites bar, search row, toolbar row.
    top = make_frame(root, "top");
    auto* top_layout = new QVBoxLayout(top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    top_layout->setSpacing(0);
    outer->addWidget(top);

    title_label = new QLabel(APP_LABEL, top);
    title_label->setObjectName(QStringLiteral("title_label"));
    {
        QFont f(QStringLiteral("Segoe UI"), 18, QFont::Bold);
        title_label->setFont(f);
    }
    title_label->setContentsMargins(6, 4, 6, 2);
    title_label->setAutoFillBackground(true);
    top_layout->addWidget(title_label);

    auto* fav_wrap = new QWidget(top);
    auto* fav_wrap_l = row_layout(fav_wrap, 6, 0, 6, 4);
    favorites_bar = make_frame(fav_wrap, "favorites_bar");
    auto* fav_l = new FavoritesBarLayout(favorites_bar);
    fav_l->setContentsMargins(4, 2, 4, 2);
    fav_wrap_l->addWidget(favorites_bar);
    top_layout->addWidget(fav_wrap);

    search_row = make_frame(top, "search_row");
    auto* search_l = row_layout(search_row, 6, 0, 6, 4, 4);
    auto* entry = new SearchEntry(search_row);
    entry->set_hint(QStringLiteral("Search labels and texts"));
    search_entry = entry;
    search_entry->setObjectName(QStringLiteral("search_entry"));
    search_entry->setAccessibleName(QStringLiteral("Search"));
    search_entry->setTextMargins(2, 3, 2, 3);
    search_entry->setClearButtonEnabled(false);
    search_l->addWidget(search_entry, 1);
    clear_search_btn = new BarButton(QStringLiteral("Clear"), 7, search_row);
    search_l->addWidget(clear_search_btn);
    top_layout->addWidget(search_row);
    connect(search_entry, &QLineEdit::textChanged, this, [this] { on_search_changed(); });
    connect(clear_search_btn, &QPushButton::clicked, this, [this] { clear_search(); });

    top_row = make_frame(top, "top_row");
    auto* tool_l = row_layout(top_row, 4, 0, 4, 3, 4);
    theme_btn = new BarButton(QStringLiteral("Theme"), 8, top_row);
    rename_cat_btn = new BarButton(QStringLiteral("Rename"), 9, top_row);
    pin_btn = new BarButton(QStringLiteral("Pin"), 7, top_row);
    add_cat_btn = new BarButton(QStringLiteral("Add Category"), 13, top_row);
    remove_cat_btn = new BarButton(QStringLiteral("Archive Category"), 15, top_row);
    more_btn = new BarButton(QStringLiteral("More"), 8, top_row);
    for (BarButton* b : {theme_btn, rename_cat_btn, pin_btn, add_cat_btn, remove_cat_btn, more_btn})
        tool_l->addWidget(b);
    tool_l->addStretch(1);
    top_layout->addWidget(top_row);
    connect(theme_btn, &QPushButton::clicked, this, [this] { toggle_theme(); });
    connect(rename_cat_btn, &QPushButton::clicked, this, [this] { rename_category(); });
    connect(add_cat_btn, &QPushButton::clicked, this, [this] { add_category(); });
    connect(remove_cat_btn, &QPushButton::clicked, this, [this] { archive_current_category(); });

    pin_menu = new QMenu(pin_btn);
    const std::pair<const char*, const char*> corners[] = {{"Top Left", "top_left"},
                                                           {"Top Right", "top_right"},
                                                           {"Bottom Left", "bottom_left"},
                                                           {"Bottom Right", "bottom_right"}};
    for (const auto& [label, corner] : corners) {
        std::string c = corner;
        pin_menu->addAction(QString::fromLatin1(label), this,
                            [this, c] { move_to_corner(c, true); });
    }
    pin_menu->addSeparator();
    pin_menu->addAction(QStringLiteral("Clear Pin"), this, [this] { clear_pin_corner(); });
    pin_btn->setMenu(pin_menu);

    more_menu = new QMenu(more_btn);
    more_btn->setMenu(more_menu);

    // Controls row: mode, sort and size of the current category; storage label; PIN button.
    controls_row = make_frame(root, "controls_row");
    auto* ctl_l = row_layout(controls_row, 6, 2, 6, 2);
    outer->addWidget(controls_row);
    auto add_label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, controls_row);
        l->setObjectName(QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        return l;
    };
    mode_icon_label = add_label(qs(AUTOPASTE_ICON), "mode_icon_label");
    mode_label = add_label(QStringLiteral("Mode:"), "mode_label");
    mode_dropdown = make_dropdown(controls_row,
                                  {QStringLiteral("Auto Paste"), QStringLiteral("Copy Only")}, 12);
    sort_icon_label = add_label(QStringLiteral("↕"), "sort_icon_label");
    sort_label = add_label(QStringLiteral("Sort:"), "sort_label");
    sort_dropdown = make_dropdown(controls_row, {}, 14);
    for (const auto& [label, value] : SORT_LABEL_TO_VALUE)
        sort_dropdown->addItem(qs(label));
    size_icon_label = add_label(QStringLiteral("🔘"), "size_icon_label");
    size_label = add_label(QStringLiteral("Size:"), "size_label");
    size_dropdown = make_dropdown(controls_row, {}, 10);
    for (const auto& [label, value] : SIZE_LABEL_TO_VALUE)
        size_dropdown->addItem(qs(label));
    size_dropdown->setCurrentText(qs(label_for_value(SIZE_LABEL_TO_VALUE, button_size, "Normal")));
    mode_dropdown->setAccessibleName(QStringLiteral("Mode"));
    sort_dropdown->setAccessibleName(QStringLiteral("Sort"));
    size_dropdown->setAccessibleName(QStringLiteral("Size"));

    ctl_l->addWidget(mode_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(mode_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(mode_dropdown);
    ctl_l->addSpacing(8);
    ctl_l->addWidget(sort_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(sort_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(sort_dropdown);
    ctl_l->addSpacing(8);
    ctl_l->addWidget(size_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(size_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(size_dropdown);
    ctl_l->addStretch(1);
    storage_icon_label = add_label(QStringLiteral("💾"), "storage_icon_label");
    storage_mode_label = add_label(QString(), "storage_mode_label");
    pin_credentials_btn = new BarButton(QStringLiteral("Set Credentials PIN"), 18, controls_row);
    ctl_l->addWidget(storage_icon_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(storage_mode_label);
    ctl_l->addSpacing(10);
    ctl_l->addWidget(pin_credentials_btn);
    pin_credentials_btn->hide();

    // "activated" fires for every pick, also of the entry already shown.
    connect(mode_dropdown, &QComboBox::activated, this, [this] { on_mode_changed(); });
    connect(sort_dropdown, &QComboBox::activated, this, [this] { on_sort_changed(); });
    connect(size_dropdown, &QComboBox::activated, this, [this] { on_size_changed(); });
    connect(pin_credentials_btn, &QPushButton::clicked, this, [this] { set_credentials_pin(); });

    // The notebook of category tabs.
    tabs = new QTabWidget(root);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setDocumentMode(true);
    tabs->setUsesScrollButtons(true);
    tabs->tabBar()->setExpanding(false);
    tabs->tabBar()->setAccessibleName(QStringLiteral("Categories"));
    outer->addWidget(tabs, 1);
    connect(tabs, &QTabWidget::currentChanged, this, [this] { post_tab_changed(); });

    // Bottom: backup buttons, then the status line.
    bottom = make_frame(root, "bottom");
    auto* bottom_l = new QVBoxLayout(bottom);
    bottom_l->setContentsMargins(0, 0, 0, 0);
    bottom_l->setSpacing(0);
    outer->addWidget(bottom);
    bottom_row_1 = make_frame(bottom, "bottom_row_1");
    auto* b1 = row_layout(bottom_row_1, 4, 2, 4, 1, 4);
    b1->addStretch(1);
    backup_manager_btn = new BarButton(QStringLiteral("Backups"), 9, bottom_row_1);
    backup_btn = new BarButton(QStringLiteral("Backup"), 9, bottom_row_1);
    restore_btn = new BarButton(QStringLiteral("Restore"), 9, bottom_row_1);
    b1->addWidget(backup_manager_btn);
    b1->addWidget(backup_btn);
    b1->addWidget(restore_btn);
    bottom_l->addWidget(bottom_row_1);
    connect(backup_manager_btn, &QPushButton::clicked, this, [this] { open_backup_manager(); });
    connect(backup_btn, &QPushButton::clicked, this, [this] { backup_config(); });
    connect(restore_btn, &QPushButton::clicked, this, [this] { restore_config(); });

    bottom_row_2 = make_frame(bottom, "bottom_row_2");
    auto* b2 = row_layout(bottom_row_2, 4, 0, 4, 3);
    status_label = new QLabel(bottom_row_2);
    status_label->setObjectName(QStringLiteral("status_label"));
    // Statuses quote window titles, names and errors from outside: never read as markup.
    status_label->setTextFormat(Qt::PlainText);
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_label->setContentsMargins(2, 2, 2, 2);
    status_label->setAutoFillBackground(true);
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    b2->addWidget(status_label, 1);
    bottom_l->addWidget(bottom_row_2);
    if (status_text.isEmpty())
        status_text = QStringLiteral("Ready");
    render_status();

    refresh_more_menu();
    install_tab_drag_filter();
}

void TavrelApp::refresh_more_menu() {
    more_menu->clear();
    auto add = [this](const QString& text, auto fn) { more_menu->addAction(text, this, fn); };
    auto state = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
    add(QStringLiteral("Duplicate Category"), [this] { duplicate_category(); });
    more_menu->addSeparator();
    add(QStringLiteral("Export Current Category"), [this] { export_current_category(); });
    add(QStringLiteral("Import Category"), [this] { import_category(); });
    more_menu->addSeparator();
    add(QStringLiteral("Export Selected Snippet"), [this] { export_selected_snippet(); });
    add(QStringLiteral("Import Snippet Into Current Category"),
        [this] { import_snippet_to_current_category(); });
    more_menu->addSeparator();
    add(QStringLiteral("Export Bundle"), [this] { export_bundle(); });
    add(QStringLiteral("Import Bundle"), [this] { import_bundle(); });
    more_menu->addSeparator();
    add(QStringLiteral("Backup Manager"), [this] { open_backup_manager(); });
    add(QStringLiteral("Full Backup Everything"), [this] { full_backup_everything(); });
    add(QStringLiteral("Restore Full Backup"), [this] { restore_full_backup(); });
    more_menu->addSeparator();
    add(QStringLiteral("Archive Manager"), [this] { open_archive_manager(); });
    more_menu->addSeparator();
    if (tray_->available()) {
        add(QStringLiteral("Hide to Tray"), [this] { hide_to_tray(); });
        more_menu->addSeparator();
    }
    add(storage().using_profile_mode() ? QStringLiteral("Use Portable Mode")
                                       : QStringLiteral("Use Profile Mode"),
        [this] { toggle_storage_mode(); });
    more_menu->addSeparator();
    add(QStringLiteral("Start Minimized: %1").arg(state(start_minimized)),
        [this] { toggle_start_minimized(); });
    add(QStringLiteral("Unlock Credentials at Startup: %1").arg(state(unlock_credentials_on_start)),
        [this] { toggle_unlock_credentials_on_start(); });
    more_menu->addSeparator();
    add(QStringLiteral("Always On Top: %1").arg(state(always_on_top)),
        [this] { toggle_always_on_top(); });
    add(QStringLiteral("Lock Window Size: %1").arg(state(lock_window_size)),
        [this] { toggle_lock_window_size(); });
}

void TavrelApp::update_storage_ui() {
    if (storage_mode_label)
        storage_mode_label->setText(storage().using_profile_mode() ? QStringLiteral("Profile")
                                                                   : QStringLiteral("Portable"));
}

}  // namespace tavrel
