/*
 * Runs snippets from outside the board: through a palette window opened by a global hotkey, or by
 * a "category/label" name with a callback for the outcome. A key press records the window in front
 * and then shows the palette; typing there refills its rows, and choosing a row hides it and
 * starts the run. Palette, board and named runs all feed one recent list, which orders the rows. A
 * named run listens for the end of typing before it starts, and its callback is shared between the
 * possible endings so that it is answered at most once.
 */
#include "app/palette_commands.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include "actions/auto_paster.h"
#include "actions/credentials_gate.h"
#include "actions/dialogs.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/records.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {
// How long a copy started for a "--run" lets its window appear (and go to the tray when it
// starts minimised) before it brings the target back and types.
constexpr int START_SETTLE_MS = 500;
// The list is searched linearly for each matching row, so this also bounds that work.
constexpr std::size_t RECENT_KEPT = 50;
}  // namespace

// Turns a grab result into text for the user; an empty string means the key was grabbed. Callers
// test for emptiness to tell success from failure.
QString hotkey_problem(platform::HotkeyGrabber::Grab grab, const QString& key) {
    using Grab = platform::HotkeyGrabber::Grab;
    switch (grab) {
        case Grab::Ok:
            return {};
        case Grab::Taken:
            return QStringLiteral(
                       "%1 is taken by another program; pick another in More \u2192 Palette "
                       "Hotkey\u2026")
                .arg(key);
        case Grab::Unsupported:
            return QStringLiteral(
                "No global hotkey here (Wayland): bind \"tavrel --palette\" to a key in your "
                "desktop's keyboard shortcut settings");
        case Grab::Invalid:
            return QStringLiteral(
                       "%1 cannot be used as the palette hotkey; pick another in More \u2192 "
                       "Palette Hotkey\u2026")
                .arg(key);
    }
    return {};
}

// The app is the parent, but the palette is a window without one, so the destructor deletes it. A
// null grabber is allowed: named runs and the recent list then work without a hotkey.
PaletteCommands::PaletteCommands(TavrelApp& app, std::unique_ptr<platform::HotkeyGrabber> grabber)
    : QObject(&app), app_(app), grabber_(std::move(grabber)) {
    palette_ = new PaletteWindow();
    // One window serves each summon, so closing it must not destroy it.
    palette_->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(this, &QObject::destroyed, palette_, &QObject::deleteLater);
    connect(palette_, &PaletteWindow::query_changed, this,
            [this](const QString& q) { palette_->set_rows(matching_rows(q)); });
    connect(palette_, &PaletteWindow::run_requested, this, [this](int ci, int si) { run(ci, si); });
    // The flag is exchanged last in the condition, so an expose that comes while the palette is
    // not visible does not use up the pending activation.
    connect(palette_, &PaletteWindow::exposed, this, [this] {
        // Now that the window manager knows the window, with the key's time; once a summon.
        if (grabber_ && palette_->isVisible() && std::exchange(activate_pending_, false))
            grabber_->activate(static_cast<platform::WindowHandle>(palette_->winId()), press_time_);
    });
    // Runs from the board count as recent too (a mouse click counts when it is made, even one
    // that a second press then turns into an edit).
    connect(app_.window(), &MainWindow::snippet_activated, this,
            [this](int ci, int si) { note_run(ci, si); });
    connect(app_.window(), &MainWindow::snippet_clicked, this,
            [this](int ci, int si) { note_run(ci, si); });
    connect(app_.window(), &MainWindow::favorite_activated, this,
            [this](int ci, int si) { note_run(ci, si); });
    connect(app_.window(), &MainWindow::command, this, [this](Command c) {
        if (c == Command::SetPaletteHotkey)
            change_hotkey();
    });
    if (grabber_) {
        grabber_->on_press = [this](std::uint64_t time) {
            // A palette that is visible but has lost the focus is summoned again, not hidden.
            if (palette_->isVisible() && palette_->isActiveWindow())
                palette_->hide();  // the key again closes it
            else
                summon(time);
        };
        // A negative descriptor means there is nothing to watch. Otherwise the event loop wakes
        // dispatch() whenever the grabber's connection has input.
        if (const int fd = grabber_->event_fd(); fd >= 0) {
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { grabber_->dispatch(); });
        }
    }
}

PaletteCommands::~PaletteCommands() {
    // Released while palette_ still exists, because the on_press callback uses it.
    if (grabber_)
        grabber_->release();
    delete palette_;
}

// Makes the grab follow the key stored in the document, so a new key must be stored before this is
// called. Returns the problem to show, or an empty string when the key was grabbed, is switched
// off or there is no grabber.
QString PaletteCommands::apply_hotkey() {
    if (!grabber_)
        return {};
    const std::string text = app_.document().palette_hotkey();
    if (text.empty()) {
        grabber_->release();
        return {};
    }
    const std::optional<platform::Hotkey> key = platform::parse_hotkey(text);
    // Text that does not parse never reaches grab(); it is reported as Invalid and the grab is
    // released below.
    const QString problem = hotkey_problem(
        key ? grabber_->grab(*key) : platform::HotkeyGrabber::Grab::Invalid, qs(text));
    if (!key)
        grabber_->release();
    // Anything the grab stirred up on the connection.
    grabber_->dispatch();
    return problem;
}

