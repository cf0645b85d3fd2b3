#pragma once
// The application object: carries every operation of the program under its own name. It
// conducts: each operation asks the document (Document) to change the stored state, which the
// configuration store (ConfigStore) then saves, and ends in commit() (re-render, report).
// Subsystems keep their own state: the window's placement (WindowPlacement), the tray (Tray), the
// target window and the typing run (TargetTracker), the credentials lock (CredentialsLock,
// SecretClipboard), a press or drag on the board or the tab row (DragState). The widgets of the
// main window are named in Widgets. Member functions live in the .cpp file of the folder that owns
// their subsystem.

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "actions/credentials_lock.h"
#include "actions/target_tracker.h"
#include "app/drag_state.h"
#include "app/theme.h"
#include "app/tray.h"
#include "app/widgets.h"
#include "app/window_placement.h"
#include "model/app_state.h"
#include "model/config.h"
#include "model/config_store.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/pin.h"
#include "model/storage.h"
#include "platform/platform.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QWidget;

namespace tavrel {

class ArchiveManager;
class BackupManager;
class BarButton;
class BoardModel;
class BoardView;
class Dialogs;
class MainWindow;
class SingleInstance;
class SnippetEditor;

inline const QString APP_TITLE = QStringLiteral("Tavrel - by Orlund");
inline const QString APP_LABEL = QStringLiteral("Tavrel");
inline constexpr int SEARCH_DEBOUNCE_MS = 120;

// Runs `fire` once, `ms` from now on the event loop, unless `owner` is gone by then.
using OneShotTimer = std::function<void(int ms, QObject* owner, std::function<void()> fire)>;
OneShotTimer event_loop_timer();
std::function<qint64()> steady_clock_ms();
std::function<bool()> keyboard_modifiers_held();

// What the application needs from outside; tests pass their own dialogs, platform, clock and
// timers.
struct AppContext {
    Storage storage;
    Dialogs* dialogs = nullptr;
    platform::Backend* backend = nullptr;
    Clock clock = system_clock();
    bool tray_available = false;
    // The lock on the storage location; follows an explicit switch of location. None in tests.
    SingleInstance* instance = nullptr;
    // Long waits that tests would rather fire by hand (the clipboard clearing).
    OneShotTimer one_shot = event_loop_timer();
    // Milliseconds of a clock that never jumps, for waits that a changed system time must not
    // shorten (the wait after wrong PINs).
    std::function<qint64()> steady_ms = steady_clock_ms();
    // Whether the user holds Shift, Ctrl, Alt or Super now, as our own window sees it.
    std::function<bool()> modifiers_held = keyboard_modifiers_held();
};

// Pointer position of a mouse event, in screen and in widget coordinates.
struct PointerEvent {
    QPoint global;
    QPoint local;
};

class TavrelApp : public QObject {
    Q_OBJECT
  public:
    explicit TavrelApp(AppContext context);
    ~TavrelApp() override;

    // ---- shell ----------------------------------------------------------------------------
    void finish_startup();
    // Tells the configuration store once the window has been drawn (the start-up save).
    void save_config_once_drawn();
    void build_ui();
    void refresh_more_menu();
    void set_status(const QString& text);
    int get_current_tab_index() const;
    const Json* get_current_category() const;
    void on_tab_changed();
    void on_configure();
    void on_window_close();
    void exit_app();
    void jump_to_tab(int index);
    int run();

    // ---- storage and configuration --------------------------------------------------------
    // Reads the configuration file into the document and says on the status line what could
    // not be used.
    void load_config();
    // Writes the configuration and its backups now; false (and the reason on the status line)
    // when the file could not be written. Changes of the document are saved without it: this
    // is for the moments that want a fresh file (exit, before a backup).
    bool save_config() { return store_->save(); }
    // The end of every operation that changed stored state (the document has saved it): redraw
    // what the change touched (with `select` the tab in front), then say `status` unless it is
    // null. A failed save stays on the status line beside it.
    enum class Redraw { Nothing, Board, Tabs, Menu };
    void commit(const QString& status, Redraw redraw = Redraw::Nothing,
                std::optional<int> select = std::nullopt);
    void capture_current_geometry() { placement_->capture_current_geometry(); }
    void apply_geometry_string() { placement_->apply_geometry_string(); }
    void toggle_storage_mode();
    void update_storage_ui();

