/*
 * Draws numbered buttons that shorten their own text and shares one row's width among them. The
 * layout asks the buttons for natural and minimum widths, divides the room with share_width and
 * places the items; a button then elides its caption from its current width while painting, so no
 * shortened text is stored. Size hints and painting rely on the same padding constants and must
 * change together. The theme function colours just the direct children present when it is called,
 * so buttons added later need another call.
 */
#include "views/favorites_bar.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <numeric>

#include "model/display_text.h"

namespace tavrel {

namespace {

// With BORDER this takes 2 * (4 + 1) = 10 px off a button's width before its caption is measured.
constexpr int PAD_X = 4;  // inner spacing left and right of the caption
constexpr int PAD_Y = 1;  // above and below
constexpr int BORDER = 1;
// A caption longer than this many average characters is shortened even on a wide bar.
constexpr int MAX_CAPTION_CHARS = 32;

const QChar ELLIPSIS(0x2026);

}  // namespace

// ---- button ---------------------------------------------------------------------------------

FavoriteButton::FavoriteButton(int number, const QString& label, QWidget* parent)
    : QPushButton(parent),
      prefix_(QStringLiteral("%1. ").arg(number)),
      label_(display_line(label)) {
    // The text is what assistive tools read; "&" doubled so it is no keyboard mnemonic.
    setText(QString(prefix_ + label_).replace('&', QStringLiteral("&&")));
    setToolTip(plain_tooltip(label_));
    setObjectName(QStringLiteral("favorite_button_%1").arg(number));
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FavoriteButton::set_colors(const QColor& bg, const QColor& fg, const QColor& border) {
    bg_ = bg;
    fg_ = fg;
    border_ = border;
    update();
}

int FavoriteButton::bar_height(const QFont& font) {
    return QFontMetrics(font).height() + 2 * PAD_Y + 2 * BORDER + 4;
}

// With a 15 px prefix, a 100 px label and 60 px of room, the label is elided to 45 px behind the
// whole prefix.
QString FavoriteButton::caption_at(int text_width) const {
    const QFontMetrics fm(font());
    const QString whole = prefix_ + label_;
    if (fm.horizontalAdvance(whole) <= text_width)
        return whole;
    // The number stays; the label gives way. Too narrow even for that: the caption as a whole.
    const int rest = text_width - fm.horizontalAdvance(prefix_);
    if (rest >= fm.horizontalAdvance(ELLIPSIS))
        return prefix_ + fm.elidedText(label_, Qt::ElideRight, rest);
    return fm.elidedText(whole, Qt::ElideRight, text_width);
}

QString FavoriteButton::shown_caption() const {
    return caption_at(width() - 2 * (PAD_X + BORDER));
}

QSize FavoriteButton::sizeHint() const {
    const QFontMetrics fm(font());
    const int cap = fm.averageCharWidth() * MAX_CAPTION_CHARS;
    const int text = std::min(fm.horizontalAdvance(prefix_ + label_), cap);
    // The extra pixel is slack: a 120 px text asks for 131 px, and shown_caption then has 121 px
    // to fit it in.
    return QSize(text + 2 * (PAD_X + BORDER) + 1, bar_height(font()));
}

QSize FavoriteButton::minimumSizeHint() const {
    const QFontMetrics fm(font());
    const int text =
        fm.horizontalAdvance(prefix_ + (label_.isEmpty() ? QString() : QString(ELLIPSIS)));
    // A label narrower than the ellipsis would make the minimum exceed the natural width, hence
    // the cap.
    return QSize(std::min(text + 2 * (PAD_X + BORDER) + 1, sizeHint().width()), bar_height(font()));
}

void FavoriteButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor bg = bg_;
    if (isDown())
        bg = bg.darker(115);
    else if (underMouse())
        bg = bg.lightness() < 128 ? bg.lighter(125) : bg.darker(106);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border_, BORDER));
    p.setBrush(bg);
    p.drawRoundedRect(r, 3, 3);
    if (hasFocus()) {
        p.setPen(QPen(fg_, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
    }
    p.setPen(fg_);
    const QRect text_rect = rect().adjusted(PAD_X + BORDER, 0, -PAD_X - BORDER, 0);
    // The caption comes from the raw label and is drawn without mnemonic flags, so the doubled
    // ampersands of the button text do not show up here.
    p.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, shown_caption());
}

// ---- layout ---------------------------------------------------------------------------------

FavoritesBarLayout::~FavoritesBarLayout() {
    // The items belong to the layout; deleting a widget item leaves its widget to the widget's
    // parent.
    for (QLayoutItem* item : items_)
        delete item;
}

QLayoutItem* FavoritesBarLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[index] : nullptr;
}

QLayoutItem* FavoritesBarLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    // Ownership passes to the caller together with the item.
    QLayoutItem* item = items_[index];
    items_.erase(items_.begin() + index);
    return item;
}

