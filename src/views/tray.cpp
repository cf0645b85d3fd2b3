#include "views/tray.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "views/tray_image.h"

namespace tavrel {

Tray::Tray(bool available, std::function<void()> show, std::function<void()> exit, QObject* parent)
    : QObject(parent), available_(available), show_(std::move(show)), exit_(std::move(exit)) {}

Tray::~Tray() {
    stop();
}

void Tray::post(const std::function<void()>& call) {
    QTimer::singleShot(0, this, call);
}

void Tray::ensure_icon() {
    if (!available_ || icon_)
        return;
    // Qt's tray icon lives on the event loop; its entries still only post their work, so
    // nothing runs inside the menu's own signal handling.
    menu_ = new QMenu();
    menu_->addAction(QStringLiteral("Show"), this, [this] { post(show_); });
    menu_->addAction(QStringLiteral("Exit"), this, [this] { post(exit_); });

    icon_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(draw_tray_image())), this);
    icon_->setObjectName(QStringLiteral("tavrel"));
    icon_->setToolTip(QStringLiteral("Tavrel"));
    icon_->setContextMenu(menu_);
    // A plain click on the icon brings the window back, like "Show".
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
            post(show_);
    });
    icon_->show();
}

QImage Tray::image() const {
    return available_ ? draw_tray_image() : QImage();
}

void Tray::stop() {
    if (!icon_)
        return;
    icon_->hide();
    delete icon_;
    icon_ = nullptr;
    delete menu_;
    menu_ = nullptr;
}

}  // namespace tavrel
