#include "app/tavrel_app.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QWindow>
#include <chrono>
#include <functional>

#include "actions/auto_paster.h"
#include "actions/dialogs.h"
#include "app/backup_commands.h"
#include "app/exchange_commands.h"
#include "app/single_instance.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/pin.h"
#include "model/private_files.h"
#include "views/screen_fit.h"

namespace tavrel {

namespace {

// Start-up note on files whose access was restricted to the user; empty when there were none.
QString tightened_files_note(int count) {
    if (count <= 0)
        return {};
    return QStringLiteral(
               "Restricted %1 to your user only: other users of this computer could read %2")
        .arg(count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count),
             count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// Longest wait for the first drawing of the window before the start-up save runs anyway.
constexpr int STARTUP_SAVE_WAIT_MS = 1000;
}  // namespace

OneShotTimer event_loop_timer() {
    // Precise: a coarse timer may fire a twentieth of its time early (a quarter of a second
    // early for the 5 s of a revealed credential).
    return [](int ms, QObject* owner, std::function<void()> fire) {
        QTimer::singleShot(ms, Qt::PreciseTimer, owner, std::move(fire));
    };
}

std::function<qint64()> steady_clock_ms() {
    return [] {
        return static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    };
}

std::function<bool()> keyboard_modifiers_held() {
    return [] {
        constexpr Qt::KeyboardModifiers held =
            Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        return (QGuiApplication::queryKeyboardModifiers() & held) != 0;
    };
}

TavrelApp::TavrelApp(AppContext context)
    : ctx(std::move(context)),
      doc_(new Document(this)),
      store_(new ConfigStore(*doc_, ctx.storage, ctx.clock, this)) {
    window_ = new MainWindow(ctx.tray_available);
    window_->hide();
    window_->setWindowTitle(APP_TITLE);
    click_hold_ = new ClickHold(ctx.double_click_ms, this);
    connect_window();
    placement_ = new WindowPlacement(*doc_, window_, this);
    // Dialogs, prompts and the reveal window open inside the usable area of their screen.
    qApp->installEventFilter(new ScreenFitter(this));
    tracker_ = new TargetTracker(backend(), this);
    paster_ = new AutoPaster(backend(), *tracker_, ctx.modifiers_held, this);
    // Off the top while typing, so that the target window can come to the front.
    connect(paster_, &AutoPaster::typing_started, this,
            [this] { placement_->apply_topmost(false); });
    connect(paster_, &AutoPaster::typing_ended, this, [this] { placement_->apply_topmost(); });
    connect(paster_, &AutoPaster::progress, this, &TavrelApp::set_status);
    connect(paster_, &AutoPaster::finished, this, &TavrelApp::set_status);
    gate_ = new CredentialsGate(
        CredentialsSettings{
            [this] { return doc_->credentials_pin(); },
            [this](std::string verifier) { doc_->set_credentials_pin(std::move(verifier)); },
            [this] { return doc_->unlock_credentials_on_start(); },
            [this](bool on) { doc_->set_unlock_credentials_on_start(on); }},
        ctx.dialogs, ctx.one_shot, ctx.steady_ms, this);
    gate_->set_owner(window_);
    connect(gate_, &CredentialsGate::status, this, &TavrelApp::set_status);
    connect(gate_, &CredentialsGate::lock_changed, this,
            [this] { refresh(get_current_tab_index()); });
    connect(gate_, &CredentialsGate::stored, this,
            [this](CredentialsGate::Stored what, const QString& status) {
                switch (what) {
                    case CredentialsGate::Stored::PinRenewed:
                        store_->save();
                        break;
                    case CredentialsGate::Stored::PinReplaced:
                        commit(status, Redraw::Board, get_current_tab_index());
                        break;
                    case CredentialsGate::Stored::UnlockOnStart:
                        commit(status, Redraw::Menu);
                        break;
                }
            });
    snippet_commands_ = new SnippetCommands(*this);
    category_commands_ = new CategoryCommands(*this);
    exchange_ = new ExchangeCommands(*this, ctx.clock);
    backups_ = new BackupCommands(*this, ctx.clock);

    // Each save writes the tab shown and, unless the window is still being framed, its place.
    store_->set_before_save([this](bool with_geometry) {
        if (with_geometry)
            placement_->capture_current_geometry();
        doc_->set_selected_tab_index(get_current_tab_index());
    });
    connect(store_, &ConfigStore::report_changed, this, &TavrelApp::render_status);

    storage().ensure_appdata_dir();
    // Temporary files of writes that a crash interrupted long ago.
    remove_stale_temp_files(storage(), QDateTime::currentDateTime());
    // Files that older versions left readable to others; an unreadable configuration's own
    // message, if any, takes the status line over.
    add_status_note(tightened_files_note(tighten_storage_permissions(storage())));
    // A lock taken over from another computer, a start without the lock, a hand-over that
    // cannot reach this copy.
    if (ctx.instance)
        add_status_note(ctx.instance->note());
    load_config();

    placement_->apply_topmost();
    window_->setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    window_->resize(placement_->placed_geometry().size());  // the stored numbers are device pixels
    placement_->apply_size_lock();

    // The native window exists from here on, still hidden. Its handle is ours for certain: a
    // search by title could find the window of another copy (one on the other storage place)
    // and walks every window of the desktop to do it.
    tracker_->set_own_window(static_cast<platform::WindowHandle>(window_->winId()));

    window_->build(doc_->button_size());
    window_->set_board_source(board_source(*doc_, *gate_, search_text_));
    if (status_text_.isEmpty())
        status_text_ = QStringLiteral("Ready");
    render_status();
    refresh_more_menu();
    apply_theme();
    refresh_tabs(doc_->selected_tab_index());

    tracker_->poll_timer()->start();

    QTimer::singleShot(0, this, &TavrelApp::finish_startup);
}

TavrelApp::~TavrelApp() {
    // No key after the end, and the borrowed keys back while the backend still lives.
    paster_->stop();
    gate_->clear_clipboard();
    tracker_->stop();
    window_->tray()->stop();
    gate_->set_open(false);  // hiding the window on the way out re-renders nothing
    delete window_;
}

void TavrelApp::finish_startup() {
    QCoreApplication::processEvents();
    placement_->apply_geometry_string();
    window_->show();
    if (doc_->start_minimized() && window_->tray()->available())
        ctx.one_shot(100, this, [this] { hide_to_tray(); });
    QCoreApplication::processEvents();
    if (truth(doc_->pin_corner()))
        move_to_corner(doc_->pin_corner(), false);
    else
        placement_->apply_geometry_string();
    store_->enable_view_saves();
    save_config_once_drawn();
    if (doc_->unlock_credentials_on_start() && !doc_->credentials_pin().empty())
        ctx.one_shot(300, this, [this] { gate_->prompt_unlock(); });
}

void TavrelApp::save_config_once_drawn() {
    // With thousands of snippets the save takes a noticeable moment; the board is drawn first,
    // not left blank while it runs. The window is drawn as soon as it is exposed.
    // Nobody has moved the window yet: the start-up save keeps the placement as it was asked
    // for, not a spot the window manager passes through while it frames the window.
    QWindow* window = window_->windowHandle();
    if (!window_->isVisible() || !window || window->isExposed()) {
        store_->window_drawn();
        return;
    }
    struct ExposeWatch : QObject {
        std::function<void()> done;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Expose && done)
                QTimer::singleShot(0, this, [this] { fire(); });
            return false;
        }
        void fire() {
            if (!done)
                return;
            auto call = std::move(done);
            done = nullptr;
            deleteLater();
            call();
        }
    };
    auto* watch = new ExposeWatch;
    watch->setParent(window);
    watch->done = [this] { store_->window_drawn(); };
    window->installEventFilter(watch);
    // A window manager that never maps the window must not cost the start-up save.
    QTimer::singleShot(STARTUP_SAVE_WAIT_MS, watch, [watch] { watch->fire(); });
}

