// The main window: its widget tree, the More menu, the controls row, the two colour themes and
// the status line; the window's own events; the bar buttons.

#include "views/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "views/favorites_bar.h"
#include "views/main_window_widgets.h"
#include "views/search_entry.h"
#include "views/tray.h"
#include "views/window_placement.h"

namespace tavrel {

namespace {

// The frame fills its own background because a plain child widget would let its parent's colour
// show through; the colour itself comes later from apply_theme.
QFrame* make_frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAutoFillBackground(true);
    return f;
}

// Passing w to the constructor installs the layout on it, so w must not have a layout yet. Margins
// and spacing are set outright, as the defaults depend on the platform style.
QHBoxLayout* row_layout(QWidget* w, int left, int top, int right, int bottom, int spacing = 0) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(spacing);
    return l;
}

QComboBox* make_dropdown(QWidget* parent, const char* name, std::initializer_list<QString> items,
                         int width_chars) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const QString& s : items)
        c->addItem(s);
    c->setEditable(false);
    QFontMetrics fm(c->font());
    // Room for width_chars average characters plus 28 px for frame and arrow: at 7 px a character,
    // 12 characters give 112 px. This is a floor that keep_rows_whole may raise, not a fixed
    // width.
    c->setMinimumWidth(fm.averageCharWidth() * width_chars + 28);
    return c;
}

