#pragma once
// A snippet board is one list view over the shown rows of one category, painted by a delegate.
// The banner, the "Favorites" header, the empty-board text and the Add/Archive row are rows of
// the same list; only the few real buttons among them are index widgets.

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <functional>
#include <vector>

#include "views/theme.h"

#include <QLabel>

namespace tavrel {

// Pointer position of a mouse event, in screen and in widget coordinates.
struct PointerEvent {
    QPoint global;
    QPoint local;
};

enum class RowKind { Banner, BannerButtons, FavoritesHeader, Empty, Snippet, AddArchive };

enum BoardRole {
    RowKindRole = Qt::UserRole + 1,
    CatIdxRole,          // _cat_idx
    SnipIdxRole,         // _snip_idx (storage index)
    IsSnippetButtonRole  // _is_snippet_button
};

struct BoardRow {
    RowKind kind;
    int snip_idx = -1;
    QString text;  // caption, banner text, header or empty-board text
};

class BoardModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    BoardModel(int cat_idx, QObject* parent) : QAbstractListModel(parent), cat_idx_(cat_idx) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid())
            return 0;
        ensure_rows();
        return static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void reset_rows(std::vector<BoardRow> rows, ColorPair colors, ButtonGeometry geom);
    // Resets the model to rows that `build` makes when they are first asked for: a board that
    // is never shown costs nothing. The rows are made from the state at that moment, which is
    // the state a render would see, since every change of the data ends with a render.
    using RowBuilder = std::function<std::vector<BoardRow>()>;
    void reset_rows_later(RowBuilder build, ColorPair colors, ButtonGeometry geom);
    // Makes pending rows now.
    void ensure_rows() const;
    bool rows_pending() const { return static_cast<bool>(pending_); }
    // Runs after rows were made, outside a reset: the view puts its row widgets in place.
    std::function<void()> on_rows_made;

    const BoardRow& row(int r) const {
        ensure_rows();
        return rows_[r];
    }
    int cat_idx() const { return cat_idx_; }
    const ColorPair& colors() const { return colors_; }
    const ButtonGeometry& geometry() const { return geom_; }
    // Display row of a storage index; -1 when not shown.
    int row_of_snippet(int snip_idx) const;

  private:
    int cat_idx_;
    mutable std::vector<BoardRow> rows_;
    mutable RowBuilder pending_;
    bool resetting_ = false;
    mutable bool made_in_reset_ = false;
    ColorPair colors_;
    ButtonGeometry geom_{};
};

class BoardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override;
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override;

    // Pixel rectangle of the snippet button inside its row (without the outer spacing).
    static QRect button_rect(const QRect& row_rect, const ButtonGeometry& g);
    static int row_height(RowKind kind, const ButtonGeometry& g, const QFontMetrics& fm);
    // A caption as its button draws it: one line of text wrapped at `width` into at most
    // `max_lines` lines, the last one ending in "…" when the caption goes on.
    static QStringList caption_lines(const QString& caption, const QFont& font, int width,
                                     int max_lines);

  private:
    // A button's face and border, drawn once per size, colours and screen scale and then
    // copied for every row: all buttons of a board look alike.
    struct Frame {
        QSize size;
        qreal dpr;
        QRgb fill;
        QRgb border;
        int bd;
        QPixmap pixmap;
    };
    mutable std::vector<Frame> frames_;
    const QPixmap& frame(QSize size, qreal dpr, const QColor& fill, const QColor& border,
                         int bd) const;
};

// The hover preview of a board: 500 ms after the pointer enters a snippet row, a yellow
// window 20 px right of the row's left edge and 4 px below its bottom.
class Tooltip final : public QObject {
    Q_OBJECT
  public:
    explicit Tooltip(QListView* view);
    ~Tooltip() override;
    void schedule_show(const QPersistentModelIndex& index);
    void hide();
    QLabel* tip() const { return tip_; }
    // The wait before showing has begun and not ended.
    bool show_pending() const { return after_id_.isActive(); }

    std::function<QString(const QModelIndex&)> text_func;

  private:
    void show();
    QListView* view_;
    QPointer<QLabel> tip_;
    QTimer after_id_;
    QPersistentModelIndex pending_;
};

class BoardView final : public QListView {
    Q_OBJECT
  public:
    // Named "board": one per tab.
    BoardView(BoardModel* model, QWidget* parent);
    BoardModel* board_model() const { return model_; }
    Tooltip* tooltip() const { return tooltip_; }
    // Visual rectangle of the button of a storage index, in viewport coordinates.
    QRect snippet_button_rect(int snip_idx) const;
    // Scrolls by one wheel event of the given delta (120 per notch).
    void scroll_by_wheel(int delta);

  signals:
    // Left-button press, motion and release on a snippet's button (storage index).
    void snippet_pressed(const tavrel::PointerEvent& e, int snip_idx);
    void snippet_moved(const tavrel::PointerEvent& e, int snip_idx);
    void snippet_released(const tavrel::PointerEvent& e, int snip_idx);
    void snippet_menu_requested(const tavrel::PointerEvent& e, int snip_idx);
    // Any mouse press on the board, also off the buttons (before the signals it may lead to).
    void pressed();
    // Enter, Return or Space on the current snippet row: run it now.
    void snippet_key_activated(int snip_idx);
    // A double click: the release that follows belongs to the editor, not to a click.
    void snippet_edit_requested(int snip_idx);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // Storage index of the snippet row at a viewport position; -1 when none.
    int snippet_at(const QPoint& pos) const;
    BoardModel* model_;
    Tooltip* tooltip_;
    int pressed_snip_ = -1;
    int hover_row_ = -1;
};

// Board colours of a theme: background, texts, the banner and header strips, banner buttons
// and the scroll bar.
void apply_board_theme(BoardView* view, const Palette& p);

}  // namespace tavrel
