#pragma once
// The application object, the composition root: it owns the document (Document, the stored
// state), the configuration store (ConfigStore, which saves the document on its changes), the
// main window (MainWindow, which owns its widgets and tells by its signals what the user does)
// and the services: the window's placement (WindowPlacement), the target window (TargetTracker),
// the typing run (AutoPaster), the credentials lock with its prompts and the credential on the
// clipboard (CredentialsGate). It carries the program's named operations; those of one snippet,
// of categories, of exchange files and of backups live in the command classes of app/.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "actions/click_hold.h"
#include "actions/credentials_gate.h"
#include "actions/target_tracker.h"
#include "app/category_commands.h"
#include "app/snippet_commands.h"
#include "model/app_state.h"
#include "model/config.h"
#include "model/config_store.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/pin.h"
#include "model/storage.h"
#include "platform/platform.h"
#include "views/board_rows.h"
#include "views/main_window.h"
#include "views/window_placement.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;

namespace tavrel {

class AutoPaster;
class BackupCommands;
class Dialogs;
class ExchangeCommands;
class SingleInstance;

// The real one-shot timer (OneShotTimer: actions/credentials_gate.h).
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
    // How long a mouse click on a typing snippet waits for a second press (the double click
    // that opens the editor) before it runs.
    std::function<int()> double_click_ms = system_double_click_ms();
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
    // The main window; it owns every widget of it.
    MainWindow* window() const { return window_; }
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
    // The end of every operation that changed stored state (the document has saved it): redraw
    // what the change touched (with `select` the tab in front), then say `status` unless it is
    // null. A failed save stays on the status line beside it.
    enum class Redraw { Nothing, Board, Tabs, Menu };
    void commit(const QString& status, Redraw redraw = Redraw::Nothing,
                std::optional<int> select = std::nullopt);
    void toggle_storage_mode();

    // ---- tabs and boards ------------------------------------------------------------------
    void refresh_tabs(std::optional<int> select = std::nullopt);
    void refresh(std::optional<int> select = std::nullopt);

    // ---- controls and theme ---------------------------------------------------------------
    void update_category_controls();
    // A pick in the mode, sort or size box, by its caption.
    void on_mode_changed(const QString& label);
    void on_sort_changed(const QString& label);
    void on_size_changed(const QString& label);
    void toggle_theme();
    void apply_theme();

    // ---- snippet actions ------------------------------------------------------------------
    void run_snippet_action(const std::string& category_name, const std::string& mode,
                            const std::string& text);
    void copy_to_clipboard(const std::string& text, bool secret = false);
    void paste(const std::string& text);
    void emergency_stop();

    // ---- search and favourites ------------------------------------------------------------
    // The search box's text becomes the search the boards show.
    void apply_search();
    void run_favorite_by_indices(int cat_idx, int snip_idx);
    void run_favorite_hotkey(int position);

    // ---- placement and tray ---------------------------------------------------------------
    void move_to_corner(const Json& corner, bool save = true);
    void clear_pin_corner();
    void toggle_always_on_top();
    void toggle_lock_window_size();
    void toggle_start_minimized();
    void hide_to_tray();
    void show_from_tray();
    // Another start of the program asked this one to show itself: out of the tray or from
    // behind other windows, to the front with the keyboard focus.
    void bring_to_front();

    // ---- snippet and category operations --------------------------------------------------
    // The operations on one snippet (editor, snippet menu) and on categories and the archive
    // (Archive Manager) live in these two, exchange files in the third; backups and restores
    // in BackupCommands, reached by the window's buttons and menus.
    SnippetCommands& snippet_commands() { return *snippet_commands_; }
    CategoryCommands& category_commands() { return *category_commands_; }
    ExchangeCommands& exchange_commands() { return *exchange_; }

    // ---- state ----------------------------------------------------------------------------
    // The stored state: read it here, change it through its operations.
    const Document& document() const { return *doc_; }
    Document& document() { return *doc_; }
    // Loads and saves the document: saves follow its changes (view-only ones debounced).
    ConfigStore& config_store() { return *store_; }
    Storage& storage() { return ctx.storage; }
    Dialogs& dialogs() { return *ctx.dialogs; }
    platform::Backend& backend() { return *ctx.backend; }
    // Tests swap these seams after the start: the real dialogs, the lock of a storage location.
    void set_dialogs(Dialogs* dialogs) {
        ctx.dialogs = dialogs;
        gate_->set_dialogs(dialogs);
    }
    void set_instance(SingleInstance* instance) { ctx.instance = instance; }

    // The services: the credentials lock, the target window, the window's placement.
    CredentialsGate& credentials() const { return *gate_; }
    TargetTracker& tracker() const { return *tracker_; }
    // The typing run; its finished() is the outcome of every auto-paste.
    AutoPaster& paster() const { return *paster_; }
    WindowPlacement& placement() const { return *placement_; }

    // The search the boards show: the search box's text trimmed and lower-cased, empty for
    // none. Tests set it without going through the box.
    const std::string& search_text() const { return search_text_; }
    void set_search_text(std::string text) { search_text_ = std::move(text); }
    // The last text given to set_status.
    const QString& status_text() const { return status_text_; }

  private:
    AppContext ctx;
    Document* doc_ = nullptr;
    ConfigStore* store_ = nullptr;
    QString status_text_;
    std::string search_text_;
    SnippetCommands* snippet_commands_ = nullptr;
    CategoryCommands* category_commands_ = nullptr;
    // Exports, imports, backups and restores; children of this object, reached by the menus.
    ExchangeCommands* exchange_ = nullptr;
    BackupCommands* backups_ = nullptr;

    MainWindow* window_ = nullptr;
    WindowPlacement* placement_ = nullptr;
    TargetTracker* tracker_ = nullptr;
    AutoPaster* paster_ = nullptr;
    CredentialsGate* gate_ = nullptr;
    // A mouse click on a typing snippet, waiting out the double-click interval.
    ClickHold* click_hold_ = nullptr;

    void render_status();
    // Ties the main window's signals to the operations.
    void connect_window();
    // Adds note to the start-up status, after what is there.
    void add_status_note(const QString& note);
};

// What the boards show, read from the document at the moment a board asks: the rows of a
// category (filtered by `search`, which is read then too), a snippet's tooltip and label.
BoardSource board_source(const Document& doc, const CredentialsGate& gate,
                         const std::string& search);

}  // namespace tavrel