BarButton* make_button(const QString& text, int width_chars, QWidget* parent, const char* name) {
    auto* b = new BarButton(text, width_chars, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Leaving out fg keeps the widget's present text colour, since a default QColor is invalid. A null
// widget is skipped, so callers can pass pointers that are not set.
void set_colors(QWidget* w, const QColor& bg, const QColor& fg = QColor()) {
    if (!w)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, bg);
    if (fg.isValid())
        pal.setColor(QPalette::WindowText, fg);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

MainWindow::MainWindow(bool tray_available, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Widgets>()) {
    // The constructor makes the helpers that build relies on; the widget tree itself is made by
    // build. The search timer in particular must exist before build connects the search box to it.
    setObjectName(QStringLiteral("main_window"));
    drag_ = std::make_unique<DragState>(this);
    tray_ = new Tray(
        tray_available, [this] { emit tray_show_requested(); },
        [this] { emit tray_exit_requested(); }, this);
    search_job_ = new QTimer(this);
    search_job_->setObjectName(QStringLiteral("search_job"));
    // Each edit of the search box restarts this timer, so search_changed goes out once,
    // SEARCH_DEBOUNCE_MS after the last keystroke, rather than once per letter.
    search_job_->setSingleShot(true);
    search_job_->setInterval(SEARCH_DEBOUNCE_MS);
    connect(search_job_, &QTimer::timeout, this, &MainWindow::search_changed);
}

// Defined here because destroying the unique_ptr members needs their complete types.
MainWindow::~MainWindow() = default;

// Call this once, since a widget takes a single top-level layout. Parts appear from top to bottom
// in the order they are added to outer. The render methods and apply_theme return without doing
// anything as long as the widgets they test for are null.
void MainWindow::build(const std::string& button_size) {
    Widgets& w = *ui_;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: title, favourites bar, search row, toolbar row.
    w.top = make_frame(this, "top");
    auto* top_layout = new QVBoxLayout(w.top);
    top_layout->setContentsMargins(0, 0, 0, 0);
    top_layout->setSpacing(0);
    outer->addWidget(w.top);

    w.title_label = new QLabel(APP_LABEL, w.top);
    w.title_label->setObjectName(QStringLiteral("title_label"));
    {
        QFont f(QStringLiteral("Segoe UI"), 18, QFont::Bold);
        w.title_label->setFont(f);
    }
    w.title_label->setContentsMargins(6, 4, 6, 2);
    w.title_label->setAutoFillBackground(true);
    top_layout->addWidget(w.title_label);

    // The wrapper gives the favourites bar an outer margin in another colour: apply_theme paints
    // the wrapper like the header and the bar itself in the accent colour.
    auto* fav_wrap = new QWidget(w.top);
    auto* fav_wrap_l = row_layout(fav_wrap, 6, 0, 6, 4);
    w.favorites_bar = make_frame(fav_wrap, "favorites_bar");
    auto* fav_l = new FavoritesBarLayout(w.favorites_bar);
    fav_l->setContentsMargins(4, 2, 4, 2);
    fav_wrap_l->addWidget(w.favorites_bar);
    top_layout->addWidget(fav_wrap);

    w.search_row = make_frame(w.top, "search_row");
    auto* search_l = row_layout(w.search_row, 6, 0, 6, 4, 4);
    auto* entry = new SearchEntry(w.search_row);
    entry->set_hint(QStringLiteral("Search labels and texts"));
    w.search_entry = entry;
    w.search_entry->setObjectName(QStringLiteral("search_entry"));
    w.search_entry->setAccessibleName(QStringLiteral("Search"));
    w.search_entry->setTextMargins(2, 3, 2, 3);
    w.search_entry->setClearButtonEnabled(false);
    // The stretch factor gives the box all the width that the Clear button leaves.
    search_l->addWidget(w.search_entry, 1);
    w.clear_search_btn =
        make_button(QStringLiteral("Clear"), 7, w.search_row, "clear_search_button");
    search_l->addWidget(w.clear_search_btn);
    top_layout->addWidget(w.search_row);
    // Restarting a single-shot timer cancels the pending run.
    connect(w.search_entry, &QLineEdit::textChanged, this, [this] { search_job_->start(); });
    connect(w.clear_search_btn, &QPushButton::clicked, this, [this] { clear_search(); });
    connect(entry, &QLineEdit::returnPressed, this, [this] { run_first_snippet(); });
    connect(entry, &SearchEntry::down_pressed, this, [this] { focus_first_snippet(); });
    // Escape on an empty box is ignored here, because clear_search would start a search run even
    // when there is nothing to clear.
    connect(entry, &SearchEntry::escape_pressed, this, [this] {
        if (!ui_->search_entry->text().isEmpty())
            clear_search();
    });

    w.top_row = make_frame(w.top, "top_row");
    auto* tool_l = row_layout(w.top_row, 4, 0, 4, 3, 4);
    w.theme_btn = make_button(QStringLiteral("Theme"), 8, w.top_row, "theme_button");
    w.rename_cat_btn =
        make_button(QStringLiteral("Rename"), 9, w.top_row, "rename_category_button");
    w.pin_btn = make_button(QStringLiteral("Pin"), 7, w.top_row, "pin_button");
    w.add_cat_btn =
        make_button(QStringLiteral("Add Category"), 13, w.top_row, "add_category_button");
    w.remove_cat_btn =
        make_button(QStringLiteral("Archive Category"), 15, w.top_row, "remove_category_button");
    w.more_btn = make_button(QStringLiteral("More"), 8, w.top_row, "more_button");
    for (BarButton* b :
         {w.theme_btn, w.rename_cat_btn, w.pin_btn, w.add_cat_btn, w.remove_cat_btn, w.more_btn})
        tool_l->addWidget(b);
    tool_l->addStretch(1);
    top_layout->addWidget(w.top_row);
    // The command is captured by value, as the connection outlives this helper and its arguments.
    // Passing this as context ends the connection when the window is destroyed.
    auto on_click = [this](QPushButton* b, Command c) {
        connect(b, &QPushButton::clicked, this, [this, c] { emit command(c); });
    };
    on_click(w.theme_btn, Command::ToggleTheme);
    on_click(w.rename_cat_btn, Command::RenameCategory);
    on_click(w.add_cat_btn, Command::AddCategory);
    on_click(w.remove_cat_btn, Command::ArchiveCategory);

    // The Pin and More buttons get no on_click: a push button with a menu opens it when pressed,
    // and the commands come from the menu's actions.
    w.pin_menu = new QMenu(w.pin_btn);
    w.pin_menu->setObjectName(QStringLiteral("pin_menu"));
    const std::pair<const char*, const char*> corners[] = {{"Top Left", "top_left"},
                                                           {"Top Right", "top_right"},
                                                           {"Bottom Left", "bottom_left"},
                                                           {"Bottom Right", "bottom_right"}};
    for (const auto& [label, corner] : corners) {
        // Each action captures its own copy, so the four entries keep their different corner keys
        // after the loop has ended.
        std::string c = corner;
        w.pin_menu->addAction(QString::fromLatin1(label), this,
                              [this, c] { emit corner_picked(c); });
    }
    w.pin_menu->addSeparator();
    w.pin_menu->addAction(QStringLiteral("Clear Pin"), this,
                          [this] { emit command(Command::ClearPinCorner); });
    w.pin_btn->setMenu(w.pin_menu);

    w.more_menu = new QMenu(w.more_btn);
    w.more_menu->setObjectName(QStringLiteral("more_menu"));
    // The menu is still empty here; render_more_menu fills it, and has to run before the button
    // has anything to offer.
    w.more_btn->setMenu(w.more_menu);

    // Controls row: mode, sort and size of the current category; storage label; PIN button.
    w.controls_row = make_frame(this, "controls_row");
    auto* ctl_l = row_layout(w.controls_row, 6, 2, 6, 2);
    outer->addWidget(w.controls_row);
    // Creates the label but does not place it; the addWidget calls further down decide the order
    // in the row. Capturing w by reference is fine because the helper is used only within build.
    auto add_label = [&w](const QString& text, const char* name) {
        auto* l = new QLabel(text, w.controls_row);
        l->setObjectName(QString::fromLatin1(name));
        l->setAutoFillBackground(true);
        return l;
    };
    w.mode_icon_label = add_label(qs(AUTOPASTE_ICON), "mode_icon_label");
    w.mode_label = add_label(QStringLiteral("Mode:"), "mode_label");
    w.mode_dropdown =
        make_dropdown(w.controls_row, "mode_dropdown",
                      {QStringLiteral("Auto Paste"), QStringLiteral("Copy Only")}, 12);
    w.sort_icon_label = add_label(QStringLiteral("↕"), "sort_icon_label");
    w.sort_label = add_label(QStringLiteral("Sort:"), "sort_label");
    w.sort_dropdown = make_dropdown(w.controls_row, "sort_dropdown", {}, 14);
    // Only the display labels go into the list. Code that sets the selection therefore has to turn
    // a stored value back into its label, as render_category_controls does with label_for_value.
    for (const auto& [label, value] : SORT_LABEL_TO_VALUE)
        w.sort_dropdown->addItem(qs(label));
    w.size_icon_label = add_label(QStringLiteral("🔘"), "size_icon_label");
    w.size_label = add_label(QStringLiteral("Size:"), "size_label");
    w.size_dropdown = make_dropdown(w.controls_row, "size_dropdown", {}, 10);
    for (const auto& [label, value] : SIZE_LABEL_TO_VALUE)
        w.size_dropdown->addItem(qs(label));
    // This emits no size_picked: the signal is wired to activated, which answers to the user's
    // choice and not to a selection made in code.
    w.size_dropdown->setCurrentText(
        qs(label_for_value(SIZE_LABEL_TO_VALUE, button_size, "Normal")));
    w.mode_dropdown->setAccessibleName(QStringLiteral("Mode"));
    w.sort_dropdown->setAccessibleName(QStringLiteral("Sort"));
    w.size_dropdown->setAccessibleName(QStringLiteral("Size"));

    // The row's own spacing is 0, so each gap is written out: 4 px after an icon, 6 px after a
    // label and 8 px between the groups.
    ctl_l->addWidget(w.mode_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(w.mode_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(w.mode_dropdown);
    ctl_l->addSpacing(8);
    ctl_l->addWidget(w.sort_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(w.sort_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(w.sort_dropdown);
    ctl_l->addSpacing(8);
    ctl_l->addWidget(w.size_icon_label);
    ctl_l->addSpacing(4);
    ctl_l->addWidget(w.size_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(w.size_dropdown);
    // The stretch pushes the storage labels and the PIN button to the right-hand end of the row.
    ctl_l->addStretch(1);
    w.storage_icon_label = add_label(QStringLiteral("💾"), "storage_icon_label");
    w.storage_mode_label = add_label(QString(), "storage_mode_label");
    w.pin_credentials_btn = make_button(QStringLiteral("Set Credentials PIN"), 18, w.controls_row,
                                        "set_credentials_pin_button");
    ctl_l->addWidget(w.storage_icon_label);
    ctl_l->addSpacing(6);
    ctl_l->addWidget(w.storage_mode_label);
    ctl_l->addSpacing(10);
    ctl_l->addWidget(w.pin_credentials_btn);
    // Stays hidden until render_category_controls is told that the category holds credentials. Its
    // width is reserved by keep_rows_whole all the same, so showing it does not squeeze the row.
    w.pin_credentials_btn->hide();

    // "activated" fires for every pick, also of the entry already shown.
    connect(w.mode_dropdown, &QComboBox::activated, this,
            [this] { emit mode_picked(ui_->mode_dropdown->currentText()); });
    // What goes out is the label on display, not the value paired with it in SORT_LABEL_TO_VALUE;
    // the size signal below works the same way.
    connect(w.sort_dropdown, &QComboBox::activated, this,
            [this] { emit sort_picked(ui_->sort_dropdown->currentText()); });
    connect(w.size_dropdown, &QComboBox::activated, this,
            [this] { emit size_picked(ui_->size_dropdown->currentText()); });
    on_click(w.pin_credentials_btn, Command::SetCredentialsPin);

    // The notebook of category tabs.
    w.tabs = new QTabWidget(this);
    w.tabs->setObjectName(QStringLiteral("tabs"));
    w.tabs->setDocumentMode(true);
    w.tabs->setUsesScrollButtons(true);
    // Tabs keep the width of their captions instead of stretching to fill the bar.
    w.tabs->tabBar()->setExpanding(false);
    w.tabs->tabBar()->setAccessibleName(QStringLiteral("Categories"));
    // Only the notebook has a stretch factor, so it takes the extra height when the window grows
    // while header and footer keep theirs.
    outer->addWidget(w.tabs, 1);
    // currentChanged also fires for changes made in code, such as adding the first tab or removing
    // the current one, and not just for clicks.
    connect(w.tabs, &QTabWidget::currentChanged, this, [this] { post_tab_changed(); });

    // Bottom: backup buttons, then the status line.
    w.bottom = make_frame(this, "bottom");
    auto* bottom_l = new QVBoxLayout(w.bottom);
    bottom_l->setContentsMargins(0, 0, 0, 0);
    bottom_l->setSpacing(0);
    outer->addWidget(w.bottom);
    w.bottom_row_1 = make_frame(w.bottom, "bottom_row_1");
    auto* b1 = row_layout(w.bottom_row_1, 4, 2, 4, 1, 4);
    // The leading stretch moves the three backup buttons to the right.
    b1->addStretch(1);
    w.backup_manager_btn =
        make_button(QStringLiteral("Backups"), 9, w.bottom_row_1, "backup_manager_button");
    w.backup_btn = make_button(QStringLiteral("Backup"), 9, w.bottom_row_1, "backup_button");
    w.restore_btn = make_button(QStringLiteral("Restore"), 9, w.bottom_row_1, "restore_button");
    b1->addWidget(w.backup_manager_btn);
    b1->addWidget(w.backup_btn);
    b1->addWidget(w.restore_btn);
    bottom_l->addWidget(w.bottom_row_1);
    on_click(w.backup_manager_btn, Command::OpenBackupManager);
    on_click(w.backup_btn, Command::Backup);
    on_click(w.restore_btn, Command::Restore);

    w.bottom_row_2 = make_frame(w.bottom, "bottom_row_2");
    auto* b2 = row_layout(w.bottom_row_2, 4, 0, 4, 3);
    w.status_label = new QLabel(w.bottom_row_2);
    w.status_label->setObjectName(QStringLiteral("status_label"));
    // Statuses quote window titles, names and errors from outside: never read as markup.
    w.status_label->setTextFormat(Qt::PlainText);
    w.status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    w.status_label->setContentsMargins(2, 2, 2, 2);
    w.status_label->setAutoFillBackground(true);
    // Lets the user select the status and copy it, which helps with long error texts.
    w.status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    b2->addWidget(w.status_label, 1);
    bottom_l->addWidget(w.bottom_row_2);

    install_tab_drag_filter();

    // Key bindings act anywhere in the main window, the search box included.
    for (int n = 1; n <= 9; ++n) {
        // The digit key codes are consecutive, so Key_0 + n is the key for n. The signal carries a
        // zero-based index: Ctrl+3 asks for tab 2.
        auto* sc = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)), this);
        connect(sc, &QShortcut::activated, this, [this, n] { emit tab_jump_requested(n - 1); });
    }
    for (int n = 1; n <= 5; ++n) {
        // As above, zero-based: Alt+1 to Alt+5 send 0 to 4.
        auto* sc = new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_0 + n)), this);
        connect(sc, &QShortcut::activated, this, [this, n] { emit favorite_hotkey(n - 1); });
    }
    auto* stop = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this, &MainWindow::emergency_stop_requested);
}

