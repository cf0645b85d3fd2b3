#pragma once
// Keeps the configuration file in step with the document: loads it, writes it when the data
// changed (at once) or only the view changed (after a short quiet spell), keeps a file changed
// behind our back aside before overwriting it, refuses to overwrite an unreadable file it could
// not keep, and tells why the last save failed.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

#include "model/config.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/storage.h"

namespace tavrel {

// How long view-only changes (a moved window, another tab) wait for the next before they are
// written.
inline constexpr int SAVE_DEBOUNCE_MS = 250;

class ConfigStore : public QObject {
    Q_OBJECT
  public:
    // storage: the app's, which may switch location while the program runs.
    ConfigStore(Document& doc, const Storage& storage, Clock clock, QObject* parent = nullptr);

    // What a load found, for the status line.
    struct Loaded {
        LoadOutcome outcome;
        // The file could not be used: where it was kept, or empty when it could not be kept
        // (then nothing is saved over it until the next load).
        QString kept_as;
        // The path is a link to a file that holds no configuration: saves replace the link.
        bool replaces_link = false;
    };
    // Reads the configuration file of the storage location into the document.
    Loaded load();

    // Writes the document now; false when it was not written (save_error() says why). A
    // debounced save leaves a note about a conflict copy on the status line.
    bool save(bool debounced = false);
    // Called before each save to bring the document up to date: the tab shown and, unless
    // with_geometry is false, the window's place.
    void set_before_save(std::function<void(bool with_geometry)> capture) {
        before_save_ = std::move(capture);
    }

    // The window has been drawn once: the start-up save, without asking for the window's place
    // (the window manager may still be framing it). From here on view changes are saved too.
    void window_drawn();
    // The window moved or another tab is shown: a save follows once things are quiet (once
    // view saves are on).
    void schedule_view_save();
    // While off, changes are noted (a dated copy is due) but written only by the next save():
    // a state set up in memory first.
    void set_saving_on_change(bool on) { saving_on_change_ = on; }
    // View changes are saved from now on (the start-up has placed the window).
    void enable_view_saves() { view_saves_ = true; }
    bool view_saves_enabled() const { return view_saves_; }

    // Why the last save failed (empty after success), and the note about a file that had been
    // changed behind our back and was kept aside by the last save.
    const QString& save_error() const { return save_error_; }
    const QString& save_notice() const { return save_notice_; }
    // An unreadable configuration file could not be kept aside: saving would destroy it.
    bool keeps_file_untouched() const { return keep_untouched_; }
    // The debounced save of view changes.
    QTimer* pending_save() const { return pending_save_; }
    // Whether a change of the data was saved since the last call; the end of an operation saves
    // when none was, so that one which left the data as it was still writes (and reports) the
    // file, as every operation always has.
    bool take_saved_mark() { return std::exchange(saved_since_mark_, false); }

  signals:
    // save_error() or save_notice() changed.
    void report_changed();

  private:
    void on_changed(ChangeKind kind);

    Document& doc_;
    const Storage& storage_;
    Clock clock_;
    std::function<void(bool)> before_save_;
    bool save_with_geometry(bool debounced, bool with_geometry);
    QTimer* pending_save_ = nullptr;
    FileFingerprint seen_;
    QString save_error_;
    QString save_notice_;
    bool keep_untouched_ = false;
    bool view_saves_ = false;
    bool saving_on_change_ = true;
    bool saved_since_mark_ = false;
    bool busy_ = false;  // loading or saving: changes made meanwhile are part of it
};

}  // namespace tavrel
