#pragma once
// One typing run: the text typed into the target window that TargetTracker follows, after the
// safety checks (a readable, foreign, allowed window; a long text confirmed; no higher rights;
// no held modifiers; the target really in front). The keys go out one at a time from the event
// loop, so that the window repaints and timers fire meanwhile; the backend checks the focus
// before every key. The progress and the outcome come back as texts for the status line.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

class QTimer;
class QWidget;

namespace tavrel {

class Dialogs;
class TargetTracker;

class AutoPaster : public QObject {
    Q_OBJECT
  public:
    // modifiers_held: whether the user holds Shift, Ctrl, Alt or Super now, as this program's
    // own window sees it; asked only where the backend cannot see it (Wayland).
    AutoPaster(platform::Backend& backend, TargetTracker& tracker,
               std::function<bool()> modifiers_held = {}, QObject* parent = nullptr);

    ~AutoPaster() override;

    // Types `text` into the tracker's target; questions go to `dialogs`, owned by `owner`.
    // Returns once the keys are under way; each run ends with exactly one finished(),
    // whatever happened (at once when it is refused). One run at a time: a run asked for while
    // another is under way is refused with STILL_TYPING_STATUS and leaves that one alone.
    void run(const std::string& text, Dialogs& dialogs, QWidget* owner);

    // True from the start of a run until its finished().
    bool is_running() const { return running_; }

    // Ends the run under way at once (the program is closing): no further key, the borrowed
    // keys given back, typing_ended() and finished(). Nothing when no run is under way.
    void stop();

    // The refusal of a second run while one is under way.
    static QString still_typing_status();
    // The status line during a run: `typed` of `total` characters sent.
    static QString progress_status(std::size_t typed, std::size_t total);

  signals:
    // The target is about to be brought forward: our window leaves the top so that it can.
    void typing_started();
    // The keys are sent (or the target could not be brought forward): our window may go back
    // on top.
    void typing_ended();
    // The outcome, for the status line.
    void finished(const QString& status);
    // How far the run got, for the status line (progress_status), before the first key and
    // then every TYPING_PROGRESS_EVERY while the keys go out.
    void progress(const QString& status);

  private:
    // The checks before the target is brought forward; an empty text when they pass.
    QString refusal(const std::string& text, Dialogs& dialogs, QWidget* owner);
    // Waits (bounded) until no modifier is held; false when one still is.
    bool modifiers_released();
    // After the pause that lets the target take the focus: the backend's run begins.
    void begin_keys();
    // The next key, then the next turn.
    void next_key();
    // The status for a failure the backend threw, called inside a catch.
    QString failure_status();
    // The end of a run that had left the top: the session ends, typing_ended(), finished().
    void end_run(const QString& outcome);

    platform::Backend& backend_;
    TargetTracker& tracker_;
    std::function<bool()> modifiers_held_;
    QTimer* key_timer_;  // the pause before the first key, then the pace between keys

    // The run under way.
    bool running_ = false;
    platform::WindowHandle target_ = 0;
    QString window_title_;
    std::u32string text_;
    std::unique_ptr<platform::TypingSession> session_;
    std::chrono::steady_clock::time_point previous_key_{}, last_progress_{};
};

}  // namespace tavrel