// ---- More menu, controls, status -------------------------------------------------------------

void MainWindow::render_more_menu(const MoreMenuState& s) {
    QMenu* menu = ui_->more_menu;
    if (!menu)
        return;
    // The captions carry the current settings, so the menu is rebuilt on each call. Clearing also
    // deletes the old actions this menu owns, along with their connections; without it the entries
    // would pile up.
    menu->clear();
    auto add = [this, menu](const QString& text, Command c) {
        menu->addAction(text, this, [this, c] { emit command(c); });
    };
    auto state = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
    add(QStringLiteral("Duplicate Category"), Command::DuplicateCategory);
    menu->addSeparator();
    add(QStringLiteral("Export Current Category"), Command::ExportCategory);
    add(QStringLiteral("Import Category"), Command::ImportCategory);
    menu->addSeparator();
    add(QStringLiteral("Export Selected Snippet"), Command::ExportSelectedSnippet);
    add(QStringLiteral("Import Snippet Into Current Category"), Command::ImportSnippet);
    menu->addSeparator();
    add(QStringLiteral("Export Bundle"), Command::ExportBundle);
    add(QStringLiteral("Import Bundle"), Command::ImportBundle);
    menu->addSeparator();
    add(QStringLiteral("Backup Manager"), Command::OpenBackupManager);
    add(QStringLiteral("Full Backup Everything"), Command::FullBackup);
    add(QStringLiteral("Restore Full Backup"), Command::RestoreFullBackup);
    menu->addSeparator();
    add(QStringLiteral("Archive Manager"), Command::OpenArchiveManager);
    menu->addSeparator();
    // The entry appears only when there is a tray to bring the window back from. Its separator
    // sits inside the condition so that two separators never meet.
    if (s.tray_available) {
        add(QStringLiteral("Hide to Tray"), Command::HideToTray);
        menu->addSeparator();
    }
    // This caption names the mode a click switches to, whereas the On/Off entries below show the
    // present state.
    add(s.profile_mode ? QStringLiteral("Use Portable Mode") : QStringLiteral("Use Profile Mode"),
        Command::ToggleStorageMode);
    menu->addSeparator();
    add(QStringLiteral("Start Minimized: %1").arg(state(s.start_minimized)),
        Command::ToggleStartMinimized);
    add(QStringLiteral("Unlock Credentials at Startup: %1")
            .arg(state(s.unlock_credentials_on_start)),
        Command::ToggleUnlockCredentialsOnStart);
    menu->addSeparator();
    add(QStringLiteral("Always On Top: %1").arg(state(s.always_on_top)),
        Command::ToggleAlwaysOnTop);
    add(QStringLiteral("Lock Window Size: %1").arg(state(s.lock_window_size)),
        Command::ToggleLockWindowSize);
    menu->addSeparator();
    add(QStringLiteral("Palette Hotkey\u2026"), Command::SetPaletteHotkey);
}

