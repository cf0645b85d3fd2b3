#include "views/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tavrel {

namespace {

// One axis: the window's outer extent `outer` at `pos`, the area [lo, lo + room). Shrinks the
// client by what does not fit (not below `min_client`), then moves the window in; a window
// that still does not fit keeps its start (its title bar and first controls) on the screen.
void fit_axis(int& pos, int& client, int decoration, int lo, int room, int min_client) {
    if (client + decoration > room)
        client = std::max(min_client, room - decoration);
    const int outer = client + decoration;
    if (pos + outer > lo + room)
        pos = lo + room - outer;
    if (pos < lo)
        pos = lo;
}

int to_logical(int device, qreal dpr, int origin) {
    return origin + qRound((device - origin) / dpr);
}

}  // namespace

QRect fit_into(const QRect& g, const QMargins& frame, const QRect& available,
               const QSize& minimum) {
    if (available.isEmpty())
        return g;
    int x = g.x(), y = g.y(), w = g.width(), h = g.height();
    fit_axis(x, w, frame.left() + frame.right(), available.x(), available.width(), minimum.width());
    fit_axis(y, h, frame.top() + frame.bottom(), available.y(), available.height(),
             minimum.height());
    return {x, y, w, h};
}

QRect place_stored_geometry(const QRect& stored, const QList<ScreenArea>& screens,
                            const QMargins& frame, const QSize& minimum) {
    if (screens.isEmpty())
        return stored;
    const ScreenArea* on = &screens.first();
    for (const ScreenArea& s : screens) {
        const QRect device(s.geometry.topLeft(), s.geometry.size() * s.dpr);
        if (device.contains(stored.topLeft())) {
            on = &s;
            break;
        }
    }
    // Device pixels scale about the screen's top-left corner, which is the same in both units.
    const QPoint o = on->geometry.topLeft();
    const QRect logical(
        to_logical(stored.x(), on->dpr, o.x()), to_logical(stored.y(), on->dpr, o.y()),
        to_logical(stored.width(), on->dpr, 0), to_logical(stored.height(), on->dpr, 0));
    return fit_into(logical, frame, on->available, minimum);
}

QList<ScreenArea> current_screens() {
    QList<ScreenArea> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        out.append(
            {primary->geometry(), primary->availableGeometry(), primary->devicePixelRatio()});
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            out.append({s->geometry(), s->availableGeometry(), s->devicePixelRatio()});
    return out;
}

void fit_window_to_screen(QWidget* window) {
    if (!window || !window->isWindow() ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect client = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QRect now(outer.topLeft(), client.size());
    const QRect fitted = fit_into(now, frame, screen->availableGeometry(), minimum);
    if (fitted == now)
        return;
    if (fitted.size() != now.size())
        window->resize(fitted.size());
    if (fitted.topLeft() != now.topLeft())
        window->move(fitted.topLeft());
}

bool ScreenFitter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
            !w->property(OWN_PLACEMENT).toBool()) {
            fit_window_to_screen(w);
            // Message boxes size themselves while they are shown; fit them again after that.
            QTimer::singleShot(0, w, [p = QPointer<QWidget>(w)] {
                if (p && p->isVisible())
                    fit_window_to_screen(p);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavrel
