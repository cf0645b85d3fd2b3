/*
 * Shows one category as a list of rows whose snippet buttons are painted, not real widgets. The
 * model holds either finished rows or a builder that runs at the first request for them, and the
 * delegate reads row kind, colours and geometry from it. Painting and hit testing share one button
 * rectangle, so what looks like a button is what reacts. The view turns mouse and key input into
 * signals that carry storage indexes, which differ from display rows and are translated through
 * the model. Hover changes go to a tooltip object that waits on a timer, and presses, wheel turns
 * and resizes hide it.
 */
#include "views/board.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>
#include <cmath>

#include "model/display_text.h"

namespace tavrel {

// ---- model ----------------------------------------------------------------------------------

QVariant BoardModel::data(const QModelIndex& index, int role) const {
    // Has to come before the size check: while a builder is pending rows_ is empty, and a good
    // index would be answered with nothing.
    ensure_rows();
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const BoardRow& r = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return r.text;
        case RowKindRole:
            return static_cast<int>(r.kind);
        case CatIdxRole:
            return cat_idx_;
        case SnipIdxRole:
            return r.snip_idx;
        case IsSnippetButtonRole:
            return r.kind == RowKind::Snippet;
        default:
            return {};
    }
}

Qt::ItemFlags BoardModel::flags(const QModelIndex& index) const {
    ensure_rows();
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (rows_[index.row()].kind == RowKind::Snippet)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

void BoardModel::reset_rows(std::vector<BoardRow> rows, ColorPair colors, ButtonGeometry geom) {
    beginResetModel();
    // Drops a builder left by reset_rows_later; otherwise the next ensure_rows would overwrite the
    // rows handed in here.
    pending_ = nullptr;
    rows_ = std::move(rows);
    colors_ = colors;
    geom_ = geom;
    endResetModel();
}

void BoardModel::reset_rows_later(RowBuilder build, ColorPair colors, ButtonGeometry geom) {
    beginResetModel();
    rows_.clear();
    pending_ = std::move(build);
    colors_ = colors;
    geom_ = geom;
    // endResetModel tells its listeners at once, and one of them may ask for rows. The flag makes
    // ensure_rows note that in made_in_reset_ instead of calling on_rows_made in the middle of the
    // reset. The builder is already stored by then, so such a listener gets the new rows.
    resetting_ = true;
    made_in_reset_ = false;
    endResetModel();
    resetting_ = false;
    // Someone listening to the reset asked for the rows already; the row widgets were left for
    // now, as the view drops every row widget while it handles a reset.
    if (made_in_reset_ && on_rows_made)
        on_rows_made();
}

// Const because read-only calls such as rowCount and row come through here; the members it changes
// are mutable. No insert signal is needed, since rowCount makes the rows before it counts them.
void BoardModel::ensure_rows() const {
    if (!pending_)
        return;
    // The builder is taken out before it runs, so a builder that asks this model for rows returns
    // at the check above instead of recursing. The explicit null matters because a moved-from
    // std::function has no guaranteed state.
    RowBuilder build = std::move(pending_);
    pending_ = nullptr;
    rows_ = build();
    if (resetting_)
        made_in_reset_ = true;
    else if (on_rows_made)
        on_rows_made();
}

// Linear search from storage index to display row. The kind is compared too, because banner and
// header rows carry -1 as their index. With rows Banner, BannerButtons, snippet 2, snippet 0,
// asking for 0 gives row 3.
int BoardModel::row_of_snippet(int snip_idx) const {
    ensure_rows();
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        if (rows_[r].kind == RowKind::Snippet && rows_[r].snip_idx == snip_idx)
            return r;
    return -1;
}

// ---- delegate -------------------------------------------------------------------------------

int BoardDelegate::row_height(RowKind kind, const ButtonGeometry& g, const QFontMetrics& fm) {
    const int line = fm.lineSpacing();
    switch (kind) {
        case RowKind::Snippet:
            // With outer_pady 2, bd 1, inner_pady 3, height 2 and a line of 16 the row is 4 + 2 +
            // 6 + 6 + 32 = 50 px. Paint takes the paddings and borders off again and has 38 px
            // left, enough for both lines.
            return 2 * g.outer_pady + 2 * g.bd + 2 * g.inner_pady + 6 + g.height * line;
        case RowKind::Banner:
            // From the top: margin, border line, padding, text, then the same mirrored.
            return 4 + 1 + 4 + line + 4 + 1 + 4;
        case RowKind::BannerButtons:
            return line + 12 + 4;
        case RowKind::FavoritesHeader:
            return 4 + line + 2;
        case RowKind::Empty:
            return 8 + line + 4;
        case RowKind::AddArchive:
            return 4 + line + 8 + 4;
    }
    return line;
}

// Shared by paint, snippet_at and snippet_button_rect, so a change here moves the picture and the
// clickable area together. A row 200 px wide gets a button of 192 px.
QRect BoardDelegate::button_rect(const QRect& row, const ButtonGeometry& g) {
    return row.adjusted(4, g.outer_pady, -4, -g.outer_pady);
}

QSize BoardDelegate::sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const {
    // The cast holds only while the view shows the BoardModel directly; a proxy model in between
    // would make it invalid. The same goes for paint.
    auto* model = static_cast<const BoardModel*>(idx.model());
    RowKind kind = model->row(idx.row()).kind;
    // Only the height counts: a top-to-bottom list stretches its rows to the viewport, so the
    // width is a token 1.
    return QSize(1, row_height(kind, model->geometry(), opt.fontMetrics));
}

QStringList BoardDelegate::caption_lines(const QString& caption, const QFont& font, int width,
                                         int max_lines) {
    // One line, no direction overrides: a label never breaks a row or reorders itself.
    const QString text = display_line(caption);
    // Most captions fit: measured once, and kept as they are (which is what eliding a text
    // that fits gives).
    if (QFontMetricsF(font).horizontalAdvance(text) <= width)
        return {text};
    const QFontMetrics fm(font);
    if (max_lines <= 1 || fm.horizontalAdvance(text) <= width)
        return {fm.elidedText(text, Qt::ElideRight, width)};
    QTextLayout layout(text, font);
    QTextOption option;
    // Prefers breaks between words but may split one long word, which would otherwise run past the
    // width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textStart and textLength are used, because it decides
        // where the line ends.
        line.setLineWidth(width);
        // With max_lines 2 the first pass adds a wrapped line; in the second, lines.size() is 1,
        // so everything from that line's start to the end of the text goes in, elided if it is too
        // wide. A rest that fits stays as it is.
        if (lines.size() == max_lines - 1) {
            // The last line that fits takes the rest, shortened with "…".
            lines << fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // The blank at a wrap point is cut off, or it would push the centred line sideways.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Face and raised border of a button filling a rectangle of this size at the origin.
static void draw_button_frame(QPainter* p, const QRectF& b, const QColor& fill,
                              const QColor& border, int bd) {
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    // The half-pixel inset puts the edge on pixel centres, where a 1 px outline stays sharp.
    p->drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(border, 1));
    // One outline per border pixel, each one further in: bd 2 draws at insets 0.5 and 1.5.
    for (int i = 0; i < bd; ++i)
        p->drawRoundedRect(b.adjusted(0.5 + i, 0.5 + i, -0.5 - i, -0.5 - i), 3, 3);
}

// Looks for a matching picture and draws one on a miss. At twelve entries the one added first is
// dropped, however recently it was used. The returned reference points into frames_, so use it
// before the next call, which may move or erase entries.
const QPixmap& BoardDelegate::frame(QSize size, qreal dpr, const QColor& fill, const QColor& border,
                                    int bd) const {
    for (const Frame& f : frames_)
        if (f.size == size && f.dpr == dpr && f.fill == fill.rgba() && f.border == border.rgba() &&
            f.bd == bd)
            return f.pixmap;
    // A few sizes and colours are in use at a time (normal, hover, pressed; a resize).
    if (frames_.size() >= 12)
        frames_.erase(frames_.begin());
    // Sized in device pixels: 100 x 30 at a ratio of 1.5 becomes 150 x 45. Rounding up keeps a
    // partly covered last pixel. With the ratio set on the pixmap, drawing goes on in logical
    // units.
    QPixmap pm(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, and the corners outside the rounded shape must let the
    // board show through.
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is moved into the cache.
        QPainter fp(&pm);
        draw_button_frame(&fp, QRectF(QPointF(0, 0), QSizeF(size)), fill, border, bd);
    }
    frames_.push_back({size, dpr, fill.rgba(), border.rgba(), bd, std::move(pm)});
    return frames_.back().pixmap;
}

void BoardDelegate::paint(QPainter* p, const QStyleOptionViewItem& opt,
                          const QModelIndex& idx) const {
    auto* model = static_cast<const BoardModel*>(idx.model());
    const BoardRow& row = model->row(idx.row());
    const QWidget* view = opt.widget;
    // Banner, header and empty-board texts take the theme's colours from the view.
    const QPalette& pal = opt.palette;
    // The clip, pen, font and antialiasing set below would otherwise carry over to the next row.
    p->save();
    switch (row.kind) {
        case RowKind::Snippet: {
            const ButtonGeometry& g = model->geometry();
            QRect b = button_rect(opt.rect, g);
            const ColorPair& c = model->colors();
            const bool pressed = (opt.state & QStyle::State_Sunken) != 0;
            QColor fill = c.background;
            if (opt.state & QStyle::State_MouseOver)
                fill = fill.lighter(108);
            if (pressed)
                fill = fill.darker(112);
            // Taken from the base colour, not from fill, so the border stays the same while
            // hovering changes the face.
            const QColor border = c.background.darker(135);
            const QPaintDevice* device = p->device();
            const qreal dpr = device ? device->devicePixelRatio() : 1.0;
            // A copy is exact only when the painter does no more than shift. Under scaling or
            // rotation the pixmap would be resampled, so the button is drawn directly there.
            if (p->transform().type() <= QTransform::TxTranslate && b.isValid()) {
                // Copied from the one drawn for all buttons of this look: stroking rounded
                // outlines for every row was most of the cost of a board's first paint.
                p->drawPixmap(b.topLeft(), frame(b.size(), dpr, fill, border, g.bd));
            } else {
                p->translate(b.topLeft());
                draw_button_frame(p, QRectF(QPointF(0, 0), QSizeF(b.size())), fill, border, g.bd);
                // Undone because the focus outline and the text below use row coordinates.
                p->translate(-b.topLeft());
            }
            p->setRenderHint(QPainter::Antialiasing, true);
            if ((opt.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
                p->setPen(QPen(c.text, 1, Qt::DotLine));
                p->drawRoundedRect(QRectF(b).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
            }
            QRect content = b.adjusted(g.bd + g.padx, g.bd + g.inner_pady, -g.bd - g.padx,
                                       -g.bd - g.inner_pady);
            const int w = std::min(content.width(), g.wrap);
            const QFontMetrics fm(opt.font);
            const int line_h = fm.lineSpacing();
            // The lines asked for, limited to what the content area holds: 38 px at 16 px a line
            // gives 2, even if height is 3. The inner max prevents a division by zero, and the
            // outer one keeps at least one line.
            const int max_lines =
                std::max(1, std::min(g.height, content.height() / std::max(1, line_h)));
            const QStringList lines = caption_lines(row.text, opt.font, w, max_lines);
            p->setClipRect(content);
            p->setPen(c.text);
            p->setFont(opt.font);
            // Centres the block of lines: two lines of 16 in 38 px start 3 px down. A line taller
            // than the area gets a negative offset, and the clip cuts it.
            int y =
                content.top() + (content.height() - static_cast<int>(lines.size()) * line_h) / 2;
            for (const QString& line : lines) {
                p->drawText(QRect(content.center().x() - w / 2, y, w, line_h), Qt::AlignCenter,
                            line);
                y += line_h;
            }
            break;
        }
        case RowKind::Banner: {
            QRect r = opt.rect.adjusted(4, 4, -4, -4);
            p->setPen(QPen(pal.color(QPalette::Text), 1));
            p->setBrush(pal.color(QPalette::AlternateBase));
            p->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            p->drawText(r.adjusted(1 + 6, 1 + 4, -1 - 6, -1 - 4), Qt::AlignLeft | Qt::AlignVCenter,
                        row.text);
            break;
        }
        case RowKind::FavoritesHeader:
        case RowKind::Empty: {
            // Same margins as in row_height, which leaves exactly one line of height for the text.
            int top = row.kind == RowKind::Empty ? 8 : 4;
            int bottom = row.kind == RowKind::Empty ? 4 : 2;
            QRect r = opt.rect.adjusted(4, top, -4, -bottom);
            if (row.kind == RowKind::FavoritesHeader)
                p->fillRect(r, pal.color(QPalette::AlternateBase));
            p->setPen(pal.color(QPalette::Text));
            p->drawText(r.adjusted(row.kind == RowKind::FavoritesHeader ? 4 : 0, 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        }
        case RowKind::BannerButtons:
        case RowKind::AddArchive:
            break;  // real buttons sit on these rows
    }
    p->restore();
}

void apply_board_theme(BoardView* view, const Palette& p) {
    QPalette pal = view->palette();
    // The Disabled group is left as it was.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Base, p.bg);
        pal.setColor(g, QPalette::Window, p.bg);
        pal.setColor(g, QPalette::Text, p.btn_fg);
        pal.setColor(g, QPalette::WindowText, p.btn_fg);
        pal.setColor(g, QPalette::AlternateBase, p.accent_bg);  // banner and header strips
        // The banner's buttons and the scroll bar.
        pal.setColor(g, QPalette::Button, p.btn_bg);
        pal.setColor(g, QPalette::ButtonText, p.btn_fg);
    }
    // Every refresh ends here: re-setting an equal palette would still repolish the children.
    if (!(pal == view->palette()))
        view->setPalette(pal);
}

// ---- tooltip --------------------------------------------------------------------------------

Tooltip::Tooltip(QListView* view) : QObject(view), view_(view) {
    // One shot per hover: schedule_show starts the wait again for each new row.
    after_id_.setSingleShot(true);
    after_id_.setInterval(500);
    connect(&after_id_, &QTimer::timeout, this, &Tooltip::show);
}

// The label has no parent widget, so it must be deleted here. The QPointer is already null if the
// label was closed and deleted itself.
Tooltip::~Tooltip() {
    if (tip_)
        delete tip_.data();
}

void Tooltip::schedule_show(const QPersistentModelIndex& index) {
    // Must come first, as hide() also clears pending_. Moving from row A to row B after 300 ms
    // drops A, and B waits its full 500 ms.
    hide();
    // A persistent index turns invalid when its row goes away in a reset, and show() then does
    // nothing.
    pending_ = index;
    after_id_.start();
}

void Tooltip::hide() {
    after_id_.stop();
    pending_ = QPersistentModelIndex();
    if (tip_) {
        // Deletion waits for the event loop, so tip_ is cleared below at once and tip() doesn't
        // hand out a label about to go.
        tip_->deleteLater();
        tip_->hide();
        tip_ = nullptr;
    }
}

void Tooltip::show() {
    if (!pending_.isValid() || !text_func)
        return;
    QString text = text_func(pending_);
    if (text.trimmed().isEmpty())
        return;
    QRect row = view_->visualRect(pending_);
    auto* label =
        new QLabel(text, nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    label->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the active window and its keyboard focus where they are.
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = label->palette();
    const ColorPair c = fixed_colors(FixedColor::Tooltip);
    pal.setColor(QPalette::Window, c.background);
    pal.setColor(QPalette::WindowText, c.text);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->setContentsMargins(6, 4, 6, 4);
    // Wrap at 420 px: as wide as the text needs, never wider.
    QFontMetrics fm(label->font());
    // Width of the longest line, as the text may contain line breaks.
    int natural = 0;
    for (const QString& line : text.split('\n'))
        natural = std::max(natural, fm.horizontalAdvance(line));
    // Adds 12 for the side margins, 2 for the box lines and 2 more: a text 300 px wide gives 316,
    // one of 600 gives 436. The width must be fixed before adjustSize, which works out the height
    // of the wrapped text from it.
    label->setFixedWidth(std::min(natural, 420) + 12 + 2 + 2);
    label->adjustSize();
    // bottom() is the row's last pixel line, so 1 leads to the first line below it and 4 is the
    // gap.
    QPoint at = view_->viewport()->mapToGlobal(QPoint(row.left() + 20, row.bottom() + 1 + 4));
    label->move(at);
    label->show();
    tip_ = label;
}

// ---- view -----------------------------------------------------------------------------------

BoardView::BoardView(BoardModel* model, QWidget* parent)
    : QListView(parent), model_(model), tooltip_(new Tooltip(this)) {
    setObjectName(QStringLiteral("board"));
    setModel(model);
    // A view doesn't own its delegate; the parent passed here does the cleanup.
    setItemDelegate(new BoardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // scroll_by_wheel computes its steps in pixels and relies on this mode.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport width steady, so captions don't wrap anew when
    // rows start to overflow.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    // Without tracking, moves arrive only while a button is held, and the hover preview would
    // never start.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setDragEnabled(false);
    setAccessibleName(QStringLiteral("Snippet board"));
    viewport()->setAutoFillBackground(true);
}

// Finds the row first, then tests the button inside it, so the spacing around a button counts as
// no snippet.
int BoardView::snippet_at(const QPoint& pos) const {
    QModelIndex idx = indexAt(pos);
    if (!idx.isValid() || !idx.data(IsSnippetButtonRole).toBool())
        return -1;
    QRect b = BoardDelegate::button_rect(visualRect(idx), model_->geometry());
    if (!b.contains(pos))
        return -1;
    return idx.data(SnipIdxRole).toInt();
}

// Empty when the snippet isn't shown. For a row scrolled out of view the rectangle lies outside
// the viewport.
QRect BoardView::snippet_button_rect(int snip_idx) const {
    int r = model_->row_of_snippet(snip_idx);
    if (r < 0)
        return {};
    return BoardDelegate::button_rect(visualRect(model_->index(r)), model_->geometry());
}

void BoardView::mousePressEvent(QMouseEvent* e) {
    tooltip_->hide();
    // Sent before the hit test, so the lookup below sees the rows as the listeners leave them.
    emit pressed();
    int si = snippet_at(e->position().toPoint());
    // Cleared on every press, so one with the right button or off the buttons can't continue an
    // earlier drag.
    pressed_snip_ = -1;
    if (si < 0) {
        QListView::mousePressEvent(e);
        return;
    }
    setCurrentIndex(model_->index(model_->row_of_snippet(si)));
    PointerEvent pe{e->globalPosition().toPoint(), e->position().toPoint()};
    if (e->button() == Qt::LeftButton) {
        pressed_snip_ = si;
        emit snippet_pressed(pe, si);
    } else if (e->button() == Qt::RightButton) {
        emit snippet_menu_requested(pe, si);
    }
    e->accept();
}

void BoardView::mouseMoveEvent(QMouseEvent* e) {
    QPoint pos = e->position().toPoint();
    // While the left button is held, moves report the snippet that was pressed, not the one under
    // the pointer, and hover handling is skipped.
    if (pressed_snip_ >= 0 && (e->buttons() & Qt::LeftButton)) {
        emit snippet_moved({e->globalPosition().toPoint(), pos}, pressed_snip_);
        e->accept();
        return;
    }
    // Hover preview follows the snippet row under the pointer.
    QModelIndex idx = indexAt(pos);
    int row = snippet_at(pos) >= 0 ? idx.row() : -1;
    // Acts only on a change of row. Restarting the wait on each move would hold the preview back
    // until the pointer rests.
    if (row != hover_row_) {
        hover_row_ = row;
        if (row >= 0)
            tooltip_->schedule_show(QPersistentModelIndex(idx));
        else
            tooltip_->hide();
    }
    QListView::mouseMoveEvent(e);
}

void BoardView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && pressed_snip_ >= 0) {
        int si = pressed_snip_;
        // Cleared before the signal, so a listener that causes more mouse events finds no press in
        // progress.
        pressed_snip_ = -1;
        emit snippet_released({e->globalPosition().toPoint(), e->position().toPoint()}, si);
        e->accept();
        return;
    }
    QListView::mouseReleaseEvent(e);
}

// Qt sends this in place of the second press, so what mousePressEvent does first is repeated here.
void BoardView::mouseDoubleClickEvent(QMouseEvent* e) {
    tooltip_->hide();
    emit pressed();
    int si = snippet_at(e->position().toPoint());
    if (e->button() == Qt::LeftButton && si >= 0) {
        // The release that follows belongs to the editor, not to a click.
        pressed_snip_ = -1;
        emit snippet_edit_requested(si);
        e->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

void BoardView::scroll_by_wheel(int delta) {
    // One notch (120) scrolls a tenth of the visible height; smaller deltas do nothing.
    int units = static_cast<int>(std::trunc(-static_cast<double>(delta) / 120.0));
    if (units == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    // At a viewport height of 600, a delta of 120 gives units -1 and moves 60 px up, while a delta
    // of 60 is cut to 0 above. The max keeps a very low viewport scrolling, and the bar limits the
    // value to its range.
    bar->setValue(bar->value() + units * std::max(1, viewport()->height() / 10));
}

void BoardView::wheelEvent(QWheelEvent* e) {
    tooltip_->hide();
    scroll_by_wheel(e->angleDelta().y());
    // Accepted even when nothing moved, so a parent doesn't scroll in its place.
    e->accept();
}

void BoardView::leaveEvent(QEvent* e) {
    // Forgotten so that coming back to the same row counts as a change and starts the preview
    // again.
    hover_row_ = -1;
    tooltip_->hide();
    QListView::leaveEvent(e);
}

void BoardView::keyPressEvent(QKeyEvent* e) {
    QModelIndex cur = currentIndex();
    const bool on_snippet = cur.isValid() && cur.data(IsSnippetButtonRole).toBool();
    if (on_snippet &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        // A key is never half of a double click: the snippet runs at once.
        emit snippet_key_activated(cur.data(SnipIdxRole).toInt());
        e->accept();
        return;
    }
    if (on_snippet && (e->key() == Qt::Key_Menu ||
                       (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier)))) {
        int si = cur.data(SnipIdxRole).toInt();
        // A key has no pointer position, so the menu is asked for at the button's centre.
        QRect b = snippet_button_rect(si);
        emit snippet_menu_requested({viewport()->mapToGlobal(b.center()), b.center()}, si);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // Arrow keys step through the snippet rows only.
        int step = e->key() == Qt::Key_Up ? -1 : 1;
        // With no current row, Down starts at the first row and Up at the last. With rows Banner,
        // BannerButtons, Snippet, Snippet, AddArchive, a first Down skips to row 2. Down from row
        // 3 runs past the end, and the current row stays.
        int r = cur.isValid() ? cur.row() + step : (step > 0 ? 0 : model_->rowCount() - 1);
        while (r >= 0 && r < model_->rowCount() && model_->row(r).kind != RowKind::Snippet)
            r += step;
        if (r >= 0 && r < model_->rowCount()) {
            setCurrentIndex(model_->index(r));
            scrollTo(model_->index(r));
        }
        // Accepted even without a move, or the base class could step onto a banner or header row.
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

void BoardView::showEvent(QShowEvent* e) {
    // A board's rows are made when it is first shown, before the view lays them out.
    model_->ensure_rows();
    QListView::showEvent(e);
}

void BoardView::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // The preview was placed from the old row rectangle.
    tooltip_->hide();
}

}  // namespace tavrel
