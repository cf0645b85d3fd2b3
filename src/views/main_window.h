#pragma once
// The main window: it owns its widgets, shows what the application hands it, and tells by its
// signals what the user does. It holds no application object and reads no stored state.
//
// Every widget that tests or other windows look for carries an object name: "tabs",
// "search_entry", "status_label", "more_button", "more_menu", "mode_dropdown", "board" (one per
// tab) and the rest given in build().

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/board.h"
#include "views/drag_state.h"
#include "views/theme.h"
#include "views/tray.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTabBar;
class QTabWidget;
class QTimer;

namespace tavrel {

inline const QString APP_TITLE = QStringLiteral("Tavrel - by Orlund");
inline const QString APP_LABEL = QStringLiteral("Tavrel");
inline constexpr int SEARCH_DEBOUNCE_MS = 120;

class BarButton;

// What a button or an entry of the More or Pin menu asks for.
enum class Command {
    ToggleTheme,
    RenameCategory,
    AddCategory,
    ArchiveCategory,
    ClearPinCorner,
    SetCredentialsPin,
    ToggleCredentialsLock,
    OpenBackupManager,
    Backup,
    Restore,
    DuplicateCategory,
    ExportCategory,
    ImportCategory,
    ExportSelectedSnippet,
    ImportSnippet,
    ExportBundle,
    ImportBundle,
    FullBackup,
    RestoreFullBackup,
    OpenArchiveManager,
    HideToTray,
    ToggleStorageMode,
    ToggleStartMinimized,
    ToggleUnlockCredentialsOnStart,
    ToggleAlwaysOnTop,
    ToggleLockWindowSize,
    SetPaletteHotkey,
};

// The switches the More menu shows, as they stand.
struct MoreMenuState {
    bool tray_available = false;
    bool profile_mode = false;
    bool start_minimized = false;
    bool unlock_credentials_on_start = false;
    bool always_on_top = false;
    bool lock_window_size = false;
};

// The controls row for the category in front.
struct CategoryControls {
    std::string mode;       // as shown: autopaste or copyonly
    std::string sort_mode;  // stored value
    std::string button_size;
    bool credentials = false;
    bool profile_mode = false;
};

// One entry of the favourites bar: its label and where the snippet is stored.
struct FavoriteItem {
    QString label;
    int cat_idx = -1;
    int snip_idx = -1;
};

// Where the boards get what they show, asked when it is needed (a board's rows when it is
// first shown, a tooltip when it opens, the caption of a dragged snippet). Given by the
// application, which holds the data.
struct BoardSource {
    std::function<std::vector<BoardRow>(int cat_idx)> rows;
    std::function<QString(int cat_idx, int snip_idx)> tooltip;
    std::function<QString(int cat_idx, int snip_idx)> label;
    // Credentials boards: whether the Lock (open) or the Unlock button shows.
    std::function<bool()> credentials_unlocked;
};

// The favourites bar shows the first ones only.
inline constexpr int FAVORITES_BAR_MAX = 8;

class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    // `tray_available`: whether the system has a notification area for the tray icon.
    explicit MainWindow(bool tray_available, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Makes the widget tree; the size box starts at `button_size`.
    void build(const std::string& button_size);
    void set_board_source(BoardSource source) { source_ = std::move(source); }

    // ---- tabs and boards --------------------------------------------------------------------
    // One tab and board per category name, in order; the boards are filled by render_boards.
    void rebuild_tabs(const std::vector<std::string>& names);
    // Fills every board anew (rows are made when a board is first shown): button colours per
    // board, and the button geometry of the size setting.
    void render_boards(const std::vector<ColorPair>& colors, const ButtonGeometry& geom);
    // The tab in front (-1 for none), and putting one in front with or without telling.
    int current_tab() const;
    void select_tab(int index);
    void select_tab_quietly(int index);
    // After rebuild_tabs and render_boards: puts `wanted` (clamped) in front, and tells of it as
    // a change of the tab in front, whichever tab was there before.
    void select_tab_after_rebuild(int wanted);
    int tab_count() const;
    QTabBar* tab_bar() const;

    // ---- header, controls, status -----------------------------------------------------------
    void render_favorites(const std::vector<FavoriteItem>& favorites, bool dark);
    void render_more_menu(const MoreMenuState& state);
    void render_category_controls(const CategoryControls& controls);
    void render_storage_mode(bool profile_mode);
    // `category` is the name of the category in front (its accent colours the tab row).
    void apply_theme(bool dark, const std::string& category);
    // Keeps the window at least as wide as its widest row of buttons and controls needs.
    void keep_rows_whole();
    // The status text, with a failed save or a kept conflict copy beside it.
    void render_status(const QString& status, const QString& save_error,
                       const QString& save_notice);

    // ---- search -----------------------------------------------------------------------------
    // The search box's text as typed.
    QString search_box_text() const;
    // The debounce of the search box: search_changed fires when it runs out.
    QTimer* search_job() const { return search_job_; }

    // ---- pointer ----------------------------------------------------------------------------
    const SnippetDrag& snippet_drag() const { return drag_->snippet(); }
    const TabDrag& tab_drag() const { return drag_->tab(); }
    Tray* tray() const { return tray_; }

  signals:
    // Enter/Space on a snippet, or Enter in the search box for the first one shown: run it.
    void snippet_activated(int cat_idx, int snip_idx);
    // A snippet was clicked with the mouse: the first click of a double click, maybe.
    void snippet_clicked(int cat_idx, int snip_idx);
    // A mouse button went down on a board (a click, a double click's second press, the menu).
    void board_pressed();
    // Enter in the search box found no snippet on the board in front.
    void search_ran_empty();
    void snippet_menu_requested(const tavrel::PointerEvent& e, int cat_idx, int snip_idx);
    void snippet_edit_requested(int cat_idx, int snip_idx);
    void snippet_add_requested(int cat_idx);
    void snippet_archive_requested(int cat_idx);
    // A press on a snippet became a drag; the drop that follows is in storage order.
    void snippet_drag_started(int cat_idx);
    void snippet_dropped(int from_cat, int from_snip, int to_cat, int to_snip);
    void tab_dropped(int from, int to);
    // The tab in front changed; told once, after the handler that changed it has finished.
    void tab_changed();
    void tab_jump_requested(int index);
    void favorite_activated(int cat_idx, int snip_idx);
    void favorite_hotkey(int position);
    void emergency_stop_requested();
    void search_changed();
    void mode_picked(const QString& label);
    void sort_picked(const QString& label);
    void size_picked(const QString& label);
    void corner_picked(const std::string& corner);
    void command(tavrel::Command which);
    // The window's own events.
    void close_requested();
    void geometry_changed();
    // Hidden or minimised: nobody is looking at it.
    void left_unattended();
    void tray_show_requested();
    void tray_exit_requested();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    struct Widgets;
    void post_tab_changed();
    void clear_search();
    // The search box's keys: Enter runs the first snippet the board in front shows, Down puts
    // the focus on it. A search still waiting for its debounce is applied first.
    void flush_search();
    BoardView* current_board() const;
    // Storage index of the first snippet row of `view`, and its row; nullopt for none.
    std::optional<std::pair<int, int>> first_snippet(BoardView* view) const;
    void run_first_snippet();
    void focus_first_snippet();
    // Tab goes from the search box to the board, then to the bottom buttons, then the rest.
    void set_tab_order();
    // Routes the left-button events of the tab row to tab_press/motion/release.
    void install_tab_drag_filter();
    void place_board_buttons(int ci, BoardModel* model, BoardView* view);
    void connect_board(BoardView* view);
    void snippet_motion(const PointerEvent& e, int cat_idx, int snip_idx);
    void snippet_release(const PointerEvent& e, int cat_idx, int snip_idx);
    void tab_press(const PointerEvent& e);
    void tab_motion(const PointerEvent& e);
    void tab_release(const PointerEvent& e);

    std::unique_ptr<Widgets> ui_;
    std::unique_ptr<DragState> drag_;
    Tray* tray_ = nullptr;
    QTimer* search_job_ = nullptr;
    BoardSource source_;
    std::vector<std::string> tab_names_;
    bool tab_change_posted_ = false;
    friend class TabDragFilter;
};

// A flat push button with a fixed background and text colour, and the palette's colours while
// it is pressed or under the pointer.
class BarButton final : public QPushButton {
    Q_OBJECT
  public:
    BarButton(const QString& text, int width_chars, QWidget* parent);
    void set_colors(const QColor& bg, const QColor& fg, const QColor& active_bg,
                    const QColor& active_fg);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    int width_chars_;
    // Until set_colors: the theme button's own and the dark theme's active colours.
    QColor bg_ = fixed_colors(FixedColor::ThemeButton).background,
           fg_ = fixed_colors(FixedColor::ThemeButton).text, active_bg_ = palette_for(true).btn_bg,
           active_fg_ = palette_for(true).btn_fg;
};

}  // namespace tavrel
