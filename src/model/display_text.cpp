/*
 * Turns stored text into what a widget draws. display_line copies a string only from the first
 * character that needs cleaning, elide_chars counts graphemes so that a cut does not split one,
 * and menu_text chains both. Its ampersands are doubled last, so the added ones neither use up the
 * limit nor get cut apart.
 */
#include "model/display_text.h"

#include <QTextBoundaryFinder>

#include "model/qt_text.h"

namespace tavrel {

bool is_bidi_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

namespace {

bool is_line_break(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// U+2028 and U+2029 lie outside the ranges of is_control, so they are named here.
bool needs_cleaning(char32_t c) {
    return is_control(c) || is_bidi_control(c) || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString display_line(const QString& text) {
    // All of these are BMP characters, so one UTF-16 unit each.
    qsizetype first = 0;
    while (first < text.size() && !needs_cleaning(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text;  // the common case: shared, no copy
    QString out = text.left(first);
    out.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0x0D && i + 1 < text.size() && text[i + 1].unicode() == 0x0A)
            continue;  // CR LF is one break
        // Asked before needs_cleaning, which holds for these too and would drop them: "a", CR, LF,
        // "b" gives "a b".
        if (is_line_break(c) || c == 0x09)
            out += QLatin1Char(' ');
        else if (!needs_cleaning(c))
            out += QChar(c);
    }
    return out;
}

QString elide_chars(const QString& text, int max_chars) {
    if (max_chars < 1 || text.size() <= max_chars)
        return text;  // fewer UTF-16 units than the limit: fewer characters too
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        if (count == max_chars - 1)
            cut = graphemes.position();
        // The ellipsis takes one of the places: with max_chars 3, "abcd" is cut after 2 and gives
        // "ab…"; with 1 only the ellipsis is left.
        if (count > max_chars)
            return text.left(cut) + QChar(0x2026);
    }
    return text;
}

QString menu_text(std::string_view name) {
    return elide_chars(display_line(qs(name)), MENU_TEXT_MAX_CHARS)
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString plain_tooltip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

}  // namespace tavrel