    // ---- tabs and boards ------------------------------------------------------------------
    void refresh_tabs(std::optional<int> select = std::nullopt);
    void refresh(std::optional<int> select = std::nullopt);
    ButtonGeometry get_button_geometry() const;
    ColorPair get_snippet_button_colors(const std::string& category_name) const;
    static std::string format_snippet_button_text(const Json& snippet);
    static QString get_tooltip_text(const Json& category, const Json& snippet,
                                    const std::string& effective_mode);

    // ---- controls and theme ---------------------------------------------------------------
    void update_category_controls();
    void on_mode_changed();
    void on_sort_changed();
    void on_size_changed();
    void toggle_theme();
    void apply_theme();

    // ---- snippet actions ------------------------------------------------------------------
    void track_active_window() { tracker_->track(); }
    void run_snippet_action(const std::string& category_name, const std::string& mode,
                            const std::string& text);
    void copy_to_clipboard(const std::string& text, bool secret = false);
    void paste(const std::string& text);
    void emergency_stop();

    // ---- credentials lock -----------------------------------------------------------------
    bool ensure_credentials_access(const std::string& category_name);
    bool prompt_unlock_credentials();
    void set_credentials_pin();
    void toggle_credentials_lock();
    void toggle_unlock_credentials_on_start();
    void reveal_credentials_temporarily(const std::string& text);
    // A PIN is set and the lock is closed: the texts of the category are not to be told, not
    // even by whether a search or a duplicate check finds them.
    bool credentials_texts_hidden(const std::string& category_name) const;
    // Whole-configuration exports: the guard, when any credential would go into the file.
    bool ensure_whole_config_access(bool archives_included = true);
    // Closes the lock without a message (window hidden or minimised); re-renders if it was open.
    void close_credentials_lock();
    // A restore is about to replace the configuration, whose PIN verifier will be incoming_pin
    // ("" for none). While a PIN is set, removing or changing it needs the current PIN first
    // (the prompt owned by owner, the main window when null). False: refused, already reported
    // on the status line; nothing may be restored.
    bool confirm_pin_replacement(const std::string& incoming_pin, QWidget* owner = nullptr);

    // ---- search and favourites ------------------------------------------------------------
    void on_search_changed();
    void apply_search();
    void clear_search();
    void render_favorites_bar();
    void run_favorite_by_indices(int cat_idx, int snip_idx);
    void run_favorite_hotkey(int position);

    // ---- drag and drop --------------------------------------------------------------------
    void snippet_press(const PointerEvent& e, int cat_idx, int snip_idx);
    void snippet_motion(const PointerEvent& e, int cat_idx, int snip_idx, const std::string& label);
    void snippet_release(const PointerEvent& e, int cat_idx, int snip_idx, const std::string& text);
    void tab_press(const PointerEvent& e);
    void tab_motion(const PointerEvent& e);
    void tab_release(const PointerEvent& e);
    // Routes the left-button events of the tab row to tab_press/motion/release.
    void install_tab_drag_filter();
    // Drops the record of the last press on a snippet (its release belongs to someone else).
    void forget_snippet_press();
    const SnippetDrag& snippet_drag() const { return drag_->snippet(); }
    const TabDrag& tab_drag() const { return drag_->tab(); }

