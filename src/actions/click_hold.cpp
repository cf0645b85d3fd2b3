/*
 * Delays a callback with a single-shot timer: hold() stores it and starts the timer, the timeout
 * runs it once, and cancel() drops it before then.
 */
#include "actions/click_hold.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace tavrel {

std::function<int()> system_double_click_ms() {
    return [] { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); };
}

ClickHold::ClickHold(std::function<int()> interval_ms, QObject* parent)
    : QObject(parent), interval_ms_(std::move(interval_ms)) {
    setObjectName(QStringLiteral("click_hold"));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Taken out first: the run may hold another click or cancel this one.
        std::function<void()> run = std::move(run_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        run_ = nullptr;
        if (run)
            run();
    });
}

void ClickHold::hold(std::function<void()> run) {
    cancel();
    const int ms = interval_ms_ ? interval_ms_() : 0;
    // Runs inside this call, without run_ or the timer, so pending() stays false.
    if (ms <= 0) {
        run();
        return;
    }
    run_ = std::move(run);
    timer_.start(ms);
}

void ClickHold::cancel() {
    timer_.stop();
    run_ = nullptr;
}

}  // namespace tavrel
