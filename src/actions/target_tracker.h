#pragma once
// The window the user last worked in (the target of auto-paste). The foreground is looked at
// on the system's notices where it gives them, else polled; a window of this program never
// becomes the target. The typing run into it is AutoPaster's.

#include <QObject>

#include "platform/platform.h"

class QEvent;
class QSocketNotifier;
class QTimer;

namespace tavrel {

inline constexpr int TARGET_POLL_MS = 50;
// Where the system announces foreground changes, the poll only double-checks this often.
inline constexpr int TARGET_WATCH_MS = 1000;

class TargetTracker : public QObject {
    Q_OBJECT
  public:
    explicit TargetTracker(platform::Backend& backend, QObject* parent = nullptr);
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
    // Looks again as soon as the event loop is free (a typing run may have read the system's
    // notices on the way).
    void look_soon();
    // Marks every window of this process that has a native window, now and whenever another
    // one is created, so that other copies of the program never take them for a target.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ends the system's notices; the backend may go away after this.
    void stop();
    QTimer* poll_timer() const { return poll_timer_; }

  private:
    // ours_in_front: our application is the active one, so no other window can be the target's
    // successor until that ends.
    void look(bool ours_in_front);
    void watch_changes(bool ours_in_front);
    void mark_window(platform::WindowHandle window);

    platform::Backend& backend_;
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
