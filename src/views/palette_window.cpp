/*
 * Runs a small keyboard-driven picker: typed text goes out as query_changed, rows come back
 * through set_rows, and a chosen row leaves as run_requested with its two indexes. The list
 * mirrors rows_ index for index, so the list's current row is also the index of the snippet to
 * run. Focus stays in the search field, and an event filter on it turns the navigation keys into
 * list moves. A second filter, on the native window, reports when the window is exposed.
 */
#include "views/palette_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "views/theme.h"

namespace tavrel {

namespace {
constexpr int PALETTE_WIDTH = 520;
constexpr int PALETTE_HEIGHT = 360;
}  // namespace

PaletteWindow::PaletteWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("palette"));
    setWindowTitle(QString::fromUtf8(PALETTE_TITLE));
    resize(PALETTE_WIDTH, PALETTE_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("palette_search"));
    search_->setPlaceholderText(QStringLiteral("Type to find a snippet"));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("palette_list"));
    list_->setFocusPolicy(Qt::NoFocus);  // the keys stay in the search field
    list_->setUniformItemSizes(true);
    layout->addWidget(search_);
    layout->addWidget(list_);
    connect(search_, &QLineEdit::textChanged, this, &PaletteWindow::query_changed);
    connect(list_, &QListWidget::itemActivated, this, [this] { run_selected(); });
    // Made now, so that the key only has to map it.
    winId();
    if (QWindow* native = windowHandle())
        native->installEventFilter(this);
}

void PaletteWindow::set_rows(std::vector<PaletteRow> rows) {
    rows_ = std::move(rows);
    list_->clear();
    // Items are added in the order of rows_, which run_selected relies on. The two-argument arg()
    // fills both places in one pass, so a "%2" inside a category name stays as it is.
    for (const PaletteRow& row : rows_)
        list_->addItem(QStringLiteral("%1  \u203A  %2").arg(row.category, row.label));
    if (!rows_.empty())
        list_->setCurrentRow(0);
}

QString PaletteWindow::query() const {
    return search_->text();
}

int PaletteWindow::selected_row() const {
    return list_->currentRow();
}

void PaletteWindow::apply_colors(bool dark) {
    // colors_dark_ starts empty, which equals neither true nor false, so the first call always
    // sets the colours.
    if (colors_dark_ == dark)
        return;  // style sheets cost time the key should not wait for
    colors_dark_ = dark;
    const DialogPalette& c = dialog_palette_for(dark);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.bg);
    pal.setColor(QPalette::WindowText, c.fg);
    setPalette(pal);
    setAutoFillBackground(true);
    const QString field = QStringLiteral("background: %1; color: %2; border: 1px solid %3;")
                              .arg(c.field.name(), c.fg.name(), c.border.name());
    search_->setStyleSheet(QStringLiteral("QLineEdit { %1 padding: 4px; }").arg(field));
    list_->setStyleSheet(
        QStringLiteral("QListWidget { %1 }"
                       "QListWidget::item { padding: 3px 2px; }"
                       "QListWidget::item:selected { background: %2; color: white; }")
            .arg(field, dialog_selection_color().name()));
}

void PaletteWindow::summon(bool dark) {
    apply_colors(dark);
    search_->clear();
    // clear() signals only when there was text to remove. This emit asks for fresh rows even if
    // the field was already empty.
    emit query_changed(QString());
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // With an available area of 1920x1040 at (0, 0) and the initial 520x360 size, the top-left
        // corner lands at (700, 340).
        QRect frame(QPoint(), size());
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    search_->setFocus(Qt::ActiveWindowFocusReason);
}

void PaletteWindow::move_selection(int step) {
    const int count = list_->count();
    if (count == 0)
        return;
    // Stops at the ends instead of wrapping: with 4 rows, row 2 and step 10 give 12, clamped to 3.
    const int row = std::clamp(list_->currentRow() + step, 0, count - 1);
    list_->setCurrentRow(row);
}

void PaletteWindow::run_selected() {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // A copy, since hide() emits closed and a receiver may call set_rows, which would leave a
    // reference into rows_ dangling.
    const PaletteRow picked = rows_[static_cast<size_t>(row)];
    // Gone before the first key is typed: the keys go to the window the user came from.
    hide();
    emit run_requested(picked.cat_idx, picked.snip_idx);
}

bool PaletteWindow::eventFilter(QObject* watched, QEvent* event) {
    // An Expose event also arrives when the window stops being visible, so isExposed() is checked.
    // The event itself is passed on.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        emit exposed();
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Up:
                move_selection(-1);
                return true;
            case Qt::Key_Down:
                move_selection(1);
                return true;
            case Qt::Key_PageUp:
                move_selection(-10);
                return true;
            case Qt::Key_PageDown:
                move_selection(10);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                run_selected();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PaletteWindow::event(QEvent* event) {
    // Catches every way of hiding, Escape and a run included; on a run, closed is therefore
    // emitted before run_requested.
    if (event->type() == QEvent::Hide)
        emit closed();
    return QWidget::event(event);
}

void PaletteWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tavrel