    // ---- placement and tray ---------------------------------------------------------------
    void move_to_corner(const Json& corner, bool save = true);
    void clear_pin_corner();
    void toggle_always_on_top();
    void toggle_lock_window_size();
    void toggle_start_minimized();
    void ensure_tray_icon() { tray_->ensure_icon(); }
    void hide_to_tray();
    void show_from_tray();
    // Another start of the program asked this one to show itself: out of the tray or from
    // behind other windows, to the front with the keyboard focus.
    void bring_to_front();
    void stop_tray_icon() { tray_->stop(); }
    // Applies always_on_top (or the given state) to the main window.
    void apply_topmost(std::optional<bool> on = std::nullopt) { placement_->apply_topmost(on); }
    void apply_size_lock() { placement_->apply_size_lock(); }
    static QPoint corner_position(const Json& corner, const QRect& screen, const QSize& window) {
        return WindowPlacement::corner_position(corner, screen, window);
    }
    // The tray image; a null image where there is no tray.
    QImage create_tray_image() const;
    static int to_device_px(int logical, qreal dpr, int origin = 0) {
        return WindowPlacement::to_device_px(logical, dpr, origin);
    }
    static int to_logical_px(int device, qreal dpr, int origin = 0) {
        return WindowPlacement::to_logical_px(device, dpr, origin);
    }

    // ---- snippet editor and snippet operations --------------------------------------------
    void add_snippet(int cat_idx);
    void edit_snippet(int cat_idx, int snip_idx);
    void show_snippet_menu(const PointerEvent& e, int cat_idx, int snip_idx);
    void duplicate_snippet(int cat_idx, int snip_idx);
    void toggle_favorite_snippet(int cat_idx, int snip_idx);
    void archive_snippet(int cat_idx, int snip_idx);
    void move_snippet_to_category(int cat_idx, int snip_idx, int dest_idx);
    void remove_snippet(int cat_idx);
    // Opens the modal editor and returns once it has closed.
    void open_snippet_editor(int cat_idx, int snip_idx, bool is_new = false);
    // The open editor and the last snippet menu (popped up without blocking), for tests.
    QPointer<SnippetEditor> snippet_editor() const { return snippet_editor_; }
    QPointer<QMenu> snippet_menu() const { return snippet_menu_; }

    // ---- category operations and archive --------------------------------------------------
    void add_category();
    void duplicate_category();
    void rename_category();
    void archive_current_category();
    void open_archive_manager();
    // The Archive Manager's list operations; index is a position in the archive list.
    void restore_archived_snippet(int index);
    void delete_archived_snippet_permanently(int index);
    void restore_archived_category(int index);
    void delete_archived_category_permanently(int index);
    // Name prompt of add/rename: always-on-top is off while it is open. nullopt when cancelled.
    std::optional<QString> prompt_category_name(const QString& title, const QString& prompt,
                                                const QString& initial = {});
    // The open Archive Manager, if any (it is modal, so there is at most one).
    QPointer<ArchiveManager> archive_manager() const { return archive_manager_; }

    // ---- exchange files and backups -------------------------------------------------------
    void export_current_category();
    void import_category();
    void export_selected_snippet();
    void export_one_snippet(int cat_idx, int snip_idx);
    void import_snippet_to_current_category();
    void export_bundle();
    void import_bundle();
    void open_backup_manager();
    void backup_config();
    void restore_config();
    void full_backup_everything();
    void restore_full_backup();
    // The first snippet the current board shows: category index, storage index and record;
    // the last two empty when the board shows none, all three when there is no valid tab.
    struct SelectedSnippet {
        std::optional<int> cat_idx;
        std::optional<int> snip_idx;
        std::optional<Json> snippet;
    };
    SelectedSnippet get_selected_snippet_from_current_tab();
    // Before a restore: keeps the configuration file as a dated copy. The reason when that
    // failed (the restore must not go on), else empty.
    QString keep_state_before_restore();
    // The first half of a restore of one file: checks that it can be read as a configuration,
    // asks for the current PIN when it would remove or change the PIN (prompts owned by owner),
    // keeps the state before it, then writes it over the configuration file. The reason when
    // any step failed (the configuration file then is unchanged), else empty; *pin_refused is
    // set when the PIN was not confirmed (already reported: no further message).
    QString restore_config_file(const QString& chosen, QWidget* owner = nullptr,
                                bool* pin_refused = nullptr);
    // After a restored configuration file: reload it and rebuild the menu, tabs, theme and
    // controls. Window state (on top, size lock, place) is left to the caller.
    void reload_restored_config();
    // The open Backup Manager, if any.
    QPointer<BackupManager> backup_manager() const { return backup_manager_; }
    // Replaces the way a folder is opened in the system file browser (tests).
    void set_open_folder_in_browser(std::function<bool(const QString& folder)> open) {
        open_folder_in_browser_ = std::move(open);
    }

