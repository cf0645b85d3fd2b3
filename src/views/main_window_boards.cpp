// The category tabs and their boards, the favourites bar, and pressing and dragging snippets and
// tabs: what a finished press or drop means is told by a signal.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/display_text.h"
#include "model/qt_text.h"
#include "views/favorites_bar.h"
#include "views/main_window.h"
#include "views/main_window_widgets.h"

namespace tavrel {

// Left-button events of the tab row, passed on to the tab bar afterwards so that a press still
// selects the pressed tab.
class TabDragFilter final : public QObject {
  public:
    TabDragFilter(MainWindow* window, QObject* parent) : QObject(parent), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        auto* me = static_cast<QMouseEvent*>(event);
        PointerEvent pe{me->globalPosition().toPoint(), me->position().toPoint()};
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
            window_->tab_press(pe);
        else if (type == QEvent::MouseMove && (me->buttons() & Qt::LeftButton))
            window_->tab_motion(pe);
        else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
            window_->tab_release(pe);
        return false;
    }

  private:
    MainWindow* window_;
};

void MainWindow::install_tab_drag_filter() {
    ui_->tabs->tabBar()->installEventFilter(new TabDragFilter(this, ui_->tabs->tabBar()));
}

// ---- tabs -----------------------------------------------------------------------------------

int MainWindow::current_tab() const {
    return ui_->tabs ? ui_->tabs->currentIndex() : -1;
}

int MainWindow::tab_count() const {
    return ui_->tabs ? ui_->tabs->count() : 0;
}

QTabBar* MainWindow::tab_bar() const {
    return ui_->tabs ? ui_->tabs->tabBar() : nullptr;
}

void MainWindow::select_tab(int index) {
    if (ui_->tabs->count() > 0)
        ui_->tabs->setCurrentIndex(std::clamp(index, 0, ui_->tabs->count() - 1));
}

void MainWindow::select_tab_quietly(int index) {
    QSignalBlocker block(ui_->tabs);
    ui_->tabs->setCurrentIndex(index);
}

void MainWindow::select_tab_after_rebuild(int wanted) {
    if (ui_->tabs->count() > 0) {
        QSignalBlocker block(ui_->tabs);
        ui_->tabs->setCurrentIndex(std::clamp(wanted, 0, ui_->tabs->count() - 1));
    }
    // Rebuilding the tabs always counts as a change of the selected tab.
    if (ui_->tabs->count() > 0)
        post_tab_changed();
}

void MainWindow::post_tab_changed() {
    // The notebook reports a change through the event loop, once the handler that changed it
    // has finished; a rebuild that changes the tab many times reports it once.
    if (tab_change_posted_)
        return;
    tab_change_posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            tab_change_posted_ = false;
            emit tab_changed();
        },
        Qt::QueuedConnection);
}

void MainWindow::rebuild_tabs(const std::vector<std::string>& names) {
    Widgets& w = *ui_;
    QSignalBlocker block(w.tabs);
    for (QWidget* page : w.frames)
        delete page;
    w.frames.clear();
    w.boards.clear();
    w.board_models.clear();
    while (w.tabs->count() > 0)
        w.tabs->removeTab(0);
    tab_names_ = names;
    for (int ci = 0; ci < static_cast<int>(names.size()); ++ci) {
        auto* page = new QWidget;
        page->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* model = new BoardModel(ci, page);
        auto* view = new BoardView(model, page);
        model->on_rows_made = [this, ci, model, view] { place_board_buttons(ci, model, view); };
        connect_board(view);
        layout->addWidget(view);
        // Shown literally on one line; a long name is shortened, whole in the tooltip.
        const QString title = menu_text(names[ci]);
        const int at = w.tabs->addTab(page, title);
        const QString whole = display_line(qs(names[ci]));
        if (QString(whole).replace('&', QStringLiteral("&&")) != title)
            w.tabs->setTabToolTip(at, plain_tooltip(whole));
        w.frames.push_back(page);
        w.boards.push_back(view);
        w.board_models.push_back(model);
    }
    set_tab_order();
}

void MainWindow::render_boards(const std::vector<ColorPair>& colors, const ButtonGeometry& geom) {
    Widgets& w = *ui_;
    const int count =
        std::min<int>(static_cast<int>(w.board_models.size()), static_cast<int>(colors.size()));
    for (int ci = 0; ci < count; ++ci) {
        BoardModel* model = w.board_models[ci];
        BoardView* view = w.boards[ci];
        view->tooltip()->hide();
        // Only a board on screen is made now; the others when they are shown or asked about.
        model->reset_rows_later(
            [this, ci] { return source_.rows ? source_.rows(ci) : std::vector<BoardRow>(); },
            colors[ci], geom);
        if (view->isVisible())
            model->ensure_rows();
    }
}

