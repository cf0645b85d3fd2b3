#pragma once
// The notification-area icon: made on the first hide, with "Show" and "Exit"; a plain click
// shows the window like "Show". Nothing at all where the system has no tray.

#include <QImage>
#include <QObject>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace tavrel {

class Tray : public QObject {
  public:
    // `show` and `exit` are posted to the event loop, never run inside the menu's own handling.
    Tray(bool available, std::function<void()> show, std::function<void()> exit,
         QObject* parent = nullptr);
    ~Tray() override;

    bool available() const { return available_; }
    // Makes the icon once; a second call keeps the first one.
    void ensure_icon();
    void stop();
    QSystemTrayIcon* icon() const { return icon_; }
    // The icon's image; a null image where there is no tray.
    QImage image() const;

  private:
    void post(const std::function<void()>& call);

    bool available_;
    std::function<void()> show_, exit_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace tavrel