// Also called by render_category_controls, so the label can be refreshed alone or with the rest of
// the row.
void MainWindow::render_storage_mode(bool profile_mode) {
    if (ui_->storage_mode_label)
        ui_->storage_mode_label->setText(profile_mode ? QStringLiteral("Profile")
                                                      : QStringLiteral("Portable"));
}

void MainWindow::render_category_controls(const CategoryControls& c) {
    Widgets& w = *ui_;
    // This one pointer stands for the whole controls row, because build creates all of these
    // widgets in the same run.
    if (!w.mode_dropdown)
        return;
    // Writing the state into the drop-downs must not look like a pick by the user. The blockers
    // silence their signals until the method returns, on whichever path.
    QSignalBlocker b1(w.mode_dropdown), b2(w.sort_dropdown), b3(w.size_dropdown);
    // Any mode other than ACTION_COPYONLY is shown as Auto Paste, an unknown one included; the
    // icon below falls back in the same way when mode_icon has none.
    w.mode_dropdown->setCurrentText(c.mode == ACTION_COPYONLY ? QStringLiteral("Copy Only")
                                                              : QStringLiteral("Auto Paste"));
    std::string_view icon = mode_icon(c.mode);
    w.mode_icon_label->setText(qs(icon.empty() ? AUTOPASTE_ICON : icon));
    w.sort_dropdown->setCurrentText(
        qs(label_for_value(SORT_LABEL_TO_VALUE, c.sort_mode, "Favorites First")));
    w.size_dropdown->setCurrentText(
        qs(label_for_value(SIZE_LABEL_TO_VALUE, c.button_size, "Normal")));
    render_storage_mode(c.profile_mode);
    w.pin_credentials_btn->setVisible(c.credentials);
    // Comes last because the texts set above can change how much width the row needs.
    keep_rows_whole();
}