int TavrelApp::run() {
    return QApplication::exec();
}

// ---- status line ---------------------------------------------------------------------------

void TavrelApp::set_status(const QString& text) {
    status_text_ = text;
    render_status();
}

void TavrelApp::render_status() {
    window_->render_status(status_text_, store_->save_error(), store_->save_notice());
}

void TavrelApp::add_status_note(const QString& note) {
    if (note.isEmpty())
        return;
    status_text_ = status_text_.isEmpty() ? note : QStringLiteral("%1; %2").arg(status_text_, note);
    render_status();
}

// ---- tabs ----------------------------------------------------------------------------------

int TavrelApp::get_current_tab_index() const {
    const int i = window_->current_tab();
    return i < 0 ? 0 : i;
}

const Json* TavrelApp::get_current_category() const {
    return doc_->category(get_current_tab_index());
}

void TavrelApp::on_tab_changed() {
    // A click held on the board left behind is given up.
    click_hold_->cancel();
    doc_->set_selected_tab_index(get_current_tab_index());
    gate_->set_open(false);
    update_category_controls();
    store_->schedule_view_save();
    refresh(doc_->selected_tab_index());
}

void TavrelApp::jump_to_tab(int index) {
    if (index < 0 || index >= doc_->category_count())
        return;
    window_->select_tab_quietly(index);
    on_tab_changed();
}