// The few real buttons of a board.
void MainWindow::place_board_buttons(int ci, BoardModel* model, BoardView* view) {
    for (int r = 0; r < model->rowCount(); ++r) {
        RowKind kind = model->row(r).kind;
        if (kind == RowKind::BannerButtons) {
            auto* holder = new QWidget;
            auto* l = new QHBoxLayout(holder);
            l->setContentsMargins(4, 0, 4, 4);
            l->setSpacing(4);
            const bool unlocked = source_.credentials_unlocked && source_.credentials_unlocked();
            auto* lock =
                new QPushButton(unlocked ? QStringLiteral("Lock") : QStringLiteral("Unlock"));
            auto* set_pin = new QPushButton(QStringLiteral("Set PIN"));
            for (QPushButton* b : {lock, set_pin}) {
                b->setMinimumWidth(QFontMetrics(b->font()).averageCharWidth() * 10 + 12);
                l->addWidget(b);
            }
            l->addStretch(1);
            connect(lock, &QPushButton::clicked, this,
                    [this] { emit command(Command::ToggleCredentialsLock); });
            connect(set_pin, &QPushButton::clicked, this,
                    [this] { emit command(Command::SetCredentialsPin); });
            view->setIndexWidget(model->index(r), holder);
        } else if (kind == RowKind::AddArchive) {
            auto* holder = new QWidget;
            auto* l = new QHBoxLayout(holder);
            l->setContentsMargins(0, 4, 0, 4);
            l->setSpacing(4);
            auto* add = new BarButton(QStringLiteral("Add"), 7, holder);
            auto* arch = new BarButton(QStringLiteral("Archive"), 7, holder);
            const ColorPair add_c = fixed_colors(FixedColor::AddSnippet);
            const ColorPair arch_c = fixed_colors(FixedColor::ArchiveSnippet);
            add->set_colors(add_c.background, add_c.text, add_c.background.darker(110), add_c.text);
            arch->set_colors(arch_c.background, arch_c.text, arch_c.background.darker(110),
                             arch_c.text);
            add->setAccessibleName(QStringLiteral("Add snippet"));
            arch->setAccessibleName(QStringLiteral("Archive last snippet"));
            l->addStretch(1);
            l->addWidget(add);
            l->addWidget(arch);
            l->addStretch(1);
            connect(add, &QPushButton::clicked, this,
                    [this, ci] { emit snippet_add_requested(ci); });
            connect(arch, &QPushButton::clicked, this,
                    [this, ci] { emit snippet_archive_requested(ci); });
            view->setIndexWidget(model->index(r), holder);
        }
    }
}

void MainWindow::connect_board(BoardView* view) {
    BoardModel* model = view->board_model();
    view->tooltip()->text_func = [this, model](const QModelIndex& idx) -> QString {
        return source_.tooltip ? source_.tooltip(model->cat_idx(), idx.data(SnipIdxRole).toInt())
                               : QString();
    };
    // Any press on a board, a double click's second one included, even off the button.
    connect(view, &BoardView::pressed, this, &MainWindow::board_pressed);
    connect(view, &BoardView::snippet_pressed, this, [this, model](const PointerEvent& e, int si) {
        drag_->press_snippet(e.global, model->cat_idx(), si);
    });
    connect(view, &BoardView::snippet_key_activated, this,
            [this, model](int si) { emit snippet_activated(model->cat_idx(), si); });
    connect(view, &BoardView::snippet_moved, this, [this, model](const PointerEvent& e, int si) {
        snippet_motion(e, model->cat_idx(), si);
    });
    connect(view, &BoardView::snippet_released, this, [this, model](const PointerEvent& e, int si) {
        snippet_release(e, model->cat_idx(), si);
    });
    connect(view, &BoardView::snippet_menu_requested, this,
            [this, model](const PointerEvent& e, int si) {
                emit snippet_menu_requested(e, model->cat_idx(), si);
            });
    connect(view, &BoardView::snippet_edit_requested, this, [this, model](int si) {
        // The release that follows belongs to the editor: the press is given up.
        drag_->end_snippet();
        emit snippet_edit_requested(model->cat_idx(), si);
    });
}

// ---- favourites bar -------------------------------------------------------------------------