QSize FavoritesBarLayout::total(bool minimum) const {
    int w = 0, h = 0;
    for (int i = 0; i < count(); ++i) {
        // The caption counts in full even for the minimum. With three items the gaps added below
        // are 6, 4 and 0 px.
        const QSize s = i == 0 || !minimum ? items_[i]->sizeHint() : items_[i]->minimumSize();
        w += s.width() + (i == 0 ? AFTER_CAPTION : i + 1 < count() ? BETWEEN_ENTRIES : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize FavoritesBarLayout::sizeHint() const {
    return total(false);
}
QSize FavoritesBarLayout::minimumSize() const {
    return total(true);
}

// For natural widths 100, 60 and 40 with minimums of 20 and 151 px of room, the cap is 55, as 55 +
// 55 + 40 = 150, and the pixel left over makes the result 56, 55, 40. Both vectors must have the
// same length.
std::vector<int> FavoritesBarLayout::share_width(const std::vector<int>& natural,
                                                 const std::vector<int>& minimum, int room) {
    const std::size_t n = natural.size();
    std::vector<int> lo(n), out(n);
    for (std::size_t i = 0; i < n; ++i)
        lo[i] = std::clamp(minimum[i], 0, natural[i]);
    room = std::max(room, 0);
    // Empty input returns here too, its sum being 0, so max_element below has at least one entry
    // to point at.
    if (std::accumulate(natural.begin(), natural.end(), 0) <= room)
        return natural;
    auto width_at = [&](int cap, std::size_t i) {
        return std::min(natural[i], std::max(lo[i], cap));
    };
    auto sum_at = [&](int cap) {
        int s = 0;
        for (std::size_t i = 0; i < n; ++i)
            s += width_at(cap, i);
        return s;
    };
    if (sum_at(0) > room) {
        // Not even the shortest captions fit: equal shares, never past the edge.
        const int share = n ? room / static_cast<int>(n) : 0;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = std::min(natural[i], share);
        return out;
    }
    // The largest common cap that fits; the wide entries give way first.
    int a = 0, b = *std::max_element(natural.begin(), natural.end());
    // The bisection keeps sum_at(a) <= room. Rounding mid up is what ends the loop: with b = a +
    // 1, rounding down would give mid = a again and again.
    while (a < b) {
        const int mid = (a + b + 1) / 2;
        if (sum_at(mid) <= room)
            a = mid;
        else
            b = mid - 1;
    }
    // Cap a + 1 would not fit, so fewer pixels are left than there are entries able to grow, and
    // one pass uses them up.
    int spare = room - sum_at(a);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = width_at(a, i);
        if (spare > 0 && out[i] < natural[i]) {
            ++out[i];
            --spare;
        }
    }
    return out;
}

void FavoritesBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (items_.empty())
        return;
    const QRect area = rect.marginsRemoved(contentsMargins());
    auto place = [&area](QLayoutItem* item, int x, int w) {
        const int h = std::min(item->sizeHint().height(), area.height());
        item->setGeometry(QRect(x, area.top() + (area.height() - h) / 2, std::max(w, 0), h));
    };
    // The caption keeps its whole width, colon included.
    const int caption = std::min(items_[0]->sizeHint().width(), area.width());
    place(items_[0], area.left(), caption);
    int x = area.left() + caption + AFTER_CAPTION;

    const int entries = count() - 1;
    if (entries <= 0)
        return;
    std::vector<int> natural, minimum;
    for (int i = 1; i < count(); ++i) {
        natural.push_back(items_[i]->sizeHint().width());
        minimum.push_back(items_[i]->minimumSize().width());
    }
    // QRect::right() is left + width - 1, hence the + 1. Gaps lie between entries only: two of
    // them for three entries.
    const int room = area.right() + 1 - x - BETWEEN_ENTRIES * (entries - 1);
    const std::vector<int> widths = share_width(natural, minimum, room);
    for (int i = 1; i < count(); ++i) {
        place(items_[i], x, widths[i - 1]);
        x += widths[i - 1] + BETWEEN_ENTRIES;
    }
}

// ---- theme ----------------------------------------------------------------------------------

void apply_favorites_bar_theme(QWidget* bar, const Palette& p) {
    if (!bar)
        return;
    for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, p.btn_fg);
        label->setPalette(pal);
        label->setAutoFillBackground(false);  // on the bar's own colour
    }
    // Scaling a dark colour changes it by less, so the dark case gets the larger factor.
    const QColor border = p.btn_bg.darker(p.btn_bg.lightness() < 128 ? 130 : 115);
    for (FavoriteButton* b : bar->findChildren<FavoriteButton*>(Qt::FindDirectChildrenOnly))
        b->set_colors(p.btn_bg, p.btn_fg, border);
}

}  // namespace tavrel
