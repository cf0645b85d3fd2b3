#pragma once
// One typing run: the text typed into the target window that TargetTracker follows, after the
// safety checks (a readable, foreign, allowed window; a long text confirmed; no higher rights;
// no held modifiers; the target really in front). The backend checks the focus before every
// key; the outcome comes back as the text for the status line.

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "platform/platform.h"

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

    // Types `text` into the tracker's target; questions go to `dialogs`, owned by `owner`.
    // Ends with finished(), whatever happened.
    void run(const std::string& text, Dialogs& dialogs, QWidget* owner);

  signals:
    // The target is about to be brought forward: our window leaves the top so that it can.
    void typing_started();
    // The keys are sent (or the target could not be brought forward): our window may go back
    // on top.
    void typing_ended();
    // The outcome, for the status line.
    void finished(const QString& status);

  private:
    QString attempt(const std::string& text, Dialogs& dialogs, QWidget* owner);
    // Waits (bounded) until no modifier is held; false when one still is.
    bool modifiers_released();

    platform::Backend& backend_;
    TargetTracker& tracker_;
    std::function<bool()> modifiers_held_;
};

}  // namespace tavrel