void MainWindow::render_favorites(const std::vector<FavoriteItem>& favorites, bool dark) {
    QFrame* bar = ui_->favorites_bar;
    QLayout* layout = bar ? bar->layout() : nullptr;
    if (!layout)
        return;
    // A bar button may be the sender of the click that led here: delete later, not now.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // As tall with "None" as with buttons, so the header does not jump when favourites come and go.
    const QMargins m = layout->contentsMargins();
    bar->setMinimumHeight(FavoriteButton::bar_height(bar->font()) + m.top() + m.bottom());

    auto* title = new QLabel(QStringLiteral("★ Favorites:"), bar);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(title);

    if (favorites.empty()) {
        auto* none = new QLabel(QStringLiteral("None"), bar);
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(none);
    } else {
        const int shown = std::min<int>(static_cast<int>(favorites.size()), FAVORITES_BAR_MAX);
        for (int n = 0; n < shown; ++n) {
            const FavoriteItem& fav = favorites[n];
            const QString label = fav.label.isEmpty() ? QStringLiteral("Unnamed") : fav.label;
            auto* button = new FavoriteButton(n + 1, label, bar);
            const int ci = fav.cat_idx, si = fav.snip_idx;
            connect(button, &QPushButton::clicked, this,
                    [this, ci, si] { emit favorite_activated(ci, si); });
            layout->addWidget(button);
        }
    }
    apply_favorites_bar_theme(bar, palette_for(dark));
}

// ---- dragging snippets ----------------------------------------------------------------------

void MainWindow::snippet_motion(const PointerEvent& e, int cat_idx, int snip_idx) {
    if (drag_->snippet_drag_starts(e.global)) {
        // Reordering works on storage order, which only the manual sort shows; the app
        // switches to it. The board keeps its old order until the drop re-renders it.
        emit snippet_drag_started(drag_->snippet().cat.value_or(cat_idx));
        drag_->start_snippet_drag(source_.label ? source_.label(cat_idx, snip_idx) : QString());
    }
    drag_->follow_snippet(e.global);
}

void MainWindow::snippet_release(const PointerEvent& e, int cat_idx, int snip_idx) {
    const SnippetDrag drag = drag_->end_snippet();
    if (!drag.dragging) {
        // No drag: the press was a click.
        emit snippet_clicked(cat_idx, snip_idx);
        return;
    }
    if (!drag.cat || !drag.index)
        return;

    // The drop target is the snippet button under the pointer: a snippet row's button on a
    // board's viewport. The rows' index widgets (Add/Archive) are children of the viewport
    // and therefore never match.
    QWidget* under = QApplication::widgetAt(e.global);
    for (BoardView* view : ui_->boards) {
        if (!under || view->viewport() != under)
            continue;
        const QPoint pos = view->viewport()->mapFromGlobal(e.global);
        const QModelIndex idx = view->indexAt(pos);
        if (!idx.isValid() || !idx.data(IsSnippetButtonRole).toBool())
            break;
        const QRect button =
            BoardDelegate::button_rect(view->visualRect(idx), view->board_model()->geometry());
        if (!button.contains(pos))
            break;
        emit snippet_dropped(*drag.cat, *drag.index, idx.data(CatIdxRole).toInt(),
                             idx.data(SnipIdxRole).toInt());
        break;
    }
}

// ---- dragging tabs --------------------------------------------------------------------------

namespace {

std::optional<int> tab_under(QTabWidget* tabs, const QPoint& bar_pos) {
    const int i = tabs->tabBar()->tabAt(bar_pos);
    if (i < 0)
        return std::nullopt;
    return i;
}

}  // namespace

// The pointer event's local position is relative to the tab row, where the filter sees it.
void MainWindow::tab_press(const PointerEvent& e) {
    drag_->press_tab(e.global, tab_under(ui_->tabs, e.local));
}

void MainWindow::tab_motion(const PointerEvent& e) {
    if (!drag_->tab().start_index)
        return;
    if (drag_->tab_drag_starts(e.global)) {
        const int si = *drag_->tab().start_index;
        const std::string name =
            si < static_cast<int>(tab_names_.size()) ? tab_names_[si] : std::string();
        drag_->start_tab_drag(qs(name));
    }
    drag_->follow_tab(e.global);
}

void MainWindow::tab_release(const PointerEvent& e) {
    const TabDrag drag = drag_->end_tab();
    if (!drag.dragging)
        return;
    const std::optional<int> target = tab_under(ui_->tabs, e.local);
    if (!drag.start_index || !target)
        return;
    emit tab_dropped(*drag.start_index, *target);
}

}  // namespace tavrel