    // ---- state ----------------------------------------------------------------------------
    // The stored state: read it here, change it through its operations.
    const Document& document() const { return *doc_; }
    Document& document() { return *doc_; }
    ConfigStore& config_store() { return *store_; }
    Storage& storage() { return ctx.storage; }
    Dialogs& dialogs() { return *ctx.dialogs; }
    platform::Backend& backend() { return *ctx.backend; }
    // Tests swap these seams after the start: the real dialogs, the lock of a storage location.
    void set_dialogs(Dialogs* dialogs) { ctx.dialogs = dialogs; }
    void set_instance(SingleInstance* instance) { ctx.instance = instance; }
    // The widgets of the main window.
    const Widgets& ui() const { return ui_; }

    // The window auto-paste types into, and our own main window's native handle.
    platform::WindowHandle last_hwnd() const { return tracker_->target(); }
    platform::WindowHandle root_hwnd() const { return tracker_->own_window(); }
    QTimer* poll_timer() const { return tracker_->poll_timer(); }
    QSystemTrayIcon* tray_icon() const { return tray_->icon(); }
    bool credentials_unlocked() const { return lock_.is_open(); }
    void set_credentials_unlocked(bool open) { lock_.set_open(open); }

    // The debounced save and the debounced search.
    QTimer* pending_save_job() const { return store_->pending_save(); }
    QTimer* search_job() const { return search_job_; }
    // finish_startup has run: from here on view changes schedule a save.
    bool startup_complete() const { return store_->view_saves_enabled(); }
    // The search the boards show: the search box's text trimmed and lower-cased, empty for
    // none. Tests set it without going through the box.
    const std::string& search_text() const { return search_text_; }
    void set_search_text(std::string text) { search_text_ = std::move(text); }
    // Clears the clipboard while it still holds that very copy (the given one, or any).
    void clear_secret_clipboard(std::optional<quint64> serial = std::nullopt) {
        secret_clipboard_.clear(serial);
    }
    // The last text given to set_status.
    const QString& status_text() const { return status_text_; }

  private:
    AppContext ctx;
    Document* doc_ = nullptr;
    ConfigStore* store_ = nullptr;
    QString status_text_;
    std::string search_text_;
    QTimer* search_job_ = nullptr;
    QPointer<SnippetEditor> snippet_editor_;
    QPointer<QMenu> snippet_menu_;
    QPointer<ArchiveManager> archive_manager_;
    QPointer<BackupManager> backup_manager_;
    std::function<bool(const QString& folder)> open_folder_in_browser_;

    Widgets ui_;
    std::unique_ptr<DragState> drag_;
    WindowPlacement* placement_ = nullptr;
    Tray* tray_ = nullptr;
    TargetTracker* tracker_ = nullptr;
    CredentialsLock lock_;
    SecretClipboard secret_clipboard_;

    // The PIN prompts' shared steps: no prompt for a damaged verifier or while wrong entries
    // make the user wait; an entry is counted, and a weak verifier renewed once it matches.
    bool pin_attempt_allowed(QWidget* owner = nullptr);
    bool check_pin_entry(const std::string& entry);
    QString wrong_pin_text(const QString& first_line);
    void render_status();
    // Start-up note on files whose access was restricted to the user.
    void report_tightened_files(int count);
    // Adds note to the start-up status, after what is there.
    void add_status_note(const QString& note);
    void post_tab_changed();
    bool tab_change_posted_ = false;
};

}  // namespace tavrel