void MainWindow::render_status(const QString& status, const QString& save_error,
                               const QString& save_notice) {
    QLabel* label = ui_->status_label;
    if (!label)
        return;
    // There are three cases: the status alone, the status with a notice, and the status with an
    // error. If both notice and error are given, the error wins and the notice is not shown.
    if (save_error.isEmpty() && save_notice.isEmpty()) {
        label->setText(status);
        // Removes the tooltip of an earlier error or notice, which would otherwise outlive it.
        label->setToolTip(QString());
        return;
    }
    if (save_error.isEmpty()) {
        label->setText(status.isEmpty() ? save_notice
                                        : QStringLiteral("%1 — %2").arg(status, save_notice));
        label->setToolTip(save_notice);
        return;
    }
    // A failed save must not hide behind the operation's success text.
    QString warn = QStringLiteral("Configuration NOT saved: %1").arg(save_error);
    // The two-argument arg fills both places in one pass, so a "%2" inside the status text stays
    // as it is. Status "Copied" with error "disk full" reads "Copied — Configuration NOT saved:
    // disk full".
    label->setText(status.isEmpty() ? warn : QStringLiteral("%1 — %2").arg(status, warn));
    // Tooltips guess at markup; the error may quote a path from outside.
    label->setToolTip(Qt::convertFromPlainText(warn, Qt::WhiteSpaceNoWrap));
}

