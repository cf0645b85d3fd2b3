#include "model/config_store.h"

#include <QDir>
#include <QFileInfo>

#include "model/pin.h"

namespace tavrel {

ConfigStore::ConfigStore(Document& doc, const Storage& storage, Clock clock, QObject* parent)
    : QObject(parent), doc_(doc), storage_(storage), clock_(std::move(clock)) {
    pending_save_ = new QTimer(this);
    pending_save_->setSingleShot(true);
    pending_save_->setInterval(SAVE_DEBOUNCE_MS);
    connect(pending_save_, &QTimer::timeout, this, [this] { save(true); });
    connect(&doc_, &Document::changed, this, &ConfigStore::on_changed);
}

void ConfigStore::on_changed(ChangeKind kind) {
    if (kind == ChangeKind::Data)
        seen_.dated_copy.data_changed = true;  // the next save makes a dated copy
    if (busy_ || !saving_on_change_)
        return;
    if (kind == ChangeKind::Data) {
        saved_since_mark_ = true;
        save();
    } else {
        schedule_view_save();
    }
}

void ConfigStore::schedule_view_save() {
    if (view_saves_)
        pending_save_->start();  // restarting cancels the pending one
}

ConfigStore::Loaded ConfigStore::load() {
    busy_ = true;
    const QString path = storage_.get_config_path();
    Loaded loaded;
    loaded.outcome =
        doc_.replace([&](AppState& state) { return load_config_file(path, state, &seen_); });
    keep_untouched_ = false;
    if (loaded.outcome.should_preserve()) {
        // Keep what the user had before the next save replaces it with the built-in state.
        const Result<QString> kept = preserve_unreadable_config(path, clock_());
        loaded.kept_as = kept ? kept.value : QString();
        // Without a copy, overwriting the file would destroy it: saves stay off.
        keep_untouched_ = !kept;
    }
    // Saves will not write through it (see config_link_use).
    loaded.replaces_link = QFileInfo(path).isSymLink() && !seen_.holds_config && !keep_untouched_;
    busy_ = false;
    return loaded;
}

bool ConfigStore::save(bool debounced) {
    return save_with_geometry(debounced, true);
}

bool ConfigStore::save_with_geometry(bool debounced, bool with_geometry) {
    busy_ = true;
    if (before_save_)
        before_save_(with_geometry);
    // A PIN from an older file is stored in plain form; from now on only its verifier is kept.
    if (const std::string& pin = doc_.credentials_pin(); !pin.empty() && !is_pin_verifier(pin)) {
        std::string verifier = make_pin_verifier(pin);
        if (!verifier.empty())
            doc_.set_credentials_pin(std::move(verifier));
    }
    QString conflict;
    const IoResult result =
        keep_untouched_ ? IoResult::failure(
                              QStringLiteral("the unreadable configuration file is left untouched"))
                        : save_config_file(storage_, doc_.state(), doc_.selected_tab_index(),
                                           clock_(), &seen_, &conflict);
    busy_ = false;
    const QString before = save_error_, notice_before = save_notice_;
    save_error_ = result.ok ? QString() : result.error;
    if (!conflict.isEmpty())
        save_notice_ = QStringLiteral(
                           "The configuration file had been changed outside Tavrel; that version "
                           "was kept as %1")
                           .arg(QDir::toNativeSeparators(conflict));
    else if (result.ok && !debounced)
        save_notice_.clear();
    if (before != save_error_ || notice_before != save_notice_)
        emit report_changed();
    return result.ok;
}

void ConfigStore::window_drawn() {
    view_saves_ = true;
    save_with_geometry(false, false);
}

}  // namespace tavrel
