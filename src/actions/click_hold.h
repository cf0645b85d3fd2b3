#pragma once
// A mouse click on a snippet that types is held for the system's double-click interval before
// it runs: the first click of a double click (the editor's gesture) must type nothing into the
// user's document. A second press in that time, or any change that could make the held run
// type something other than what was clicked, gives it up.

#include <QObject>
#include <QTimer>
#include <functional>

namespace tavrel {

// The system's double-click interval in milliseconds, read when a click is held.
std::function<int()> system_double_click_ms();

class ClickHold final : public QObject {
  public:
    ClickHold(std::function<int()> interval_ms, QObject* parent = nullptr);

    // Runs `run` once the interval has passed without cancel(); a run already held is given
    // up first. An interval of 0 or less runs it at once.
    void hold(std::function<void()> run);
    // Gives up the held run, if any.
    void cancel();
    bool pending() const { return timer_.isActive(); }

  private:
    std::function<int()> interval_ms_;
    QTimer timer_;
    std::function<void()> run_;
};

}  // namespace tavrel