// Recolours the whole tree from one palette; the category affects only the tab bar's colours.
// Pages and boards are reached through w.frames and w.boards, so those added afterwards are not
// covered by this call.
void MainWindow::apply_theme(bool dark, const std::string& category) {
    Widgets& w = *ui_;
    if (!w.top)
        return;
    const Palette& p = palette_for(dark);
    set_colors(this, p.bg);
    // The casts give the list a single element type, without which the loop over mixed pointer
    // types would not compile.
    for (QWidget* f :
         {static_cast<QWidget*>(w.top), static_cast<QWidget*>(w.search_row),
          static_cast<QWidget*>(w.top_row), static_cast<QWidget*>(w.bottom),
          static_cast<QWidget*>(w.bottom_row_1), static_cast<QWidget*>(w.bottom_row_2)})
        set_colors(f, p.bar_bg);
    if (w.favorites_bar->parentWidget())
        set_colors(w.favorites_bar->parentWidget(), p.bar_bg);
    set_colors(w.favorites_bar, p.accent_bg);
    set_colors(w.controls_row, p.accent_bg);
    set_colors(w.title_label, p.bar_bg, p.title_fg);
    w.title_label->setFont(QFont(QStringLiteral("Segoe UI"), 21, QFont::Bold));
    set_colors(w.status_label, p.bar_bg, p.btn_fg);
    for (QLabel* l :
         {w.mode_label, w.sort_label, w.size_label, w.mode_icon_label, w.sort_icon_label,
          w.size_icon_label, w.storage_icon_label, w.storage_mode_label})
        set_colors(l, p.accent_bg, p.btn_fg);
    {
        QPalette pal = w.search_entry->palette();
        pal.setColor(QPalette::Base, p.entry_bg);
        pal.setColor(QPalette::Text, p.btn_fg);
        // A factor above 100 darkens and one below 100 lightens, so the hint is dimmed on the dark
        // theme with 160 and made paler than the text on the light one with 60.
        pal.setColor(QPalette::PlaceholderText, p.btn_fg.darker(dark ? 160 : 60));
        w.search_entry->setPalette(pal);
        w.search_entry->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                           " padding: 3px 4px; }")
                .arg(p.entry_bg.name(), p.btn_fg.name(), p.btn_bg.name()));
    }

    struct Fixed {
        BarButton* b;
        FixedColor colors;
    };
    // Each button keeps its own idle colours, while its active look is the theme's button pair for
    // all of them. The pointers are used unchecked, which holds because build sets them together
    // with w.top, tested above.
    const Fixed fixed[] = {{w.theme_btn, FixedColor::ThemeButton},
                           {w.rename_cat_btn, FixedColor::RenameCategory},
                           {w.pin_btn, FixedColor::PinCorner},
                           {w.add_cat_btn, FixedColor::AddCategory},
                           {w.remove_cat_btn, FixedColor::RemoveCategory},
                           {w.more_btn, FixedColor::More},
                           {w.backup_btn, FixedColor::Backup},
                           {w.restore_btn, FixedColor::Restore},
                           {w.backup_manager_btn, FixedColor::BackupManager},
                           {w.clear_search_btn, FixedColor::ClearSearch},
                           {w.pin_credentials_btn, FixedColor::PinCredentials}};
    for (const Fixed& f : fixed) {
        const ColorPair c = fixed_colors(f.colors);
        f.b->set_colors(c.background, c.text, p.btn_bg, p.btn_fg);
    }

    apply_application_theme(dark);
    const ColorPair accent = get_tab_accent_colors(category, dark);
    const QString tab_sheet =
        notebook_style_sheet(dark, accent, selected_tab_colors(category, dark));
    // Only the tab bar is style-sheeted; the boards keep plain palettes (cheaper to paint).
    if (w.tabs->tabBar()->styleSheet() != tab_sheet)
        w.tabs->tabBar()->setStyleSheet(tab_sheet);
    set_colors(w.tabs, p.bg);
    for (QComboBox* c : {w.mode_dropdown, w.sort_dropdown, w.size_dropdown})
        apply_dropdown_theme(c, dark);
    apply_favorites_bar_theme(w.favorites_bar, p);

    for (QWidget* page : w.frames)
        set_colors(page, p.bg);
    for (BoardView* v : w.boards)
        apply_board_theme(v, p);
    // Runs after the fonts, palettes and style sheets are in place, since these can alter the
    // sizes it measures.
    keep_rows_whole();
}

