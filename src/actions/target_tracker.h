#pragma once
// The window the user last worked in (the target of auto-paste) and the typing run into it.
// The foreground is looked at on the system's notices where it gives them, else polled; a
// window of this program never becomes the target.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

class QEvent;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace tavrel {

class Dialogs;

inline constexpr int TARGET_POLL_MS = 50;
// Where the system announces foreground changes, the poll only double-checks this often.
inline constexpr int TARGET_WATCH_MS = 1000;

class TargetTracker : public QObject {
  public:
    // modifiers_held: whether the user holds Shift, Ctrl, Alt or Super now, as this program's
    // own window sees it; asked only where the backend cannot see it (Wayland).
    explicit TargetTracker(platform::Backend& backend, std::function<bool()> modifiers_held = {},
                           QObject* parent = nullptr);
    ~TargetTracker() override;

    // The main window's native handle: never a target.
    void set_own_window(platform::WindowHandle window) {
        own_window_ = window;
        mark_window(window);
    }
    platform::WindowHandle own_window() const { return own_window_; }
    platform::WindowHandle target() const { return target_; }
    // Any window of this process: the backend knows its own, and every Qt top-level window
    // (dialogs, prompts, message boxes, the reveal window, menus) is checked by its handle.
    bool is_program_window(platform::WindowHandle window);

    // Looks at the foreground once and schedules the next look.
    void track();
    // Drops the remembered target window after a run found it unusable.
    void forget();
    // Marks every window of this process that has a native window, now and whenever another
    // one is created, so that other copies of the program never take them for a target.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ends the system's notices; the backend may go away after this.
    void stop();
    QTimer* poll_timer() const { return poll_timer_; }

    // Types `text` into the target after the safety checks (blocked windows, a long text
    // confirmed, rights, focus); `topmost` takes our window off the top while typing (false)
    // and back (nullopt). The text for the status line.
    QString paste(const std::string& text, Dialogs& dialogs, QWidget* owner,
                  const std::function<void(std::optional<bool>)>& topmost);

  private:
    // ours_in_front: our application is the active one, so no other window can be the target's
    // successor until that ends.
    void look(bool ours_in_front);
    void watch_changes(bool ours_in_front);
    void mark_window(platform::WindowHandle window);
    // Waits (bounded) until no modifier is held; false when one still is.
    bool modifiers_released();

    platform::Backend& backend_;
    std::function<bool()> modifiers_held_;
    platform::WindowHandle own_window_ = 0;
    platform::WindowHandle target_ = 0;
    // The foreground window of the last look and whether it was one of ours.
    platform::WindowHandle last_polled_window_ = 0;
    bool last_polled_own_ = false;
    QTimer* poll_timer_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    bool watched_ = false;  // the backend calls track() on changes
};

}  // namespace tavrel