void TavrelApp::on_configure() {
    store_->schedule_view_save();
}

void TavrelApp::on_window_close() {
    if (window_->tray()->available())
        hide_to_tray();
    else
        exit_app();
}

void TavrelApp::exit_app() {
    // The user quit: not one key more.
    paster_->stop();
    store_->pending_save()->stop();
    // A credential must not outlive the program on the clipboard (a clipboard manager would
    // take it over at exit).
    gate_->clear_clipboard();
    window_->tray()->stop();
    store_->save();
    window_->hide();
    QCoreApplication::quit();
}

// ---- configuration -------------------------------------------------------------------------

void TavrelApp::load_config() {
    // Whatever PIN the file brings, a lock opened under the one before does not stay open.
    gate_->set_open(false);
    const QString path = storage().get_config_path();
    const ConfigStore::Loaded loaded = store_->load();
    const LoadOutcome& outcome = loaded.outcome;
    // The built-in window is the same size on every screen scale.
    if (outcome.status != LoadStatus::Loaded)
        placement_->scale_default_geometry();
    if (outcome.should_preserve()) {
        // Keep what the user had before the next save replaces it with the built-in state.
        const QString why = outcome.error.isEmpty()
                                ? QStringLiteral("its categories could not be used")
                                : outcome.error;
        if (loaded.kept_as.isEmpty()) {
            status_text_ = QStringLiteral(
                               "Configuration file could not be read (%1) and could not be copied; "
                               "it is left untouched and changes are not saved")
                               .arg(why);
        } else {
            status_text_ = QStringLiteral("Configuration file could not be read (%1); kept as %2")
                               .arg(why, loaded.kept_as);
        }
        render_status();
    }
    if (loaded.replaces_link) {
        // Saves will not write through it (see config_link_use): say so, not only do it.
        const QFileInfo link(path);
        const QString note =
            QStringLiteral(
                "%1 is a link to %2, which holds no configuration that can be read: "
                "that file is left as it is, and saves replace the link with a file "
                "of its own")
                .arg(QDir::toNativeSeparators(path),
                     QDir::toNativeSeparators(link.symLinkTarget()));
        status_text_ =
            status_text_.isEmpty() ? note : QStringLiteral("%1; %2").arg(status_text_, note);
        render_status();
    }
}

void TavrelApp::commit(const QString& status, Redraw redraw, std::optional<int> select) {
    // The document's changes were saved as they came; an operation that changed nothing saves
    // all the same, as it always has (and so reports a disk that cannot be written).
    if (!store_->take_saved_mark())
        store_->save();
    switch (redraw) {
        case Redraw::Nothing:
            break;
        case Redraw::Board:
            refresh(select);
            break;
        case Redraw::Tabs:
            refresh_tabs(select);
            break;
        case Redraw::Menu:
            refresh_more_menu();
            break;
    }
    if (!status.isNull())
        set_status(status);
}

}  // namespace tavrel
