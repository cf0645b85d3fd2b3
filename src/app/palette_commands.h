#pragma once
// The keyboard way in from any program: the summon key (grabbed through the platform's
// HotkeyGrabber), the snippet palette it brings up, the More menu's "Palette Hotkey…", and the
// runs that another start asks for by name ("tavrel --run"). Every run goes the way of a click
// on the board, into the window that was in front when the key was pressed.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hotkey.h"
#include "views/palette_window.h"

namespace tavrel {

class TavrelApp;

class PaletteCommands final : public QObject {
    Q_OBJECT
  public:
    PaletteCommands(TavrelApp& app, std::unique_ptr<platform::HotkeyGrabber> grabber);
    // Lets go of the summon key.
    ~PaletteCommands() override;

    PaletteWindow* palette() const { return palette_; }

    // Grabs the key the settings name; a key that cannot be had is said on the status line.
    // Returns that text (empty when the key works or is switched off).
    QString apply_hotkey();
    // The summon key was pressed (or another start asked for the palette): the window in front
    // now stays the target, and the palette comes up in front of it.
    void summon(std::uint64_t press_time = 0);
    // More → Palette Hotkey…
    void change_hotkey();

    // The rows the palette shows for query: snippets of every category whose label or text
    // matches (labels only where the credentials' texts are hidden), favourites first, then
    // those run most recently in this session, then in board order.
    std::vector<PaletteRow> matching_rows(const QString& query) const;

    // Runs the snippet "<category>/<label>" as a click would; done(true, {}) once it ran,
    // done(false, reason) when it did not.
    using Done = std::function<void(bool ran, const QString& reason)>;
    void run_named(const QString& name, Done done);
    // The snippet a name means: the first category (in tab order) whose name and "/" begin it,
    // with the first snippet of that label in display order; {-1, -1} when none.
    std::pair<int, int> find_named(const QString& name) const;

  private:
    void run(int cat_idx, int snip_idx);
    // The second half of run_named: the run itself, and its answer where no typing run gives it.
    void run_named_now(int ci, int si, const std::shared_ptr<Done>& shared,
                       const std::shared_ptr<QMetaObject::Connection>& connection, bool copy_only,
                       const std::string& cat_name);
    void note_run(int cat_idx, int snip_idx);

    TavrelApp& app_;
    std::unique_ptr<platform::HotkeyGrabber> grabber_;
    PaletteWindow* palette_ = nullptr;
    std::uint64_t press_time_ = 0;
    bool activate_pending_ = false;
    // Category name and label of the snippets run in this session, the latest first.
    std::vector<std::pair<std::string, std::string>> recent_;
};

// The status-line text for a summon key that cannot be had; empty for one that works.
QString hotkey_problem(platform::HotkeyGrabber::Grab grab, const QString& key);

}  // namespace tavrel
