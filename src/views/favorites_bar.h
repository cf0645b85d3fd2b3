#pragma once
// The widgets of the favourites bar: a numbered button per favourite that shortens its caption
// to the room it gets, and the layout that shares the bar's width among them.

#include <QLayout>
#include <QPushButton>
#include <vector>

#include "views/theme.h"

class QLabel;

namespace tavrel {

// "{n}. {label}": the number always shows, the label is shortened with "…" when the button is
// narrower than the caption; the whole label is in the tooltip.
class FavoriteButton final : public QPushButton {
    Q_OBJECT
  public:
    FavoriteButton(int number, const QString& label, QWidget* parent);
    // Background, text and border while idle; pressed and hovered states derive from them.
    void set_colors(const QColor& bg, const QColor& fg, const QColor& border);
    const QString& label() const { return label_; }
    // The caption as it is drawn at the current width.
    QString shown_caption() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static int bar_height(const QFont& font);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QString caption_at(int text_width) const;
    QString prefix_;  // "{n}. "
    QString label_;   // one line, as drawn
    // The dark theme's until apply_favorites_bar_theme says otherwise.
    QColor bg_ = palette_for(true).btn_bg, fg_ = palette_for(true).btn_fg,
           border_ = palette_for(true).bar_bg;
};

// Left to right: the caption label at its full width, 6 px, then the entries with 4 px between
// them. Entries get their natural width while it fits; otherwise the width is shared, the
// widest giving way first, and no entry ever reaches past the bar's right edge.
class FavoritesBarLayout final : public QLayout {
    Q_OBJECT
  public:
    explicit FavoritesBarLayout(QWidget* parent) : QLayout(parent) {}
    ~FavoritesBarLayout() override;

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    static constexpr int AFTER_CAPTION = 6;
    static constexpr int BETWEEN_ENTRIES = 4;

    // Widths of entries with these natural and minimum widths in the given room (pure, so it
    // can be checked on its own).
    static std::vector<int> share_width(const std::vector<int>& natural,
                                        const std::vector<int>& minimum, int room);

  private:
    QSize total(bool minimum) const;
    std::vector<QLayoutItem*> items_;
};

// Colours the bar's caption, its "None" label and its buttons with the theme.
void apply_favorites_bar_theme(QWidget* bar, const Palette& p);

}  // namespace tavrel