// The order matters: the target is recorded before the palette can take the focus, and the time
// and flag are set before the window shows, so they are ready whenever its expose arrives.
// Activation is asked for here and once more on that expose.
void PaletteCommands::summon(std::uint64_t press_time) {
    press_time_ = press_time;
    activate_pending_ = true;
    // The window in front now is where the keys will go; the palette, ours, never is.
    app_.tracker().track();
    palette_->summon(app_.document().dark_mode());
    if (grabber_)
        grabber_->activate(static_cast<platform::WindowHandle>(palette_->winId()), press_time_);
}

void PaletteCommands::change_hotkey() {
    const QString current = qs(app_.document().palette_hotkey());
    const std::optional<QString> picked = app_.dialogs().ask_key_sequence(
        app_.window(), QStringLiteral("Palette Hotkey"),
        QStringLiteral("Press the keys that open the snippet palette from any program (with "
                       "Ctrl, Alt or Meta). Clear it to switch the hotkey off."),
        current);
    // No value means the dialog was cancelled, whereas an empty sequence is a choice: it switches
    // the hotkey off.
    if (!picked || *picked == current)
        return;
    const std::string text = picked->toStdString();
    // Refused before anything is stored, so the old hotkey stays in the document and in force.
    if (!text.empty() && !platform::parse_hotkey(text)) {
        app_.set_status(hotkey_problem(platform::HotkeyGrabber::Grab::Invalid, *picked));
        return;
    }
    // Stored first because apply_hotkey reads it back from the document. A key that parses but
    // cannot be grabbed stays stored, and the commit shows the problem as its status.
    app_.document().set_palette_hotkey(text);
    const QString problem = apply_hotkey();
    app_.commit(!problem.isEmpty() ? problem
                : text.empty()     ? QStringLiteral("Palette hotkey switched off")
                                   : QStringLiteral("Palette hotkey: %1").arg(*picked));
}

// Builds the palette's rows for a query: favourites first, then the most recently run, then the
// rest in board order.
std::vector<PaletteRow> PaletteCommands::matching_rows(const QString& query) const {
    const std::string search = lower_text(trim_text(query.toStdString()));
    const Json& data = app_.document().data();
    struct Candidate {
        PaletteRow row;
        bool favorite;
        std::size_t recent;  // place in recent_, or recent_.size() when not run
    };
    std::vector<Candidate> found;
    for (int ci = 0; ci < static_cast<int>(data.size()); ++ci) {
        const Json& cat = data[static_cast<size_t>(ci)];
        const std::string name = category_name(cat);
        // While a category's texts are hidden, only labels are searched; otherwise a match would
        // give away what a hidden text contains.
        const SearchScope scope = app_.credentials().texts_hidden(name) ? SearchScope::LabelOnly
                                                                        : SearchScope::LabelAndText;
        for (int si : get_display_order(cat)) {
            const Json* s = snippet_at(data, ci, si);
            if (!s || !snippet_matches_search(*s, search, scope))
                continue;
            const std::string label = snippet_label(*s);
            // For a snippet not in the list, find returns end(), so its rank is recent_.size(),
            // one past the last real place. With three recent entries, those rank 0 to 2 and all
            // others 3.
            const auto it = std::find(recent_.begin(), recent_.end(), std::pair(name, label));
            found.push_back({{ci, si, qs(name), qs(label)},
                             snippet_favorite(*s),
                             static_cast<std::size_t>(it - recent_.begin())});
        }
    }
    // Stability keeps equal candidates in the order they were collected. With A then B recent and
    // C a favourite never run, rows D, B, A, C become C, A, B, D.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.favorite != b.favorite)
            return a.favorite;
        return a.recent < b.recent;
    });
    std::vector<PaletteRow> rows;
    rows.reserve(found.size());
    for (Candidate& c : found)
        rows.push_back(std::move(c.row));
    return rows;
}

// Moves a snippet to the front of the recent list. Entries are category and label names, not
// indices, so they still match after snippets are reordered; a renamed snippet starts afresh, and
// two with the same names share one place. Indices that no longer resolve are ignored.
void PaletteCommands::note_run(int cat_idx, int snip_idx) {
    const Json* s = snippet_at(app_.document().data(), cat_idx, snip_idx);
    const Json* cat = app_.document().category(cat_idx);
    if (!s || !cat)
        return;
    const std::pair<std::string, std::string> key(category_name(*cat), snippet_label(*s));
    recent_.erase(std::remove(recent_.begin(), recent_.end(), key), recent_.end());
    recent_.insert(recent_.begin(), key);
    // Each call adds at most one entry, so removing one is enough to keep the limit.
    if (recent_.size() > RECENT_KEPT)
        recent_.pop_back();
}

