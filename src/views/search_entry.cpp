/*
 * Draws the hint of an empty line edit from a cached static text and turns Down and Escape into
 * signals. The cache is keyed by width: set_hint and a font or style change reset that width to
 * -1, so the next paintEvent lays the text out again. inputMethodEvent keeps the composing flag
 * that both the painting and the Escape handling read.
 */
#include "views/search_entry.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>

namespace tavrel {

void SearchEntry::set_hint(const QString& hint) {
    hint_ = hint;
    shown_width_ = -1;
    update();
}

void SearchEntry::keyPressEvent(QKeyEvent* e) {
    // Arrow keys can arrive with the keypad modifier (macOS sets it), so it counts as no modifier.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Down) {
            e->accept();
            emit down_pressed();
            return;
        }
        if (e->key() == Qt::Key_Escape && !composing_) {
            e->accept();
            emit escape_pressed();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void SearchEntry::inputMethodEvent(QInputMethodEvent* e) {
    // Preedit text is not part of text(), so without this flag the hint would be drawn over it.
    composing_ = !e->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(e);
}

void SearchEntry::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        shown_width_ = -1;
    QLineEdit::changeEvent(e);
}

void SearchEntry::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (hint_.isEmpty() || !text().isEmpty() || composing_)
        return;
    // Placed where the toolkit puts its own hint: the contents rectangle less the text margins,
    // 2 px in from the sides, centred vertically.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r = style()
                        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                        .marginsRemoved(textMargins());
    const QFontMetrics fm = fontMetrics();
    const int width = r.width() - 4;
    if (width != shown_width_) {
        shown_width_ = width;
        hint_height_ = std::max(fm.boundingRect(hint_).height(), fm.height());
        shown_.setTextFormat(Qt::PlainText);
        shown_.setText(fm.elidedText(hint_, Qt::ElideRight, width));
        shown_.prepare(QTransform(), font());
    }
    QPainter p(this);
    p.setClipRect(r);
    p.setFont(font());
    p.setPen(palette().placeholderText().color());
    // The + 1 puts an odd spare pixel above the hint: height 21 and hint height 16 give (21 - 16 +
    // 1) / 2 = 3.
    const int top = r.y() + (r.height() - hint_height_ + 1) / 2;
    p.drawStaticText(QPoint(r.x() + 2, top), shown_);
}

}  // namespace tavrel