void MainWindow::keep_rows_whole() {
    Widgets& w = *ui_;
    if (!w.controls_row)
        return;
    // The rows of buttons and controls never get narrower than their captions: the window's
    // narrowest width is the widest row's, the PIN button counted also while it is hidden.
    // A drop-down list is never narrower than its longest entry needs.
    for (QComboBox* c : {w.mode_dropdown, w.sort_dropdown, w.size_dropdown})
        c->setMinimumWidth(std::max(c->minimumWidth(), c->minimumSizeHint().width()));
    // MIN_WIDTH is the lower bound; a row can only push the result up from there.
    int widest = MIN_WIDTH;
    for (QWidget* row : {static_cast<QWidget*>(w.top_row), static_cast<QWidget*>(w.controls_row),
                         static_cast<QWidget*>(w.bottom_row_1)}) {
        if (!row || !row->layout())
            continue;
        int need = row->layout()->minimumSize().width();
        // A layout leaves hidden widgets out of its minimum, so the button's width is added by
        // hand. isHidden() is true only for an explicit hide, while isVisible() would also be
        // false for a window not yet shown.
        if (row == w.controls_row && w.pin_credentials_btn->isHidden())
            need += w.pin_credentials_btn->sizeHint().width() + row->layout()->spacing();
        // The row's own margins are already in its layout's minimum; this adds the side margins of
        // each layout around it, up to and including the window's.
        for (QWidget* p = row->parentWidget(); p; p = p->parentWidget()) {
            if (p->layout()) {
                const QMargins m = p->layout()->contentsMargins();
                need += m.left() + m.right();
            }
            // The walk stops at this window, because it may have a parent of its own whose margins
            // do not count.
            if (p == this)
                break;
        }
        widest = std::max(widest, need);
    }
    // The property is updated even when the minimum width below is left alone, so the needed width
    // stays known while the window has a fixed width.
    setProperty(MIN_WIDTH_PROPERTY, widest);
    // Equal minimum and maximum mean a fixed width, and raising the minimum would break it. The
    // second test avoids setting a value that is already in force.
    if (minimumWidth() != maximumWidth() && minimumWidth() != widest)
        setMinimumWidth(widest);
}

// ---- search ---------------------------------------------------------------------------------

QString MainWindow::search_box_text() const {
    return ui_->search_entry ? ui_->search_entry->text() : QString();
}

// Both branches lead to one delayed run: clear() emits textChanged, and the connection made in
// build starts the timer.
void MainWindow::clear_search() {
    // Emptying an already empty box emits no change, yet it still counts as one.
    if (ui_->search_entry->text().isEmpty())
        search_job_->start();
    else
        ui_->search_entry->clear();
}

// Brings a waiting search forward, so that pressing Enter or Down right after typing acts on the
// new text and not on the previous results. With no run pending the board already matches the box,
// and nothing is emitted.
void MainWindow::flush_search() {
    if (!search_job_->isActive())
        return;
    // Stopped before the signal goes out, or the timer would fire later and run the same search
    // twice.
    search_job_->stop();
    emit search_changed();
}

// The tab index is used directly as an index into boards, so the two must be kept in the same
// order. An index outside the list gives null, which first_snippet accepts.
BoardView* MainWindow::current_board() const {
    const int i = current_tab();
    if (i < 0 || i >= static_cast<int>(ui_->boards.size()))
        return nullptr;
    return ui_->boards[i];
}

// Returns the snippet's index and its row, which differ when other kinds of row come first or the
// rows are in another order. For snippet 4 in row 1 the result is {4, 1}: run_first_snippet uses
// the 4, focus_first_snippet the 1.
std::optional<std::pair<int, int>> MainWindow::first_snippet(BoardView* view) const {
    if (!view)
        return std::nullopt;
    const BoardModel* model = view->board_model();
    model->ensure_rows();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->row(r).kind == RowKind::Snippet)
            return std::pair{model->row(r).snip_idx, r};
    return std::nullopt;
}

void MainWindow::run_first_snippet() {
    // The flush has to come before the board is looked up and searched, as the search can change
    // what the first snippet is.
    flush_search();
    BoardView* view = current_board();
    const std::optional<std::pair<int, int>> first = first_snippet(view);
    if (!first) {
        emit search_ran_empty();
        return;
    }
    // The view is not null here: first_snippet returns nothing for a null view, and that case has
    // left above.
    emit snippet_activated(view->board_model()->cat_idx(), first->first);
}