// The run is noted before it starts, so it counts as recent even if it is then cancelled or fails.
void PaletteCommands::run(int cat_idx, int snip_idx) {
    palette_->hide();
    note_run(cat_idx, snip_idx);
    app_.run_favorite_by_indices(cat_idx, snip_idx);
}

// Resolves "category/label" to indices, or {-1, -1}. The name is matched against each whole
// category name instead of being split at a slash, since both parts may contain one: "a/b/c" can
// be label "b/c" in category "a" or label "c" in "a/b". The first match in document order wins.
std::pair<int, int> PaletteCommands::find_named(const QString& name) const {
    const std::string wanted = name.toStdString();
    const Json& data = app_.document().data();
    for (int ci = 0; ci < static_cast<int>(data.size()); ++ci) {
        const Json& cat = data[static_cast<size_t>(ci)];
        const std::string cat_name = category_name(cat);
        // The size test comes first so that the slash can be read at cat_name.size(); a name equal
        // to the category alone is no match.
        if (wanted.size() <= cat_name.size() || wanted.compare(0, cat_name.size(), cat_name) != 0 ||
            wanted[cat_name.size()] != '/')
            continue;
        const std::string label = wanted.substr(cat_name.size() + 1);
        for (int si : get_display_order(cat))
            if (const Json* s = snippet_at(data, ci, si); s && snippet_label(*s) == label)
                return {ci, si};
    }
    return {-1, -1};
}

// Runs a snippet by name and reports through done, which may be called before this returns or
// later from the event loop. An unknown name is answered at once, with nothing run or noted.
void PaletteCommands::run_named(const QString& name, Done done) {
    const auto [ci, si] = find_named(name);
    if (ci < 0) {
        done(false, QStringLiteral("No such snippet: %1").arg(name));
        return;
    }
    // Dereferenced without a check because find_named has just resolved both indices.
    const Json& cat = *app_.document().category(ci);
    const std::string cat_name = category_name(cat);
    const bool copy_only = get_snippet_effective_mode(
                               cat, *snippet_at(app_.document().data(), ci, si)) == ACTION_COPYONLY;
    // The typing run's outcome, whenever it comes (now, or later from the event loop).
    auto shared = std::make_shared<Done>(std::move(done));
    // The slot needs its own connection to disconnect itself, but connect returns that only after
    // taking the slot, so both share a holder that is filled afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&app_.paster(), &AutoPaster::finished, this,
                          [shared, connection](const QString& status) {
                              QObject::disconnect(*connection);
                              if (!*shared)
                                  return;
                              // Emptied before the call, so whoever looks at it next, even during
                              // the reply, sees that the run is answered.
                              const Done reply = std::exchange(*shared, nullptr);
                              if (status.startsWith(QStringLiteral("Pasted into")))
                                  reply(true, {});
                              else if (status == QStringLiteral("Paste cancelled"))
                                  reply(false, QStringLiteral("Cancelled"));
                              else if (status == QStringLiteral("Paste blocked for safety"))
                                  reply(false, QStringLiteral("Blocked for safety: the target "
                                                              "window is one Tavrel never types "
                                                              "into"));
                              else
                                  reply(false, status);
                          });
    // A copy that has only just started (for this very run) may not have looked yet.
    if (app_.tracker().target() == 0)
        app_.tracker().track();
    note_run(ci, si);
    // A window hidden in the tray takes this path too, and so also waits out the delay.
    if (!app_.window()->isVisible()) {
        // Started for this run: its window is about to be shown and framed. The run waits for
        // that, or the window manager would give the new window the focus in the middle of it.
        QTimer::singleShot(START_SETTLE_MS, this,
                           [this, ci, si, shared, connection, copy_only, cat_name] {
                               run_named_now(ci, si, shared, connection, copy_only, cat_name);
                           });
        return;
    }
    run_named_now(ci, si, shared, connection, copy_only, cat_name);
}

// Starts the run and settles the outcomes that the finished signal may not report. An empty
// *shared is the sign that an answer has already gone out, so it is tested right after the run.
void PaletteCommands::run_named_now(int ci, int si, const std::shared_ptr<Done>& shared,
                                    const std::shared_ptr<QMetaObject::Connection>& connection,
                                    bool copy_only, const std::string& cat_name) {
    app_.run_favorite_by_indices(ci, si);
    if (!*shared)
        return;  // answered by the typing run
    // A credentials category still locked after the run call means that nothing was unlocked for
    // it, which is answered as a cancellation. The slot is disconnected first, so a later typing
    // run cannot reach it.
    if (is_credentials_category(cat_name) && !app_.credentials().is_open()) {
        QObject::disconnect(*connection);
        std::exchange(*shared, nullptr)(false, QStringLiteral("Cancelled"));
        return;
    }
    // A copy-only run is judged by the status it leaves: text starting with "Copied" is success,
    // and any other text goes back as the reason for failure.
    if (copy_only) {
        QObject::disconnect(*connection);
        const QString status = app_.status_text();
        std::exchange(*shared, nullptr)(status.startsWith(QStringLiteral("Copied")), status);
    }
    // Otherwise the typing run is under way and answers when it ends.
}

}  // namespace tavrel