void MainWindow::focus_first_snippet() {
    flush_search();
    BoardView* view = current_board();
    const std::optional<std::pair<int, int>> first = first_snippet(view);
    if (!first)
        return;
    // The row number serves only for this immediate lookup; a later search may put another snippet
    // there.
    const QModelIndex index = view->board_model()->index(first->second);
    view->setCurrentIndex(index);
    view->scrollTo(index);
    view->setFocus(Qt::TabFocusReason);
}

// The chain runs from the search box through the boards to the buttons, drop-downs and tab bar. It
// is built from w.boards as it stands, so a change to that list calls for another run.
void MainWindow::set_tab_order() {
    Widgets& w = *ui_;
    if (!w.search_entry)
        return;
    // Hidden boards (other tabs) are passed over; only the one in front takes the focus.
    std::vector<QWidget*> chain{w.search_entry};
    for (BoardView* v : w.boards)
        chain.push_back(v);
    for (QWidget* b : std::initializer_list<QWidget*>{
             w.backup_manager_btn, w.backup_btn, w.restore_btn, w.clear_search_btn, w.theme_btn,
             w.rename_cat_btn, w.pin_btn, w.add_cat_btn, w.remove_cat_btn, w.more_btn,
             w.mode_dropdown, w.sort_dropdown, w.size_dropdown, w.pin_credentials_btn,
             w.tabs->tabBar()})
        chain.push_back(b);
    // Each call places the second widget directly after the first, so the pairs must be linked
    // from front to back.
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// ---- the window's own events ----------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* e) {
    // The close request never closes the window itself: the app hides to the tray or exits.
    e->ignore();
    emit close_requested();
}

void MainWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // Sent for each step while the window is dragged, and likewise on resizing, so listeners must
    // cope with many in a row.
    emit geometry_changed();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    emit geometry_changed();
}

// An unattended window keeps no credentials open: hidden to the tray or minimised, the lock
// closes.
void MainWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    emit left_unattended();
}

void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The event also comes for maximising and restoring. The window state is already the new one
    // at this point, so testing the minimised bit picks out the right case.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        emit left_unattended();
}

// ---- bar buttons ----------------------------------------------------------------------------

BarButton::BarButton(const QString& text, int width_chars, QWidget* parent)
    : QPushButton(text, parent), width_chars_(width_chars) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the hover colours in paintEvent
    // depend on.
    setAttribute(Qt::WA_Hover, true);
}

void BarButton::set_colors(const QColor& bg, const QColor& fg, const QColor& active_bg,
                           const QColor& active_fg) {
    bg_ = bg;
    fg_ = fg;
    active_bg_ = active_bg;
    active_fg_ = active_fg;
    update();
}

// With 7 px average characters, width_chars 8 and a 40 px caption, the width is max(56, 52) + 6 =
// 62 px, or 72 px with a menu. A caption too long for width_chars widens the button instead of
// being cut.
QSize BarButton::sizeHint() const {
    QFontMetrics fm(font());
    int w = std::max(fm.averageCharWidth() * width_chars_, fm.horizontalAdvance(text()) + 12) + 6;
    if (menu())
        w += 10;
    return QSize(w, fm.height() + 10);
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // An open menu counts as active, so the button stays highlighted while the pointer is over the
    // menu.
    const bool active = isDown() || underMouse() || (menu() && menu()->isVisible());
    QColor bg = active ? active_bg_ : bg_;
    QColor fg = active ? active_fg_ : fg_;
    // Half a pixel inwards puts the centre of the 1 px pen on whole pixels; on the edge itself the
    // outline would be blurred and partly cut off.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(bg.darker(130), 1));
    p.setBrush(bg);
    p.drawRoundedRect(r, 4, 4);
    if (hasFocus()) {
        p.setPen(QPen(fg, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    }
    p.setPen(fg);
    // On a menu button the right inset grows from 2 to 12 px to leave room for the arrow, which
    // shifts the centred caption 5 px to the left.
    QRect text_rect = rect().adjusted(2, 1, menu() ? -12 : -2, -1);
    p.drawText(text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (menu()) {
        // A small arrow marks the buttons that open a menu.
        QPointF c(width() - 10, height() / 2.0);
        // A triangle pointing down, 7 px wide and 4.5 px high, filled with the text colour so that
        // it follows the active state.
        QPolygonF tri{{c.x() - 3.5, c.y() - 2}, {c.x() + 3.5, c.y() - 2}, {c.x(), c.y() + 2.5}};
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawPolygon(tri);
    }
}

}  // namespace tavrel
